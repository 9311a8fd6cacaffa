#include "game/flow/flow_dump.h"

#include <nlohmann/json.hpp>

#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"

namespace velgrim {

std::string WithFlowFacts(const std::string& stateJson, const vg::World& world) {
  using Json = nlohmann::ordered_json;
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json f = Json::object();
  const PageMainGame* page = PageMainGame::Main();
  std::string shown = "none";
  if (page) {
    if (Shown(page->containHighScore))
      shown = "newBestScore";
    else if (Shown(page->containAchievement))
      shown = "rankings";
    else if (Shown(page->containUIMenu))
      shown = "menu";
    else if (Shown(page->containUIPlay))
      shown = "run";
    else if (Shown(page->containMainGame))
      shown = "start";
  }
  f["page"] = shown;
  Json dialogs = Json::array();
  if (page) {
    const std::pair<const char*, const vg::Object*> all[] = {{"saveMe", page->mesSaveMeBox},
                                                             {"pause", page->mesPauseGame},
                                                             {"resumeCount", page->mesCountTime},
                                                             {"bonusFirst", page->bonusFirstBox},
                                                             {"rate", page->rateBox}};
    for (const auto& [name, dialog] : all)
      if (Shown(dialog)) dialogs.push_back(name);
  }
  f["dialogs"] = dialogs;
  f["timeScale"] = world.time.timeScale;
  f["continuesPaid"] = RunRules::ContinuesPaid();
  j["flow"] = f;
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
