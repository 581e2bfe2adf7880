// Declarations in the host language's syntax, as records give them:
// "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
// "CanGoBack as boolean", "Close", "Open".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// How a value of a host-language type crosses the boundary.
enum class WireType { None, Integer, Boolean, Object, String };

// "Integer" -> Integer, "boolean" -> Boolean, "string" -> String, any class
// name ("Picture", "Sprite", "Folderitem", "Graphics") -> Object.
WireType WireTypeOf(std::string_view typeName);

struct Parameter {
    std::string name;
    std::string type;
    WireType wire = WireType::None;
};

struct Declaration {
    std::string name;
    std::vector<Parameter> parameters;
    std::string resultType;  // "" when there is none
    WireType result = WireType::None;
    bool valid = false;
};

Declaration ParseDeclaration(std::string_view text);

// Case-insensitive name comparison, as the host language compares names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace emulator
