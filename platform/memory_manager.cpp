#include "platform/memory_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

struct Block {
    Size size = 0;
    bool locked = false;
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

    int32_t LiveCount() const { return static_cast<int32_t>(blocks_.size()); }
    int32_t LiveBytes() const { return static_cast<int32_t>(liveBytes_); }
    int32_t LockedCount() const;
    bool IsLive(Handle h) const { return blocks_.count(h) != 0; }
    bool IsLocked(Handle h) const;
    int32_t FaultCount() const { return static_cast<int32_t>(faults_.size()); }
    const char *FaultReport();
    void ClearFaults() { faults_.clear(); }

    OSErr lastError = noErr;
    std::mutex mutex;

  private:
    // The start of every allocating call: counts it, moves the unlocked blocks
    // when checking, and tells whether an injected failure is due.
    bool BeginAllocation();
    bool RoomFor(Size byteCount) const;
    char *NewStorage(Size byteCount);
    void FreeStorage(Handle h, const Block &block, const char *routine);
    void CheckGuard(Handle h, const Block &block, const char *routine);
    void MoveUnlockedBlocks();
    Handle TakeMasterPointer();
    void RetireMasterPointer(Handle h);
    void Fault(const char *routine, const char *what, Handle h);

    std::unordered_map<Handle, Block> blocks_;
    int64_t liveBytes_ = 0;
    Size zoneLimit_ = kDefaultZoneLimit;

    std::vector<std::unique_ptr<Ptr[]>> masterPointerChunks_;
    std::deque<Handle> freeMasterPointers_;
    std::unordered_set<Handle> disposedMasterPointers_;

    bool relocating_ = false;
    int32_t relocations_ = 0;
    int32_t allocationCalls_ = 0;
    int32_t failCountdown_ = 0;  // 0: no failure injected
    bool failRepeats_ = false;
    bool failing_ = false;  // a repeating injection has started to fail

    std::vector<std::string> faults_;
    std::string faultReport_;
};

// Never destroyed: a plug-in or host may dispose blocks from its own static
// destructors, after ours would have run.
Zone &TheZone() {
    static Zone *zone = new Zone;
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

void Zone::CheckGuard(Handle h, const Block &block, const char *routine) {
    const char *end = *h + block.size;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (static_cast<unsigned char>(end[i]) != kGuardPattern) {
            Fault(routine, "bytes written past the end of the block", h);
            return;
        }
    }
}

void Zone::FreeStorage(Handle h, const Block &block, const char *routine) {
    CheckGuard(h, block, routine);
    std::memset(*h, kFreedPattern, static_cast<size_t>(block.size) + kGuardBytes);
    std::free(*h);
}

void Zone::MoveUnlockedBlocks() {
    for (auto &[h, block] : blocks_) {
        if (block.locked) continue;
        char *moved = NewStorage(block.size);
        if (moved == nullptr) continue;  // it simply stays where it is
        std::memcpy(moved, *h, static_cast<size_t>(block.size));
        FreeStorage(h, block, "relocation");
        *h = moved;
        ++relocations_;
    }
}

Handle Zone::TakeMasterPointer() {
    if (freeMasterPointers_.size() <= kMasterPointerQuarantine) {
        auto chunk = std::make_unique<Ptr[]>(kMasterPointersPerChunk);
        for (size_t i = 0; i < kMasterPointersPerChunk; ++i) {
            TORV_POISON(&chunk[i], sizeof(Ptr));
            freeMasterPointers_.push_back(&chunk[i]);
        }
        masterPointerChunks_.push_back(std::move(chunk));
    }
    Handle h = freeMasterPointers_.front();
    freeMasterPointers_.pop_front();
    disposedMasterPointers_.erase(h);
    TORV_UNPOISON(h, sizeof(Ptr));
    return h;
}

void Zone::RetireMasterPointer(Handle h) {
    *h = nullptr;
    TORV_POISON(h, sizeof(Ptr));
    disposedMasterPointers_.insert(h);
    freeMasterPointers_.push_back(h);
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
    char *storage = RoomFor(byteCount) ? NewStorage(byteCount) : nullptr;
    if (storage == nullptr) {
        lastError = memFullErr;
        return nullptr;
    }
    if (clear) std::memset(storage, 0, static_cast<size_t>(byteCount));
    Handle h = TakeMasterPointer();
    *h = storage;
    blocks_[h] = Block{byteCount, false};
    liveBytes_ += byteCount;
    lastError = noErr;
    return h;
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
    auto found = blocks_.find(h);
    if (found == blocks_.end()) {
        Fault(routine, "not a live block", h);
        lastError = memWZErr;
        return;
    }
    found->second.locked = locked;
    lastError = noErr;
}

