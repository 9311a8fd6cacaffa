#pragma once
// "Pause": stops the game clock while the run waits (its status stays play). Resume closes it
// and opens the 3-2-1 count ("ResumeCount"); Home keeps the run's coins and record and goes
// back to the main page without a page after the run. The back key resumes.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessagePauseGame : public Screen {
 public:
  MessagePauseGame() : Screen(Kind::dialog) {}

  vg::ui::Text* textSetting = nullptr;
  vg::ui::Text* textGoHome = nullptr;
  vg::ui::Text* textButUpVideo = nullptr;
  vg::Object* butShareVideo = nullptr;

  void ShowMessageBox();
  void ButtonCloseClick();
  void ButtonHomeClick();
  void UpdateLanguages();

  void OnOpen() override { ShowMessageBox(); }
  bool OnBack() override;
};

Screen* BuildPause(const ScreenPlace& place);

}  // namespace velgrim
