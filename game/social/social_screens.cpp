// The social network's screens: the game's share and invitation prompts (with the main page's
// share and invite buttons) and the network's own login, share and invitation screens.
#include "game/flow/game_screens.h"
#include "game/social/facebook_controller.h"
#include "game/social/message_invite_fb.h"
#include "game/social/message_invite_friends.h"
#include "game/social/message_login.h"
#include "game/social/message_share_card.h"
#include "game/social/message_share_fb.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterSocialScreens() {
  using Column = MenuButton::Column;
  RegisterScreen("ShareReward", BuildShareReward,
                 {Column::dialogs, "ButtonShareFB", &AllLanguages::menuShare, FacebookController::ButtonShareClick});
  RegisterScreen("InviteReward", BuildInviteReward,
                 {Column::dialogs, "ButtonInviteFB", &AllLanguages::menuInvite, FacebookController::ButtonInviteClick});
  RegisterScreen("Login", BuildLogin);
  RegisterScreen("Share", BuildShareCard);
  RegisterScreen("Invite", BuildInviteFriends);
}

}  // namespace velgrim
