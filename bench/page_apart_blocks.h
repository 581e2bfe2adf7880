// Two blocks of the same size for timing memcpy, the destination half a page
// past the page after the source's end.  This machine's string copy (rep
// movsb, which glibc's memcpy uses from a few KB on) crawls at 2.5 GB/s when
// the destination lies a little above the source modulo 4 KB, which is no
// property of the bytes copied and would understate the rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace swarm_bench {

class PageApartBlocks {
  public:
    explicit PageApartBlocks(size_t bytes)
        : storage_((2 * PagesOf(bytes) + 2) * kPage, 0x5A),
          source_(storage_.data() + (kPage - reinterpret_cast<uintptr_t>(storage_.data()) % kPage)),
          destination_(source_ + PagesOf(bytes) * kPage + kPage / 2) {}

    uint8_t *source() const { return source_; }
    uint8_t *destination() const { return destination_; }

  private:
    static constexpr size_t kPage = 4096;
    static size_t PagesOf(size_t bytes) { return (bytes + kPage - 1) / kPage; }

    std::vector<uint8_t> storage_;
    uint8_t *source_;
    uint8_t *destination_;
};

}  // namespace swarm_bench
