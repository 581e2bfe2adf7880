/*
 * Decodes GIF89a bytes into fully composed frames without a GIF library, and refuses what it does
 * not expect instead of guessing. ReadGifFile loads the bytes and ReadGif walks the blocks in file
 * order, passing each to a reader that takes exactly its own bytes from the shared ByteReader. A
 * control extension is held until the next image uses it. ReadImage expands the code stream with
 * ExpandLzw, paints the indices on the one canvas that persists between images, and stores a copy
 * as the frame. The first failure ends the whole read with a message in `error`, which must not be
 * null.
 */
#include "tests/player/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace player_testing {

namespace {

constexpr int kLongestCode = 12;
// A 12-bit code can name 4096 entries, so a code that was read always lies inside the table's
// array.
constexpr int kTableCodes = 1 << kLongestCode;

// Codes least significant bit first.
class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // False when fewer than `width` bits are left.
    bool Take(int width, int *code) {
        // Checked before anything is consumed, so a failed call leaves the position and `*code` as
        // they were.
        if (bitsRead_ + static_cast<size_t>(width) > bytes_.size() * 8) return false;
        int value = 0;
        for (int bit = 0; bit < width; ++bit, ++bitsRead_) {
            // Bit n of the stream is bit n % 8 of byte n / 8. A 9-bit code from the bytes 00 01
            // takes its top bit from the second byte and gives 256.
            int set = bytes_[bitsRead_ / 8] >> (bitsRead_ % 8) & 1;
            value |= set << bit;
        }
        *code = value;
        return true;
    }
    // Rounds up, so a partly read byte counts as used: a clear and an end code of 9 bits each make
    // 18 bits, thus 3 bytes.
    size_t bytesStarted() const { return (bitsRead_ + 7) / 8; }
    size_t size() const { return bytes_.size(); }

  private:
    std::span<const uint8_t> bytes_;
    size_t bitsRead_ = 0;
};

// The decoder's string table: each code is a prefix code and a last index.
class CodeTable {
  public:
    explicit CodeTable(int minimumCodeSize)
        : clear_(1 << minimumCodeSize), firstWidth_(minimumCodeSize + 1) {
        // The single indices are roots, marked by prefix -1. They are written once, since Reset
        // leaves them in place and Add writes only above the end code.
        for (int i = 0; i < clear_; ++i) entries_[i] = {-1, static_cast<uint8_t>(i)};
        Reset();
    }

    int clearCode() const { return clear_; }
    int endCode() const { return clear_ + 1; }
    int nextFree() const { return nextFree_; }
    int width() const { return width_; }
    // Old strings stay in the array but cannot be reached, because ExpandLzw turns down codes that
    // are not yet defined again. With a minimum size of 2, clear is 4, end is 5, the next free
    // code is 6 and codes are 3 bits wide.
    void Reset() {
        nextFree_ = clear_ + 2;
        width_ = firstWidth_;
    }

    // The string that `code` stands for, appended to `out`.
    void Append(int code, std::vector<uint8_t> *out) const {
        size_t start = out->size();
        // Walking the prefixes yields the string last index first, so the appended part is
        // reversed afterwards. The walk ends because a prefix is always a smaller code than the
        // entry that holds it.
        for (int at = code; at >= 0; at = entries_[at].prefix) out->push_back(entries_[at].last);
        std::reverse(out->begin() + static_cast<ptrdiff_t>(start), out->end());
    }
    uint8_t FirstOf(int code) const {
        int at = code;
        while (entries_[at].prefix >= 0) at = entries_[at].prefix;
        return entries_[at].last;
    }

    // A new string: the previous code's and one index more; widens the
    // codes once the next free code no longer fits.
    void Add(int prefix, uint8_t last) {
        // A full table is no error: the stream may go on using the existing strings until it sends
        // a clear code.
        if (nextFree_ >= kTableCodes) return;
        entries_[nextFree_++] = {prefix, last};
        // With 3-bit codes, adding entry 7 makes 8 the next free code, which needs 4 bits, so the
        // next read is 4 bits wide. At 12 bits the width stays.
        if (nextFree_ == 1 << width_ && width_ < kLongestCode) ++width_;
    }

  private:
    struct Entry {
        int prefix = -1;
        uint8_t last = 0;
    };
    std::array<Entry, kTableCodes> entries_{};
    int clear_;
    int firstWidth_;
    int nextFree_ = 0;
    int width_ = 0;
};

std::string Fault(const std::string &what, size_t pixels) {
    return what + " after " + std::to_string(pixels) + " pixels";
}

