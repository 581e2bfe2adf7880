/*
 * Turns fuzz bytes into a bounded sequence of calls on a plug-in host and collects each mismatch
 * as a line of text. Begin takes baselines and makes the shared strings, Step draws one operation
 * and then compares every live history with its model, and Finish closes and releases what is left
 * before the balance is checked. The bytes choose operations, objects and arguments alike, so the
 * order of the draws is part of what an input means. An armed allocation failure is kept twice, in
 * the block allocator and in failures_, so that the models can predict it. Viewer handlers run
 * further steps from inside a host call.
 */
#include "tests/fuzz/morvane_program.h"

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "html/history_list.h"
#include "platform/memory_manager.h"
#include "platform/win32.h"
#include "tests/fuzz/byte_program.h"
#include "tests/support/history_model.h"

namespace fuzz_program {

namespace {

using emulator::EventArgs;
using emulator::Host;
using emulator::ObjectKind;
using emulator::Value;
using testing_support::AllocationFailures;
using testing_support::HistoryModel;

// A nil object argument (a folder item or graphics the program passes as
// nil).
const Value kNoObject{static_cast<void *>(nullptr)};

// NextStep is given this limit too, because nested steps do not pass through the loop test in Run.
constexpr int kMostSteps = 500;
constexpr int kDeepestNesting = 3;
constexpr size_t kMostHistories = 4;
// AddToHistory skips the call once the model holds this many, which bounds the comparison made
// after each step.
constexpr size_t kMostEntries = 48;
constexpr size_t kMostRequests = 3;
// Closed viewers count as well, since they stay in viewers_ until Finish.
constexpr size_t kMostViewers = 3;

// Addresses a program visits: plain, empty, differing only in case, with
// bytes above 127, with a zero byte inside (which ends the address), and
// longer than a count byte can tell.
const std::string kAddresses[] = {
    "http://a.example/",
    "http://A.example/",
    "",
    "file:///index.html",
    std::string("caf\xc3\xa9/\xff\x80", 8),
    std::string("before\0after", 12),
    std::string(300, 'x'),
    "#",
};

// The order matters: Begin appends these after the 8 addresses, so title i is strings_[8 + i].
const std::string kTitles[] = {
    "", "Home", std::string(255, 't'), std::string(400, 'T'), std::string("a\0b", 3),
};

// The values run from 0, so Count is the number of operations. A new one goes before Count and
// needs a name at the same place in kOpNames and a case in Perform.
enum class Op {
    NewHistory,
    DestroyHistory,
    CloseHistory,
    AddToHistory,
    InHistory,
    CanGo,
    Walk,
    Relocating,
    FailAllocation,
    NewPageRequest,
    PageRequestFile,
    PageRequestClose,
    DestroyPageRequest,
    NewViewer,
    PaintViewer,
    CloseViewer,
    ViewerProperty,
    ViewerMethod,
    GlobalFunction,
    Count
};

constexpr const char *kOpNames[] = {
    "NewHistory",
    "DestroyHistory",
    "CloseHistory",
    "AddToHistory",
    "InHistory",
    "CanGo",
    "Walk",
    "Relocating",
    "FailAllocation",
    "NewPageRequest",
    "PageRequestFile",
    "PageRequestClose",
    "DestroyPageRequest",
    "NewViewer",
    "PaintViewer",
    "CloseViewer",
    "ViewerProperty",
    "ViewerMethod",
    "GlobalFunction",
};
// This compares the counts alone; two names in the wrong order would still compile.
static_assert(std::size(kOpNames) == static_cast<size_t>(Op::Count), "a step without a name");

// Pairs an instance with the model of what it should hold; an operation has to be applied to both.
// Destroying the struct does not release the instance, so that is done by hand first.
struct HistoryObject {
    void *instance = nullptr;
    HistoryModel model;
};

// The handlers set in NewViewer keep a pointer to this struct, so it is held by unique_ptr and
// stays in place until Finish. The two counts, 0 to 2 each, say how many steps the Open and Close
// handlers run.
struct ViewerObject {
    void *control = nullptr;
    void *window = nullptr;
    bool closed = false;
    int openOps = 0;
    int closeOps = 0;
};

// The text of a string result, taking the program's reference.
std::optional<std::string> TakeText(Host &host, const Value &result) {
    // Another type and a nil string both give nullopt, while an empty string that is not nil gives
    // a value.
    if (!std::holds_alternative<HostString>(result)) return std::nullopt;
    HostString text = std::get<HostString>(result);
    if (text == nullptr) return std::nullopt;
    // The copy is made before the release, after which the handle may no longer be good.
    std::string value = Host::Text(text);
    host.ReleaseString(text);
    return value;
}

// The text as the plug-in sees it: up to the first zero byte.
std::string UpToZero(const std::string &text) {
    // Without a zero byte find gives npos and substr takes the whole text; "before\0after" gives
    // "before".
    return text.substr(0, text.find('\0'));
}

class MorvaneRun {
  public:
    MorvaneRun(Host &host, std::span<const uint8_t> bytes, std::ostream *trace)
        : host_(host), program_(bytes), trace_(trace) {}

