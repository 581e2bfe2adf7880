#include "player/gif_lzw.h"

#include <array>
#include <memory>

namespace player {

namespace {

constexpr int kTableCodes = 1 << kLzwLongestCode;  // 4,096

// Codes in order of arrival, least significant bit first.
class BitPacker {
  public:
    void Put(int code, int width) {
        pending_ |= static_cast<uint32_t>(code) << pendingBits_;
        pendingBits_ += width;
        while (pendingBits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
    }
    // The last bits padded with zeros to a whole byte.
    std::vector<uint8_t> Finish() {
        if (pendingBits_ > 0) bytes_.push_back(static_cast<uint8_t>(pending_));
        pending_ = 0;
        pendingBits_ = 0;
        return std::move(bytes_);
    }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;
    int pendingBits_ = 0;
};

// The string table: code of (prefix code, next index).  Open addressing at
// a load of at most one half; a new generation empties it without touching
// its 8,192 slots, which matters because a noisy frame clears it every few
// thousand pixels.
class StringTable {
  public:
    static constexpr int kMissing = -1;

    void Clear() { ++generation_; }

    int Find(int prefix, uint8_t next) const {
        uint32_t key = Key(prefix, next);
        for (uint32_t at = Hash(key);; at = (at + 1) & kMask) {
            const Slot &slot = slots_[at];
            if (slot.generation != generation_) return kMissing;
            if (slot.key == key) return slot.code;
        }
    }

    void Add(int prefix, uint8_t next, int code) {
        uint32_t key = Key(prefix, next);
        uint32_t at = Hash(key);
        while (slots_[at].generation == generation_) at = (at + 1) & kMask;
        slots_[at] = {generation_, key, static_cast<uint16_t>(code)};
    }

  private:
    static constexpr uint32_t kSlots = 2 * kTableCodes;
    static constexpr uint32_t kMask = kSlots - 1;

    struct Slot {
        uint32_t generation = 0;
        uint32_t key = 0;
        uint16_t code = 0;
    };

    static uint32_t Key(int prefix, uint8_t next) {
        return static_cast<uint32_t>(prefix) << 8 | next;
    }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19 & kMask; }

    std::array<Slot, kSlots> slots_{};
    uint32_t generation_ = 1;
};

// Emits codes at the width the decoder will read them with.  The decoder
// makes its table entries one code behind the encoder (the first code after
// a clear makes none) and widens its codes once its next free code reaches
// 2^width; the width is followed here from the decoder's side, so that the
// end-of-information code after the last data code gets its width too.
class CodeWriter {
  public:
    explicit CodeWriter(int minimumCodeSize)
        : clearCode_(1 << minimumCodeSize), firstWidth_(minimumCodeSize + 1) {
        Restart();
    }

    int clearCode() const { return clearCode_; }
    int endCode() const { return clearCode_ + 1; }
    int firstFreeCode() const { return clearCode_ + 2; }

    void PutClear() {
        bits_.Put(clearCode_, width_);
        Restart();
    }

    void PutData(int code) {
        bits_.Put(code, width_);
        if (firstAfterClear_) {
            firstAfterClear_ = false;
            return;
        }
        if (decoderNextFree_ < kTableCodes) ++decoderNextFree_;
        if (decoderNextFree_ == 1 << width_ && width_ < kLzwLongestCode) ++width_;
    }

    std::vector<uint8_t> Finish() {
        bits_.Put(endCode(), width_);
        return bits_.Finish();
    }

  private:
    void Restart() {
        width_ = firstWidth_;
        decoderNextFree_ = firstFreeCode();
        firstAfterClear_ = true;
    }

    BitPacker bits_;
    int clearCode_;
    int firstWidth_;
    int width_ = 0;
    int decoderNextFree_ = 0;
    bool firstAfterClear_ = true;
};

}  // namespace

std::vector<uint8_t> CompressLzw(std::span<const uint8_t> indices, int minimumCodeSize) {
    CodeWriter codes(minimumCodeSize);
    codes.PutClear();
    if (indices.empty()) return codes.Finish();

    auto table = std::make_unique<StringTable>();
    int nextFree = codes.firstFreeCode();
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        uint8_t index = indices[i];
        int known = table->Find(prefix, index);
        if (known != StringTable::kMissing) {
            prefix = known;
            continue;
        }
        codes.PutData(prefix);
        table->Add(prefix, index, nextFree++);
        if (nextFree == kTableCodes) {
            codes.PutClear();
            table->Clear();
            nextFree = codes.firstFreeCode();
        }
        prefix = index;
    }
    codes.PutData(prefix);
    return codes.Finish();
}

}  // namespace player
