#pragma once
// "Room": the room of the manual flow, over the lobby. It shows the room's name and fill, the
// competitor's name, and to the room's master the kick and start buttons, once the room holds
// two. Leaving the room (its close button, a kick, the other player leaving) closes it.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;
class ButtonStatus;

class MessageRoom : public Screen {
 public:
  MessageRoom() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitleMessage = nullptr;
  vg::ui::Text* nameCompetitor = nullptr;
  ButtonStatus* butKick = nullptr;
  ButtonStatus* butStart = nullptr;
  vg::ui::Text* textKick = nullptr;
  vg::ui::Text* textStart = nullptr;

  void CallStart();
  void ResetDefault();
  void UpdateStatus();
  void ButtonKick();
  void ButtonStart();
  void ButtonClose();

  // Listens to the room manager's news (from the layout function).
  void FollowTheRoom();

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    ButtonClose();
    return true;
  }

 private:
  bool full_ = false;  // the roster held two names when last shown
};

Screen* BuildRoom(const ScreenPlace& place);

}  // namespace velgrim
