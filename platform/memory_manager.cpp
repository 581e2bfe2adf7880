#include "platform/memory_manager.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TORV_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORV_BLOCKS_ASAN 1
#endif
#endif

#if defined(TORV_BLOCKS_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define TORV_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define TORV_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define TORV_POISON(address, size) ((void)(address), (void)(size))
#define TORV_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr Size kDefaultZoneLimit = 64 * 1024 * 1024;

// Bytes kept after every block, filled with a known pattern and checked when
// the block moves or is freed: a write past the end shows up in the ledger
// even in builds without AddressSanitizer.
constexpr size_t kGuardBytes = 8;
constexpr unsigned char kGuardPattern = 0xA5;
// Written over a block's old place before it is freed, so that a stale
// address reads obvious garbage in builds without AddressSanitizer.
constexpr unsigned char kFreedPattern = 0xDD;

// Master pointers are handed out from chunks that are never returned to the
// allocator.  A disposed master pointer waits behind this many others before
// it is reused, so that a second dispose of a recent handle is recognised as
// such, and under AddressSanitizer the waiting slots are poisoned, so that
// *handle after DisposeHandle is reported where it happens.
constexpr size_t kMasterPointerQuarantine = 4096;
constexpr size_t kMasterPointersPerChunk = 1024;

enum class SlotState : uint8_t { Free, Live, Disposed };

// One master pointer and the bookkeeping of its block.  The bookkeeping
// lives beside the master pointer, and the free and live sets are chains
// through the slots, so that nothing but a new chunk is ever allocated for
// it: disposing, locking and moving never ask for memory, and a refused
// allocation can leave nothing half made.
struct Slot {
    Ptr pointer;  // the master pointer: a handle is its address
    Slot *next;   // in the free queue or in the live chain
    Slot *previous;
    Size size;
    bool locked;
    SlotState state;
};
static_assert(offsetof(Slot, pointer) == 0, "a handle is the address of its slot");

struct MasterPointerChunk {
    Slot slots[kMasterPointersPerChunk] = {};
};

class Zone {
  public:
    Handle Allocate(Size byteCount, bool clear);
    OSErr CopyToNewBlock(const void *source, Handle *destination, Size size);
    void Lock(Handle h, bool locked, const char *routine);
    void Dispose(Handle h);
    Size SizeOf(Handle h);

    void SetRelocating(bool on) { relocating_ = on; }
    bool relocating() const { return relocating_; }
    int32_t relocations() const { return relocations_; }
    void FailAllocation(int32_t nth, bool repeat);
    int32_t allocationCalls() const { return allocationCalls_; }
    void SetZoneLimit(Size bytes) { zoneLimit_ = bytes > 0 ? bytes : kDefaultZoneLimit; }

    int32_t LiveCount() const { return liveCount_; }
    int32_t LiveBytes() const { return static_cast<int32_t>(liveBytes_); }
    int32_t LockedCount() const;
    bool IsLive(Handle h) const { return LiveSlot(h) != nullptr; }
    bool IsLocked(Handle h) const;
    int32_t FaultCount() const { return static_cast<int32_t>(faults_.size()) + faultsUntold_; }
    const char *FaultReport();
    void ClearFaults();

    OSErr lastError = noErr;
    std::mutex mutex;

  private:
    // The start of every allocating call: counts it, moves the unlocked blocks
    // when checking, and tells whether an injected failure is due.
    bool BeginAllocation();
    bool RoomFor(Size byteCount) const;
    char *NewStorage(Size byteCount);
    void FreeStorage(Slot &slot, const char *routine);
    void CheckGuard(Slot &slot, const char *routine);
    void MoveUnlockedBlocks();
    // The slot of a handle that is one of our master pointers, or null.
    Slot *SlotOf(Handle h) const;
    Slot *LiveSlot(Handle h) const;
    // May throw when a new chunk cannot be made; nothing has changed then.
    Slot *TakeFreeSlot();
    void AddChunk();
    void QueueFree(Slot *slot);
    void UntakeFreeSlot(Slot *slot);
    void LinkLive(Slot *slot);
    void UnlinkLive(Slot *slot);
    void Fault(const char *routine, const char *what, Handle h);

