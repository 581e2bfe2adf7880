// The emulator reads declarations the way the host language writes them; a
// misread declaration would make every by-name test call the wrong thing.
#include <gtest/gtest.h>

#include "emulator/declaration.h"

namespace {

using emulator::ParseDeclaration;
using emulator::WireType;

// Only wire types are expected for parameters, so their names and exact language types go
// unchecked: Picture, Graphics and folderitem all count as Object.
struct DeclarationCase {
    const char *name;
    const char *text;
    const char *method;
    std::vector<WireType> parameters;
    WireType result;
};

class DeclarationTest : public ::testing::TestWithParam<DeclarationCase> {};

// The checks on valid and on the parameter count are fatal, because the loop after them indexes
// d.parameters by the expected count.
TEST_P(DeclarationTest, ReadsNameParametersAndResult) {
    const DeclarationCase &c = GetParam();
    emulator::Declaration d = ParseDeclaration(c.text);
    ASSERT_TRUE(d.valid) << c.text;
    EXPECT_EQ(d.name, c.method);
    ASSERT_EQ(d.parameters.size(), c.parameters.size());
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        EXPECT_EQ(d.parameters[i].wire, c.parameters[i]) << "parameter " << i;
    }
    EXPECT_EQ(d.result, c.result);
}

// Keywords and type names come in mixed case on purpose: "As Integer" and "as integer" must give
// the same wire type. A declaration with no result type expects None, and a bare name expects the
// same empty parameter list as one with empty parentheses.
const DeclarationCase kDeclarations[] = {
    {"bare_name", "Close", "Close", {}, WireType::None},
    {"name_and_result", "CanGoBack as boolean", "CanGoBack", {}, WireType::Boolean},
    {"empty_parentheses", "NextFrame()", "NextFrame", {}, WireType::None},
    {"objects_and_integers",
     "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
     "NewSprite",
     {WireType::Object, WireType::Integer, WireType::Integer},
     WireType::Object},
    {"capital_As",
     "PaintTile(g As Graphics, xpos As Integer, ypos as Integer)",
     "PaintTile",
     {WireType::Object, WireType::Integer, WireType::Integer},
     WireType::None},
    {"no_spaces_after_commas",
     "AddToHistory(url as string,title as string)",
     "AddToHistory",
     {WireType::String, WireType::String},
     WireType::None},
    {"lower_case_types",
     "GoToFile(file as folderitem,addtohistory as boolean)",
     "GoToFile",
     {WireType::Object, WireType::Boolean},
     WireType::None},
    {"integer_result",
     "DrawInto(g as graphics, x as integer, y as integer, width as integer, height as integer) "
     "as integer",
     "DrawInto",
     {WireType::Object, WireType::Integer, WireType::Integer, WireType::Integer, WireType::Integer},
     WireType::Integer},
    {"string_result_no_arguments", "GoHome as string", "GoHome", {}, WireType::String},
};

// GoogleTest needs these names to be unique and free of spaces, hence the underscores in the
// table.
INSTANTIATE_TEST_SUITE_P(HostLanguage, DeclarationTest, ::testing::ValuesIn(kDeclarations),
                         [](const auto &tested) { return std::string(tested.param.name); });

// Malformed text is reported through the valid flag. The first text lacks the "as" between
// parameter and type, and the second never closes its parenthesis.
TEST(DeclarationTest, RejectsMalformedText) {
    EXPECT_FALSE(ParseDeclaration("Broken(x Integer)").valid);
    EXPECT_FALSE(ParseDeclaration("Unclosed(x as Integer").valid);
    EXPECT_FALSE(ParseDeclaration("").valid);
}

}  // namespace
