// Names each case of a parameterised suite after its row's `name` field.
#pragma once

#include <string>

namespace testing_support {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info &tested) const {
        return tested.param.name;
    }
};

}  // namespace testing_support
