#pragma once
// The rows of the shop's two lists: a consumable for sale, an upgrade with its level bar,
// and the control that opens a row to show its detail text (one open row per list).
//
// A refused purchase shows its reason in red for 1 s in place of the row's note (or level
// bar) and changes nothing; a purchase made is saved before the row shows it.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/economy/economy_rules.h"
#include "game/ui/all_languages.h"

namespace vg::ui {
class Image;
class RectTransform;
class ScrollList;
class Text;
}  // namespace vg::ui

namespace velgrim {

class PageShopItems;

// A consumable (ButtonBuyItem and BuyItemController of one row).
class BuyItemRow : public vg::Component {
 public:
  ShopItem item = ShopItem::hoverboard;
  PageShopItems* page = nullptr;
  vg::ui::Text* textCost = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::Color colorNotCoin{0.95f, 0.3f, 0.28f, 1};
  vg::Color originColorNote = vg::Color::White();

  // The note (what the player holds, or that a box opens at once) and the price.
  void LoadDataNow();
  void ButtonClick();
  // The note again in its own colour, after a message.
  void ReturnValueTotal();
  bool showingMessage() const { return showingMessage_; }

 private:
  void ShowMessage(const LangText& text);
  bool showingMessage_ = false;
};

// An upgrade (UpgradesController and ButtonUpgradesItem of one row).
class UpgradeRow : public vg::Component {
 public:
  Upgrade upgrade = Upgrade::jetpack;
  vg::Object* progressBox = nullptr;     // the level bar, one pip per level
  std::vector<vg::ui::Image*> pips;
  vg::ui::Text* textCost = nullptr;
  vg::ui::Text* textNote = nullptr;      // shown only with a message
  vg::Color colorError{0.95f, 0.3f, 0.28f, 1};
  vg::Color pipOn{1.0f, 0.8f, 0.2f, 1};
  vg::Color pipOff{1, 1, 1, 0.16f};

  // The price of the next level and the bar.
  void LoadDataNow();
  void ButtonClick();
  void ShowError(const LangText& text);
  void ReturnValueTotal();
  // The bar's fill: the level over the highest level.
  float progress() const;
  bool showingError() const { return showingError_; }

 private:
  bool showingError_ = false;
};

// Opens a closed row to its full height, showing its detail text, or closes an open one; an
// opening closes the row open before it in the same list. Animated over timeRun physics steps.
class ButtonDownItem : public vg::Component {
 public:
  vg::ui::ScrollList* list = nullptr;
  vg::ui::RectTransform* row = nullptr;
  vg::Object* chevron = nullptr;  // turns to point down while open
  float minHeightItem = 84;
  float maxHeightItem = 160;
  int timeRun = 10;
  bool statusOpen = false;

  void ButtonClick();
  void ButtonDown();
  void ButtonUp();
  void CloseItemOther();
  bool running() const { return typeRun_ != 0; }

  void FixedUpdate() override;

 private:
  void Finish();
  int typeRun_ = 0;  // +1 opening, -1 closing
  int stepRun_ = 0;
};

}  // namespace velgrim
