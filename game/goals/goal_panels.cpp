/*
 * Builds the run's three goal panels, hidden, and stores them on the page. Their child names and
 * child order are a contract with the code in goal_rules.cpp that fills them: UpdateValueMissions
 * and UpdateValueChallenge look parts up by name, ShowBonusPanel by index. The bonus panel also
 * carries the animation that hides it again.
 */
#include "game/goals/goal_panels.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/page_main_game.h"
#include "game/goals/goal_rules.h"
#include "game/goals/goal_reply.h"
#include "game/state/modules.h"

namespace velgrim {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;
using vg::Object;

namespace {

constexpr float kBonusSeconds = 2.4f;

Object* MissionPanel(Object* play) {
  const Layout box = Layout::At({-12, -116}, {150, 50}, ui::kTopRight);
  Object* p = ui::CreateImage(play, "PanelMissions", box, kBar, RoundFor(box, 16))->gameObject();
  p->GetComponent<ui::Image>()->raycastTarget = false;
  Icon(p, kMissionIcon, Layout::At({10, 0}, {38, 38}, ui::kLeft), vg::kWhiteTexture);
  // The icon takes 10 to 48 from the left, so the text starts at 54 to stay clear of it.
  Label(p, kMissionText, Layout::Fill(54, 0, 10, 0), 26, kGold);
  p->SetActive(false);
  return p;
}

Object* ChallengePanel(Object* play) {
  const Layout box = Layout::At({0, -176}, {300, 54}, ui::kTop);
  Object* p = ui::CreateImage(play, "PanelChallenge", box, kBar, RoundFor(box, 16))->gameObject();
  p->GetComponent<ui::Image>()->raycastTarget = false;
  Object* content = ui::CreateRect(p, kChallengeContent, Layout::Fill());
  // A tile for every letter the longest word can have; the word uses the first ones.
  const vg::TextureId look = art::Rounded(26, 40, 7);
  // The slots share one spot here; UpdateValueChallenge spreads, narrows and switches them on. It
  // treats each child of the content as a letter slot, so nothing else may be added under it.
  for (size_t i = 0; i < kMaxWordLetters; ++i) {
    ui::Image* tile = Icon(content, ("Text" + std::to_string(i)).c_str(), Layout::At({0, 0}, {26, 40}), look);
    Label(tile->gameObject(), kChallengeLetter, Layout::Fill(), 30);
    tile->gameObject()->SetActive(false);
  }
  p->SetActive(false);
  return p;
}

Object* BonusPanel(Object* play) {
  Object* p = ui::CreateRect(play, "PanelBonus", Layout::At({0, 60}, {300, 150}));
  // Made before the content, which must be child 1 for ShowBonusPanel to find it.
  ui::CreateImage(p, "Back", Layout::Fill(), kBar, art::Rounded(300, 150, 22))->raycastTarget = false;
  // The second child holds the picture, the amount and the title, in this order.
  Object* content = ui::CreateRect(p, "Content", Layout::Fill(12, 12, 12, 12));
  Icon(content, "Icon", Layout::At({-70, -8}, {84, 84}), vg::kWhiteTexture);
  Label(content, "Amount", Layout::At({50, -8}, {150, 60}), 44, kGold, vg::HAlign::Left);
  Label(content, "Title", Layout::TopRow(0, 30), 24);
  // The panel pops from 0.3 of its size to 1.1 at 0.25 s and settles at 1 by 0.4 s. At 2.4 s the
  // clip switches it off, so callers need not hide it.
  vg::ClipPtr clip = vg::MakeClip(kBonusShowState);
  clip->Active("", 0, true).Scale("", 0, {0.3f, 0.3f, 1}).Scale("", 0.25f, {1.1f, 1.1f, 1}, vg::Interp::Smooth)
      .Scale("", 0.4f, {1, 1, 1}).Active("", kBonusSeconds, false);
  auto* anim = p->AddComponent<vg::Animator>();
  // Idle has no clip and moves nothing; the show starts when ShowBonusPanel plays its state by
  // name.
  anim->AddState("Idle", nullptr);
  anim->AddState(kBonusShowState, clip);
  p->SetActive(false);
  return p;
}

}  // namespace

void BuildGoalPanels(Object* runInterface, PageMainGame* page) {
  page->panelMissions = MissionPanel(runInterface);
  page->panelChallenge = ChallengePanel(runInterface);
  page->panelBonus = BonusPanel(runInterface);
}

}  // namespace velgrim
