// The reference ledger: every host object the emulator owns, who holds
// references to it, and every fault of the plug-in's reference handling
// (a reference given back twice, an object that is no live host object).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace emulator {

enum class ObjectKind { Instance, Control, Window, Picture, Graphics, String, FolderItem };

const char *KindName(ObjectKind kind);

struct LedgerEntry {
    ObjectKind kind;
    std::string name;           // e.g. "Sprite#3", "Picture#2 (64x64 depth 8, newPicture)"
    int pluginRefs = 0;         // references the plug-in holds
    int programRefs = 0;        // references the program (test) holds
    int hostRefs = 0;           // references the host itself holds (a window's control, ...)
    bool madeByPlugin = false;  // handed out through newPicture, PluginNewInstance, ...
    int width = 0, height = 0;  // pictures
    int pictureLocks = 0;       // lockPictureDescription without unlock
    int totalRefs() const { return pluginRefs + programRefs + hostRefs; }
};

struct LedgerAllowance {
    // The plug-in may keep one 64 x 64 picture it made itself for the whole
    // process (the shared tile picture); the ledger then accepts exactly one
    // such picture holding exactly one plug-in reference.
    bool sharedTilePicture = false;
};

class Ledger {
  public:
    void Add(const void *object, LedgerEntry entry);
    void Remove(const void *object);
    bool IsLive(const void *object) const;
    LedgerEntry *Find(const void *object);
    const LedgerEntry *Find(const void *object) const;

    void Fault(std::string what);
    const std::vector<std::string> &Faults() const { return faults_; }

    int LiveCount(ObjectKind kind) const;
    std::string Report(const LedgerAllowance &allowance = {}) const;
    // Assigns the running number of the next object of a kind.
    int NextSerial(ObjectKind kind);

  private:
    std::map<const void *, LedgerEntry> entries_;  // in address order, for the report
    // The same entries found in one hash: every call and event the plug-in
    // makes looks its objects up, thousands of times a frame.
    std::unordered_map<const void *, LedgerEntry *> byAddress_;
    struct FoundEntry {
        const void *object = nullptr;
        LedgerEntry *entry = nullptr;
    };
    mutable FoundEntry lastFound_;  // Find's last answer; Remove forgets it
    std::vector<std::string> faults_;
    std::map<ObjectKind, int> serials_;
};

}  // namespace emulator
