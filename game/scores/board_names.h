#pragma once
// How names from the boards show. A row's name is shown as received, except "Null" (a player
// who never logged in to the social network), which shows the localized no-name text.
#include <string>
#include <string_view>

namespace velgrim {

// The name of a board row, in the current language when it stands for no name.
std::string ShownName(std::string_view received);
// The rival panel's form of it: upper case (letters A to Z; other scripts as they are).
std::string RivalPanelName(std::string_view received);

}  // namespace velgrim
