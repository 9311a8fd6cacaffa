/*
 * Carries out what a tap on a shop row does. Both purchase rows ask Economy first and act on its
 * answer: a refusal puts up a message that a timer takes down again, while a purchase clears any
 * message and reloads the row from the saved state. ButtonDownItem is a small state machine:
 * ButtonDown or ButtonUp sets a direction, FixedUpdate moves the height step by step, and Finish
 * fixes the end state and scrolls the row into view.
 */
#include "game/economy/shop_rows.h"

#include <algorithm>
#include <string>

#include "engine/ui/ui.h"
#include "game/economy/page_shop_items.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"

namespace velgrim {

namespace {
// A message stays up this long before the row shows its own note again.
constexpr float kMessageSeconds = 1;
}  // namespace

// ---- BuyItemRow ---------------------------------------------------------------------------------

void BuyItemRow::LoadDataNow() {
  ApplyFont(textNote, FontKind::Body);
  // A box is opened at once, so its note says that instead of an amount held.
  if (item == ShopItem::mysteryBox)
    SetText(textNote, Tr(AllLanguages::shopUseRight));
  else
    SetText(textNote, Tr(AllLanguages::shopTotal) + " " + std::to_string(Wallet::Amount(Economy::BalanceOf(item))));
  SetText(textCost, std::to_string(Economy::Price(item)));
}

void BuyItemRow::ReturnValueTotal() {
  showingMessage_ = false;
  if (textNote) textNote->color = originColorNote;
  LoadDataNow();
}

void BuyItemRow::ShowMessage(const LangText& text) {
  showingMessage_ = true;
  Localize(textNote, text, FontKind::Body);
  if (textNote) textNote->color = colorNotCoin;
  // Dropping the earlier timer gives a repeated refusal its full second; otherwise the first timer
  // would remove the new message early.
  CancelInvoke();
  Invoke(kMessageSeconds, [this] { ReturnValueTotal(); });
}

void BuyItemRow::ButtonClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  switch (Economy::Buy(item)) {
    case Purchase::notEnoughCoins: ShowMessage(AllLanguages::shopNotEnough); return;
    case Purchase::atCap: ShowMessage(AllLanguages::shopMaxNumber); return;
    case Purchase::bought: break;
  }
  // Clears a refusal still on show, so the new amount does not appear in the message colour.
  if (showingMessage_) ReturnValueTotal();
  LoadDataNow();
  // Comes last because it hides the page this row belongs to.
  if (item == ShopItem::mysteryBox && page) page->OpenBoughtBox();
}

// ---- UpgradeRow ---------------------------------------------------------------------------------

float UpgradeRow::progress() const {
  // Level 2 of 5 gives 0.4; with no levels defined the bar counts as full, which avoids dividing
  // by zero.
  return Modules::maxLevelItem > 0 ? static_cast<float>(Economy::Level(upgrade)) / static_cast<float>(Modules::maxLevelItem)
                                   : 1;
}

void UpgradeRow::LoadDataNow() {
  const int level = Economy::Level(upgrade);
  SetText(textCost, std::to_string(Economy::UpgradePrice(level)));
  // Level 2 lights pips 0 and 1, so the count of lit pips equals the level.
  for (size_t i = 0; i < pips.size(); ++i)
    if (pips[i]) pips[i]->color = static_cast<int>(i) < level ? pipOn : pipOff;
  // A reload during an error leaves the message up for its timer to remove.
  if (!showingError_) Show(textNote ? textNote->gameObject() : nullptr, false);
}

void UpgradeRow::ShowError(const LangText& text) {
  showingError_ = true;
  Show(progressBox, false);
  if (textNote) {
    textNote->gameObject()->SetActive(true);
    Localize(textNote, text, FontKind::Body);
    textNote->color = colorError;
  }
  CancelInvoke();
  Invoke(kMessageSeconds, [this] { ReturnValueTotal(); });
}

void UpgradeRow::ReturnValueTotal() {
  showingError_ = false;
  Show(progressBox, true);
  if (textNote) {
    SetText(textNote, "");
    textNote->gameObject()->SetActive(false);
  }
}

void UpgradeRow::ButtonClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  switch (Economy::BuyLevel(upgrade)) {
    case Purchase::notEnoughCoins: ShowError(AllLanguages::shopNotEnough); return;
    case Purchase::atCap: ShowError(AllLanguages::shopMaxLevel); return;
    case Purchase::bought: break;
  }
  if (showingError_) ReturnValueTotal();
  LoadDataNow();
}

// ---- ButtonDownItem -----------------------------------------------------------------------------

void ButtonDownItem::ButtonClick() {
  // statusOpen changes only in Finish, so a tap in mid-animation is dropped rather than judged by
  // the old state.
  if (running()) return;
  statusOpen ? ButtonUp() : ButtonDown();
}

void ButtonDownItem::ButtonDown() {
  if (running() || statusOpen) return;
  typeRun_ = 1;
  stepRun_ = 0;
  if (list) list->StopMovement();
  CloseItemOther();
}

void ButtonDownItem::ButtonUp() {
  if (running() || !statusOpen) return;
  typeRun_ = -1;
  stepRun_ = 0;
}

void ButtonDownItem::CloseItemOther() {
  if (!list) return;
  // Rows without an opener, such as the list's heading, yield null and are passed over.
  for (vg::Object* r : list->rows())
    if (auto* other = r->GetComponent<ButtonDownItem>(); other && other != this && other->statusOpen) other->ButtonUp();
}

void ButtonDownItem::FixedUpdate() {
  if (!running() || !row) return;
  // With the defaults, 76 / 10 = 7.6 units per step. The max keeps a timeRun of 0 from dividing by
  // zero; the run then ends on its first step.
  const float step = (maxHeightItem - minHeightItem) / static_cast<float>(std::max(1, timeRun));
  row->sizeDelta.y += static_cast<float>(typeRun_) * step;
  ++stepRun_;
  if (chevron) {
    const float share = static_cast<float>(stepRun_) / static_cast<float>(std::max(1, timeRun));
    // After 3 of 10 steps the chevron is at -27 degrees when opening and -63 when closing.
    chevron->transform.SetLocalEulerAngles({0, 0, -90 * (typeRun_ > 0 ? share : 1 - share)});
  }
  if (stepRun_ >= timeRun) Finish();
  if (list) list->RelayoutRows();
}

void ButtonDownItem::Finish() {
  const bool opened = typeRun_ > 0;
  typeRun_ = 0;
  statusOpen = opened;
  // Sets the exact height, dropping any rounding error the steps have added up.
  row->sizeDelta.y = opened ? maxHeightItem : minHeightItem;
  if (auto* bg = row->gameObject()->GetComponent<vg::ui::Image>())
    bg->texture = art::Rounded(static_cast<int>(row->size().x), static_cast<int>(row->sizeDelta.y), 16);
  if (!opened || !list) return;
  // Positions must reflect the final height before they are read below.
  list->RelayoutRows();
  // The opened row shows whole.
  const float top = -row->anchoredPosition().y;
  const float bottom = top + maxHeightItem;
  const float view = list->viewportHeight();
  // A row from 300 to 460 in a 400-high view at offset 0 scrolls to 60. The top is checked second,
  // so it wins if the row is taller than the view.
  if (bottom > list->scrollOffset() + view) list->SetScrollOffset(bottom - view);
  if (top < list->scrollOffset()) list->SetScrollOffset(top);
}

}  // namespace velgrim
