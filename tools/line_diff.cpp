// A line diff by the longest common subsequence.
#include "tools/line_diff.h"

#include <algorithm>
#include <cstdint>

namespace docgen {

// Builds a table of common-subsequence lengths, walks it to mark every line as kept, removed or
// added, then prints the marked lines near a change. Equal inputs give an empty result. Time and
// memory grow with n times m.
Lines Diff(const Lines &committed, const Lines &generated) {
    size_t n = committed.size(), m = generated.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // Runs backwards because each cell needs its right and lower neighbours; row n and column m
    // stay 0.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            common[i][j] = committed[i] == generated[j]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    struct Edit {
        char mark;
        std::string text;
    };
    std::vector<Edit> edits;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && committed[i] == generated[j]) {
            edits.push_back({' ', committed[i++]});
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // Ties remove first, so "a" replaced by "b" gives "- a", then "+ b".
            edits.push_back({'-', committed[i++]});
        } else {
            edits.push_back({'+', generated[j++]});
        }
    }
    constexpr size_t kContext = 2;
    Lines out;
    size_t lastShown = SIZE_MAX;
    for (size_t k = 0; k < edits.size(); ++k) {
        bool nearEdit = false;
        for (size_t d = (k >= kContext ? k - kContext : 0);
             d <= std::min(edits.size() - 1, k + kContext); ++d) {
            nearEdit = nearEdit || edits[d].mark != ' ';
        }
        if (!nearEdit) continue;
        // SIZE_MAX means nothing is shown yet, so skipped leading lines get no "  ...".
        if (lastShown != SIZE_MAX && k > lastShown + 1) out.push_back("  ...");
        out.push_back(std::string(1, edits[k].mark) + " " + edits[k].text);
        lastShown = k;
    }
    return out;
}

}  // namespace docgen
