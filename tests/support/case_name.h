// Names each case of a parameterised suite after its row's `name` field.
#pragma once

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

}  // namespace testing_support
