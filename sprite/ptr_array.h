// A growable array of untyped pointers, laid out as plain data so that it can
// live in host instance data that the host hands out cleared.  It owns its
// storage, never its elements.  All arithmetic on its fields is unsigned.
#pragma once

#include <cstdint>

namespace kestrune {

struct PtrArray {
    uint32_t growthStep;  // granule of growth and shrink; 0: grow by the capacity
    void **items;         // the first element, `front` slots into the storage; or null
    uint32_t count;
    uint32_t capacity;  // slots of the storage, `front` + `count` at least
    // Slots before `items` that removals near the front left: such a
    // removal moves the elements before it up by one instead of all after
    // it down, so that taking elements from the front costs no more than
    // from the end.  The next growth, shrink or append at a full end moves
    // the elements back to the storage's start.
    uint32_t front;

    // Adds at the end, growing when full.  False (and nothing changed) when
    // storage cannot be had.
    bool Append(void *element);
    // Removes the element at `index` (below count), keeping the order of the
    // rest, and shrinks the storage when many slots are empty.
    void RemoveAt(uint32_t index);
    // Moves the elements into storage of `newCapacity` slots; false (and
    // nothing changed) when storage cannot be had.
    bool SetCapacity(uint32_t newCapacity);
    // Frees the storage: no items, count and capacity 0.
    void Clear();

    void *operator[](uint32_t index) const { return items[index]; }
    // Index of the last element equal to `element`, searching from the end;
    // -1 when absent.
    int64_t FindFromEnd(const void *element) const;

  private:
    void **Storage() const;  // the start of the storage, or null
    void MoveToStart();      // the elements to the storage's start
};

}  // namespace kestrune
