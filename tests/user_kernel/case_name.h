// Names each case of a parameterised suite after its row's `name`.
#pragma once

#include <string>

namespace user_kernel_test {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info &row) const {
        return row.param.name;
    }
};

}  // namespace user_kernel_test
