/*
 * Replaces a missing board name with the localized no-name text and upper-cases names for the
 * rival panel.
 */
#include "game/scores/board_names.h"

#include "game/state/modules.h"
#include "game/ui/all_languages.h"

namespace velgrim {

std::string ShownName(std::string_view received) {
  if (received.empty() || received == "Null") return AllLanguages::Text(AllLanguages::topNoName, Modules::indexLanguage);
  return std::string(received);
}

std::string RivalPanelName(std::string_view received) {
  std::string s = ShownName(received);
  // Works byte by byte; UTF-8 bytes of other letters lie outside a to z and stay whole.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace velgrim
