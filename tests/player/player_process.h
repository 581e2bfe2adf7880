// Runs kestrune-play as a separate process, the way a user does, and reads
// what it left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace player_testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out, err;
};

// Runs `command` in `folder`, with the environment variables in `unset`
// taken away; its output is captured outside that folder, so that the folder
// shows only what the program made.  On Windows the output's line ends are
// read as "\n", as the program wrote them.
ProcessResult RunProgram(const std::vector<std::string> &command,
                         const std::filesystem::path &folder,
                         const std::vector<std::string> &unset = {});

// Whether a program can be run without a display: on Linux by taking DISPLAY
// and the like away from it; on Windows, where the display (Wine's) belongs
// to the whole session, only when the session has none.
bool CanRunWithoutDisplay();

// A fresh empty folder for one test, removed by the destructor.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string &name);
    ~ScratchFolder();
    const std::filesystem::path &path() const { return path_; }
    // Everything inside, relative with "/" between names, sorted, folders
    // included.
    std::vector<std::string> Listing() const;

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &text);

}  // namespace player_testing
