#pragma once
// The online race in the state dump: "online" with the link, the room and roster, the races
// started and their verdicts, the last opponent's name, and the avatars and live pictures that
// went through (received, and dropped for not being a picture of the expected size).
#include <string>

namespace velgrim {

std::string WithOnlineFacts(const std::string& stateJson);

}  // namespace velgrim
