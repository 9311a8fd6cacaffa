/*
 * Holds the hooks and the named card actions in function-local statics, created on first use, so
 * callers may register in any order. A name registered again replaces its earlier action.
 */
#include "game/ui/helpers/hooks.h"

#include <map>

namespace velgrim {

UiHelperHooks& UiHooks() {
  static UiHelperHooks hooks;
  return hooks;
}

namespace {
std::map<std::string, CardAction, std::less<>>& CardActions() {
  static std::map<std::string, CardAction, std::less<>> actions;
  return actions;
}
}  // namespace

void RegisterCardAction(std::string name, CardAction action) { CardActions()[std::move(name)] = std::move(action); }

void UnregisterCardAction(std::string_view name) {
  auto& actions = CardActions();
  if (auto it = actions.find(name); it != actions.end()) actions.erase(it);
}

bool CallCardAction(std::string_view name, const std::string& code) {
  auto& actions = CardActions();
  auto it = actions.find(name);
  // An action registered as an empty function counts as not answered; calling it would throw.
  if (it == actions.end() || !it->second) return false;
  // A copy: the action may register or remove actions while it runs.
  CardAction action = it->second;
  action(code);
  return true;
}

}  // namespace velgrim
