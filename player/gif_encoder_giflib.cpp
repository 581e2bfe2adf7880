/*
 * Writes the GIF through a giflib handle, opened by path or from a descriptor. Both ways end in
 * Begin, which puts out the screen descriptor and the loop extension before a caller gets the
 * encoder, so Put has only frames to add. Close gives up the handle, and the destructor closes one
 * that was never given up.
 */
#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "emulator/exclusive_file.h"
#include "player/gif_encoder.h"

namespace player {

namespace {

constexpr int kColourResolution = 8;

class GiflibEncoder : public GifEncoder {
  public:
    GiflibEncoder(GifFileType *gif, std::string path) : gif_(gif), path_(std::move(path)) {}
    ~GiflibEncoder() override {
        // Still open here when Close was not called, for instance when Begin gives up after a
        // failed write.
        if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    }

    bool PutLoop(std::string *error) {
        // Sub-block id 1, then the loop count as two bytes, low byte first; 0 means without end.
        static const uint8_t kLoopForever[] = {1, 0, 0};
        const bool done = EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                          EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
                          EGifPutExtensionBlock(gif_, 3, kLoopForever) == GIF_OK &&
                          EGifPutExtensionTrailer(gif_) == GIF_OK;
        return done || Failed("header", gif_->Error, error);
    }

    bool Put(const GifFrame &frame, std::string *error) override {
        GraphicsControlBlock control = {};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = frame.delayCentiseconds;
        control.TransparentColor = frame.transparent ? kTransparentIndex : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        std::vector<GifColorType> colours;
        for (const PaletteColour &c : frame.table) colours.push_back({c.r, c.g, c.b});
        // giflib reads kPaletteSize colours from the pointer, so frame.table must hold that many.
        ColorMapObject *table = GifMakeMapObject(kPaletteSize, colours.data());
        bool done = table != nullptr &&
                    EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                    EGifPutImageDesc(gif_, frame.left, frame.top, frame.width, frame.height, false,
                                     table) == GIF_OK;
        // The image descriptor keeps its own copy of the map, so this one is freed whether or not
        // the calls succeeded; null is accepted.
        GifFreeMapObject(table);
        for (int y = 0; done && y < frame.height; ++y) {
            // giflib's parameter is not const, hence the cast. Rows lie end to end: in a frame 10
            // wide, row 2 starts at index 20.
            auto *row = const_cast<GifPixelType *>(frame.indices.data() +
                                                   static_cast<size_t>(y) * frame.width);
            done = EGifPutLine(gif_, row, frame.width) == GIF_OK;
        }
        return done || Failed("frame", gif_->Error, error);
    }

    bool Close(std::string *error) override {
        int code = 0;
        // EGifCloseFile frees the handle even when it fails, so gif_ is cleared first to keep the
        // destructor from closing it again. The error comes back through code because gif->Error
        // can no longer be read.
        GifFileType *gif = gif_;
        gif_ = nullptr;
        errno = 0;
        return EGifCloseFile(gif, &code) == GIF_OK || Failed("close", code, error);
    }

  private:
    bool Failed(const char *step, int code, std::string *error) const {
        // errno explains only a failed write; other codes take giflib's text, which can be null
        // for a code it does not know.
        const char *why = code == E_GIF_ERR_WRITE_FAILED && errno != 0 ? std::strerror(errno)
                                                                       : GifErrorString(code);
        *error = std::string("GIF ") + step + " failed: cannot write " + path_ + ": " +
                 (why != nullptr ? why : "unknown");
        return false;
    }

    GifFileType *gif_;
    std::string path_;
};

}  // namespace

namespace {

std::unique_ptr<GifEncoder> Begin(GifFileType *gif, int code, const std::string &path, int width,
                                  int height, std::string *error) {
    if (gif == nullptr) {
        *error = "cannot create " + path + ": " +
                 (errno != 0 ? std::strerror(errno) : GifErrorString(code));
        return nullptr;
    }
    // Must come before the screen descriptor, since the version stamp is written with it. The
    // extensions used here belong to GIF89a.
    EGifSetGifVersion(gif, true);
    // The encoder takes the handle before anything is written, so each early return below closes
    // the file through its destructor.
    auto encoder = std::make_unique<GiflibEncoder>(gif, path);
    if (EGifPutScreenDesc(gif, width, height, kColourResolution, 0, nullptr) != GIF_OK) {
        *error = "cannot write " + path + ": " + GifErrorString(gif->Error);
        return nullptr;
    }
    if (!encoder->PutLoop(error)) return nullptr;
    return encoder;
}

}  // namespace

std::unique_ptr<GifEncoder> GifEncoder::Create(const std::string &path, int width, int height,
                                               std::string *error) {
    int code = 0;
    errno = 0;
    // false lets an existing file be overwritten.
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &code);
    return Begin(gif, code, path, width, height, error);
}

std::unique_ptr<GifEncoder> GifEncoder::Create(int descriptor, const std::string &path, int width,
                                               int height, std::string *error) {
    int code = 0;
    errno = 0;
    GifFileType *gif = EGifOpenFileHandle(descriptor, &code);
    // Without a handle nothing else would close the descriptor, which the caller has already given
    // away.
    if (gif == nullptr) emulator::CloseDescriptor(descriptor);
    return Begin(gif, code, path, width, height, error);
}

}  // namespace player
