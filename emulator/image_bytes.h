// What the image checks read a plug-in file through: a little-endian reader
// that answers nothing past the end of the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace emulator::image_bytes {

class Bytes {
  public:
    explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t size() const { return bytes_.size(); }

    // Whether [offset, offset + length) lies inside the bytes.
    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    std::optional<uint64_t> Read(uint64_t offset, unsigned width) const {
        if (!Holds(offset, width)) return std::nullopt;
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value |= uint64_t{bytes_[offset + i]} << (8 * i);
        return value;
    }

  private:
    std::span<const uint8_t> bytes_;
};

inline std::string Ordinal(const char *what, uint64_t index) {
    return std::string(what) + " " + std::to_string(index);
}

}  // namespace emulator::image_bytes
