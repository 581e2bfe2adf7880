#pragma once

#include "tests/support/case_name.h"

namespace player_testing {

using testing_support::CaseName;

}  // namespace player_testing
