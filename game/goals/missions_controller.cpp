/*
 * Builds the mission dialog and fills it from a mission text. BuildMissions creates the widgets
 * with placeholder pictures and an empty bar and stores their pointers in the controller;
 * SetValueContent later parses the text and writes the token, reward and progress through those
 * pointers.
 */
#include "game/goals/missions_controller.h"

#include <algorithm>

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

MissionsController::MissionsController()
    : GoalDialog(Goal::missions, {&AllLanguages::menuMissions, &AllLanguages::menuTitleMissions,
                                  &AllLanguages::menuNoteMissions, &AllLanguages::menuNoMissions}) {}

void MissionsController::SetValueContent(const std::string& text, int lastRun) {
  const auto m = MissionOfText(text);
  // A text that is no mission, such as the empty one, leaves the widgets as they were.
  if (!m) return;
  // The token kind is used directly as an index, so this relies on MissionOfText accepting just
  // the kinds that are registered.
  if (iconRequire) iconRequire->texture = Modules::listMissions[static_cast<size_t>(m->tokenKind)].icon;
  SetText(numRequire, "x" + std::to_string(m->tokens));
  if (iconResult) iconResult->texture = RewardIcon(m->rewardKind);
  // Kind 0 is shown as it will be paid: an amount of 150 reads "x200". Other kinds show the plain
  // amount.
  SetText(numResult, "x" + std::to_string(m->rewardKind == 0 ? CoinReward(m->amount) : m->amount));
  // A count outside the range is held to it: 12 collected of 10 reads "10/10" and fills the bar.
  const int done = std::clamp(lastRun, 0, m->tokens);
  if (progressFill) progressFill->fillAmount = static_cast<float>(done) / static_cast<float>(m->tokens);
  SetText(textProgress, std::to_string(done) + "/" + std::to_string(m->tokens));
}

Screen* BuildMissions(const ScreenPlace& place) {
  using namespace flowui;
  auto* d = BuildGoalDialog<MissionsController>(place, "Missions", "Missions", "ButtonMissions");

  vg::Object* c = d->parentContent;
  const Layout tokenBox = Layout::At({-110, 36}, {116, 116});
  ui::CreateImage(c, "TokenBack", tokenBox, kBar, RoundFor(tokenBox, 24))->raycastTarget = false;
  d->iconRequire = Icon(c, "IconRequire", Layout::At({-110, 36}, {84, 84}), vg::kWhiteTexture);
  d->numRequire = Label(c, "NumRequire", Layout::At({-110, -44}, {130, 36}), 30, vg::Color::White());
  Icon(c, "Arrow", Layout::At({0, 36}, {34, 34}), art::Play(), kGold);
  const Layout rewardBox = Layout::At({110, 36}, {116, 116});
  ui::CreateImage(c, "RewardBack", rewardBox, kBar, RoundFor(rewardBox, 24))->raycastTarget = false;
  d->iconResult = Icon(c, "IconResult", Layout::At({110, 36}, {84, 84}), vg::kWhiteTexture);
  d->numResult = Label(c, "NumResult", Layout::At({110, -44}, {150, 36}), 30, kGold);

  // The last run's count against the one needed.
  const Layout bar = Layout::At({0, -92}, {300, 16});
  ui::CreateImage(c, "ProgressBack", bar, kBar, RoundFor(bar, 8))->raycastTarget = false;
  d->progressFill = Icon(c, "ProgressFill", bar, RoundFor(bar, 8), kGold);
  // The fill has the same box as its back, so fillAmount alone decides how much of the back is
  // covered: 3 of 10 gives 0.3.
  d->progressFill->fill = ui::Image::Fill::Horizontal;
  d->progressFill->fillAmount = 0;
  d->textProgress = Label(c, "Progress", Layout::At({0, -70}, {200, 26}), 20, kSoft);
  return d;
}

}  // namespace velgrim
