/*
 * Draws a name at random and has the system create it exclusively, so that one call both tests the
 * name and takes it. A clash leads to another draw, while other errors end the search.
 * CreateExclusiveFile hands over an open descriptor, which the caller owns and gives back through
 * CloseDescriptor.
 */
#include "emulator/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <random>

namespace emulator {

namespace {

constexpr int kNameLetters = 10;
// Bounds the search: 62 letters in 10 places give about 8.4e17 names, so repeated clashes are not
// a matter of luck.
constexpr int kAttempts = 100;

std::string RandomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded once a thread from the system's entropy and the clock, so that
    // two processes started together still draw different names.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                           static_cast<unsigned>(now >> 32)};
        return std::mt19937_64(seed);
    }();
    // Both bounds are inclusive. The array holds 62 letters and a terminating zero, so sizeof
    // gives 63 and the last index drawn is 61, the '9'.
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (int i = 0; i < kNameLetters; ++i) letters += kLetters[pick(engine)];
    return letters;
}

int OpenNew(const std::string &path) {
#if defined(_WIN32)
    // _O_EXCL with _O_CREAT is CreateFile's CREATE_NEW: a name that exists,
    // a link included, fails.
    int descriptor = -1;
    const errno_t failed = _sopen_s(&descriptor, path.c_str(),
                                    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
    // _sopen_s returns its error; copied to errno, it reaches the caller by the same way as
    // open's.
    if (failed != 0) errno = failed;
    return failed != 0 ? -1 : descriptor;
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

}  // namespace

ExclusiveFile CreateExclusiveFile(const std::string &stem) {
    ExclusiveFile file;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = stem + RandomLetters();
        const int descriptor = OpenNew(path);
        if (descriptor >= 0) return {path, descriptor, 0};
        file.error = errno;
        // Another name cures EEXIST but not, say, a folder that does not exist.
        if (file.error != EEXIST) break;
    }
    return file;
}

bool CloseDescriptor(int descriptor) {
#if defined(_WIN32)
    return _close(descriptor) == 0;
#else
    return close(descriptor) == 0;
#endif
}

}  // namespace emulator
