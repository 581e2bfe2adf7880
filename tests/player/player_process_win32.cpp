// RunProgram on Windows: CreateProcess, the output into temporary files.
#include "tests/player/player_process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace player_testing {

namespace fs = std::filesystem;

namespace {

// Borrows the conversion of fs::path, so that words and file names are widened in the same way.
std::wstring Wide(const std::string &text) {
    return fs::path(text).wstring();
}

// One argument as the C runtime splits a command line: quoted when it holds
// a space, a tab or a quote, with backslashes doubled before a quote.
std::wstring Quoted(const std::wstring &argument) {
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            // Held back until the next character is known, because backslashes are special only
            // before a quote.
            ++backslashes;
            continue;
        }
        // For a\"b one backslash is pending when the quote comes, so 2 * 1 + 1 = 3 are written:
        // two stand for the backslash and the third escapes the quote. In a\b the pending one is
        // written as it is.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled. Otherwise the last of them
    // would escape that quote and the argument would run on into the next.
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring CommandLine(const std::vector<std::string> &command) {
    std::wstring line;
    for (const std::string &word : command) {
        if (!line.empty()) line.push_back(L' ');
        line += Quoted(Wide(word));
    }
    return line;
}

// The equals sign is part of the comparison, so DISPLAY does not match DISPLAYS=1. Letter case is
// ignored, as Windows does for variable names. The size check must come first, since std::equal is
// given no end for entry.
bool NamesVariable(const std::wstring &entry, const std::string &name) {
    std::wstring prefix = Wide(name) + L"=";
    if (entry.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), entry.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// This process's environment without the variables in `unset`, as the
// double-NUL-terminated block CreateProcess takes.
std::wstring EnvironmentWithout(const std::vector<std::string> &unset) {
    std::wstring block;
    wchar_t *strings = GetEnvironmentStringsW();
    // The entries lie one after another, each ended by a NUL, and an empty one ends the block.
    for (const wchar_t *entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        std::wstring text(entry);
        bool dropped = std::any_of(unset.begin(), unset.end(), [&](const std::string &name) {
            return NamesVariable(text, name);
        });
        // Adds the NUL as a character; as a string literal it would count as empty and the entries
        // would run together.
        if (!dropped) block += text + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    block.push_back(L'\0');
    return block;
}

// With 0 as its number GetTempFileNameW picks an unused name and also creates the file, which
// keeps the name taken until RunProgram opens it.
fs::path TemporaryFile(const wchar_t *prefix) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, prefix, 0, name);
    return fs::path(name);
}

HANDLE Inheritable(const fs::path &path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child could not use its standard streams.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Drops every carriage return, not just those before a line feed.
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Exit codes from 0xC0000000 up are exceptions (access violations and the
// like), the counterpart of a signal.
constexpr DWORD kFirstExceptionCode = 0xC0000000;

}  // namespace

ProcessResult RunProgram(const std::vector<std::string> &command, const fs::path &folder,
                         const std::vector<std::string> &unset) {
    fs::path outPath = TemporaryFile(L"kpo"), errPath = TemporaryFile(L"kpe");
    HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE nothing = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring line = CommandLine(command);
    std::wstring environment = EnvironmentWithout(unset);
    std::wstring where = folder.wstring();
    PROCESS_INFORMATION process{};
    ProcessResult result;
    // The line is passed as data() because CreateProcessW may write to it. No program name is
    // given apart, so the line's first word names it. TRUE hands down the inheritable handles, and
    // the flag says that the environment block is UTF-16.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), where.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // An access violation, 0xC0000005, is not below the limit, so exitCode stays -1.
        if (GetExitCodeProcess(process.hProcess, &code) && code < kFirstExceptionCode) {
            result.exitCode = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Closed before the files are removed: the handles do not share deletion, so removal would
    // fail while they are open. CreateFileW reports failure as INVALID_HANDLE_VALUE and not as
    // null.
    for (HANDLE handle : {out, err, nothing}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    result.out = WithoutCarriageReturns(ReadFile(outPath));
    result.err = WithoutCarriageReturns(ReadFile(errPath));
    // With an error code to fill, a failed removal does not throw and the result still reaches the
    // caller.
    std::error_code ignored;
    fs::remove(outPath, ignored);
    fs::remove(errPath, ignored);
    return result;
}

bool CanRunWithoutDisplay() {
    // Tries to make a small window of the built-in STATIC class, which needs no registration.
    // Without WS_VISIBLE it does not appear on the screen. If creation fails, the session is taken
    // to have no display.
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 8, 8, nullptr, nullptr,
                                 nullptr, nullptr);
    if (probe == nullptr) return true;
    DestroyWindow(probe);
    return false;
}

}  // namespace player_testing
