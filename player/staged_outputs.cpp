#include "player/staged_outputs.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "emulator/exclusive_file.h"
#include "player/input_script.h"

namespace player {

namespace fs = std::filesystem;

namespace {

std::string TemporaryStem(const std::string &finalPath) {
    fs::path path(finalPath);
    return (path.parent_path() / ("." + path.filename().string() + ".part-")).string();
}

std::string SystemReason(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Makes `folder` and any missing parents; lists what it made, outermost first.
// A folder that someone else made between the look and the making (in a
// shared folder, say) is not listed: it is not ours to remove.
bool MakeFolders(const fs::path &folder, std::vector<std::string> *made, std::error_code *code) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(at, *code); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const bool madeHere = fs::create_directory(*it, *code);
        if (*code) return false;
        if (madeHere) made->push_back(it->string());
    }
    return true;
}

// --- Removal on a signal ------------------------------------------------------
//
// The handler may only do what is safe in a signal handler: it walks a list
// of C strings made in advance, unlinks the files and removes the folders.
// Each change publishes a whole new list; the lists before are kept, never
// freed, since a handler may still be reading one.

struct Removal {
    std::vector<std::string> names;
    std::vector<const char *> files;    // into names, null-terminated
    std::vector<const char *> folders;  // innermost first, null-terminated
};

std::atomic<const Removal *> published{nullptr};
std::once_flag handlersInstalled;

// Every list published, for as long as the process lives.
std::vector<std::unique_ptr<Removal>> &KeptLists() {
    static auto *lists = new std::vector<std::unique_ptr<Removal>>;
    return *lists;
}

void RemoveStaged(int signal) {
    const Removal *removal = published.load();
    if (removal != nullptr) {
#if defined(_WIN32)
        for (const char *const *file = removal->files.data(); *file != nullptr; ++file) {
            _unlink(*file);
        }
        for (const char *const *folder = removal->folders.data(); *folder != nullptr; ++folder) {
            _rmdir(*folder);
        }
#else
        for (const char *const *file = removal->files.data(); *file != nullptr; ++file) {
            unlink(*file);
        }
        for (const char *const *folder = removal->folders.data(); *folder != nullptr; ++folder) {
            rmdir(*folder);
        }
#endif
    }
    // Dies of the same signal, so that the shell sees what ended the run.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Every signal whose default action ends the process, those of a crash
// too: the handler removes the files and dies of the signal all the same.
constexpr int kEndingSignals[] = {
    SIGINT,  SIGTERM, SIGSEGV, SIGILL,  SIGFPE,  SIGABRT,
#if defined(SIGHUP)
    SIGHUP,
#endif
#if defined(SIGQUIT)
    SIGQUIT, SIGBUS,  SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#endif
};

void InstallHandlers() {
    for (int signal : kEndingSignals) {
#if defined(_WIN32)
        std::signal(signal, RemoveStaged);
#else
        struct sigaction action = {};
        action.sa_handler = RemoveStaged;
        sigemptyset(&action.sa_mask);
        for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        // A signal ignored at the start (nohup, a background job) stays so,
        // and one handled already (a sanitizer's crash report) keeps its handler.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_DFL) continue;
        sigaction(signal, &action, nullptr);
#endif
    }
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    if (!finished_) Abandon();
}

void StagedOutputs::Publish() const {
    std::call_once(handlersInstalled, InstallHandlers);
    auto removal = std::make_unique<Removal>();
    for (const File &file : files_) removal->names.push_back(file.temporary);
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
        removal->names.push_back(*it);
    }
    // The names are all in place: the pointers into them stay where they are.
    for (size_t i = 0; i < removal->names.size(); ++i) {
        (i < files_.size() ? removal->files : removal->folders)
            .push_back(removal->names[i].c_str());
    }
    removal->files.push_back(nullptr);
    removal->folders.push_back(nullptr);
    published.store(removal.get());
    KeptLists().push_back(std::move(removal));
}

StagedOutputs::Trouble StagedOutputs::Prepare(const std::string &folder) {
    std::error_code code;
    fs::path path = folder.empty() ? fs::path(".") : fs::path(folder);
    const fs::file_status status = fs::symlink_status(path, code);
    if (fs::is_symlink(status) && !fs::exists(path, code)) return {Trouble::kBrokenLink, ""};
    if (fs::exists(path, code) && !fs::is_directory(path, code)) return {Trouble::kIsAFile, ""};
    if (!MakeFolders(path, &madeFolders_, &code)) {
        Abandon();
        return {Trouble::kCannotMake, code.message()};
    }
    Publish();
    // A probe file proves that the folder takes new files (permissions,
    // read-only mounts), before any time is spent on the run.
    emulator::ExclusiveFile probe =
        emulator::CreateExclusiveFile(TemporaryStem((path / "probe").string()));
    if (probe.descriptor < 0) {
        Trouble trouble = {Trouble::kCannotWrite, SystemReason(probe.error)};
        Abandon();
        return trouble;
    }
    emulator::CloseDescriptor(probe.descriptor);
    std::remove(probe.path.c_str());
    return {};
}

bool StagedOutputs::PrepareFolder(const std::string &name, std::string *error) {
    const Trouble trouble = Prepare(name);
    const std::string folder = ShownName(name);
    switch (trouble.kind) {
        case Trouble::kNone:
            return true;
        case Trouble::kIsAFile:
            *error = "output folder " + folder + " is a file, not a folder";
            break;
        case Trouble::kBrokenLink:
            *error = "output folder " + folder + " is a link to nothing";
            break;
        case Trouble::kCannotMake:
            *error = "cannot make output folder " + folder + ": " + trouble.reason;
            break;
        case Trouble::kCannotWrite:
            *error = "cannot write into output folder " + folder + ": " + trouble.reason;
            break;
    }
    return false;
}

bool StagedOutputs::PrepareFolderFor(const std::string &fileName, const std::string &folderName,
                                     std::string *error) {
    const Trouble trouble = Prepare(folderName);
    const std::string file = ShownName(fileName), folder = ShownName(folderName);
    switch (trouble.kind) {
        case Trouble::kNone:
            return true;
        case Trouble::kIsAFile:
            *error = "cannot write " + file + ": " + folder + " is a file, not a folder";
            break;
        case Trouble::kBrokenLink:
            *error = "cannot write " + file + ": " + folder + " is a link to nothing";
            break;
        case Trouble::kCannotMake:
            *error =
                "cannot write " + file + ": cannot make folder " + folder + ": " + trouble.reason;
            break;
        case Trouble::kCannotWrite:
            *error = "cannot write " + file + ": " + trouble.reason;
            break;
    }
    return false;
}

std::string StagedOutputs::Stage(const std::string &finalPath, std::string *error,
                                 int *descriptor) {
    emulator::ExclusiveFile made = emulator::CreateExclusiveFile(TemporaryStem(finalPath));
    if (made.descriptor < 0) {
        *error = "cannot write " + ShownName(finalPath) + ": " + SystemReason(made.error);
        return "";
    }
    files_.push_back({made.path, finalPath});
    finished_ = false;
    Publish();
    if (descriptor != nullptr) {
        *descriptor = made.descriptor;
    } else {
        emulator::CloseDescriptor(made.descriptor);
    }
    return made.path;
}

bool StagedOutputs::Commit(std::string *error) {
    for (const File &file : files_) {
        std::error_code code;
        fs::rename(file.temporary, file.final, code);
        if (code) {
            *error = "cannot move " + ShownName(file.temporary) + " to " + ShownName(file.final) +
                     ": " + code.message();
            Abandon();
            return false;
        }
    }
    files_.clear();
    madeFolders_.clear();
    Publish();
    finished_ = true;
    return true;
}

void StagedOutputs::Abandon() {
    std::error_code code;
    for (const File &file : files_) fs::remove(file.temporary, code);
    files_.clear();
    // Innermost first; a folder that holds anything (someone else's file)
    // stays, because remove() takes only empty folders.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) fs::remove(*it, code);
    madeFolders_.clear();
    Publish();
    finished_ = true;
}

}  // namespace player
