/*
 * Runs the dialog shown when a continue lacks keys, and passes the player's answer on to RunRules.
 * Opening fills in the texts and the key count, and a BalanceChanged listener keeps the count
 * current while the dialog is open. Apply and Cancel both hide the dialog first and then act on
 * the run, but only if a crashed run is waiting; a failed continue ends in the same GiveUp as
 * Cancel.
 */
#include "game/economy/message_buy_keys.h"

#include <string>

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
// Only a crashed run waits on the dialog; opened without one (a check of the dialog) its
// buttons only close it.
bool RunAwaitsContinue() { return Modules::statusGame == StatusGame::over && !Modules::startViewOnline; }
}  // namespace

void MessageBuyKeys::StartShowMessage() {
  Localize(textNeedKeys, AllLanguages::playKeyNeed);
  // Has to follow the Localize above, which writes the phrase alone; this puts the price of the
  // continue behind it.
  SetText(textNeedKeys, Tr(AllLanguages::playKeyNeed) + " " + std::to_string(RunRules::PriceSaveMe()));
  Localize(textButApply, AllLanguages::menuApply);
  Localize(textButCancel, AllLanguages::menuCancel);
  Localize(textButGetKeys, AllLanguages::menuGetKeys);
  UpdateKeys();
}

void MessageBuyKeys::UpdateKeys() { SetText(textTotalKeySave, std::to_string(Modules::totalKey)); }

void MessageBuyKeys::GiveUp() {
  // Checked here as well as in ButtonApply, because ButtonCancel, and through it the back key,
  // comes here without asking.
  if (!RunAwaitsContinue()) return;
  if (Modules::bonusFirst <= 0)
    RunRules::ShowBonusFirst();
  else
    RunRules::HandleGameOver();
}

void MessageBuyKeys::ButtonApply() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Hide();
  // The order of the conditions matters: HandleReborn is tried only for a waiting run, and GiveUp
  // follows only when it reports failure.
  if (RunAwaitsContinue() && !RunRules::HandleReborn()) GiveUp();
}

void MessageBuyKeys::ButtonCancel() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Hide();
  GiveUp();
}

void MessageBuyKeys::ButtonGetKeys() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // The dialog is not hidden here, so it is still there with its Apply button when the free-keys
  // box closes.
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open("FreeKeys");
}

Screen* BuildBuyKeys(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "BuyKeys");
  auto* dialog = d->AddComponent<MessageBuyKeys>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 30}, {390, 380}));
  dialog->textNeedKeys = Label(card, "NeedKeys", Layout::TopRow(22, 50, 20, 20), 32, kGold);

  vg::Object* owned = ui::CreateRect(card, "Owned", Layout::TopRow(90, 80));
  Icon(owned, "KeyIcon", Layout::At({-46, 0}, {110, 55}), art::Key(), kKey);
  dialog->textTotalKeySave = Label(owned, "Total", Layout::At({64, 0}, {110, 56}), 44, vg::Color::White(),
                                   vg::HAlign::Left);

  ui::Button* get = Button(card, "ButtonBuyKeysGetFree", Layout::At({0, -190}, {270, 60}, ui::kTop), kBlue,
                           [dialog] { dialog->ButtonGetKeys(); }, false);
  Icon(get->gameObject(), "Icon", Layout::At({14, 0}, {28, 28}, ui::kLeft), art::Play());
  dialog->textButGetKeys = ButtonLabel(get);
  // The icon ends at 14 + 28 = 42, and the label starts 8 units after it.
  ui::RectOf(get->gameObject()->Find("Label"))->Apply(Layout::Fill(50, 4, 14, 4));

  ui::Button* cancel = Button(card, "ButtonBuyKeysCancel", Layout::At({-90, 24}, {160, 60}, ui::kBottom), kRed,
                              [dialog] { dialog->ButtonCancel(); }, false);
  dialog->textButCancel = ButtonLabel(cancel);
  ui::Button* apply = Button(card, "ButtonBuyKeysApply", Layout::At({90, 24}, {160, 60}, ui::kBottom), kGreen,
                             [dialog] { dialog->ButtonApply(); }, false);
  dialog->textButApply = ButtonLabel(apply);

  // Keys won in the free-keys box over it count at once.
  dialog->Listen<events::BalanceChanged>([dialog](const events::BalanceChanged& e) {
    // A closed dialog can skip the update, since OnOpen writes the count afresh.
    if (e.balance == Balance::keys && dialog->isOpen()) dialog->UpdateKeys();
  });
  return dialog;
}

}  // namespace velgrim
