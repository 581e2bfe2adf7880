/*
 * Books each host object under its address with its reference counts per holder, and turns
 * whatever the plug-in still holds into a text report. The entries live in an address-ordered map;
 * a hash of pointers into that map and a one-entry cache speed up the look-ups, and Remove must
 * clear all three. Callers change the counts through the pointer that Find returns, and an entry
 * stays until Remove is called, even with every count at zero.
 */
#include "emulator/ledger.h"

#include <sstream>
#include <utility>

namespace emulator {

const char *KindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Instance:
            return "instance";
        case ObjectKind::Control:
            return "control";
        case ObjectKind::Window:
            return "window";
        case ObjectKind::Picture:
            return "picture";
        case ObjectKind::Graphics:
            return "graphics";
        case ObjectKind::String:
            return "string";
        case ObjectKind::FolderItem:
            return "folder item";
    }
    return "object";
}

void Ledger::Add(const void *object, LedgerEntry entry) {
    // Map nodes stay put while other entries come and go, so the pointer kept in the hash holds
    // until Remove. Adding a known address overwrites its entry in place.
    LedgerEntry &stored = entries_[object];
    stored = std::move(entry);
    byAddress_[object] = &stored;
}

void Ledger::Remove(const void *object) {
    // Without this, Find could answer with a pointer to the erased node.
    if (lastFound_.object == object) lastFound_ = {};
    entries_.erase(object);
    byAddress_.erase(object);
}

bool Ledger::IsLive(const void *object) const {
    return byAddress_.count(object) != 0;
}

LedgerEntry *Ledger::Find(const void *object) {
    return const_cast<LedgerEntry *>(std::as_const(*this).Find(object));
}

// The last object found is asked for again first: the host holds the same
// control through each of the thousands of events it raises in a frame.
const LedgerEntry *Ledger::Find(const void *object) const {
    if (object != nullptr && object == lastFound_.object) return lastFound_.entry;
    auto it = byAddress_.find(object);
    if (it == byAddress_.end()) return nullptr;
    // Only hits are cached, so an object added after a failed look-up is found at once.
    lastFound_ = {object, it->second};
    return it->second;
}

void Ledger::Fault(std::string what) {
    faults_.push_back(std::move(what));
}

int Ledger::LiveCount(ObjectKind kind) const {
    int count = 0;
    for (const auto &[object, entry] : entries_) count += entry.kind == kind ? 1 : 0;
    return count;
}

int Ledger::NextSerial(ObjectKind kind) {
    // The first object of a kind gets 1, and Remove never frees a number for reuse.
    return ++serials_[kind];
}

namespace {

bool IsRetainedTilePicture(const LedgerEntry &entry) {
    return entry.kind == ObjectKind::Picture && entry.madeByPlugin && entry.width == 64 &&
           entry.height == 64 && entry.pluginRefs == 1;
}

}  // namespace

std::string Ledger::Report(const LedgerAllowance &allowance) const {
    std::ostringstream out;
    for (const std::string &fault : faults_) out << fault << "\n";
    // One picture uses the allowance up: of two that match, the one at the lower address passes
    // and the other is reported.
    bool tilePictureAllowed = allowance.sharedTilePicture;
    for (const auto &[object, entry] : entries_) {
        // Tested before the skip below, so a picture left locked is reported even when the plug-in
        // holds no reference to it.
        if (entry.pictureLocks != 0) {
            out << entry.name << ": picture description locked " << entry.pictureLocks
                << " time(s) more than unlocked\n";
        }
        if (entry.pluginRefs == 0) continue;
        if (tilePictureAllowed && IsRetainedTilePicture(entry)) {
            tilePictureAllowed = false;
            continue;
        }
        out << entry.name << ": the plug-in still holds " << entry.pluginRefs << " reference(s)\n";
    }
    return out.str();
}

}  // namespace emulator
