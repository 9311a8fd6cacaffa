#pragma once
// "ShareReward": the game's share prompt, shown by the main page's share button while the
// reward hero is not owned yet. Its button shares (FacebookController::ClickShareFB): the
// network's share screen follows, and the hero is unlocked whatever its outcome.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageShareFB : public Screen {
 public:
  MessageShareFB() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::ui::Text* textButton = nullptr;

  void StartShowMessage();
  void ButtonShareClick();
  void ButtonCloseClick();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
};

Screen* BuildShareReward(const ScreenPlace& place);

}  // namespace velgrim
