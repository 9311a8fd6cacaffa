#include "game/goals/run_goals.h"

#include <string>

#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/state/profile.h"

namespace velgrim {

namespace {
void ShowPanel(vg::Object* panel, bool on) {
  if (panel) panel->SetActive(on);
}
constexpr float kChallengePanelSeconds = 2;

// A goal reached: it becomes the one last done, none is active, both saved; its panel goes.
void Reached(bool& offered, std::string& active, std::string& done, vg::Object* panel) {
  offered = false;
  done = active;
  active.clear();
  SaveProfile(done, active);
  ShowPanel(panel, false);
}
}  // namespace

void RunGoals::Awake() {
  Listen<events::ItemCollected>([this](const events::ItemCollected& e) {
    if (e.kind == TypeItems::missions) TokenCollected();
    if (e.kind == TypeItems::challenge) LetterCollected(e.letter, e.letterIndex);
  });
  // A crash takes the challenge's panel away.
  Listen<events::Crashed>([](const events::Crashed&) { ShowPanel(Modules::panelChallenge, false); });
}

void RunGoals::TokenCollected() {
  Modules::runItemMissions += 1;
  if (Modules::runItemMissions == Modules::totalItemMissions) {
    Reached(Modules::newMissions, Modules::dataMissionsUse, Modules::dataMissionsOld, Modules::panelMissions);
    Publish(events::MissionCompleted{Modules::indexBonusMissions, Modules::totalBonusMissions});
  } else if (!Modules::dataMissionsUse.empty()) {
    ShowPanel(Modules::panelMissions, true);
  }
}

void RunGoals::LetterCollected(std::string_view letter, int index) {
  // The letters count only in their order.
  if (index != static_cast<int>(Modules::listTextColect.size())) return;
  Modules::listTextColect.emplace_back(letter);
  if (Modules::listTextColect.size() == Modules::listTextRequire.size()) {
    Reached(Modules::newChallenge, Modules::dataChallengeUse, Modules::dataChallengeOld, Modules::panelChallenge);
    Publish(events::ChallengeCompleted{Modules::indexBonusChallenge, Modules::totalBonusChallenge});
  } else if (!Modules::dataChallengeUse.empty()) {
    ShowPanel(Modules::panelChallenge, true);
    Invoke(kChallengePanelSeconds, [] { ShowPanel(Modules::panelChallenge, false); });
  }
}

}  // namespace velgrim
