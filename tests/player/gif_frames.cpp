// The readers of gif_frames.h where giflib is installed.
#include "tests/player/gif_frames.h"

#include <gif_lib.h>

#include <cstring>

#include "tests/player/gif_reader.h"

namespace player_testing {

namespace {

// The last block is not tried: the identifier counts only when another block, the place of the
// loop count, follows it. The length is compared before the bytes, so memcmp stays within the
// block.
bool HasLoopExtension(const SavedImage &image) {
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock &block = image.ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            return true;
        }
    }
    return false;
}

// Paints one stored image over `canvas`; transparent pixels leave it.
void Compose(const GifFileType &gif, const SavedImage &image, const GraphicsControlBlock &control,
             std::vector<uint32_t> &canvas) {
    // An image's own colour table takes precedence over the one shared by the file.
    const ColorMapObject *map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif.SColorMap;
    const GifImageDesc &desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
            int index = image.RasterBits[y * desc.Width + x];
            if (index == control.TransparentColor) continue;
            const GifColorType &c = map->Colors[index];
            // An image may cover only part of the screen, so the row stride is the screen's
            // SWidth, while RasterBits above is stepped by the image's own Width.
            canvas[(desc.Top + y) * gif.SWidth + desc.Left + x] =
                static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
        }
    }
}

std::optional<DecodedGif> DecodeWithGiflib(const std::string &path, std::string *error) {
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        *error = "cannot open " + path + ": " + GifErrorString(code);
        return {};
    }
    // From here on each way out has to close `gif`; the message is built first because closing
    // frees the structure that holds Error.
    if (DGifSlurp(gif) != GIF_OK) {
        *error = "cannot read " + path + ": " + GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return {};
    }
    DecodedGif decoded;
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    // giflib stores the extensions that precede an image with that image, so a loop extension at
    // the head of the file is found at image 0. The count is tested first, as a file without
    // images has no such entry.
    decoded.loopsForever = gif->ImageCount > 0 && HasLoopExtension(gif->SavedImages[0]);
    std::vector<uint32_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        // Zero is a valid colour index, so having no transparent colour needs giflib's own
        // constant.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        Compose(*gif, gif->SavedImages[i], control, canvas);
        // Stored as a copy, because the next image is painted over this same canvas.
        decoded.frames.push_back(canvas);
        decoded.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &code);
    return decoded;
}

}  // namespace

const std::vector<NamedGifReader> &GifReaders() {
    static const std::vector<NamedGifReader> readers = {{"giflib", &DecodeWithGiflib},
                                                        {"own reader", &ReadGifFile}};
    return readers;
}

std::optional<DecodedGif> DecodeGif(const std::string &path, std::string *error) {
    return DecodeWithGiflib(path, error);
}

}  // namespace player_testing