// Bytes of a file, read in order.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t count) const { return at_ + count <= bytes_.size(); }
    // Reading past the end gives 0, so headers and palettes are read without checks; a cut-off
    // file is then caught by SubBlocks, the code size check or the missing trailer.
    uint8_t Byte() { return Has(1) ? bytes_[at_++] : 0; }
    int Word() {
        // The low byte comes first in the file. It is read in a statement of its own because the
        // operands of | have no fixed order of evaluation.
        int low = Byte();
        return low | Byte() << 8;
    }
    std::span<const uint8_t> Take(size_t count) {
        // Hands out what is left when less remains; a caller that needs the full count has to
        // compare the size, as ReadGif does for the signature.
        if (!Has(count)) count = bytes_.size() - at_;
        std::span<const uint8_t> part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    // Sub-blocks up to their terminator, joined; false when the file ends
    // before the terminator.
    bool SubBlocks(std::vector<uint8_t> *joined) {
        // The bytes 02 AA BB 00 give AA BB: a length, that many bytes, then a zero length as
        // terminator. A null `joined` skips the data but still moves past it.
        while (Has(1)) {
            uint8_t length = Byte();
            if (length == 0) return true;
            if (!Has(length)) return false;
            std::span<const uint8_t> block = Take(length);
            if (joined != nullptr) joined->insert(joined->end(), block.begin(), block.end());
        }
        return false;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

using Palette = std::vector<uint32_t>;

Palette ReadPalette(ByteReader &in, int flags) {
    // The low three bits give the size: 0 means 2 colours, 7 means 256.
    Palette palette(static_cast<size_t>(2) << (flags & 7));
    for (uint32_t &colour : palette) {
        uint32_t r = in.Byte(), g = in.Byte(), b = in.Byte();
        colour = r << 16 | g << 8 | b;
    }
    return palette;
}

// What a control extension says about the image after it; the defaults serve an image that has
// none. -1 matches no index, so nothing is transparent.
struct FrameControl {
    int delay = 0;
    int transparent = -1;
};

bool ReadFrameControl(ByteReader &in, FrameControl *control, std::string *error) {
    std::vector<uint8_t> data;
    if (!in.SubBlocks(&data) || data.size() != 4) {
        *error = "a graphic control extension that is not 4 bytes";
        return false;
    }
    // Values 0 and 1 both leave the frame standing, which is how the canvas is carried on. Higher
    // ones would need it cleared or restored before the next image.
    int disposal = data[0] >> 2 & 7;
    if (disposal > 1) {
        *error = "disposal " + std::to_string(disposal) + ", which the player never writes";
        return false;
    }
    control->delay = data[1] | data[2] << 8;
    // The fourth byte counts only when the lowest flag bit is set; otherwise index 0 could be
    // taken for transparent.
    control->transparent = (data[0] & 1) != 0 ? data[3] : -1;
    return true;
}

bool ReadApplication(ByteReader &in, DecodedGif *gif, std::string *error) {
    std::vector<uint8_t> data;
    if (!in.SubBlocks(&data)) {
        *error = "the file ends inside an application extension";
        return false;
    }
    static const char kLooping[] = "NETSCAPE2.0";
    // The 14 bytes are the 11 of the identifier joined with a sub-block of 3: a 1 and the loop
    // count, low byte first. It counts only before the first frame, and a loop count of 0 means
    // forever. Other application extensions are passed over without an error.
    bool looping = data.size() == 14 && std::memcmp(data.data(), kLooping, 11) == 0 &&
                   data[11] == 1 && gif->frames.empty();
    if (looping && (data[12] | data[13] << 8) == 0) gif->loopsForever = true;
    return true;
}

bool ReadImage(ByteReader &in, const Palette &global, const FrameControl &control,
               std::vector<uint32_t> &canvas, DecodedGif *gif, std::string *error) {
    int left = in.Word(), top = in.Word(), width = in.Word(), height = in.Word();
    int flags = in.Byte();
    // This keeps the painting below inside the canvas, whose size is that of the logical screen.
    if (left + width > gif->width || top + height > gif->height) {
        *error = "an image outside the logical screen";
        return false;
    }
    if ((flags & 0x40) != 0) {
        *error = "an interlaced image, which the player never writes";
        return false;
    }
    Palette palette = (flags & 0x80) != 0 ? ReadPalette(in, flags) : global;
    int minimumCodeSize = in.Byte();
    std::vector<uint8_t> codes;
    // The size check comes first, so SubBlocks does not run on a bad code size. The upper limit of
    // 8 keeps each index within a byte.
    if (minimumCodeSize < 2 || minimumCodeSize > 8 || !in.SubBlocks(&codes)) {
        *error = "image data without a code size of 2 to 8 or its terminator";
        return false;
    }
    std::optional<std::vector<uint8_t>> indices = ExpandLzw(codes, minimumCodeSize, error);
    if (!indices) return false;
    // The loops below read width * height indices, so a shorter stream must not get past this
    // point, and a longer one is an error too.
    if (indices->size() != static_cast<size_t>(width) * height) {
        *error = "an image of " + std::to_string(width * height) + " pixels with data for " +
                 std::to_string(indices->size());
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int index = (*indices)[static_cast<size_t>(y) * width + x];
            // Tested before the palette bound, so a transparent index may lie beyond the colour
            // table.
            if (index == control.transparent) continue;
            if (static_cast<size_t>(index) >= palette.size()) {
                *error = "index " + std::to_string(index) + " beyond the colour table";
                return false;
            }
            canvas[static_cast<size_t>(top + y) * gif->width + left + x] = palette[index];
        }
    }
    gif->frames.push_back(canvas);
    gif->delays.push_back(control.delay);
    return true;
}

}  // namespace