    // Good for one call per object: the step count and the collected problems are not reset.
    std::string Run() {
        Begin();
        while (!program_.Exhausted() && steps_.taken < kMostSteps) Step();
        Finish();
        return problems_.str();
    }

  private:
    void Begin() {
        // Blocks that were alive before the run are not this input's doing, so CheckBalanced
        // measures against this count.
        blocksAtStart_ = BlocksLiveCount();
        faultsAtStart_ = host_.ledger().Faults().size();
        // failures_ starts with nothing armed, so the allocator has to start that way too, or the
        // models would mispredict the first allocations.
        BlocksClearFailures();
        BlocksClearFaults();
        // A draw put in before this one would shift all later draws and change what stored inputs
        // do.
        BlocksSetRelocating(program_.Flag() ? 1 : 0);
        // Each string is made once and shared by all calls that use it: strings_ 0 to 7 are the
        // addresses, 8 to 12 the titles.
        for (const std::string &address : kAddresses) strings_.push_back(host_.NewString(address));
        for (const std::string &title : kTitles) strings_.push_back(host_.NewString(title));
    }

    void Finish() {
        // Keeps the Close handlers fired below from running steps, which could grow or shrink the
        // vectors these loops walk over.
        closing_ = true;
        for (auto &viewer : viewers_) CloseViewer(*viewer);
        for (auto &history : histories_) host_.Release(history->instance);
        histories_.clear();
        for (void *request : requests_) host_.Release(request);
        requests_.clear();
        // Windows go only after every control has been closed; the controls get no release here,
        // yet CheckBalanced expects none alive.
        for (auto &viewer : viewers_) host_.Release(viewer->window);
        viewers_.clear();
        // These are the run's own references, held until the objects that were given the strings
        // are gone.
        for (HostString text : strings_) host_.ReleaseString(text);
        strings_.clear();
        for (void *item : folderItems_) host_.Release(item);
        folderItems_.clear();
        // The block settings are not part of this object and would outlast it, so they are put
        // back for the next user.
        BlocksClearFailures();
        BlocksSetRelocating(0);
        // Has to come last, as anything still unreleased would be reported as alive.
        CheckBalanced();
    }

