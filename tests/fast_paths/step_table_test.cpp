// The table of the engine's fast steps itself: one row per step, depths and
// width, a scalar row under every vector one so that every machine has a
// row for what the table serves, one plain function per step, the rows
// that the copies in place rely on, and the switch that runs one step
// alone.  Each row is held to its plain function by the suites beside this
// one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "sprite/engine_paths.h"
#include "tests/fast_paths/linked_engine.h"

namespace fast_paths_test {
namespace {

using kestrune::FastStep;
using kestrune::Step;

bool SameKey(const FastStep &a, const FastStep &b) {
    return a.step == b.step && a.sourceDepth == b.sourceDepth &&
           a.destinationDepth == b.destinationDepth;
}

TEST(StepTable, OneRowPerStepDepthsAndWidthEachNamedOnce) {
    const auto rows = kestrune::FastSteps();
    std::set<std::string> names;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name << " named twice";
        for (size_t j = i + 1; j < rows.size(); ++j) {
            EXPECT_FALSE(SameKey(rows[i], rows[j]) && rows[i].width == rows[j].width)
                << rows[i].name << " hides " << rows[j].name;
        }
    }
}

// The look-up takes the first row that the limit and the machine allow.
TEST(StepTable, WidestFirstAndAScalarRowLast) {
    const auto rows = kestrune::FastSteps();
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool lastOfKey = i + 1 == rows.size() || !SameKey(rows[i], rows[i + 1]);
        if (lastOfKey) {
            EXPECT_EQ(rows[i].width, kestrune::VectorWidth::Scalar)
                << rows[i].name << ": no scalar row for its step and depths";
        } else {
            EXPECT_LT(rows[i].width, rows[i + 1].width) << rows[i].name;
        }
    }
}

// Every row of a step stands in for one plain function, of the step's kind.
TEST(StepTable, EachStepHasOnePlainFunction) {
    for (const FastStep &row : kestrune::FastSteps()) {
        const FastStep &reference = kestrune::ReferenceOf(row.step);
        ASSERT_EQ(row.functions.index(), reference.functions.index()) << row.name;
        std::visit(
            [&](const auto &functions) {
                using Functions = std::decay_t<decltype(functions)>;
                EXPECT_EQ(functions.plain, kestrune::FunctionsOf<Functions>(reference).plain)
                    << row.name;
                EXPECT_NE(functions.fast, nullptr) << row.name;
            },
            row.functions);
    }
}

// A masked copy in place opens its contexts before it knows whether the
// AND runs: the OR alone must have rows wherever the masked copy or the
// packed draw has.
TEST(StepTable, ColourPassRowsWhereverMaskedCopiesHaveThem) {
    for (const FastStep &row : kestrune::FastSteps()) {
        if (row.step != Step::MaskedCopyInPlace && row.step != Step::PackedSpriteDraw) continue;
        EXPECT_NE(
            kestrune::FindFastStep(Step::ColourPassInPlace, row.sourceDepth, row.destinationDepth),
            nullptr)
            << row.name;
    }
}

// A case runs its step alone (the copies in place together), every other
// step by its plain function.
TEST(StepTable, ACaseRunsItsStepAlone) {
    const auto inPlace = [](Step step) {
        return step == Step::CopyInPlace || step == Step::MaskedCopyInPlace ||
               step == Step::ColourPassInPlace || step == Step::PackedSpriteDraw;
    };
    for (const FastStep &row : kestrune::FastSteps()) {
        const PathsCase paths{row.name, &row};
        if (!MachineRuns(paths)) continue;
        EXPECT_TRUE(TableChooses(paths));
        const RunningPaths running(&paths);
        for (const FastStep &other : kestrune::FastSteps()) {
            if (other.step == row.step || (inPlace(row.step) && inPlace(other.step))) continue;
            EXPECT_EQ(kestrune::FindFastStep(other.step, other.sourceDepth, other.destinationDepth),
                      nullptr)
                << other.name << " runs fast beside " << row.name;
        }
    }
    const RunningPaths plain(nullptr);
    for (const FastStep &row : kestrune::FastSteps()) {
        EXPECT_EQ(kestrune::FindFastStep(row.step, row.sourceDepth, row.destinationDepth), nullptr)
            << row.name << " runs fast on the plain paths";
    }
}

}  // namespace
}  // namespace fast_paths_test
