// A navigation history as plain data: the entries, oldest first, and the
// index of the current one.  It follows the block layer's injected
// allocation failures call for call, so that it knows which history
// operation the failure lands in.  The history suites and the fuzzed
// programs check the plug-in against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The block layer's injected failures as the model counts them.
struct AllocationFailures {
    int failingCall = 0;        // the allocating call, counted from 1, that fails; 0 for none
    bool failFromThen = false;  // and every one after it

    // One allocating call; false when it fails.
    bool Allocate() {
        if (failingCall == 0) return true;
        if (failingCall > 1) {
            --failingCall;
            return true;
        }
        if (!failFromThen) failingCall = 0;
        return false;
    }
};

struct HistoryModel {
    struct Entry {
        std::string address;
        std::string title;
    };

    std::vector<Entry> entries;
    int current = -1;
    bool open = true;  // has its list block

    void Add(const std::optional<std::string> &address, const std::string &title,
             AllocationFailures &failures) {
        if (!open || !address || !failures.Allocate()) return;
        entries.resize(static_cast<size_t>(current + 1));
        entries.push_back({*address, title});
        current = static_cast<int>(entries.size()) - 1;
    }

    bool Contains(const std::optional<std::string> &address) const {
        if (!open || !address) return false;
        for (const Entry &entry : entries) {
            if (entry.address == *address) return true;
        }
        return false;
    }

    bool CanGoBack() const { return open && current > 0; }
    bool CanGoForward() const {
        return open && current >= 0 && current + 1 < static_cast<int>(entries.size());
    }
    bool CanGoHome() const { return open && current > 0; }

    enum class Walk { Back, Forward, Home };

    // The address the walk returns: none when there is nowhere to go, when
    // the copy cannot be made, or when the address is empty.
    std::optional<std::string> Go(Walk walk, AllocationFailures &failures) {
        const int target = TargetOf(walk);
        if (target < 0 || !failures.Allocate()) return std::nullopt;
        current = target;
        const std::string &address = entries[static_cast<size_t>(target)].address;
        if (address.empty()) return std::nullopt;
        return address;
    }

    void Close() {
        entries.clear();
        current = -1;
        open = false;
    }

    // A new history in place of this one: its list block is one allocating
    // call, and without it the history is closed from the start.
    void Recreate(AllocationFailures &failures) {
        Close();
        open = failures.Allocate();
    }

  private:
    int TargetOf(Walk walk) const {
        if (!open || entries.empty() || current < 0) return -1;
        switch (walk) {
            case Walk::Back:
                return current > 0 ? current - 1 : -1;
            case Walk::Forward:
                return current + 1 < static_cast<int>(entries.size()) ? current + 1 : -1;
            case Walk::Home:
                return 0;
        }
        return -1;
    }
};

}  // namespace testing_support