    int32_t liveCount_ = 0;
    int64_t liveBytes_ = 0;
    Size zoneLimit_ = kDefaultZoneLimit;

    // Sorted by address, so that a handle's chunk is found by bisection.
    std::vector<std::unique_ptr<MasterPointerChunk>> chunks_;
    Slot *freeHead_ = nullptr;  // taken from the front, queued at the back
    Slot *freeTail_ = nullptr;
    size_t freeCount_ = 0;
    Slot *liveHead_ = nullptr;

    bool relocating_ = false;
    int32_t relocations_ = 0;
    int32_t allocationCalls_ = 0;
    int32_t failCountdown_ = 0;  // 0: no failure injected
    bool failRepeats_ = false;
    bool failing_ = false;  // a repeating injection has started to fail

    std::vector<std::string> faults_;
    int32_t faultsUntold_ = 0;  // faults seen without memory to describe them
    std::string faultReport_;
};

// Never destroyed: a plug-in or host may dispose blocks from its own static
// destructors, after ours would have run.  Where this layer is linked into a
// plug-in that is unloaded, the leak checker is told that the zone's
// bookkeeping is kept on purpose.
Zone &TheZone() {
    static Zone *zone = [] {
        auto *made = new Zone;
#if defined(TORV_BLOCKS_ASAN)
        __lsan_ignore_object(made);
#endif
        return made;
    }();
    return *zone;
}

bool Zone::BeginAllocation() {
    ++allocationCalls_;
    if (relocating_) MoveUnlockedBlocks();
    if (failing_) return false;
    if (failCountdown_ > 0 && --failCountdown_ == 0) {
        failing_ = failRepeats_;
        return false;
    }
    return true;
}

void Zone::FailAllocation(int32_t nth, bool repeat) {
    failCountdown_ = nth > 0 ? nth : 0;
    failRepeats_ = nth > 0 && repeat;
    failing_ = false;
}

bool Zone::RoomFor(Size byteCount) const {
    return liveBytes_ + byteCount <= static_cast<int64_t>(zoneLimit_);
}

char *Zone::NewStorage(Size byteCount) {
    auto *storage = static_cast<char *>(std::malloc(static_cast<size_t>(byteCount) + kGuardBytes));
    if (storage != nullptr) std::memset(storage + byteCount, kGuardPattern, kGuardBytes);
    return storage;
}

void Zone::CheckGuard(Slot &slot, const char *routine) {
    const char *end = slot.pointer + slot.size;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (static_cast<unsigned char>(end[i]) != kGuardPattern) {
            Fault(routine, "bytes written past the end of the block", &slot.pointer);
            return;
        }
    }
}

void Zone::FreeStorage(Slot &slot, const char *routine) {
    CheckGuard(slot, routine);
    std::memset(slot.pointer, kFreedPattern, static_cast<size_t>(slot.size) + kGuardBytes);
    std::free(slot.pointer);
}

void Zone::MoveUnlockedBlocks() {
    for (Slot *slot = liveHead_; slot != nullptr; slot = slot->next) {
        if (slot->locked) continue;
        char *moved = NewStorage(slot->size);
        if (moved == nullptr) continue;  // it simply stays where it is
        std::memcpy(moved, slot->pointer, static_cast<size_t>(slot->size));
        FreeStorage(*slot, "relocation");
        slot->pointer = moved;
        ++relocations_;
    }
}

Slot *Zone::SlotOf(Handle h) const {
    const auto *address = reinterpret_cast<const char *>(h);
    auto after = std::upper_bound(chunks_.begin(), chunks_.end(), address,
                                  [](const char *a, const std::unique_ptr<MasterPointerChunk> &c) {
                                      return a < reinterpret_cast<const char *>(c->slots);
                                  });
    if (after == chunks_.begin()) return nullptr;
    MasterPointerChunk &chunk = **std::prev(after);
    const auto *first = reinterpret_cast<const char *>(chunk.slots);
    const size_t offset = static_cast<size_t>(address - first);
    if (offset >= sizeof chunk.slots || offset % sizeof(Slot) != 0) return nullptr;
    return &chunk.slots[offset / sizeof(Slot)];
}