    void CheckBalanced() {
        if (host_.ledger().Faults().size() != faultsAtStart_ || !host_.LedgerReport().empty()) {
            Problem("ledger: " + host_.LedgerReport());
        }
        // These counts are held against zero and not a baseline, so an object alive before the run
        // would be reported too.
        for (ObjectKind kind : {ObjectKind::Instance, ObjectKind::Control, ObjectKind::Window,
                                ObjectKind::String, ObjectKind::FolderItem}) {
            if (host_.ledger().LiveCount(kind) != 0) {
                Problem(std::to_string(host_.ledger().LiveCount(kind)) + " " +
                        emulator::KindName(kind) + "(s) still alive");
            }
        }
        // Fewer blocks than at the start is a problem as well as more; 5 at the start and 7 now
        // reads "2 block(s) never freed".
        if (BlocksLiveCount() != blocksAtStart_) {
            Problem(std::to_string(BlocksLiveCount() - blocksAtStart_) + " block(s) never freed");
        }
        if (BlocksLockedCount() != 0) Problem("blocks left locked");
        // Begin cleared these faults, so zero is the right measure although the ledger's faults
        // need a baseline.
        if (BlocksFaults() != 0) Problem(std::string("blocks: ") + BlocksFaultReport());
    }

    // Records and carries on, so one input can give several lines. The step number helps to find
    // the place in a trace.
    void Problem(const std::string &what) {
        problems_ << "byte " << program_.Position() << ", step " << steps_.taken << ": " << what
                  << "\n";
    }

    void Step() {
        const std::optional<Op> op = NextStep<Op>(program_, steps_, kMostSteps, kOpNames, trace_);
        // Without an operation nothing has changed, so the comparison is skipped as well.
        if (!op) return;
        Perform(*op);
        // Nested steps make this check too, in the middle of NewViewer or CloseViewer; it can hold
        // there because neither touches a history's model.
        CheckHistories();
    }

    void NestedSteps(int count) {
        // A handler met at nesting 0, 1 or 2 runs its steps one level deeper; one met at 3 runs
        // none.
        if (steps_.nesting >= kDeepestNesting || closing_) return;
        ++steps_.nesting;
        for (int i = 0; i < count; ++i) Step();
        --steps_.nesting;
    }

    void Perform(Op op) {
        switch (op) {
            case Op::NewHistory:
                return NewHistory();
            case Op::DestroyHistory:
                return DestroyHistory();
            case Op::CloseHistory:
                // Closed histories are picked as well, so Close also gets called again on the same
                // instance.
                if (HistoryObject *history = AnyHistory()) {
                    host_.Call(history->instance, "Close");
                    history->model.Close();
                }
                return;
            case Op::AddToHistory:
                return AddToHistory();
            case Op::InHistory:
                return InHistory();
            case Op::CanGo:
                return CanGo();
            case Op::Walk:
                return Walk();
            case Op::Relocating:
                // The setting can change in mid-program, so blocks made under one setting are also
                // used under the other.
                BlocksSetRelocating(program_.Flag() ? 1 : 0);
                return;
            case Op::FailAllocation:
                return FailAllocation();
            case Op::NewPageRequest:
                return NewPageRequest();
            case Op::PageRequestFile:
                return PageRequestFile();
            case Op::PageRequestClose:
                if (void *request = AnyRequest()) {
                    host_.Call(request, "Close");
                    // A closed request has to look just like a new one, whatever file it was given
                    // before.
                    CheckRequestEmpty(request);
                }
                return;
            case Op::DestroyPageRequest:
                return DestroyPageRequest();
            case Op::NewViewer:
                return NewViewer();
            case Op::PaintViewer:
                if (ViewerObject *viewer = AnyViewer()) PaintViewer(*viewer);
                return;
            case Op::CloseViewer:
                if (ViewerObject *viewer = AnyViewer()) CloseViewer(*viewer);
                return;
            case Op::ViewerProperty:
                return ViewerProperty();
            case Op::ViewerMethod:
                return ViewerMethod();
            case Op::GlobalFunction:
                return GlobalFunction();
            // Listed so that the switch needs no default, which lets a compiler warn when an
            // operation has no case.
            case Op::Count:
                return;
        }
    }

    // ---- Arguments ------------------------------------------------------------

