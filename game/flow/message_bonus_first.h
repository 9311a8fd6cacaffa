#pragma once
// "BonusFirst": the one-time first-game bonus, shown instead of the pages after the first run
// (the coins and the board are paid when it opens, RunRules::ShowBonusFirst). Its button
// ends the run.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageBonusFirst : public Screen {
 public:
  MessageBonusFirst() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textContent = nullptr;
  vg::ui::Text* textButton = nullptr;

  void ButtonCloseBox();

  void OnOpen() override;
  bool OnBack() override {
    ButtonCloseBox();
    return true;
  }
};

Screen* BuildBonusFirst(const ScreenPlace& place);

}  // namespace velgrim
