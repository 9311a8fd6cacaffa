/*
 * Shows the new best score with the run's coins and sends the player on after a tap. OnOpen reads
 * both figures from Modules, and TapToContinue, reached by tap or back key, picks the next page
 * from the player's mystery boxes.
 */
#include "game/flow/page_high_score.h"

#include <cmath>
#include <string>

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

void PageHighScore::OnOpen() {
  Localize(textTitle, AllLanguages::otherNewHighScore);
  Localize(textTapToContinue, AllLanguages::otherTapContinue, FontKind::Body);
  // Read once on opening, so the record must already hold the new best by then.
  SetText(textBest, ScoreText(Modules::totalScore));
  SetText(textCoin, std::to_string(Modules::coinPlayer));
}

void PageHighScore::TapToContinue() {
  Hide();
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return;
  // Both conditions count: with boxes but no such page registered, the player still gets to the
  // results.
  if (Wallet::Amount(Balance::mysteryBoxes) > 0 && screens->Has("MysteryBox")) {
    // Set before the page opens, so the value is in place when it starts.
    Modules::nextPageOpenBox = "ShowAchievement";
    screens->Open("MysteryBox");
  } else {
    screens->Open("Leaderboards");
  }
}

Screen* BuildNewBest(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "HighScore", &root);
  auto* page = container->AddComponent<PageHighScore>();
  ui::CreateImage(root, "Shade", Layout::Fill(), {0.03f, 0.05f, 0.1f, 0.8f});
  // A clear button over the whole page takes a tap anywhere. The labels made after it are only
  // decoration.
  ui::CreateButton(root, "ButtonTapContinue", Layout::Fill(), "", [page] { page->TapToContinue(); }, vg::Color::Clear());
  page->textTitle = Label(root, "Title", Layout::At({0, 140}, {440, 70}), 46, kGold);
  Pulse(page->textTitle->gameObject(), 1.0f, 0.06f);
  page->textBest = Label(root, "Best", Layout::At({0, 40}, {440, 110}), 88, vg::Color::White());
  Icon(root, "CoinIcon", Layout::At({-60, -60}, {36, 36}), art::Coin(), kGold);
  page->textCoin = Label(root, "Coins", Layout::At({30, -60}, {140, 44}), 32, vg::Color::White(), vg::HAlign::Left);
  page->textTapToContinue =
      Label(root, "TapToContinue", Layout::At({0, 120}, {400, 40}, ui::kBottom), 26, kSoft, vg::HAlign::Center, false);
  Pulse(page->textTapToContinue->gameObject());
  return page;
}

}  // namespace velgrim
