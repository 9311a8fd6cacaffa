#pragma once
// "FreeKeys" and "FreeHoverboards": the boxes of the main page that fill a waiting bar on the
// device clock and, once the wait since the last claim is over, pay free keys or hoverboards
// after a rewarded video watched to the end (game/state/loading/ads.h).
//
// The wait is measured against a stamp saved at each claim ("GetKey", "GetSkis"; both are set
// on the first start). A clock set back before the stamp counts as tampering with the wait:
// the wait starts again from now and the box closes. While the box is open the bar is
// brought up to date once a second; closing it stops that, and opening it again resumes from
// the saved stamp. A video closed early pays nothing, and the wait has already restarted.
#include <string>

#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Button;
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class CooldownReward : public Screen {
 public:
  CooldownReward() : Screen(Kind::dialog) {}

  std::string stamp;       // "GetKey" or "GetSkis"
  std::string rewardType;  // what the next completed video pays: "Key" or "Skis"
  int secondsCooldown = 15;
  const LangText* title = nullptr;
  const LangText* info = nullptr;
  vg::ui::Image* runProgress = nullptr;
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textInfo = nullptr;
  vg::ui::Text* textStatus = nullptr;
  vg::ui::Text* textTotal = nullptr;  // what the player holds now
  vg::ui::Text* textTime = nullptr;   // the wait left, m:ss (h:mm:ss past an hour)
  vg::ui::Button* buttonView = nullptr;

  void ShowMessageBox();
  void UpdateTime();
  void ButtonViewAdsClick();
  // The video's end: pays when it was watched to the end.
  static void CallReward(bool completed);
  void ButtonCloseClick();
  // What the player holds of the reward now.
  void ShowTotal();

  bool allowClick() const { return allowClick_; }
  float ratio() const { return ratio_; }

  void OnOpen() override { ShowMessageBox(); }
  bool OnBack() override {
    ButtonCloseClick();
    return true;
  }
  void OnDisable() override;

 private:
  bool allowClick_ = false;
  float ratio_ = 0;
};

Screen* BuildFreeKeys(const ScreenPlace& place);
Screen* BuildFreeHoverboards(const ScreenPlace& place);

}  // namespace velgrim