Slot *Zone::LiveSlot(Handle h) const {
    Slot *slot = h != nullptr ? SlotOf(h) : nullptr;
    return slot != nullptr && slot->state == SlotState::Live ? slot : nullptr;
}

void Zone::AddChunk() {
    chunks_.reserve(chunks_.size() + 1);  // the only steps that may throw
    auto chunk = std::make_unique<MasterPointerChunk>();
    for (Slot &slot : chunk->slots) {
        QueueFree(&slot);
        slot.state = SlotState::Free;
    }
    auto at = std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                               [](const auto &a, const auto &b) { return a.get() < b.get(); });
    chunks_.insert(at, std::move(chunk));  // within the reserved room
}

Slot *Zone::TakeFreeSlot() {
    if (freeCount_ <= kMasterPointerQuarantine) AddChunk();
    Slot *slot = freeHead_;
    freeHead_ = slot->next;
    if (freeHead_ == nullptr) freeTail_ = nullptr;
    --freeCount_;
    TORV_UNPOISON(&slot->pointer, sizeof(Ptr));
    return slot;
}

// Gives back a slot just taken, at the front, as if it had never been taken.
void Zone::UntakeFreeSlot(Slot *slot) {
    slot->pointer = nullptr;
    TORV_POISON(&slot->pointer, sizeof(Ptr));
    slot->next = freeHead_;
    freeHead_ = slot;
    if (freeTail_ == nullptr) freeTail_ = slot;
    ++freeCount_;
}

void Zone::QueueFree(Slot *slot) {
    slot->pointer = nullptr;
    TORV_POISON(&slot->pointer, sizeof(Ptr));
    slot->next = nullptr;
    if (freeTail_ != nullptr) {
        freeTail_->next = slot;
    } else {
        freeHead_ = slot;
    }
    freeTail_ = slot;
    ++freeCount_;
}

void Zone::LinkLive(Slot *slot) {
    slot->previous = nullptr;
    slot->next = liveHead_;
    if (liveHead_ != nullptr) liveHead_->previous = slot;
    liveHead_ = slot;
}

void Zone::UnlinkLive(Slot *slot) {
    if (slot->previous != nullptr) {
        slot->previous->next = slot->next;
    } else {
        liveHead_ = slot->next;
    }
    if (slot->next != nullptr) slot->next->previous = slot->previous;
}

Handle Zone::Allocate(Size byteCount, bool clear) {
    if (!BeginAllocation()) {
        lastError = memFullErr;
        return nullptr;
    }
    if (byteCount < 0) {
        lastError = paramErr;
        return nullptr;
    }
    if (!RoomFor(byteCount)) {
        lastError = memFullErr;
        return nullptr;
    }
    // The master pointer first: it is the one step that may need memory
    // from the allocator, and nothing has been made when it is refused.
    Slot *slot = TakeFreeSlot();
    char *storage = NewStorage(byteCount);
    if (storage == nullptr) {
        UntakeFreeSlot(slot);
        lastError = memFullErr;
        return nullptr;
    }
    if (clear) std::memset(storage, 0, static_cast<size_t>(byteCount));
    slot->pointer = storage;
    slot->size = byteCount;
    slot->locked = false;
    slot->state = SlotState::Live;
    LinkLive(slot);
    ++liveCount_;
    liveBytes_ += byteCount;
    lastError = noErr;
    return &slot->pointer;
}

