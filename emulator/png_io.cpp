/*
 * Stores and loads 8-bit RGB images as PNG through libpng. Writing checks the buffer against the
 * dimensions, encodes into a new file beside the target, and renames it over the target only after
 * the data is flushed and the file closed. Reading checks the signature, then has libpng bring the
 * pixels to three bytes each. The public functions own the open file, while the row helpers own
 * the libpng structs and destroy them on each way out.
 */
#include "emulator/png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "emulator/exclusive_file.h"

namespace emulator {

namespace {

struct FileCloser {
    void operator()(FILE *file) const {
        if (file != nullptr) std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors by longjmp; these functions keep no C++ objects with
// destructors alive across the setjmp so that the jump is safe.
bool WriteRows(FILE *file, int width, int height, const uint8_t *rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the first pass; an error in a later libpng call returns here with a
    // nonzero value, and the structs are freed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadRows(FILE *file, RgbImage *image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Palette and low-depth grey are widened to 8 bits, 16-bit samples cut to 8, alpha removed and
    // grey tripled. png_read_update_info must follow, or the row size tested below would still be
    // that of the stored format.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    int width = static_cast<int>(png_get_image_width(png, info));
    int height = static_cast<int>(png_get_image_height(png, info));
    // Caps the buffer at 16384 * 16384 * 3 bytes; the row size test ensures that png_read_row
    // stays within the width * 3 bytes set aside per row.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image->width = width;
    image->height = height;
    image->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        png_read_row(png, image->rgb.data() + static_cast<size_t>(y) * width * 3, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool WritePngRgb(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        return false;
    }
    // The temporary file is new, under a name no one foresees: a link or a
    // file planted beside `path` is neither followed nor truncated.
    const ExclusiveFile made = CreateExclusiveFile(path + ".partial-");
    if (made.descriptor < 0) return false;
    const std::string &temporary = made.path;
    bool written = false;
    {
        // Once fdopen succeeds the stream closes the descriptor; if it fails, the descriptor is
        // still ours to close.
        File file(fdopen(made.descriptor, "wb"));
        if (file == nullptr) {
            CloseDescriptor(made.descriptor);
            std::remove(temporary.c_str());
            return false;
        }
        written = WriteRows(file.get(), width, height, rgb.data());
        // The flush stands first so that it runs in either case, and a disk error that shows up
        // only here counts as a failed write.
        written = std::fflush(file.get()) == 0 && written;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadPngRgb(const std::string &path, RgbImage *image) {
    File file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) return false;
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return false;
    }
    // libpng is not told of the eight bytes already read, so it has to meet the signature again.
    std::rewind(file.get());
    return ReadRows(file.get(), image);
}

}  // namespace emulator