    // An address string, or nil; with its text as the plug-in reads it.
    std::pair<HostString, std::optional<std::string>> AnyAddress() {
        // One more than the table holds: the draw covers 0 to 8, and 8 stands for nil.
        const uint32_t pick = program_.Below(std::size(kAddresses) + 1);
        if (pick == std::size(kAddresses)) return {nullptr, std::nullopt};
        // The handle is only lent: strings_ keeps the reference and callers do not release it.
        return {strings_[pick], UpToZero(kAddresses[pick])};
    }

    // A title string, or nil; with what the history keeps of it: every
    // character when its count byte gives its length (under 255), else the
    // first 255 at most, up to the first zero byte.
    std::pair<HostString, std::string> AnyTitle() {
        const uint32_t pick = program_.Below(std::size(kTitles) + 1);
        if (pick == std::size(kTitles)) return {nullptr, ""};
        const std::string &title = kTitles[pick];
        // "a\0b" has 3 characters and is kept whole, zero byte included, while the title of 400 is
        // cut to 255.
        return {strings_[std::size(kAddresses) + pick],
                title.size() < 255 ? title : UpToZero(title.substr(0, 255))};
    }

    // ---- Histories -------------------------------------------------------------

    HistoryObject *AnyHistory() {
        // Tested before the draw, since an empty vector has no valid index to draw.
        if (histories_.empty()) return nullptr;
        // The pointer stays good when histories_ grows, because only the unique_ptrs move; erasing
        // the entry ends it.
        return histories_[program_.Below(static_cast<uint32_t>(histories_.size()))].get();
    }

    void NewHistory() {
        if (histories_.size() >= kMostHistories) return;
        auto history = std::make_unique<HistoryObject>();
        history->instance = host_.NewInstance("HistoryZQT");
        // A failed list block is not this case: the instance is still expected then, with its
        // model marked as closed.
        if (history->instance == nullptr) {
            Problem("no HistoryZQT instance");
            return;
        }
        // Without its list block the history is closed from the start.
        history->model.open = failures_.Allocate();
        histories_.push_back(std::move(history));
    }

    void DestroyHistory() {
        if (histories_.empty()) return;
        const uint32_t index = program_.Below(static_cast<uint32_t>(histories_.size()));
        // Both endings are tried. Without Close the release alone has to free the blocks, or
        // CheckBalanced counts them as never freed.
        if (program_.Flag()) host_.Call(histories_[index]->instance, "Close");
        host_.Release(histories_[index]->instance);
        histories_.erase(histories_.begin() + index);
    }

    void AddToHistory() {
        HistoryObject *history = AnyHistory();
        // The size is tested before the address and title are drawn, so a full history uses no
        // bytes for them.
        if (history == nullptr || history->model.entries.size() >= kMostEntries) return;
        auto [address, text] = AnyAddress();
        auto [title, kept] = AnyTitle();
        Value result = host_.Call(history->instance, "AddToHistory", {address, title});
        // The method has no result, which the host shows as monostate; any other kind of value is
        // a problem.
        if (!std::holds_alternative<std::monostate>(result)) Problem("AddToHistory answered");
        // The model counts its allocations through failures_ to predict whether this add failed.
        // Each call needs its one model update, or the two counts drift apart.
        history->model.Add(text, kept, failures_);
    }

    void InHistory() {
        HistoryObject *history = AnyHistory();
        if (history == nullptr) return;
        auto [address, text] = AnyAddress();
        Value result = host_.Call(history->instance, "InHistory", {address});
        // A nil address reaches the model as nullopt, so the model settles the answer for nil too.
        ExpectFlag(result, history->model.Contains(text), "InHistory");
    }

    void CanGo() {
        HistoryObject *history = AnyHistory();
        if (history == nullptr) return;
        const HistoryModel &model = history->model;
        ExpectFlag(host_.Call(history->instance, "CanGoBack"), model.CanGoBack(), "CanGoBack");
        ExpectFlag(host_.Call(history->instance, "CanGoForward"), model.CanGoForward(),
                   "CanGoForward");
        ExpectFlag(host_.Call(history->instance, "CanGoHome"), model.CanGoHome(), "CanGoHome");
    }

