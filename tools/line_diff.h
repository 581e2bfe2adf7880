// The difference between a committed block and the generated one, for the
// check's report.
#pragma once

#include "tools/markdown.h"

namespace docgen {

// "- " for a committed line, "+ " for a generated one, "  " for context: two
// lines around each change, "  ..." where unchanged lines are left out.
Lines Diff(const Lines &committed, const Lines &generated);

}  // namespace docgen
