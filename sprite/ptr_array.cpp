#include "sprite/ptr_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kestrune {

namespace {

// A step below this would make a fresh array grow a slot or two at a time.
constexpr uint32_t kSmallestStep = 16;

}  // namespace

bool PtrArray::Append(void *element) {
    if (count == capacity) {
        uint32_t step = growthStep != 0 ? growthStep : capacity;
        if (step < kSmallestStep) step = kSmallestStep;
        if (capacity > std::numeric_limits<uint32_t>::max() - step) return false;
        if (!SetCapacity(capacity + step)) return false;
    }
    // count < capacity here, and storage of capacity > 0 slots exists.
    if (front + count == capacity) MoveToStart();
    items[count] = element;  // NOLINT(clang-analyzer-core.NullDereference)
    ++count;
    return true;
}

void PtrArray::RemoveAt(uint32_t index) {
    if (index >= count) return;
    if (index < count / 2) {
        std::memmove(items + 1, items, index * sizeof(void *));
        ++items;
        ++front;
    } else {
        std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(void *));
    }
    --count;
    uint32_t c = count;
    uint32_t spare = capacity - c;
    if (growthStep != 0) {
        if (spare > 2 * growthStep) SetCapacity((c / growthStep + 1) * growthStep);
    } else if (spare > 2 * c) {
        SetCapacity((c / kSmallestStep + 1) * kSmallestStep);
    }
    // A failed shrink keeps the larger storage, which is still correct.
}

bool PtrArray::SetCapacity(uint32_t newCapacity) {
    if (newCapacity == capacity) return true;
    void **storage = nullptr;
    if (newCapacity != 0) {
        // Only a 32-bit size_t can overflow here; the product is taken in 64 bits.
        if (uint64_t{newCapacity} * sizeof(void *) > std::numeric_limits<size_t>::max()) {
            return false;
        }
        storage = static_cast<void **>(std::malloc(newCapacity * sizeof(void *)));
        if (storage == nullptr) return false;
        uint32_t kept = count < newCapacity ? count : newCapacity;
        if (kept != 0) std::memcpy(storage, items, kept * sizeof(void *));
    }
    std::free(Storage());
    items = storage;
    front = 0;
    capacity = newCapacity;
    if (count > newCapacity) count = newCapacity;
    return true;
}

void PtrArray::Clear() {
    std::free(Storage());
    items = nullptr;
    front = 0;
    count = 0;
    capacity = 0;
}

void **PtrArray::Storage() const {
    return items != nullptr ? items - front : nullptr;
}

void PtrArray::MoveToStart() {
    void **storage = Storage();
    if (front == 0 || storage == nullptr) return;
    std::memmove(storage, items, count * sizeof(void *));
    items = storage;
    front = 0;
}

int64_t PtrArray::FindFromEnd(const void *element) const {
    for (uint32_t i = count; i > 0; --i) {
        if (items[i - 1] == element) return static_cast<int64_t>(i - 1);
    }
    return -1;
}

}  // namespace kestrune
