// The host was built against 32-bit records that it reads and writes by word
// position: it writes dataOffset and eventId, and reads every other field.
// Any padding or widened field on this target would shift those words.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

#include "host/host_abi.h"
#include "tests/support/case_name.h"

namespace {

struct RecordSize {
    const char *name;
    size_t size;
    size_t fields;
};

// Failures name the case, not its bytes.
using testing_support::PrintTo;

const RecordSize kRecordSizes[] = {
    {"ClassDefinition", sizeof(ClassDefinition), 20},
    {"ControlDefinition", sizeof(ControlDefinition), 23},
    {"PropertyDefinition", sizeof(PropertyDefinition), 10},
    {"MethodDefinition", sizeof(MethodDefinition), 3},
    {"EventDefinition", sizeof(EventDefinition), 2},
    {"ControlBehaviour", sizeof(ControlBehaviour), 25},
    {"HostStringObject", sizeof(HostStringObject), 2},
    {"PictureDescription", sizeof(PictureDescription), 8},
};

class RecordSize_WindowsOnly : public testing::TestWithParam<RecordSize> {};

TEST_P(RecordSize_WindowsOnly, IsFourBytesAField) {
    EXPECT_EQ(GetParam().size, 4 * GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(HostRecords, RecordSize_WindowsOnly, testing::ValuesIn(kRecordSizes),
                         [](const auto &test) { return std::string(test.param.name); });

// Fields whose word the host finds by counting, chosen where a wrong type
// earlier in the record (a 64-bit pointer, a 16-bit count) would move them.
struct FieldWord {
    const char *name;
    size_t offset;
    size_t word;
};

const FieldWord kFieldWords[] = {
    {"ClassDefinition_dataOffset", offsetof(ClassDefinition, dataOffset), 4},
    {"ClassDefinition_properties", offsetof(ClassDefinition, properties), 7},
    {"ClassDefinition_methodCount", offsetof(ClassDefinition, methodCount), 10},
    {"ControlDefinition_properties", offsetof(ControlDefinition, properties), 8},
    {"ControlDefinition_events", offsetof(ControlDefinition, events), 12},
    {"ControlDefinition_behaviour", offsetof(ControlDefinition, behaviour), 14},
    {"ControlDefinition_dataOffset", offsetof(ControlDefinition, dataOffset), 15},
    {"PropertyDefinition_getter", offsetof(PropertyDefinition, getter), 4},
    {"PropertyDefinition_param", offsetof(PropertyDefinition, param), 6},
    {"PropertyDefinition_enumValues", offsetof(PropertyDefinition, enumValues), 9},
    {"MethodDefinition_declaration", offsetof(MethodDefinition, declaration), 2},
    {"EventDefinition_eventId", offsetof(EventDefinition, eventId), 1},
    {"ControlBehaviour_paint", offsetof(ControlBehaviour, slots[TORV_SLOT_PAINT]), 2},
    {"ControlBehaviour_open", offsetof(ControlBehaviour, slots[TORV_SLOT_OPEN]), 9},
    {"ControlBehaviour_close", offsetof(ControlBehaviour, slots[TORV_SLOT_CLOSE]), 10},
    {"HostStringObject_buffer", offsetof(HostStringObject, buffer), 1},
};

class FieldWord_WindowsOnly : public testing::TestWithParam<FieldWord> {};

TEST_P(FieldWord_WindowsOnly, SitsAtItsWord) {
    EXPECT_EQ(GetParam().offset, 4 * GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(HostRecords, FieldWord_WindowsOnly, testing::ValuesIn(kFieldWords),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(HostRect_WindowsOnly, IsFourSixteenBitValues) {
    EXPECT_EQ(sizeof(HostRect), 8u);
}

}  // namespace
