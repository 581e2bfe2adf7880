// New files that nothing already there can turn aside: the name ends in
// random letters, and the file is made only where no file, folder or link
// has that name, so that a link planted under a name foreseen is never
// followed and a file under it never truncated.
#pragma once

#include <string>

namespace emulator {

struct ExclusiveFile {
    std::string path;     // empty when no file was made
    int descriptor = -1;  // open for writing (binary on Windows)
    int error = 0;        // errno's value when no file was made
};

// Makes `stem` followed by random letters, open for writing, with the
// permissions a new file usually gets (0666 less the umask).  Another name
// is tried when one is taken.
ExclusiveFile CreateExclusiveFile(const std::string &stem);

// Closes a descriptor that CreateExclusiveFile gave; false when the last
// writes failed.
bool CloseDescriptor(int descriptor);

}  // namespace emulator
