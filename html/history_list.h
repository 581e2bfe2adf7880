// The navigation history as relocatable blocks: one HistoryList block with
// the handles of the oldest, newest and current entries, and one block per
// visited address, linked through handles.  Every operation here takes the
// list's handle, may be given a nil one (a history that is closed or never
// got its block) and then answers false, none or an error without touching
// any block.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "html/host_string.h"
#include "platform/memory_manager.h"

namespace morvane {

// The result of a walk that has no entry to go to.
inline constexpr OSErr kNoSuchEntry = paramErr;

// The contents of the list block.  A zero-filled block is the empty list.
struct HistoryList {
    Handle first;    // oldest entry, or nil
    Handle last;     // newest entry, or nil
    Handle current;  // the entry the user is on, or nil
};

// The start of every entry block.  The address follows with its zero byte,
// then the title's count byte and characters: the block is exactly
// sizeof(HistoryEntryLinks) + address length + 1 + 1 + title length bytes.
struct HistoryEntryLinks {
    Handle previous;  // older neighbour, or nil
    Handle next;      // newer neighbour, or nil
};

enum class HistoryWalk { Back, Forward, Home };

// A new, empty list block; nil when the block cannot be made.
Handle NewHistoryList();

// Appends an entry for `address` after the current one, first dropping the
// entries ahead of it, and makes it current.  noErr, or memFullErr with the
// list unchanged.  A nil address or list changes nothing (paramErr).
OSErr AddHistoryEntry(Handle list, const char *address, CountedText title);

// Whether an entry holds exactly `address` (bytes, case counts).
bool HistoryContains(Handle list, const char *address);

bool HistoryCanGoBack(Handle list);
bool HistoryCanGoForward(Handle list);
bool HistoryCanGoHome(Handle list);

// Steps to the walk's target and hands back a new block holding the target's
// address with its zero byte, which the caller disposes.  kNoSuchEntry when
// there is no target and memFullErr when the copy cannot be made; in both
// cases the current entry stays where it was and *addressCopy is nil.
OSErr WalkHistory(Handle list, HistoryWalk walk, Handle *addressCopy);

// Frees every entry and then the list block itself.
void DisposeHistoryList(Handle list);

// What a list holds, read back for checks and diagnostics.
struct HistorySnapshot {
    struct Entry {
        std::string address;
        std::string title;
    };
    std::vector<Entry> entries;  // oldest first
    int current = -1;            // index into entries, -1 for none
};

// A block's size, 0 for what is not a live block: GetHandleSize of the block
// layer that holds the list.
using BlockSizeOf = Size (*)(Handle);

// The list as it stands, or none when its chain of blocks is inconsistent
// (broken links, a current entry outside the chain, a malformed entry).  A
// list in another copy of the block layer (a plug-in's own) is read with
// that layer's `sizeOf`.
std::optional<HistorySnapshot> ReadHistory(Handle list, BlockSizeOf sizeOf = &GetHandleSize);

}  // namespace morvane
