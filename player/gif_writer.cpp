#include "player/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "player/gif_lzw.h"
#include "player/palette.h"

namespace player {

namespace {

// Block introducers and labels of GIF89a.
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kBlockTerminator = 0x00;
constexpr size_t kLongestSubBlock = 255;

// Logical screen: a global colour table (0x80), 8 bits of colour resolution
// (7 << 4), unsorted, 2^(7 + 1) = 256 entries (7).
constexpr uint8_t kScreenFlags = 0x80 | 7 << 4 | 7;
constexpr int kPaletteBits = 8;
// Frame control: leave the frame in place for the next (disposal 1).
constexpr uint8_t kDisposeNothing = 1 << 2;
constexpr uint8_t kHasTransparency = 1;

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
    for (size_t at = 0; at < data.size(); at += kLongestSubBlock) {
        size_t length = std::min(kLongestSubBlock, data.size() - at);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.insert(bytes.end(), data.begin() + static_cast<ptrdiff_t>(at),
                     data.begin() + static_cast<ptrdiff_t>(at + length));
    }
    bytes.push_back(kBlockTerminator);
}

std::string SystemReason() {
    return std::strerror(errno);
}

}  // namespace

GifWriter::~GifWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool GifWriter::Open(const std::string &path, int width, int height, std::string *error) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        *error = "cannot create " + path + ": " + SystemReason();
        return false;
    }
    path_ = path;
    width_ = width;
    height_ = height;
    current_.assign(static_cast<size_t>(width) * height, 0);
    PutScreen();
    PutLoopExtension();
    return Flush("header", error);
}

void GifWriter::PutScreen() {
    PutText(pending_, "GIF89a");
    Put16(pending_, width_);
    Put16(pending_, height_);
    pending_.push_back(kScreenFlags);
    pending_.push_back(0);  // background colour index
    pending_.push_back(0);  // no pixel aspect ratio given
    for (const PaletteColour &colour : FixedPalette()) {
        pending_.insert(pending_.end(), {colour.r, colour.g, colour.b});
    }
}

// The application extension that browsers and viewers read as a loop count;
// 0 loops forever.
void GifWriter::PutLoopExtension() {
    pending_.insert(pending_.end(), {kExtensionIntroducer, kApplicationLabel, 11});
    PutText(pending_, "NETSCAPE2.0");
    pending_.insert(pending_.end(), {3, 1});
    Put16(pending_, 0);
    pending_.push_back(kBlockTerminator);
}

void GifWriter::PutFrameControl(int delayCentiseconds, bool transparent) {
    pending_.insert(pending_.end(), {kExtensionIntroducer, kGraphicControlLabel, 4});
    pending_.push_back(kDisposeNothing | (transparent ? kHasTransparency : 0));
    Put16(pending_, std::clamp(delayCentiseconds, 0, 65535));
    pending_.push_back(transparent ? kTransparentIndex : 0);
    pending_.push_back(kBlockTerminator);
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

void GifWriter::PutImage(const Box &box, bool maskUnchanged) {
    int width = box.right - box.left, height = box.bottom - box.top;
    pending_.push_back(kImageSeparator);
    Put16(pending_, box.left);
    Put16(pending_, box.top);
    Put16(pending_, width);
    Put16(pending_, height);
    pending_.push_back(0);  // no local colour table, not interlaced

    std::vector<uint8_t> indices;
    indices.reserve(static_cast<size_t>(width) * height);
    for (int y = box.top; y < box.bottom; ++y) {
        size_t row = static_cast<size_t>(y) * width_ + box.left;
        for (int x = 0; x < width; ++x) {
            bool same = maskUnchanged && current_[row + x] == previous_[row + x];
            indices.push_back(same ? kTransparentIndex : current_[row + x]);
        }
    }
    pending_.push_back(kPaletteBits);
    PutSubBlocks(pending_, CompressLzw(indices, kPaletteBits));
}

bool GifWriter::AddFrame(const uint32_t *pixels, int delayCentiseconds, std::string *error) {
    for (size_t i = 0; i < current_.size(); ++i) current_[i] = NearestPaletteIndex(pixels[i]);
    bool first = frames_ == 0;
    Box box = first ? Box{0, 0, width_, height_} : ChangedBox();
    // A frame that changed nothing still has to last its time: one
    // transparent pixel carries the delay.
    if (box.empty()) box = Box{0, 0, 1, 1};
    PutFrameControl(delayCentiseconds, !first);
    PutImage(box, !first);
    std::swap(previous_, current_);
    if (current_.size() != previous_.size()) current_.assign(previous_.size(), 0);
    ++frames_;
    return Flush("frame", error);
}

bool GifWriter::Flush(const char *step, std::string *error) {
    if (file_ == nullptr) {
        *error = std::string("GIF ") + step + " failed: the file is not open";
        return false;
    }
    errno = 0;
    size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
    bool complete = written == pending_.size();
    pending_.clear();
    if (!complete) {
        *error =
            std::string("GIF ") + step + " failed: cannot write " + path_ + ": " + SystemReason();
        return false;
    }
    return true;
}

bool GifWriter::Close(std::string *error) {
    if (file_ == nullptr) return true;
    pending_.push_back(kTrailer);
    bool written = Flush("trailer", error);
    errno = 0;
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && !closed) {
        *error = "GIF close failed: cannot write " + path_ + ": " + SystemReason();
        return false;
    }
    return written;
}

}  // namespace player
