#pragma once
// "Shop": two scrolling lists, one of consumables to buy (hoverboards, a mystery box opened at
// once, head starts, score boosters) and one of upgrades that lengthen the power-ups in the
// next runs. Each row opens to show its detail text. A mystery box bought goes to the
// box page, which comes back here.
//
// Object paths scripts press: ButtonShopBuyItems, ButtonShopUpgrades (the tabs),
// ButtonBuyHoverboard, ButtonBuyChestBox, ButtonBuyHeadStart, ButtonBuyScoreBooster,
// ButtonUpgradeJetpack, ButtonUpgradeSneaker, ButtonUpgradeMagnet, ButtonUpgradeMultiplier,
// ButtonUpgradeHoverbike, ButtonUpgradeHoverboard, the rows' openers ButDown + the same
// names (ButDownHoverboard ... ButDownUpgradeHoverboard), ButtonShopHome, ButtonShopPlay and
// ButtonShopRank.
#include <array>
#include <vector>

#include "game/economy/economy_widgets.h"
#include "game/state/item_kind.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Button;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;
class BuyItemRow;
class UpgradeRow;
class ButtonDownItem;

class PageShopItems : public Screen {
 public:
  PageShopItems() : Screen(Kind::page) {}

  econui::TopBar top;
  econui::BottomButtons bottom;
  vg::Object* panelBuyItem = nullptr;
  vg::Object* panelUpgrades = nullptr;
  vg::ui::Button* tabBuyItem = nullptr;
  vg::ui::Button* tabUpgrades = nullptr;
  vg::ui::Text* textBuyItem = nullptr;
  vg::ui::Text* textUpgrade = nullptr;
  vg::ui::Text* textSingleUse = nullptr;
  // A row's title and detail: the detail of an upgrade is the upgrades' note and its name.
  struct RowTexts {
    vg::ui::Text* title;
    vg::ui::Text* note;
    const LangText* titleText;
    const LangText* noteText;
    bool upgradeNote;
  };
  std::vector<RowTexts> labels;
  std::vector<vg::ui::Text*> textBuy;
  std::vector<BuyItemRow*> listSingleItems;
  std::vector<UpgradeRow*> listUpgrades;
  std::vector<ButtonDownItem*> openers;

  void CallStart();
  void ChangeAllLanguage();
  void UpdateCoins();
  void UpdateKeys();
  void ButtonBuyItemClick();
  void ButtonUpgradesClick();
  // A mystery box was bought: the box page opens it and comes back here.
  void OpenBoughtBox();
  bool upgradesShown() const;
  // How long the first power-up of a kind taken since the scene began lasted, in seconds
  // (negative: none yet): what its upgrade level bought.
  float firstPowerUpSeconds(TypeItems kind) const { return powerUpSeconds_[static_cast<size_t>(kind)]; }
  void RememberPowerUp(TypeItems kind, float seconds) {
    float& first = powerUpSeconds_[static_cast<size_t>(kind)];
    if (first < 0) first = seconds;
  }

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    econui::GoHome();
    return true;
  }

 private:
  void ShowPanel(bool upgrades);
  std::array<float, kItemKindCount> powerUpSeconds_ = [] {
    std::array<float, kItemKindCount> none{};
    none.fill(-1);
    return none;
  }();
};

Screen* BuildShop(const ScreenPlace& place);

}  // namespace velgrim