    void Walk() {
        HistoryObject *history = AnyHistory();
        if (history == nullptr) return;
        // The order must agree with HistoryModel::Walk, as the same index is cast to it below.
        constexpr const char *kWalks[] = {"GoBack", "GoForward", "GoHome"};
        const uint32_t which = program_.Below(3);
        const std::optional<std::string> got =
            TakeText(host_, host_.Call(history->instance, kWalks[which]));
        // The model walks even when the plug-in gave no string, so that both keep the same place
        // and the same count of allocations.
        const std::optional<std::string> expected =
            history->model.Go(static_cast<HistoryModel::Walk>(which), failures_);
        // Comparing the optionals keeps no string apart from an empty one, which is an address a
        // history can hold.
        if (got != expected) {
            Problem(std::string(kWalks[which]) + " returned " +
                    (got ? "\"" + *got + "\"" : "none") + ", the model " +
                    (expected ? "\"" + *expected + "\"" : "none"));
        }
    }

    void ExpectFlag(const Value &result, bool expected, const char *what) {
        if (!std::holds_alternative<bool>(result)) {
            Problem(std::string(what) + " answered no boolean");
        } else if (std::get<bool>(result) != expected) {
            // This branch is reached only when the two differ, so the plug-in's answer is the
            // opposite of the expected one.
            Problem(std::string(what) + " is " + (expected ? "false" : "true") +
                    ", the model says otherwise");
        }
    }

    void FailAllocation() {
        // 0 disarms. With 3, allocations fail from the third on if the flag is set, otherwise just
        // the third does.
        const int nth = program_.Between(0, 6);
        // Drawn before nth is tested, so the step uses the same draws whether it arms or disarms.
        const bool from = program_.Flag();
        if (nth == 0) {
            BlocksClearFailures();
            failures_ = {};
        } else if (from) {
            BlocksFailAllocationsFrom(nth);
            // Set together with the allocator in every branch; changed alone, the model would
            // expect success where the plug-in meets a failure.
            failures_ = {nth, true};
        } else {
            BlocksFailNthAllocation(nth);
            failures_ = {nth, false};
        }
    }

    // Each history's blocks hold exactly what the model holds.
    void CheckHistories() {
        const ClassDefinition *record = host_.FindClass("HistoryZQT");
        for (auto &history : histories_) {
            Handle list = nullptr;
            // The list handle is read from the very start of the plug-in's data in the instance. A
            // field placed before it there would make this read the wrong bytes.
            std::memcpy(&list, static_cast<char *>(history->instance) + record->dataOffset,
                        sizeof list);
            const HistoryModel &model = history->model;
            if (!model.open) {
                // Freeing the block is not enough: the handle in the instance has to be nil as
                // well.
                if (list != nullptr) Problem("a closed history still has its list block");
                continue;
            }
            std::optional<morvane::HistorySnapshot> snapshot = morvane::ReadHistory(list);
            if (!snapshot) {
                Problem("a history's blocks do not form a list");
                continue;
            }
            // The sizes are compared first, and the loop runs only while same holds, so a shorter
            // snapshot is not read past its end.
            bool same = snapshot->current == model.current &&
                        snapshot->entries.size() == model.entries.size();
            for (size_t i = 0; same && i < model.entries.size(); ++i) {
                same = snapshot->entries[i].address == model.entries[i].address &&
                       snapshot->entries[i].title == model.entries[i].title;
            }
            if (!same) {
                // When both halves of this message show equal numbers, the difference lies in an
                // address or a title.
                Problem("a history holds " + std::to_string(snapshot->entries.size()) +
                        " entries (current " + std::to_string(snapshot->current) + "), the model " +
                        std::to_string(model.entries.size()) + " (current " +
                        std::to_string(model.current) + ")");
            }
        }
    }