void Zone::Dispose(Handle h) {
    if (h == nullptr) {
        lastError = nilHandleErr;
        return;
    }
    auto found = blocks_.find(h);
    if (found == blocks_.end()) {
        Fault("DisposeHandle",
              disposedMasterPointers_.count(h) != 0 ? "block already disposed" : "not a block", h);
        lastError = memWZErr;
        return;
    }
    FreeStorage(h, found->second, "DisposeHandle");
    liveBytes_ -= found->second.size;
    blocks_.erase(found);
    RetireMasterPointer(h);
    lastError = noErr;
}

Size Zone::SizeOf(Handle h) {
    if (h == nullptr) {
        lastError = nilHandleErr;
        return 0;
    }
    auto found = blocks_.find(h);
    if (found == blocks_.end()) {
        lastError = memWZErr;
        return 0;
    }
    lastError = noErr;
    return found->second.size;
}

int32_t Zone::LockedCount() const {
    int32_t locked = 0;
    for (const auto &entry : blocks_) locked += entry.second.locked ? 1 : 0;
    return locked;
}

bool Zone::IsLocked(Handle h) const {
    auto found = blocks_.find(h);
    return found != blocks_.end() && found->second.locked;
}

void Zone::Fault(const char *routine, const char *what, Handle h) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void *>(h));
    faults_.push_back(std::string(routine) + ": " + what + " (handle " + address + ")");
}

const char *Zone::FaultReport() {
    faultReport_.clear();
    for (const std::string &fault : faults_) faultReport_ += fault + "\n";
    return faultReport_.c_str();
}

// Every entry point takes the zone's lock for the length of the call.
template <typename Operation>
auto WithZone(Operation operation) {
    Zone &zone = TheZone();
    std::lock_guard<std::mutex> guard(zone.mutex);
    return operation(zone);
}

}  // namespace

extern "C" {

Handle NewHandle(Size byteCount) {
    return WithZone([&](Zone &zone) { return zone.Allocate(byteCount, false); });
}

Handle NewHandleClear(Size byteCount) {
    return WithZone([&](Zone &zone) { return zone.Allocate(byteCount, true); });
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
    return WithZone([&](Zone &zone) { return zone.CopyToNewBlock(srcPtr, dstHndl, size); });
}

Size GetHandleSize(Handle h) {
    return WithZone([&](Zone &zone) { return zone.SizeOf(h); });
}

OSErr MemError(void) {
    return WithZone([](Zone &zone) { return zone.lastError; });
}

void BlocksSetRelocating(uint8_t on) {
    WithZone([&](Zone &zone) { zone.SetRelocating(on != 0); });
}

uint8_t BlocksRelocating(void) {
    return WithZone([](Zone &zone) { return static_cast<uint8_t>(zone.relocating()); });
}

int32_t BlocksRelocations(void) {
    return WithZone([](Zone &zone) { return zone.relocations(); });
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
    return WithZone([](Zone &zone) { return zone.allocationCalls(); });
}

void BlocksSetZoneLimit(Size bytes) {
    WithZone([&](Zone &zone) { zone.SetZoneLimit(bytes); });
}

int32_t BlocksLiveCount(void) {
    return WithZone([](Zone &zone) { return zone.LiveCount(); });
}

int32_t BlocksLiveBytes(void) {
    return WithZone([](Zone &zone) { return zone.LiveBytes(); });
}

int32_t BlocksLockedCount(void) {
    return WithZone([](Zone &zone) { return zone.LockedCount(); });
}

uint8_t BlocksIsLive(Handle h) {
    return WithZone([&](Zone &zone) { return static_cast<uint8_t>(zone.IsLive(h)); });
}

uint8_t BlocksIsLocked(Handle h) {
    return WithZone([&](Zone &zone) { return static_cast<uint8_t>(zone.IsLocked(h)); });
}

int32_t BlocksFaults(void) {
    return WithZone([](Zone &zone) { return zone.FaultCount(); });
}

const char *BlocksFaultReport(void) {
    return WithZone([](Zone &zone) { return zone.FaultReport(); });
}

void BlocksClearFaults(void) {
    WithZone([](Zone &zone) { zone.ClearFaults(); });
}

}  // extern "C"
