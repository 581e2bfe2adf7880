// RunProgram on POSIX systems: fork and exec.
#include "tests/player/player_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

namespace player_testing {

namespace fs = std::filesystem;

ProcessResult RunProgram(const std::vector<std::string> &command, const fs::path &folder,
                         const std::vector<std::string> &unset) {
    char outTemplate[] = "/tmp/kestrune-play-out-XXXXXX";
    char errTemplate[] = "/tmp/kestrune-play-err-XXXXXX";
    int outFile = mkstemp(outTemplate);
    int errFile = mkstemp(errTemplate);
    ProcessResult result;
    pid_t child = fork();
    if (child == 0) {
        // The files were opened under full paths before the fork, so the later change of folder
        // does not move the output.
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        // 126 and 127 are the shell's codes for a command that cannot be run or found. _exit skips
        // the exit handlers and buffered output that the child copied from the test process.
        if (chdir(folder.c_str()) != 0) _exit(126);
        for (const std::string &variable : unset) unsetenv(variable.c_str());
        std::vector<char *> argv;
        for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        // Comes after chdir, so a relative program path containing a slash is looked up from
        // folder; a bare name is searched for in PATH.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // After a signal WIFEXITED is false and exitCode stays -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    close(outFile);
    close(errFile);
    result.out = ReadFile(outTemplate);
    result.err = ReadFile(errTemplate);
    unlink(outTemplate);
    unlink(errTemplate);
    return result;
}

bool CanRunWithoutDisplay() {
    return true;
}

}  // namespace player_testing
