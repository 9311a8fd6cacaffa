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
  // The guide's first run shows the goals only once the guide is over.
  Listen<events::RunStarted>([this](const events::RunStarted&) {
    if (Modules::gameGuide != "YES") ShowMissionsChallenge();
  });
  Listen<events::GuideEnded>([this](const events::GuideEnded&) { ShowMissionsChallenge(); });
  // A crash takes the challenge's panel away.
  Listen<events::Crashed>([](const events::Crashed&) { ShowPanel(Modules::panelChallenge, false); });
}

void RunGoals::ShowMissionsChallenge() {
  if (!Modules::dataMissionsUse.empty()) {
    Modules::UpdateValueMissions();
    ShowPanel(Modules::panelMissions, true);
  }
  if (!Modules::dataChallengeUse.empty()) ShowChallengeForAWhile();
}

void RunGoals::ShowChallengeForAWhile() {
  Modules::UpdateValueChallenge();
  ShowPanel(Modules::panelChallenge, true);
  const int show = ++challengeShows_;
  Invoke(kChallengePanelSeconds, [this, show] {
    if (show == challengeShows_) ShowPanel(Modules::panelChallenge, false);
  });
}

void RunGoals::TokenCollected() {
  // A token left on the track after its mission was completed counts for nothing.
  if (Modules::dataMissionsUse.empty()) return;
  Modules::runItemMissions += 1;
  if (Modules::runItemMissions == Modules::totalItemMissions) {
    Reached(Modules::newMissions, Modules::dataMissionsUse, Modules::dataMissionsOld, Modules::panelMissions);
    Publish(events::MissionCompleted{Modules::indexBonusMissions, Modules::totalBonusMissions});
  } else {
    Modules::UpdateValueMissions();
    ShowPanel(Modules::panelMissions, true);
  }
}

void RunGoals::LetterCollected(std::string_view letter, int index) {
  // The letters count only in their order, and only while the challenge is on.
  if (Modules::dataChallengeUse.empty() || index != static_cast<int>(Modules::listTextColect.size())) return;
  Modules::listTextColect.emplace_back(letter);
  if (Modules::listTextColect.size() == Modules::listTextRequire.size()) {
    Reached(Modules::newChallenge, Modules::dataChallengeUse, Modules::dataChallengeOld, Modules::panelChallenge);
    Publish(events::ChallengeCompleted{Modules::indexBonusChallenge, Modules::totalBonusChallenge});
  } else {
    ShowChallengeForAWhile();
  }
}

}  // namespace velgrim