OSErr Zone::CopyToNewBlock(const void *source, Handle *destination, Size size) {
    if (destination == nullptr) {
        lastError = paramErr;
        return lastError;
    }
    *destination = nullptr;
    if (source == nullptr && size > 0) {
        lastError = paramErr;
        return lastError;
    }
    // Allocate moves the unlocked blocks before the bytes are read: a source
    // inside an unlocked block is exactly the mistake the checking mode finds.
    Handle copy = Allocate(size, false);
    if (copy == nullptr) return lastError;
    if (size > 0) std::memcpy(*copy, source, static_cast<size_t>(size));
    *destination = copy;
    return lastError;
}

void Zone::Lock(Handle h, bool locked, const char *routine) {
    if (h == nullptr) {
        lastError = nilHandleErr;
        return;
    }
    Slot *slot = LiveSlot(h);
    if (slot == nullptr) {
        Fault(routine, "not a live block", h);
        lastError = memWZErr;
        return;
    }
    slot->locked = locked;
    lastError = noErr;
}

void Zone::Dispose(Handle h) {
    if (h == nullptr) {
        lastError = nilHandleErr;
        return;
    }
    Slot *slot = LiveSlot(h);
    if (slot == nullptr) {
        const Slot *known = SlotOf(h);
        const bool disposed = known != nullptr && known->state == SlotState::Disposed;
        Fault("DisposeHandle", disposed ? "block already disposed" : "not a block", h);
        lastError = memWZErr;
        return;
    }
    FreeStorage(*slot, "DisposeHandle");
    UnlinkLive(slot);
    --liveCount_;
    liveBytes_ -= slot->size;
    slot->state = SlotState::Disposed;
    QueueFree(slot);
    lastError = noErr;
}

Size Zone::SizeOf(Handle h) {
    if (h == nullptr) {
        lastError = nilHandleErr;
        return 0;
    }
    const Slot *slot = LiveSlot(h);
    if (slot == nullptr) {
        lastError = memWZErr;
        return 0;
    }
    lastError = noErr;
    return slot->size;
}

int32_t Zone::LockedCount() const {
    int32_t locked = 0;
    for (const Slot *slot = liveHead_; slot != nullptr; slot = slot->next) {
        locked += slot->locked ? 1 : 0;
    }
    return locked;
}

bool Zone::IsLocked(Handle h) const {
    const Slot *slot = LiveSlot(h);
    return slot != nullptr && slot->locked;
}

// A fault that cannot be described for want of memory is still counted.
void Zone::Fault(const char *routine, const char *what, Handle h) {
    try {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void *>(h));
        faults_.push_back(std::string(routine) + ": " + what + " (handle " + address + ")");
    } catch (...) {
        ++faultsUntold_;
    }
}

const char *Zone::FaultReport() {
    try {
        faultReport_.clear();
        for (const std::string &fault : faults_) faultReport_ += fault + "\n";
        if (faultsUntold_ > 0) {
            faultReport_ += std::to_string(faultsUntold_) + " more, without memory to describe\n";
        }
        return faultReport_.c_str();
    } catch (...) {
        return FaultCount() > 0 ? "faults seen, without memory to describe them\n" : "";
    }
}

void Zone::ClearFaults() {
    faults_.clear();
    faultsUntold_ = 0;
}

// Every entry point takes the zone's lock for the length of the call, and
// none lets an exception out into its caller, whose frames may be neither
// C++ nor ours: whatever cannot be done for want of memory (the zone itself,
// a chunk of master pointers, the lock) answers `failure`, with memFullErr
// as the last error where there is a zone to keep it.
template <typename Operation, typename Result = std::invoke_result_t<Operation, Zone &>>
Result WithZone(Operation operation, Result failure) noexcept {
    try {
        Zone &zone = TheZone();
        std::lock_guard<std::mutex> guard(zone.mutex);
        try {
            return operation(zone);
        } catch (...) {
            zone.lastError = memFullErr;
            return failure;
        }
    } catch (...) {
        return failure;
    }
}

template <typename Operation>
void WithZone(Operation operation) noexcept {
    WithZone(
        [&](Zone &zone) {
            operation(zone);
            return true;
        },
        false);
}

}  // namespace

