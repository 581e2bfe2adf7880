// Output files that appear all at once or not at all.  Each file is written
// under a temporary name in its folder; Commit renames them all to their
// real names.  Without a Commit (an error, an early return) the temporary
// files are removed, and so is the output folder if this run made it and it
// is still empty.
#pragma once

#include <string>
#include <vector>

namespace player {

class StagedOutputs {
  public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs &) = delete;
    StagedOutputs &operator=(const StagedOutputs &) = delete;

    // Makes the folder when missing and proves that files can be made in it.
    bool PrepareFolder(const std::string &folder, std::string *error);
    // The same for the folder of one file, `file`, which the messages name.
    bool PrepareFolderFor(const std::string &file, const std::string &folder, std::string *error);
    // The temporary path to write `finalPath` under; the folder of
    // `finalPath` must exist (PrepareFolder).
    std::string Stage(const std::string &finalPath);
    bool Commit(std::string *error);
    void Abandon();

  private:
    struct Trouble {
        enum Kind { kNone, kIsAFile, kCannotMake, kCannotWrite } kind = kNone;
        std::string reason;  // the system's, for kCannotMake and kCannotWrite
    };
    Trouble Prepare(const std::string &folder);

    struct File {
        std::string temporary, final;
    };
    std::vector<File> files_;
    std::vector<std::string> madeFolders_;  // outermost first
    bool finished_ = false;
};

}  // namespace player
