#pragma once
// "MysteryBox": opens the mystery boxes waiting (won in runs, or one just bought in the shop).
// A tap bursts the box open and, half a second later, one reward of the box table shows with
// its amount, name and description; taps are ignored for the first second, so the reward
// cannot be skipped. The next tap opens the next box waiting, or goes on to the page named by
// Modules::nextPageOpenBox: "ShopItems" back to the shop, "ShowAchievement" to the
// leaderboards page.
//
// A box leaves the stock only when its reward is paid (the reward and the stock saved as
// one), so a box whose page is left unopened still waits.
//
// Object paths scripts press: ButtonTapBox (the whole page; the back key does the same).
#include "game/economy/economy_rules.h"
#include "game/economy/show_stage.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class PageOpenMysteryBox : public Screen {
 public:
  PageOpenMysteryBox() : Screen(Kind::page) {}

  vg::ui::Text* textKey = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textBox = nullptr;
  vg::ui::Text* textStatus = nullptr;
  vg::ui::Text* textTitleItem = nullptr;
  vg::ui::Text* textNoteItem = nullptr;
  vg::Object* boxPoint = nullptr;  // where the box shows (a rect of the page)
  float timeCreateItem = 0.5f;     // seconds from the tap to the reward
  float timeAllowTap = 1;          // seconds from the tap to the next tap taken
  float timeBurst = 0.4f;          // seconds the box shakes before it bursts

  void CallStart();
  void TapScene();
  void CreateItemBonus();
  void AllowClickTap() { allowTap_ = true; }

  bool openDone() const { return openDone_; }
  bool allowTap() const { return allowTap_; }
  // The reward of the box opened last (kind coins and amount 0 before any).
  const BoxReward& lastReward() const { return lastReward_; }
  int opened() const { return opened_; }

  // The stage its models stand on (set when the page is built).
  void SetStage(ShowStage::Handle stage) { stage_ = std::move(stage); }

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    TapScene();
    return true;
  }
  void OnDisable() override;
  void LateUpdate() override;

 private:
  void ShowBalances();
  void ClearModels();
  void LeavePage();

  bool openDone_ = false;
  bool allowTap_ = true;
  BoxReward lastReward_{};
  int opened_ = 0;
  ShowStage* Stage() const;
  ShowStage::Handle stage_;
  bool usingStage_ = false;
  vg::Object* mysteryBoxUse_ = nullptr;
  vg::Object* effectAuraUse_ = nullptr;
  vg::Object* itemBonus_ = nullptr;
  vg::Object* burst_ = nullptr;
  float time_ = 0;        // real seconds on the page, for the idle motion
  float openTime_ = -1;   // since the tap, while the box bursts
  float rewardTime_ = -1; // since the reward showed
};

Screen* BuildMysteryBox(const ScreenPlace& place);

}  // namespace velgrim
