// GifEncoder with the player's own LZW coder (gif_lzw.h), for the Windows
// build.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/gif_encoder.h"
#include "player/gif_lzw.h"

namespace player {

namespace {

// Block introducers and labels of GIF89a.
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kBlockTerminator = 0x00;
// A sub-block's length is stored in one byte.
constexpr size_t kLongestSubBlock = 255;

// Logical screen: no global colour table, 8 bits of colour resolution.
constexpr uint8_t kScreenFlags = 7 << 4;
// Image: a local colour table (0x80) of 2^(7 + 1) = 256 entries.
constexpr uint8_t kImageFlags = 0x80 | 7;
// The minimum code size for LZW, matching the 256 entries that kImageFlags announces.
constexpr int kPaletteBits = 8;
// Frame control: leave the frame in place for the next (disposal 1).
constexpr uint8_t kDisposeNothing = 1 << 2;
// Shares the packed flags byte with the disposal method, which starts at bit 2.
constexpr uint8_t kHasTransparency = 1;

// Low byte first, as GIF stores its numbers: 640 (0x0280) becomes 0x80, 0x02. Bits above the
// sixteenth are dropped.
void Put16(std::vector<uint8_t> &bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

void PutText(std::vector<uint8_t> &bytes, const char *text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// Data as sub-blocks of at most 255 bytes, each after its length, then the
// terminator.
void PutSubBlocks(std::vector<uint8_t> &bytes, const std::vector<uint8_t> &data) {
    // 600 bytes become sub-blocks of 255, 255 and 90. Empty data leaves just the terminator.
    for (size_t at = 0; at < data.size(); at += kLongestSubBlock) {
        size_t length = std::min(kLongestSubBlock, data.size() - at);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.insert(bytes.end(), data.begin() + static_cast<ptrdiff_t>(at),
                     data.begin() + static_cast<ptrdiff_t>(at + length));
    }
    bytes.push_back(kBlockTerminator);
}

// Collects each part of the file in pending_ and writes it in one go with Flush. It owns the file
// from construction on, and PutHeader must run once before the first Put.
class OwnEncoder : public GifEncoder {
  public:
    OwnEncoder(std::FILE *file, std::string path) : file_(file), path_(std::move(path)) {}
    ~OwnEncoder() override {
        // Closes a file that Close never reached; no trailer is written then.
        if (file_ != nullptr) std::fclose(file_);
    }

    bool PutHeader(int width, int height, std::string *error) {
        PutText(pending_, "GIF89a");
        Put16(pending_, width);
        Put16(pending_, height);
        // After the flags come the background colour index and the pixel aspect ratio, both unused
        // at 0.
        pending_.insert(pending_.end(), {kScreenFlags, 0, 0});
        // The application extension that viewers read as a loop count; 0
        // loops forever.
        pending_.insert(pending_.end(), {kExtensionIntroducer, kApplicationLabel, 11});
        PutText(pending_, "NETSCAPE2.0");
        // A sub-block of 3 bytes: the id 1 and the two bytes of the loop count.
        pending_.insert(pending_.end(), {3, 1});
        Put16(pending_, 0);
        pending_.push_back(kBlockTerminator);
        return Flush("header", error);
    }

    bool Put(const GifFrame &frame, std::string *error) override {
        // The 4 counts the bytes up to the terminator: flags, two of delay, and the transparent
        // index.
        pending_.insert(pending_.end(), {kExtensionIntroducer, kGraphicControlLabel, 4});
        pending_.push_back(kDisposeNothing | (frame.transparent ? kHasTransparency : 0));
        // The field has 16 bits. Put16 alone would turn 65536 into 0; clamping gives 65535, and a
        // negative delay gives 0.
        Put16(pending_, std::clamp(frame.delayCentiseconds, 0, 65535));
        // Viewers ignore this index while the transparency flag is clear.
        pending_.push_back(frame.transparent ? kTransparentIndex : 0);
        pending_.push_back(kBlockTerminator);

        pending_.push_back(kImageSeparator);
        Put16(pending_, frame.left);
        Put16(pending_, frame.top);
        Put16(pending_, frame.width);
        Put16(pending_, frame.height);
        pending_.push_back(kImageFlags);
        // kImageFlags promises 256 entries, so the table must supply 768 bytes; with fewer, a
        // decoder would take the image data that follows for colours.
        for (const PaletteColour &c : frame.table) pending_.insert(pending_.end(), {c.r, c.g, c.b});
        pending_.push_back(kPaletteBits);
        PutSubBlocks(pending_, CompressLzw(frame.indices, kPaletteBits));
        return Flush("frame", error);
    }

    bool Close(std::string *error) override {
        // A repeated Close reports success and writes nothing.
        if (file_ == nullptr) return true;
        pending_.push_back(kTrailer);
        // A failed trailer does not return at once, because the file still has to be closed. Its
        // message is kept: a close error is reported only when the write succeeded.
        bool written = Flush("trailer", error);
        errno = 0;
        // fwrite may only have filled the stream's buffer, so a full disk can first show up here.
        bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (written && !closed) {
            *error = "GIF close failed: cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        return written;
    }

  private:
    bool Flush(const char *step, std::string *error) {
        errno = 0;
        size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
        bool complete = written == pending_.size();
        // Emptied after a failure too, so the next block does not start with the bytes of this
        // one.
        pending_.clear();
        if (!complete) {
            *error = std::string("GIF ") + step + " failed: cannot write " + path_ + ": " +
                     std::strerror(errno);
            return false;
        }
        return true;
    }

    std::FILE *file_;
    std::string path_;
    std::vector<uint8_t> pending_;  // bytes not yet written
};

}  // namespace

std::unique_ptr<GifEncoder> GifEncoder::Create(const std::string &path, int width, int height,
                                               std::string *error) {
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The encoder owns the file before the header is written, so a failed header closes it through
    // the destructor.
    auto encoder = std::make_unique<OwnEncoder>(file, path);
    if (!encoder->PutHeader(width, height, error)) return nullptr;
    return encoder;
}

}  // namespace player
