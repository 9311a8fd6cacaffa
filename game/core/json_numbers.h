#pragma once
// Numbers of the data files as the game's types. A number the type cannot hold (1e10 for a
// count, 1e300 for a size) is refused instead of becoming a wrapped or undefined value; each
// answer is empty when the value converted, else why not ("has the wrong type", "is out of
// range", "must be a whole number"), to follow the field's name in a message.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace velgrim {

std::string JsonToInt(const nlohmann::json& value, int& out);
std::string JsonToFloat(const nlohmann::json& value, float& out);

}  // namespace velgrim
