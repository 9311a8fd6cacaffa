#pragma once
// The dialogs of a run: the save-me offer after a crash, the pause dialog with its 3-2-1
// resume count, the one-time first-game bonus and the rate prompt on the main page.
// Each sits on its dialog object; opening means activating it, calling its fill operation
// and firing "TriOpen"; "TriClose" closes it (the animation ends by hiding it).
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

// The save-me offer: a countdown ring of timeCooldown seconds, counted in physics steps.
class MessageSaveMe : public vg::Component {
 public:
  int timeCooldown = 3;
  vg::ui::Image* iconCooldown = nullptr;
  vg::ui::Text* textKey = nullptr;       // price in keys
  vg::ui::Text* totalTextKey = nullptr;  // keys owned
  vg::ui::Text* textSaveMe = nullptr;
  vg::ui::Text* textButUpVideo = nullptr;
  vg::Object* butShareVideo = nullptr;

  void StartShowMessage();
  void ButtonSaveMeClick();
  void PanelOutsideClick();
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

// The 3-2-1 count before a paused run goes on: it makes the count number (UpdateCountTime, an
// interface helper), whose animation runs on real time.
class MessageTimeCount : public vg::Component {
 public:
  std::string effectTimeShow;  // template of the count number
  vg::Vec3 pointShow{0, -35, 0};
  int numberBegin = 3;
  vg::ui::Text* textStartIn = nullptr;

  void StartCount();
};

class MessagePauseGame : public vg::Component {
 public:
  vg::Object* countTimeResume = nullptr;  // has MessageTimeCount
  std::string effectCount;                // template of the count number
  vg::ui::Text* textSetting = nullptr;
  vg::ui::Text* textGoHome = nullptr;
  vg::ui::Text* textButUpVideo = nullptr;
  vg::Object* butShareVideo = nullptr;

  void ShowMessageBox();
  void ButtonCloseClick();
  void ButtonHomeClick();
  void UpdateLanguages();
};

class MessageBonusFirst : public vg::Component {
 public:
  void ButtonCloseBox();
};

class MessageRate : public vg::Component {
 public:
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::ui::Text* textButton = nullptr;

  void StartShowMessage();
  void ButtonCloseClick();
  void ButtonRateClick();
};

// Opens a dialog the usual way: activate, fill, "TriOpen".
void OpenDialogObject(vg::Object* dialog);

}  // namespace velgrim
