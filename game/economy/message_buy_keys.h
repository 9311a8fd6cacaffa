#pragma once
// "BuyKeys": opened by the save-me offer when a continue is pressed with too few keys. It
// shows the keys the continue needs and the keys held; Apply tries the continue again, Cancel
// gives up (the first-game bonus on the first game over ever, else the end of the run), and
// Get keys opens the free-keys box over it, so keys won there count at once.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageBuyKeys : public Screen {
 public:
  MessageBuyKeys() : Screen(Kind::dialog) {}

  vg::ui::Text* textNeedKeys = nullptr;
  vg::ui::Text* textTotalKeySave = nullptr;
  vg::ui::Text* textButApply = nullptr;
  vg::ui::Text* textButCancel = nullptr;
  vg::ui::Text* textButGetKeys = nullptr;

  void StartShowMessage();
  void UpdateKeys();
  void ButtonApply();
  void ButtonCancel();
  void ButtonGetKeys();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override {
    ButtonCancel();
    return true;
  }

 private:
  void GiveUp();
};

Screen* BuildBuyKeys(const ScreenPlace& place);

}  // namespace velgrim
