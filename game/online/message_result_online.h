#pragma once
// "RaceResult": the last screen of an online race, over the result stage (the hero cheering or
// sad) and the win or lose banner. Its one button settles the run the way a game over would
// (the advert check, the track position, a new best score, the run's coins) and goes back to
// the main page, whose reset sends the race's result with the next score post.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageResultOnline : public Screen {
 public:
  MessageResultOnline() : Screen(Kind::dialog) {}

  vg::ui::Text* textButOkay = nullptr;

  void ShowMessageBox();
  void UpdateLanguages();
  void ButtonOkayClick();

  void OnOpen() override { ShowMessageBox(); }
  bool OnBack() override {
    ButtonOkayClick();
    return true;
  }
};

Screen* BuildRaceResult(const ScreenPlace& place);

}  // namespace velgrim
