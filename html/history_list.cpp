#include "html/history_list.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace morvane {
namespace {

// Every access goes through the master pointer at the moment it is made:
// any allocating call may move the blocks, so no block address is kept
// across one unless its block is locked.
HistoryList &ListOf(Handle list) {
    return *reinterpret_cast<HistoryList *>(*list);
}

HistoryEntryLinks &LinksOf(Handle entry) {
    return *reinterpret_cast<HistoryEntryLinks *>(*entry);
}

char *AddressOf(Handle entry) {
    return *entry + sizeof(HistoryEntryLinks);
}

constexpr int64_t EntrySize(size_t addressLength, uint8_t titleLength) {
    return static_cast<int64_t>(sizeof(HistoryEntryLinks)) + static_cast<int64_t>(addressLength) +
           1 + 1 + titleLength;
}

// A new, unlinked entry block holding the address and the title; nil when
// memory is exhausted or the entry would not fit a block's size.
Handle NewHistoryEntry(const char *address, CountedText title) {
    const size_t addressLength = std::strlen(address);
    const int64_t size = EntrySize(addressLength, title.count);
    if (size > INT32_MAX) return nullptr;
    Handle entry = NewHandle(static_cast<Size>(size));
    if (entry == nullptr) return nullptr;
    // Nothing below allocates, so the new block stays where it is.
    LinksOf(entry) = HistoryEntryLinks{nullptr, nullptr};
    char *addressField = AddressOf(entry);
    BlockMove(address, addressField, static_cast<Size>(addressLength + 1));
    char *titleField = addressField + addressLength + 1;
    titleField[0] = static_cast<char>(title.count);
    BlockMove(title.chars, titleField + 1, title.count);
    return entry;
}

void UnlinkEntry(Handle list, Handle entry) {
    const HistoryEntryLinks links = LinksOf(entry);
    if (links.next != nullptr) {
        LinksOf(links.next).previous = links.previous;
    } else {
        ListOf(list).last = links.previous;
    }
    if (links.previous != nullptr) {
        LinksOf(links.previous).next = links.next;
    } else {
        ListOf(list).first = links.next;
    }
}

// Frees the entries newer than the current one, nearest first.
void DropEntriesAfterCurrent(Handle list) {
    while (ListOf(list).current != nullptr && ListOf(list).current != ListOf(list).last) {
        Handle ahead = LinksOf(ListOf(list).current).next;
        if (ahead == nullptr) {  // a chain that ends before `last`: trust the chain
            ListOf(list).last = ListOf(list).current;
            break;
        }
        UnlinkEntry(list, ahead);
        DisposeHandle(ahead);
    }
}

void AppendEntry(Handle list, Handle entry) {
    HistoryList &links = ListOf(list);
    if (links.first == nullptr) {
        links.first = entry;
    } else {
        LinksOf(entry).previous = links.last;
        LinksOf(links.last).next = entry;
    }
    links.last = entry;
    links.current = entry;
}

Handle WalkTarget(Handle list, HistoryWalk walk) {
    const HistoryList &links = ListOf(list);
    switch (walk) {
        case HistoryWalk::Back:
            return links.current != nullptr ? LinksOf(links.current).previous : nullptr;
        case HistoryWalk::Forward:
            return links.current != nullptr ? LinksOf(links.current).next : nullptr;
        case HistoryWalk::Home:
            return links.first;
    }
    return nullptr;
}

// The address of a locked entry of `size` bytes, as far as its block holds it.
size_t AddressLength(Handle entry, Size size) {
    const size_t room = size > static_cast<Size>(sizeof(HistoryEntryLinks))
                            ? static_cast<size_t>(size) - sizeof(HistoryEntryLinks)
                            : 0;
    return strnlen(AddressOf(entry), room);
}

}  // namespace

Handle NewHistoryList() {
    return NewHandleClear(sizeof(HistoryList));
}

OSErr AddHistoryEntry(Handle list, const char *address, CountedText title) {
    if (list == nullptr || address == nullptr) return paramErr;
    // The entry is made before anything is dropped, so that running out of
    // memory leaves the list exactly as it was.
    Handle entry = NewHistoryEntry(address, title);
    if (entry == nullptr) return memFullErr;
    DropEntriesAfterCurrent(list);
    AppendEntry(list, entry);
    return noErr;
}

