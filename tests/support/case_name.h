// Names each case of a parameterised suite after its row's `name` field, and
// prints a row by that name in failure messages.
#pragma once

#include <ostream>
#include <string>
#include <tuple>

namespace testing_support {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info &tested) const {
        return tested.param.name;
    }
};

// Names each case of a suite over two tables (::testing::Combine) after both
// rows' `name` fields, joined by an underscore.
struct PairCaseName {
    template <typename Info>
    std::string operator()(const Info &tested) const {
        return std::string(std::get<0>(tested.param).name) + "_" + std::get<1>(tested.param).name;
    }
};

// Prints a case row by its name in failure messages rather than as bytes.
// GoogleTest finds a printer by argument-dependent lookup, so a suite brings
// this one in with `using testing_support::PrintTo;` in the namespace of its
// rows.
template <typename Row>
requires requires(const Row &row, std::ostream &out) {
    out << row.name;
}
void PrintTo(const Row &row, std::ostream *out) {
    *out << row.name;
}

}  // namespace testing_support