    // ---- Page requests -----------------------------------------------------------

    void *AnyRequest() {
        if (requests_.empty()) return nullptr;
        return requests_[program_.Below(static_cast<uint32_t>(requests_.size()))];
    }

    void NewPageRequest() {
        if (requests_.size() >= kMostRequests) return;
        void *request = host_.NewInstance("PageRequestZQT");
        if (request == nullptr) {
            Problem("no PageRequestZQT instance");
            return;
        }
        requests_.push_back(request);
        CheckRequestEmpty(request);
    }

    void PageRequestFile() {
        void *request = AnyRequest();
        if (request == nullptr) return;
        // Without the flag nil is assigned, which also takes away a file set by an earlier step.
        void *item = nullptr;
        if (program_.Flag()) {
            item = host_.NewFolderItem("/tmp/page.html");
            // The run keeps its own reference until Finish, so the pointer is still good for the
            // comparison below.
            folderItems_.push_back(item);
        }
        host_.Set(request, "File", item);
        host_.Set(request, "DisplayFile", program_.Flag());
        if (host_.GetObject(request, "File") != item) Problem("File does not read back");
        for (const char *readOnly : {"RootURL", "LinkURL", "URLSourceType"}) {
            // A true result means that the assignment was accepted, whatever the value.
            if (host_.Set(request, readOnly, program_.AnyInt())) {
                Problem(std::string(readOnly) + " can be assigned");
            }
        }
    }

    // New or closed, a request holds no reference and its read-only values
    // are empty: no function of the plug-in ever writes them.
    void CheckRequestEmpty(void *request) {
        if (host_.GetObject(request, "File") != nullptr) Problem("a closed request keeps its file");
        for (const char *name : {"RootURL", "LinkURL"}) {
            // Kept in a variable because get_if returns a pointer into it.
            const Value text = host_.Get(request, name);
            const HostString *handle = std::get_if<HostString>(&text);
            // A value that is not a string at all fails here too, as get_if then gives null.
            if (handle == nullptr || *handle != nullptr) Problem(std::string(name) + " is not nil");
        }
        if (host_.GetInt(request, "URLSourceType") != 0) Problem("URLSourceType is not 0");
    }

    void DestroyPageRequest() {
        if (requests_.empty()) return;
        const uint32_t index = program_.Below(static_cast<uint32_t>(requests_.size()));
        // Without Close the release alone must drop the file, or its folder item is still alive at
        // the end.
        if (program_.Flag()) host_.Call(requests_[index], "Close");
        host_.Release(requests_[index]);
        requests_.erase(requests_.begin() + index);
    }

    // ---- Viewers -------------------------------------------------------------------

    ViewerObject *AnyViewer() {
        std::vector<ViewerObject *> open;
        for (auto &viewer : viewers_) {
            // The draw counts open viewers only: with the first and third open, an index of 1
            // means the third.
            if (!viewer->closed) open.push_back(viewer.get());
        }
        if (open.empty()) return nullptr;
        return open[program_.Below(static_cast<uint32_t>(open.size()))];
    }

