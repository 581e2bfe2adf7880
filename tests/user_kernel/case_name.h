#pragma once

#include "tests/support/case_name.h"

namespace user_kernel_test {

using testing_support::CaseName;

}  // namespace user_kernel_test
