// Names each case of a parameterised suite by its `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace player_testing {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &tested) const {
        return tested.param.name;
    }
};

}  // namespace player_testing
