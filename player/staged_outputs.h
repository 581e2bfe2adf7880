// Output files that appear all at once or not at all.  Each file is written
// under a temporary name in its folder; Commit renames them all to their
// real names.  Without a Commit (an error, an early return, a signal whose
// default ends the process, a crash) the temporary files are removed, and so is the output folder
// if this run made it and it is still empty.
//
// A temporary file is made new, under a name with random letters, where
// nothing has that name: a link or a file planted in the folder is never
// followed or truncated, and the rename to the real name stays atomic.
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
    // Makes the temporary file to write `finalPath` under, empty, and
    // returns its path; "" and a reason when it cannot.  The folder of
    // `finalPath` must exist (PrepareFolder).  With `descriptor` the file
    // stays open for writing as *descriptor, which the caller then closes.
    std::string Stage(const std::string &finalPath, std::string *error, int *descriptor = nullptr);
    bool Commit(std::string *error);
    void Abandon();

  private:
    struct Trouble {
        enum Kind { kNone, kIsAFile, kBrokenLink, kCannotMake, kCannotWrite } kind = kNone;
        std::string reason;  // the system's, for kCannotMake and kCannotWrite
    };
    Trouble Prepare(const std::string &folder);
    // What a signal removes: the temporary files, then the folders made.
    void Publish() const;

    struct File {
        std::string temporary, final;
    };
    std::vector<File> files_;
    std::vector<std::string> madeFolders_;  // outermost first
    bool finished_ = false;
};

}  // namespace player