extern "C" {

Handle NewHandle(Size byteCount) {
    return WithZone([&](Zone &zone) { return zone.Allocate(byteCount, false); }, Handle{});
}

Handle NewHandleClear(Size byteCount) {
    return WithZone([&](Zone &zone) { return zone.Allocate(byteCount, true); }, Handle{});
}

void HLock(Handle h) {
    WithZone([&](Zone &zone) { zone.Lock(h, true, "HLock"); });
}

void HUnlock(Handle h) {
    WithZone([&](Zone &zone) { zone.Lock(h, false, "HUnlock"); });
}

void DisposeHandle(Handle h) {
    WithZone([&](Zone &zone) { zone.Dispose(h); });
}

void BlockMove(const void *srcPtr, void *destPtr, Size byteCount) {
    WithZone([&](Zone &zone) {
        zone.lastError = noErr;
        if (byteCount <= 0) return;
        if (srcPtr == nullptr || destPtr == nullptr) {
            zone.lastError = paramErr;
            return;
        }
        std::memmove(destPtr, srcPtr, static_cast<size_t>(byteCount));
    });
}

OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, Size size) {
    if (dstHndl != nullptr) *dstHndl = nullptr;
    return WithZone([&](Zone &zone) { return zone.CopyToNewBlock(srcPtr, dstHndl, size); },
                    OSErr{memFullErr});
}

Size GetHandleSize(Handle h) {
    return WithZone([&](Zone &zone) { return zone.SizeOf(h); }, Size{0});
}

OSErr MemError(void) {
    return WithZone([](Zone &zone) { return zone.lastError; }, OSErr{memFullErr});
}

void BlocksSetRelocating(uint8_t on) {
    WithZone([&](Zone &zone) { zone.SetRelocating(on != 0); });
}

uint8_t BlocksRelocating(void) {
    return WithZone([](Zone &zone) { return static_cast<uint8_t>(zone.relocating()); }, uint8_t{0});
}

int32_t BlocksRelocations(void) {
    return WithZone([](Zone &zone) { return zone.relocations(); }, int32_t{0});
}

void BlocksFailNthAllocation(int32_t nth) {
    WithZone([&](Zone &zone) { zone.FailAllocation(nth, false); });
}

void BlocksFailAllocationsFrom(int32_t nth) {
    WithZone([&](Zone &zone) { zone.FailAllocation(nth, true); });
}

void BlocksClearFailures(void) {
    WithZone([](Zone &zone) { zone.FailAllocation(0, false); });
}

int32_t BlocksAllocationCalls(void) {
    return WithZone([](Zone &zone) { return zone.allocationCalls(); }, int32_t{0});
}

void BlocksSetZoneLimit(Size bytes) {
    WithZone([&](Zone &zone) { zone.SetZoneLimit(bytes); });
}

int32_t BlocksLiveCount(void) {
    return WithZone([](Zone &zone) { return zone.LiveCount(); }, int32_t{0});
}

int32_t BlocksLiveBytes(void) {
    return WithZone([](Zone &zone) { return zone.LiveBytes(); }, int32_t{0});
}

int32_t BlocksLockedCount(void) {
    return WithZone([](Zone &zone) { return zone.LockedCount(); }, int32_t{0});
}

uint8_t BlocksIsLive(Handle h) {
    return WithZone([&](Zone &zone) { return static_cast<uint8_t>(zone.IsLive(h)); }, uint8_t{0});
}

uint8_t BlocksIsLocked(Handle h) {
    return WithZone([&](Zone &zone) { return static_cast<uint8_t>(zone.IsLocked(h)); }, uint8_t{0});
}

int32_t BlocksFaults(void) {
    return WithZone([](Zone &zone) { return zone.FaultCount(); }, int32_t{0});
}

const char *BlocksFaultReport(void) {
    return WithZone([](Zone &zone) { return zone.FaultReport(); },
                    "the block layer could not be reached\n");
}

void BlocksClearFaults(void) {
    WithZone([](Zone &zone) { zone.ClearFaults(); });
}

}  // extern "C"
