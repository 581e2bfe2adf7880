// The growable pointer array behind the sprite list, the image cache and the
// collision detector, against its growth and shrink policy, and against a
// plain vector for the order of what it holds.
#include "sprite/ptr_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using kestrune::PtrArray;

using testing_support::CaseName;

// Drives the pointer array through appends, removals, searches and explicit capacity changes, and
// compares its count, order and capacity with fixed numbers or with a vector that gets the same
// operations. The elements are made-up addresses that are stored and compared but never
// dereferenced; adding one keeps element 0 from being null. Each array ends with its storage given
// up, through Clear or SetCapacity(0).
void *Element(uintptr_t n) {
    return reinterpret_cast<void *>(n + 1);
}

// Capacity is the value expected after both phases, the appends and then the removals, so a row
// with fewer left than appended tests shrinking.
struct ArrayCase {
    const char *name;
    uint32_t growthStep;
    uint32_t appended;
    uint32_t left;  // removed from the end down to this count
    uint32_t capacity;
};

// With a fixed step, shrinking lags behind: 129 elements reach 192, 64 left keep it, and 63 drop
// it by two steps to 64. With doubling, a capacity of 64 survives 22 elements but halves at 21,
// the first count below a third of it.
const ArrayCase arrayCases[] = {
    // The sprite list, step 64.
    {"SpritesFirstStep", 64, 1, 1, 64},
    {"Sprites64To128", 64, 65, 65, 128},
    {"Sprites63LeftKeep128", 64, 65, 63, 128},
    {"Sprites192", 64, 129, 129, 192},
    {"Sprites64LeftOf192Kept", 64, 129, 64, 192},
    {"Sprites192ShrinkTo64", 64, 129, 63, 64},
    {"SpritesEmptiedKeepOneStep", 64, 129, 0, 64},
    // The image cache, step 16.
    {"Cache16To32", 16, 17, 17, 32},
    {"Cache48", 16, 33, 33, 48},
    {"Cache16LeftOf48Kept", 16, 33, 16, 48},
    {"Cache48To16", 16, 33, 15, 16},
    // The detector's lists, step 0: 16 first, then doubling.
    {"StepZeroFirst16", 0, 1, 1, 16},
    {"StepZero16To32", 0, 17, 17, 32},
    {"StepZero32To64", 0, 33, 33, 64},
    {"StepZero64To128", 0, 65, 65, 128},
    {"StepZero22LeftOf64Kept", 0, 64, 22, 64},
    {"StepZero64To32At21", 0, 64, 21, 32},
    {"StepZero16NeverShrinks", 0, 16, 1, 16},
    {"StepZeroEmptied16Stays", 0, 16, 0, 16},
    // A step below 16 is raised to 16.
    {"SmallStepRaised", 4, 5, 5, 16},
};

class PtrArrayPolicy : public ::testing::TestWithParam<ArrayCase> {
  protected:
    // Runs even when a fatal check leaves the test body early, so the storage is given back on
    // that path too.
    void TearDown() override { array.Clear(); }
    PtrArray array{};
};

TEST_P(PtrArrayPolicy, CapacityFollowsThePolicy) {
    // Set before the first Append, so that the whole growth follows the step of the case.
    array.growthStep = GetParam().growthStep;
    std::vector<void *> model;
    for (uint32_t i = 0; i < GetParam().appended; ++i) {
        ASSERT_TRUE(array.Append(Element(i)));
        model.push_back(Element(i));
    }
    // Removes one at a time from the end, so the count passes through each value on the way down
    // and every shrink on that path can happen.
    while (array.count > GetParam().left) {
        array.RemoveAt(array.count - 1);
        model.pop_back();
    }
    EXPECT_EQ(array.capacity, GetParam().capacity);
    ASSERT_EQ(array.count, model.size());
    for (uint32_t i = 0; i < array.count; ++i) EXPECT_EQ(array[i], model[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Policies, PtrArrayPolicy, ::testing::ValuesIn(arrayCases), CaseName());

TEST(PtrArray, RemovingFromTheMiddleKeepsTheOrderOfTheRest) {
    // The first value is the growth step; the null pointer and the zeros make an empty array.
    PtrArray array{0, nullptr, 0, 0};
    std::vector<void *> model;
    for (uint32_t i = 0; i < 70; ++i) {
        array.Append(Element(i));
        model.push_back(Element(i));
    }
    // A spread of positions, through every shrink the count passes.
    for (uint32_t index : {0u, 68u, 30u, 1u, 40u, 2u, 20u, 0u, 10u, 30u, 5u}) {
        array.RemoveAt(index);
        model.erase(model.begin() + index);
        ASSERT_EQ(array.count, model.size());
        for (uint32_t i = 0; i < array.count; ++i) ASSERT_EQ(array[i], model[i]);
        ASSERT_LT(array.count, array.capacity) << "a free slot is always left";
    }
    array.Clear();
}

// Duplicates are allowed, and the search answers an index: the value at 0 and 2 is found at 2. A
// missing element and an emptied array both answer -1.
TEST(PtrArray, FindFromEndAnswersTheLastEqualElement) {
    PtrArray array{16, nullptr, 0, 0};
    array.Append(Element(1));
    array.Append(Element(2));
    array.Append(Element(1));
    EXPECT_EQ(array.FindFromEnd(Element(1)), 2);
    EXPECT_EQ(array.FindFromEnd(Element(2)), 1);
    EXPECT_EQ(array.FindFromEnd(Element(9)), -1);
    array.Clear();
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.capacity, 0u);
    EXPECT_EQ(array.FindFromEnd(Element(1)), -1);
}

TEST(PtrArray, RemoveAtBeyondTheCountChangesNothing) {
    PtrArray array{16, nullptr, 0, 0};
    array.Append(Element(1));
    array.RemoveAt(1);
    // The largest index would wrap to 0 in a check that adds one to it, and so pass as valid.
    array.RemoveAt(UINT32_MAX);
    EXPECT_EQ(array.count, 1u);
    array.Clear();
}

// Cutting ten elements to a capacity of 4 lowers the count with it and keeps elements 0 to 3.
// Capacity 0 also drops the storage, so no Clear is needed at the end.
TEST(PtrArray, SetCapacityBelowTheCountKeepsTheFirstElements) {
    PtrArray array{16, nullptr, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) array.Append(Element(i));
    ASSERT_TRUE(array.SetCapacity(4));
    EXPECT_EQ(array.count, 4u);
    EXPECT_EQ(array[3], Element(3));
    ASSERT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.count, 0u);
}

}  // namespace
