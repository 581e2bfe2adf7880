#include "player/staged_outputs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace player {

namespace fs = std::filesystem;

namespace {

std::string TemporaryName(const std::string &finalPath) {
    fs::path path(finalPath);
    std::string name = "." + path.filename().string() + ".part-" + std::to_string(getpid());
    return (path.parent_path() / name).string();
}

// Makes `folder` and any missing parents; lists what it made, outermost first.
bool MakeFolders(const fs::path &folder, std::vector<std::string> *made, std::error_code *code) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(at, *code); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, *code) && *code) return false;
        made->push_back(it->string());
    }
    return true;
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    if (!finished_) Abandon();
}

StagedOutputs::Trouble StagedOutputs::Prepare(const std::string &folder) {
    std::error_code code;
    fs::path path = folder.empty() ? fs::path(".") : fs::path(folder);
    if (fs::exists(path, code) && !fs::is_directory(path, code)) return {Trouble::kIsAFile, ""};
    if (!MakeFolders(path, &madeFolders_, &code)) {
        Abandon();
        return {Trouble::kCannotMake, code.message()};
    }
    // A probe file proves that the folder takes new files (permissions,
    // read-only mounts), before any time is spent on the run.
    std::string probe = TemporaryName((path / "probe").string());
    std::FILE *file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) {
        Trouble trouble = {Trouble::kCannotWrite,
                           std::error_code(errno, std::generic_category()).message()};
        Abandon();
        return trouble;
    }
    std::fclose(file);
    std::remove(probe.c_str());
    return {};
}

bool StagedOutputs::PrepareFolder(const std::string &folder, std::string *error) {
    const Trouble trouble = Prepare(folder);
    switch (trouble.kind) {
        case Trouble::kNone:
            return true;
        case Trouble::kIsAFile:
            *error = "output folder " + folder + " is a file, not a folder";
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

bool StagedOutputs::PrepareFolderFor(const std::string &file, const std::string &folder,
                                     std::string *error) {
    const Trouble trouble = Prepare(folder);
    switch (trouble.kind) {
        case Trouble::kNone:
            return true;
        case Trouble::kIsAFile:
            *error = "cannot write " + file + ": " + folder + " is a file, not a folder";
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

std::string StagedOutputs::Stage(const std::string &finalPath) {
    files_.push_back({TemporaryName(finalPath), finalPath});
    return files_.back().temporary;
}

bool StagedOutputs::Commit(std::string *error) {
    for (const File &file : files_) {
        std::error_code code;
        fs::rename(file.temporary, file.final, code);
        if (code) {
            *error = "cannot move " + file.temporary + " to " + file.final + ": " + code.message();
            Abandon();
            return false;
        }
    }
    files_.clear();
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
    finished_ = true;
}

}  // namespace player
