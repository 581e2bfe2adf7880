// The allocation functions of the test build of Kestrune.  Linked into that
// plug-in only: the operator new family is defined here, where the plug-in's
// own code binds to it (its dynamic table exports TORVPluginMain alone), and
// malloc, calloc and realloc reach here through the linker's --wrap.  Each
// asks the refusal library whether to fail, and fails as the real one does:
// null, or std::bad_alloc from the throwing operator new.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/faults/allocation_refusals.h"

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);

void *__wrap_malloc(size_t size) {
    return AllocationRefusalsRefuseThis() ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
    return AllocationRefusalsRefuseThis() ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size) {
    return AllocationRefusalsRefuseThis() ? nullptr : __real_realloc(block, size);
}

}  // extern "C"

namespace {

void *Allocate(std::size_t size) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

void *AllocateOrThrow(std::size_t size) {
    void *block = Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void *operator new(std::size_t size) {
    return AllocateOrThrow(size);
}

void *operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return Allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return Allocate(size);
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete[](void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept {
    std::free(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept {
    std::free(block);
}