bool HistoryContains(Handle list, const char *address) {
    if (list == nullptr || address == nullptr) return false;
    for (Handle entry = ListOf(list).first; entry != nullptr;) {
        HLock(entry);
        const bool same = std::strcmp(AddressOf(entry), address) == 0;
        HUnlock(entry);
        if (same) return true;
        entry = LinksOf(entry).next;
    }
    return false;
}

bool HistoryCanGoBack(Handle list) {
    return list != nullptr && WalkTarget(list, HistoryWalk::Back) != nullptr;
}

bool HistoryCanGoForward(Handle list) {
    return list != nullptr && WalkTarget(list, HistoryWalk::Forward) != nullptr;
}

bool HistoryCanGoHome(Handle list) {
    return list != nullptr && ListOf(list).current != nullptr &&
           ListOf(list).current != ListOf(list).first;
}

OSErr WalkHistory(Handle list, HistoryWalk walk, Handle *addressCopy) {
    if (addressCopy == nullptr) return paramErr;
    *addressCopy = nullptr;
    if (list == nullptr) return kNoSuchEntry;
    Handle target = WalkTarget(list, walk);
    if (target == nullptr) return kNoSuchEntry;
    // PtrToHand may move every unlocked block before it reads the source.
    HLock(target);
    const size_t length = AddressLength(target, GetHandleSize(target));
    Handle copy = nullptr;
    const OSErr copied = PtrToHand(AddressOf(target), &copy, static_cast<Size>(length + 1));
    HUnlock(target);
    if (copied != noErr) return copied;
    ListOf(list).current = target;
    *addressCopy = copy;
    return noErr;
}

void DisposeHistoryList(Handle list) {
    if (list == nullptr) return;
    for (Handle entry = ListOf(list).first; entry != nullptr;) {
        Handle next = LinksOf(entry).next;
        DisposeHandle(entry);
        entry = next;
    }
    DisposeHandle(list);
}

namespace {

// One entry read back, or none when its block is not a well-formed entry.
std::optional<HistorySnapshot::Entry> ReadEntry(Handle entry, BlockSizeOf sizeOf) {
    const Size size = sizeOf(entry);  // 0 for what is not a live block
    if (size < EntrySize(0, 0)) return std::nullopt;
    const size_t addressLength = AddressLength(entry, size);
    const int64_t titleAt = static_cast<int64_t>(sizeof(HistoryEntryLinks)) + addressLength + 1;
    if (titleAt >= size) return std::nullopt;
    const auto titleLength = static_cast<uint8_t>((*entry)[titleAt]);
    if (EntrySize(addressLength, titleLength) != size) return std::nullopt;
    return HistorySnapshot::Entry{std::string(AddressOf(entry), addressLength),
                                  std::string(*entry + titleAt + 1, titleLength)};
}

}  // namespace

std::optional<HistorySnapshot> ReadHistory(Handle list, BlockSizeOf sizeOf) {
    if (list == nullptr || sizeOf(list) != static_cast<Size>(sizeof(HistoryList))) {
        return std::nullopt;
    }
    const HistoryList links = ListOf(list);
    HistorySnapshot snapshot;
    std::unordered_set<Handle> seen;
    Handle previous = nullptr;
    for (Handle entry = links.first; entry != nullptr; entry = LinksOf(entry).next) {
        if (!seen.insert(entry).second) return std::nullopt;  // a cycle
        std::optional<HistorySnapshot::Entry> read = ReadEntry(entry, sizeOf);
        if (!read || LinksOf(entry).previous != previous) return std::nullopt;
        if (entry == links.current) snapshot.current = static_cast<int>(snapshot.entries.size());
        snapshot.entries.push_back(std::move(*read));
        previous = entry;
    }
    const bool empty = snapshot.entries.empty();
    const bool currentInChain = empty ? links.current == nullptr : snapshot.current >= 0;
    if (links.last != previous || !currentInChain) return std::nullopt;
    return snapshot;
}

}  // namespace morvane