// Expects a minimum code size of 2 to 8, as ReadImage ensures. Each code is read at the table's
// current width, so the table has to grow in step with the one that wrote the stream.
std::optional<std::vector<uint8_t>> ExpandLzw(std::span<const uint8_t> codes, int minimumCodeSize,
                                              std::string *error) {
    CodeTable table(minimumCodeSize);
    BitReader bits(codes);
    std::vector<uint8_t> indices;
    int code = 0;
    if (!bits.Take(table.width(), &code) || code != table.clearCode()) {
        *error = "the code stream does not open with a clear code";
        return {};
    }
    int previous = -1;  // none since the last clear
    while (true) {
        if (!bits.Take(table.width(), &code)) {
            *error = Fault("the code stream ends without an end code", indices.size());
            return {};
        }
        if (code == table.clearCode()) {
            table.Reset();
            previous = -1;
            continue;
        }
        if (code == table.endCode()) break;
        // A code may equal the next free one only when a previous string exists to build it from.
        // Right after a clear it must therefore be a single index.
        if (code > table.nextFree() || (code == table.nextFree() && previous < 0)) {
            *error = Fault("code " + std::to_string(code) + " beyond the table's " +
                               std::to_string(table.nextFree()),
                           indices.size());
            return {};
        }
        // Here Add has to come before Append, since the entry does not exist yet. With size 2, the
        // codes 1 and 6 after a clear define 6 as {1, 1} and expand to 1 1 1.
        if (code == table.nextFree()) {
            // The string being defined: the previous one and its own first index.
            table.Add(previous, table.FirstOf(previous));
            table.Append(code, &indices);
        } else {
            table.Append(code, &indices);
            // The first code after a clear has no previous string to extend, so it adds no entry.
            if (previous >= 0) table.Add(previous, table.FirstOf(code));
        }
        previous = code;
    }
    // Spare bits in the last byte are accepted as padding; whole bytes beyond it are not.
    if (bits.bytesStarted() != bits.size()) {
        *error = std::to_string(bits.size() - bits.bytesStarted()) + " bytes after the end code";
        return {};
    }
    return indices;
}

std::optional<DecodedGif> ReadGif(std::span<const uint8_t> bytes, std::string *error) {
    ByteReader in(bytes);
    std::span<const uint8_t> signature = in.Take(6);
    if (signature.size() != 6 || std::memcmp(signature.data(), "GIF89a", 6) != 0) {
        *error = "no GIF89a signature";
        return {};
    }
    DecodedGif gif;
    gif.width = in.Word();
    gif.height = in.Word();
    int flags = in.Byte();
    in.Byte();  // background colour
    in.Byte();  // aspect ratio
    Palette global = (flags & 0x80) != 0 ? ReadPalette(in, flags) : Palette{};
    std::vector<uint32_t> canvas(static_cast<size_t>(gif.width) * gif.height, 0);
    FrameControl control;
    while (in.Has(1)) {
        uint8_t introducer = in.Byte();
        if (introducer == 0x3B) return gif;
        bool read = false;
        if (introducer == 0x2C) {
            read = ReadImage(in, global, control, canvas, &gif, error);
            // A control extension applies to one image, so its delay and transparent index must
            // not carry over to the next.
            control = FrameControl{};
        } else if (introducer == 0x21) {
            uint8_t label = in.Byte();
            if (label == 0xF9) {
                read = ReadFrameControl(in, &control, error);
            } else if (label == 0xFF) {
                read = ReadApplication(in, &gif, error);
            } else {
                // Other extensions have no effect on the frames, but their sub-blocks must be
                // consumed to reach the next introducer.
                read = in.SubBlocks(nullptr);
                if (!read) *error = "the file ends inside an extension";
            }
        } else {
            *error = "an unknown block introducer " + std::to_string(introducer);
        }
        // `read` starts as false, so an unknown introducer ends up here as well.
        if (!read) return {};
    }
    *error = "the file ends without its trailer";
    return {};
}

std::optional<DecodedGif> ReadGifFile(const std::string &path, std::string *error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return {};
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    std::optional<DecodedGif> gif = ReadGif(bytes, error);
    if (!gif) *error = path + ": " + *error;
    return gif;
}

}  // namespace player_testing