    void NewViewer() {
        if (viewers_.size() >= kMostViewers) return;
        constexpr HostRect kBounds[] = {
            {20, 10, 220, 210}, {0, 0, 0, 0}, {50, 50, 10, 10}, {-10, -10, 30, 30}};
        auto viewer = std::make_unique<ViewerObject>();
        viewer->window = host_.NewWindow(240, 240, {255, 255, 255});
        viewer->control = host_.NewControl("HTMLViewerZQT", viewer->window,
                                           kBounds[program_.Below(std::size(kBounds))]);
        viewer->openOps = static_cast<int>(program_.Below(3));
        viewer->closeOps = static_cast<int>(program_.Below(3));
        // Moving the unique_ptr leaves the object where it is, so this pointer serves the handlers
        // as well.
        ViewerObject *made = viewer.get();
        // Stored before the control is tested, so that Finish releases the window even if there is
        // no control.
        viewers_.push_back(std::move(viewer));
        if (made->control == nullptr) {
            Problem("NewControl gave no HTMLViewerZQT");
            // Marked closed, it is passed over by AnyViewer and CloseViewer, and its null control
            // is not used.
            made->closed = true;
            return;
        }
        CheckViewerDefaults(*made);
        host_.SetHandler(made->control, "Open", [this, made](void *, EventArgs) {
            // These steps run inside OpenControl and may pick this very viewer, even to close it
            // while it is opening.
            NestedSteps(made->openOps);
            return intptr_t{0};
        });
        host_.SetHandler(made->control, "Close", [this, made](void *, EventArgs) {
            NestedSteps(made->closeOps);
            return intptr_t{0};
        });
        // Comes after both handlers are set, or the Open event would find none.
        host_.OpenControl(made->control);
    }

    void CheckViewerDefaults(ViewerObject &viewer) {
        if (host_.GetInt(viewer.control, "ScollbarH") != 2 ||
            host_.GetInt(viewer.control, "ScollbarV") != 2) {
            Problem("a new viewer's scroll bars are not Auto");
        }
    }

    // In a running program the viewer draws nothing.
    void PaintViewer(ViewerObject &viewer) {
        emulator::PixelSurface &window = host_.WindowSurface(viewer.window);
        // One pixel stands for the whole: row 120, column 120 of the 240 by 240 window.
        const uint32_t before = window.Row(window.height() / 2)[window.width() / 2];
        host_.PaintControl(viewer.control);
        const uint32_t after = window.Row(window.height() / 2)[window.width() / 2];
        if (before != after) Problem("a viewer drew in a running program");
    }

    void CloseViewer(ViewerObject &viewer) {
        if (viewer.closed) return;
        // Set before the host call, because the Close handler may run steps; AnyViewer no longer
        // offers this viewer then, and it is not closed twice.
        viewer.closed = true;
        host_.CloseControl(viewer.control);
    }

    void ViewerProperty() {
        ViewerObject *viewer = AnyViewer();
        if (viewer == nullptr) return;
        constexpr const char *kIntegers[] = {"ScollbarH", "ScollbarV"};
        constexpr const char *kFlags[] = {"Drawborder", "GrowboxCutOut", "CallWasURLVisited",
                                          "CallNewURL", "CallURLtoFile"};
        if (program_.Flag()) {
            const char *name = kIntegers[program_.Below(2)];
            // Any integer has to read back unchanged, not just the values that mean something to a
            // scroll bar.
            const int32_t value = program_.AnyInt();
            host_.Set(viewer->control, name, value);
            if (host_.GetInt(viewer->control, name) != value) {
                Problem(std::string(name) + " does not read back");
            }
        } else {
            const char *name = kFlags[program_.Below(std::size(kFlags))];
            const bool value = program_.Flag();
            host_.Set(viewer->control, name, value);
            if (host_.GetBool(viewer->control, name) != value) {
                Problem(std::string(name) + " does not read back");
            }
        }
        for (const char *text : {"BaseURL", "RootURL", "HTMLURL", "Title"}) {
            // Only nil passes: TakeText gives a value for an empty string too, which is then
            // reported.
            if (TakeText(host_, host_.Get(viewer->control, text))) {
                Problem(std::string(text) + " is not empty");
            }
        }
        if (host_.GetObject(viewer->control, "HTMLFile") != nullptr) Problem("HTMLFile is not nil");
        if (host_.GetInt(viewer->control, "BestWidth") != 0 ||
            host_.GetInt(viewer->control, "BestHeight") != 0) {
            Problem("the best size is not 0");
        }
    }

