#pragma once
// "InviteReward": the game's invitation prompt, shown by the main page's invite button while
// invite coins are left today. Its button opens the network's invitation screen; each friend
// invited pays coinBonusInvite coins, up to coinMaxInvite (FacebookController::RewardInviteFB).
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageInviteFB : public Screen {
 public:
  MessageInviteFB() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::ui::Text* textButton = nullptr;

  void StartShowMessage();
  void ButtonInviteClick();
  void ButtonCloseClick();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
};

Screen* BuildInviteReward(const ScreenPlace& place);

}  // namespace velgrim
