/*
 * Adds the goals' current state and the paid rewards to a state dump that is already JSON text.
 */
#include "game/goals/goals_dump.h"

#include <nlohmann/json.hpp>

#include "game/goals/goals_controller.h"

namespace velgrim {

std::string WithGoalsFacts(const std::string& stateJson) {
  using Json = nlohmann::ordered_json;
  // With exceptions off, a parse error gives a discarded value, which fails the object test below.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json g = Json::object();
  const GoalsController* goals = GoalsController::Current();
  for (Goal goal : kGoals) {
    // Without a running main scene the defaults are written, so the member keeps its shape.
    GoalsController::State s = goals ? goals->state(goal) : GoalsController::State{};
    const char* shown = s.shown == GoalsController::Shown::active  ? "active"
                        : s.shown == GoalsController::Shown::offer ? "offer"
                                                                   : "noContent";
    g[GoalName(goal)] = {{"shown", shown}, {"badge", s.badge}, {"lastRun", s.lastRun}};
  }
  Json paid = Json::array();
  for (const auto& [kind, amount] : GoalsController::RewardsPaid()) paid.push_back({kind, amount});
  g["rewardsPaid"] = paid;
  j["goals"] = g;
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
