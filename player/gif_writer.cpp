#include "player/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>

#include "player/palette.h"

namespace player {

namespace {

constexpr int kDisposeNothing = 1;  // leave the frame in place for the next

ColorMapObject *MakeColourMap() {
    ColorMapObject *map = GifMakeMapObject(kPaletteSize, nullptr);
    if (map == nullptr) return nullptr;
    const auto &palette = FixedPalette();
    for (int i = 0; i < kPaletteSize; ++i) {
        map->Colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    }
    return map;
}

}  // namespace

GifWriter::~GifWriter() {
    if (file_ != nullptr) EGifCloseFile(file_, nullptr);
}

bool GifWriter::Fail(const char *step, std::string *error) {
    int code = file_ != nullptr ? file_->Error : 0;
    const char *why = GifErrorString(code);
    *error = std::string("GIF ") + step + " failed" + (why != nullptr ? ": " : "") +
             (why != nullptr ? why : "");
    return false;
}

bool GifWriter::Open(const std::string &path, int width, int height, std::string *error) {
    // Opened here rather than by giflib, which would make the file readable
    // by its owner only.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (descriptor < 0) {
        *error = "cannot create " + path;
        return false;
    }
    int code = 0;
    file_ = EGifOpenFileHandle(descriptor, &code);
    if (file_ == nullptr) {
        close(descriptor);
        const char *why = GifErrorString(code);
        *error = "cannot create " + path + (why != nullptr ? ": " : "") + (why ? why : "");
        return false;
    }
    width_ = width;
    height_ = height;
    current_.assign(static_cast<size_t>(width) * height, 0);
    EGifSetGifVersion(file_, true);
    ColorMapObject *map = MakeColourMap();
    bool described = map != nullptr && EGifPutScreenDesc(file_, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return Fail("screen description", error);
    if (!WriteLoopExtension()) return Fail("loop extension", error);
    return true;
}

bool GifWriter::WriteLoopExtension() {
    static const char kApplication[] = "NETSCAPE2.0";
    static const unsigned char kLoopForever[] = {1, 0, 0};
    return EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file_, 11, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(file_, sizeof kLoopForever, kLoopForever) == GIF_OK &&
           EGifPutExtensionTrailer(file_) == GIF_OK;
}

bool GifWriter::WriteFrameControl(int delayCentiseconds, bool transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = kDisposeNothing;
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delayCentiseconds, 0, 65535);
    control.TransparentColor = transparent ? kTransparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    size_t length = EGifGCBToExtension(&control, bytes);
    return EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) ==
           GIF_OK;
}

GifWriter::Box GifWriter::ChangedBox() const {
    Box box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const uint8_t *now = &current_[static_cast<size_t>(y) * width_];
        const uint8_t *before = &previous_[static_cast<size_t>(y) * width_];
        int first = 0;
        while (first < width_ && now[first] == before[first]) ++first;
        if (first == width_) continue;
        int last = width_ - 1;
        while (now[last] == before[last]) --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    return box;
}

bool GifWriter::WriteImage(const Box &box, bool maskUnchanged) {
    int width = box.right - box.left;
    if (EGifPutImageDesc(file_, box.left, box.top, width, box.bottom - box.top, false, nullptr) !=
        GIF_OK) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = box.top; y < box.bottom; ++y) {
        size_t row = static_cast<size_t>(y) * width_ + box.left;
        for (int x = 0; x < width; ++x) {
            bool same = maskUnchanged && current_[row + x] == previous_[row + x];
            line[x] = same ? kTransparentIndex : current_[row + x];
        }
        if (EGifPutLine(file_, line.data(), width) != GIF_OK) return false;
    }
    return true;
}

bool GifWriter::AddFrame(const uint32_t *pixels, int delayCentiseconds, std::string *error) {
    for (size_t i = 0; i < current_.size(); ++i) current_[i] = NearestPaletteIndex(pixels[i]);
    bool first = frames_ == 0;
    Box box = first ? Box{0, 0, width_, height_} : ChangedBox();
    // A frame that changed nothing still has to last its time: one
    // transparent pixel carries the delay.
    if (box.empty()) box = Box{0, 0, 1, 1};
    if (!WriteFrameControl(delayCentiseconds, !first)) return Fail("frame control", error);
    if (!WriteImage(box, !first)) return Fail("frame image", error);
    std::swap(previous_, current_);
    if (current_.size() != previous_.size()) current_.assign(previous_.size(), 0);
    ++frames_;
    return true;
}

bool GifWriter::Close(std::string *error) {
    if (file_ == nullptr) return true;
    int code = 0;
    int result = EGifCloseFile(file_, &code);
    file_ = nullptr;
    if (result != GIF_OK) {
        const char *why = GifErrorString(code);
        *error = std::string("GIF close failed") + (why != nullptr ? ": " : "") + (why ? why : "");
        return false;
    }
    return true;
}

}  // namespace player
