#pragma once
// "SaveMe": the continue offer after a crash, a countdown ring of timeCooldown seconds counted
// in physics steps. It opens itself once the crash has played out (events::CrashSettled) in a
// run that is over and not an online race.
#include "game/state/run_tuning.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageSaveMe : public Screen {
 public:
  MessageSaveMe() : Screen(Kind::dialog) {}

  int timeCooldown = GameRunTuning().continueOfferSeconds;
  vg::ui::Image* iconCooldown = nullptr;
  vg::ui::Text* textKey = nullptr;       // price in keys
  vg::ui::Text* totalTextKey = nullptr;  // keys owned
  vg::ui::Text* textSaveMe = nullptr;
  vg::ui::Text* textButUpVideo = nullptr;
  vg::Object* butShareVideo = nullptr;

  void StartShowMessage();
  void ButtonSaveMeClick();
  void PanelOutsideClick();
  // Opens the offer whenever a crash of a run has played out.
  void OfferAfterCrashes();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;  // declines, as a tap beside the card does
  void FixedUpdate() override;

  int totalTime() const { return totalTime_; }
  int tunTime() const { return tunTime_; }
  bool counting() const { return mesShow_; }

 private:
  void GiveUp();  // the first-game bonus or the end of the run
  int totalTime_ = 0;
  int tunTime_ = 0;
  bool mesShow_ = false;
};

Screen* BuildSaveMe(const ScreenPlace& place);

}  // namespace velgrim