    void ViewerMethod() {
        ViewerObject *viewer = AnyViewer();
        if (viewer == nullptr) return;
        // Drawn before the method is chosen and used up even by those that take no address, so
        // that the choice does not shift this draw.
        auto [address, text] = AnyAddress();
        void *control = viewer->control;
        switch (program_.Below(6)) {
            case 0:
                // Calls in a braced list run from left to right, so an input gives the same
                // arguments with every compiler.
                host_.Call(control, "ScrollTo", {program_.AnyInt(), program_.AnyInt()});
                return;
            case 1:
                host_.Call(control, "GoToFile", {kNoObject, program_.Flag()});
                return;
            case 2:
                host_.Call(control, "GoToURL", {address, program_.Flag()});
                return;
            case 3:
                host_.Call(control, "GoToAnchor", {address});
                return;
            case 4:
                host_.Call(control, "GoToString", {address, program_.Flag()});
                return;
            default: {
                Value drawn = host_.Call(control, "DrawInto",
                                         {kNoObject, program_.AnyInt(), program_.AnyInt(),
                                          program_.AnyInt(), program_.AnyInt()});
                // With nil graphics the answer has to be the integer -1; a value of another type
                // is a problem as well.
                if (!std::holds_alternative<int32_t>(drawn) || std::get<int32_t>(drawn) != -1) {
                    Problem("DrawInto did not answer -1");
                }
                return;
            }
        }
    }

    void GlobalFunction() {
        // Both addresses are drawn for every function, including those that take no arguments.
        auto [root, rootText] = AnyAddress();
        auto [link, linkText] = AnyAddress();
        switch (program_.Below(5)) {
            case 0: {
                Value available = host_.CallGlobal("HTMLAvailableZQT");
                if (!std::holds_alternative<bool>(available) || std::get<bool>(available)) {
                    Problem("HTMLAvailableZQT is not false");
                }
                return;
            }
            case 1: {
                const Value version = host_.CallGlobal("HTMLVersionZQT");
                if (!std::holds_alternative<int32_t>(version) || std::get<int32_t>(version) != 0) {
                    Problem("HTMLVersionZQT is not 0");
                }
                return;
            }
            case 2:
                if (TakeText(host_, host_.CallGlobal("HTMLUtilCreateFullURLZQT", {root, link}))) {
                    Problem("HTMLUtilCreateFullURLZQT gave a string");
                }
                return;
            case 3:
                // Comparing whole values asks for the type as well as nil: a nil string would not
                // equal kNoObject.
                if (host_.CallGlobal("HTMLUtilFileFromURLZQT", {root, link}) != kNoObject) {
                    Problem("HTMLUtilFileFromURLZQT gave a folder item");
                }
                return;
            default:
                if (TakeText(host_, host_.CallGlobal("HTMLUtilURLFromFileZQT", {kNoObject}))) {
                    Problem("HTMLUtilURLFromFileZQT gave a string");
                }
                return;
        }
    }

    Host &host_;
    // Top-level and nested steps draw from this one stream, so a handler's steps use up bytes that
    // later steps would have had.
    ByteProgram program_;
    std::ostream *trace_;
    std::ostringstream problems_;
    AllocationFailures failures_;
    std::vector<std::unique_ptr<HistoryObject>> histories_;
    std::vector<void *> requests_;
    std::vector<std::unique_ptr<ViewerObject>> viewers_;
    std::vector<HostString> strings_;
    std::vector<void *> folderItems_;
    // Shared by nested steps, so the limit holds for the whole run and not for each level.
    StepCount steps_;
    bool closing_ = false;
    int32_t blocksAtStart_ = 0;
    size_t faultsAtStart_ = 0;
};

}  // namespace

std::string RunMorvaneProgram(Host &host, std::span<const uint8_t> bytes, std::ostream *trace) {
    return MorvaneRun(host, bytes, trace).Run();
}

}  // namespace fuzz_program
