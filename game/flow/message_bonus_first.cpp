/*
 * Lays out the first-game bonus dialog and runs its single way out. BuildBonusFirst makes the card
 * and hands its texts to the component, OnOpen fills those texts on each opening, and both the
 * button and the back key end in ButtonCloseBox.
 */
#include "game/flow/message_bonus_first.h"

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

// The texts are set here and not in the builder, so a language changed since the last opening is
// picked up.
void MessageBonusFirst::OnOpen() {
  Localize(textTitle, AllLanguages::playBonusTitle);
  Localize(textContent, AllLanguages::playBonusContent, FontKind::Body);
  Localize(textButton, AllLanguages::playBonusButton);
}

void MessageBonusFirst::ButtonCloseBox() {
  // The dialog goes first, so it is already hidden when HandleGameOver brings up what follows the
  // run.
  Hide();
  // Shown without a finished run (a check of the dialog) it only closes.
  if (Modules::statusGame == StatusGame::over) RunRules::HandleGameOver();
  Modules::PlayAudioClipFree(Modules::audioButton);
}

Screen* BuildBonusFirst(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "BonusFirst");
  auto* bonus = d->AddComponent<MessageBonusFirst>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {380, 360}));
  bonus->textTitle = Label(card, "Title", Layout::TopRow(18, 52, 16, 16), 40, kGold);
  Icon(card, "Coin", Layout::At({-60, 50}, {64, 64}), art::Coin(), kGold);
  Icon(card, "Board", Layout::At({50, 50}, {110, 55}), art::Board(), kBoardTint);
  bonus->textContent =
      Label(card, "Content", Layout::Fill(24, 150, 24, 90), 22, vg::Color::White(), vg::HAlign::Center, false, true);
  ui::Button* ok = Button(card, "ButtonBonusOk", Layout::At({0, 22}, {200, 56}, ui::kBottom), kGreen, [bonus] {
    bonus->ButtonCloseBox();
  }, false);
  bonus->textButton = ButtonLabel(ok);
  return bonus;
}

}  // namespace velgrim
