/*
 * Builds and runs the page shown after a new best score. BuildNewBest lays out the widgets once
 * and stores their pointers in the page; CallStart fills them at each opening, starts the score
 * count and places the hero off its mark. Update then moves the hero a little each frame until it
 * arrives. A tap or the back key ends the page through MovePageOver, which picks the next screen.
 */
#include "game/scores/page_high_score.h"

#include <string>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/hero_stage.h"
#include "game/scores/score_service_client.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"
#include "game/ui/helpers/effect_up_score.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
constexpr const char* kBoxScreen = "MysteryBox";
// Must stay the same as the name RegisterScoreScreens gives the boards page, since screens are
// opened by name.
constexpr const char* kBoardsScreen = "Leaderboards";
}  // namespace

void PageHighScore::CallStart() {
  Localize(textTitleHighScore, AllLanguages::otherNewHighScore);
  Localize(textTapToContinue, AllLanguages::otherTapContinue, FontKind::Body);
  SetText(textCoin, std::to_string(Modules::coinPlayer));
  if (countScore) countScore->StartEffect(static_cast<float>(RoundHalfToEven(Modules::totalScore)));
  // The page can be opened again, so the flag is cleared here; left true, Update would return at
  // once and the hero would stay at its starting offset.
  arrived_ = false;
  if (stage) stage->ShowHero(&HeroController::aniRunNormal, beginOffset, angleBeginHero);
}

void PageHighScore::Update() {
  if (arrived_ || !stage || !stage->hero()) return;
  // False means the hero is still on its way, so the cheer waits for a later frame. With the
  // default values the run takes 1.6 / 1.4, about 1.1 seconds.
  if (!stage->MoveHeroHome(speedMove, world().time.deltaTime)) return;
  // On its mark it turns to the player and cheers.
  arrived_ = true;
  HeroController* hero = stage->hero();
  hero->transform().SetLocalEulerAngles({0, 180, 0});
  hero->CallAniMenu(hero->aniActionMenu, 1, true);
}

// Both the full-screen button and the back key come through here, so both make the click sound.
// Nothing waits for the hero or the count: a tap may leave the page early.
void PageHighScore::TapToContinue() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  MovePageOver();
}

void PageHighScore::MovePageOver() {
  Hide();
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return;
  // Boxes not opened yet (the wallet keeps the run's) are opened first; the box page then leads
  // to the boards.
  if (Wallet::Amount(Balance::mysteryBoxes) > 0 && screens->Has(kBoxScreen)) {
    // Set before the box page opens, so that the page finds it from its first moment.
    Modules::nextPageOpenBox = "ShowAchievement";
    screens->Open(kBoxScreen);
  } else {
    // Also taken when boxes are left but no box page is registered; the boxes then stay in the
    // wallet.
    screens->Open(kBoardsScreen);
  }
}

Screen* BuildNewBest(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "HighScore", &root);
  auto* page = container->AddComponent<PageHighScore>();
  ui::Button* tap = ui::CreateButton(root, "ButtonTapContinue", Layout::Fill(), "", [page] { page->TapToContinue(); },
                                     vg::Color::Clear());
  tap->playClickSound = false;  // TapToContinue plays it
  // The hero runs in on the show stage below the score.
  page->stage = container->AddComponent<HeroStage>();
  page->stage->stage = ShowStage::Get(place.world);
  page->stage->point = ui::CreateRect(root, "HeroPoint", Layout::At({0, 212}, {200, 272}, ui::kBottom));

  // The labels are made without wording, because CallStart sets it at each opening in the language
  // then chosen.
  page->textTitleHighScore = Label(root, "TitleHighScore", Layout::At({0, -70}, {440, 64}, ui::kTop), 44, kGold);
  Pulse(page->textTitleHighScore->gameObject(), 1.0f, 0.06f);
  page->textHighScore = Label(root, "TextHighScore", Layout::At({0, -160}, {440, 100}, ui::kTop), 84, vg::Color::White());
  page->countScore = page->textHighScore->gameObject()->AddComponent<EffectUpScore>();
  page->countScore->timeEffect = 40;  // a slower count for the page's one number
  vg::Object* coins = ui::CreateRect(root, "Coins", Layout::At({0, -244}, {160, 44}, ui::kTop));
  Icon(coins, "CoinIcon", Layout::At({0, 0}, {36, 36}, ui::kLeft), art::Coin(), kGold);
  // The left margin of 46 clears the 36 wide icon and leaves a gap of 10.
  page->textCoin = Label(coins, "TextCoin", Layout::Fill(46, 0, 0, 0), 32, vg::Color::White(), vg::HAlign::Left);
  page->textTapToContinue =
      Label(root, "TapToContinue", Layout::At({0, 90}, {400, 40}, ui::kBottom), 26, kSoft, vg::HAlign::Center, false);
  Pulse(page->textTapToContinue->gameObject());
  return page;
}

}  // namespace velgrim
