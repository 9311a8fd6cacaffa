/*
 * Adds a "scores" member to the state dump, read from the live boards page and from the rival
 * records without changing either. BoardFacts turns one tab into JSON, and WithScoreFacts gathers
 * the three tabs, the double-coins state and the rivals.
 */
#include "game/scores/score_dump.h"

#include <nlohmann/json.hpp>

#include "game/flow/flow_text.h"
#include "game/scores/load_list_enemy.h"
#include "game/scores/page_achievement.h"
#include "game/scores/rival_markers.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

using Json = nlohmann::ordered_json;

Json BoardFacts(const PageAchievement::BoardTab& b) {
  Json j = Json::object();
  // A built list wins over the loading indicator. The indicator's own active flag is asked too, so
  // a tab that is hidden behind another one still reports "loading".
  j["state"] = b.list ? "list" : Shown(b.loading) || (b.loading && b.loading->activeSelf()) ? "loading" : "none";
  Json rows = Json::array();
  for (const BoardRow& r : b.shown.rows) rows.push_back(Json::array({r.rank, r.name, r.value}));
  j["rows"] = rows;
  j["own"] = b.ownIndex;
  j["replies"] = b.replies;
  return j;
}

}  // namespace

std::string WithScoreFacts(const std::string& stateJson, const vg::World&) {
  // With exceptions switched off, text that cannot be parsed gives a discarded value, which fails
  // the object test below.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json s = Json::object();
  const ScreenStack* screens = ScreenStack::Current();
  // Without the page, "boards", "tab" and "doubleCoin" are left out, while "rivals" is still
  // written.
  if (const auto* page = screens ? screens->Find<PageAchievement>("Leaderboards") : nullptr) {
    using Tab = PageAchievement::Tab;
    s["boards"] = {{"friends", BoardFacts(page->board(Tab::friends))},
                   {"country", BoardFacts(page->board(Tab::country))},
                   {"multiplayer", BoardFacts(page->board(Tab::multiplayer))}};
    const Tab t = page->tabShown();
    s["tab"] = t == Tab::friends ? "friends" : t == Tab::country ? "country" : "multiplayer";
    s["doubleCoin"] = {{"armed", page->doubleCoinArmed()}, {"paid", page->coinsPaidByVideo()}};
  }
  Json rivals = Json::object();
  const LoadListEnemy* loader =
      Modules::listResources ? Modules::listResources->GetComponent<LoadListEnemy>() : nullptr;
  rivals["taken"] = loader ? loader->boardsTaken() : 0;
  Json chased = Json::array();
  for (const auto& c : RivalsOfTheRun().chased) chased.push_back(Json::array({c.target, c.first, c.last}));
  rivals["chased"] = chased;
  Json passed = Json::array();
  for (const auto& p : RivalsOfTheRun().passed)
    passed.push_back(
        {{"name", p.name}, {"score", p.score}, {"ownBest", p.ownBest}, {"effect", p.effectShown}, {"frame", p.frame}});
  rivals["passed"] = passed;
  s["rivals"] = rivals;
  j["scores"] = s;
  // Names come from outside and may hold broken UTF-8; the replace handler substitutes such bytes
  // where the default one would throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
