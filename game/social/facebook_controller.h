#pragma once
// FacebookController: the game's side of the social network, whichever adapter serves it
// (game/services/social_network.h). It starts the network, fills the player's profile (first
// name, picture, user id) once logged in, pays the login bonus once per installation, and holds
// the share and invitation rules: the reward hero for a share, coins per invited friend up to
// what is left of the day's cap.
//
// The component lives on an object that survives scene switches; FacebookController::Instance
// reaches it. The rules without a scene (share and invite results, the bonus) are static, so
// pages, dialogs and tests call them the same way.
#include <functional>
#include <string>

#include "engine/core/object.h"
#include "engine/render/textures.h"
#include "game/services/social_network.h"

namespace velgrim {

class FacebookController : public vg::Component {
 public:
  static FacebookController* Instance;

  // The first login of an installation pays this many coins.
  static constexpr int kLoginBonusCoins = 10000;
  static constexpr const char* kShareTitle = "Quobbly";
  static constexpr int kMaxInviteRecipients = 100;

  // The read login (the leaderboards page's login button, and a share or invitation asked for
  // while logged out). done, when given, hears whether the player is logged in afterwards.
  static void FBlogin(std::function<void(bool loggedIn)> done = {});
  static void LoginReadCallback(const LoginResult& result);
  // Pays kLoginBonusCoins when bonusFacebook is still "No"; true when it paid.
  static bool PayLoginBonus();

  // Asks the network for the first name and the picture while logged in; fbID follows the login.
  static void DealWithFBMenus(bool isLoggedIn);
  static void DisplayUsername(const GraphResult& result);
  static void DisplayProfilePic(const GraphResult& result);
  static void SetInit() { DealWithFBMenus(SocialNetwork().IsLoggedIn()); }

  // The address others download this player's picture from (the graph address, "/", the id,
  // "/picture?g&width=128&height=128"); "Null" without a graph address or an id.
  static std::string PictureAddressOf(const std::string& userId);

  // The main page's share button: share at once when the reward hero is owned, else the dialog.
  static void ButtonShareClick();
  // The reward hero (codeHeroReward) is in listHeroUnlock.
  static bool CheckReceivedFB();
  // The share caption: menuInforStart, the best score, menuInforEnd.
  static std::string ShareCaption();
  static ShareContent ShareContentNow();
  static void ClickShareFB();
  // Whatever the share's outcome: the reward hero is unlocked and saved once.
  static void RewardShareFB(const ShareResult& result);

  // The main page's invite button: the dialog while invite coins are left, else a plain
  // invitation with no reward.
  static void ButtonInviteClick();
  static AppRequestContent InviteContent();
  // Invites from the dialog (rewarded per friend) or plain ones.
  static void SendInvitation(bool rewarded);
  // Pays coinBonusInvite per id in the reply's "to", at most coinMaxInvite, and lowers
  // coinMaxInvite by what it paid. Returns the coins paid.
  static int RewardInviteFB(const AppRequestResult& result);
  // The number of comma-separated ids in the "to" member of an invitation reply (0 when the
  // reply is no JSON object, has no "to" or it is empty).
  static int CountInvited(const std::string& rawReply);

  // Operations no step of the game calls. InviteFriends: a plain invitation with texts of its
  // own and no reward. TakeScreenshot: after the frame is drawn, the whole screen as an RGB PNG
  // uploaded as a photo ("me/photos", file field "image", "Screenshot.png").
  static constexpr const char* kPlainInviteMessage = "This game is awesome, join me. now.";
  static constexpr const char* kPlainInviteTitle = "Invite your friends to join you";
  static void InviteFriends();
  void TakeScreenshot();
  static void OnPostScreenShot(const GraphResult& result);

  // Logins, shares and invitations answered since the program started (the state dump).
  static int loginsDone;
  static int sharesRewarded;
  static int invitesPaid;

  void Awake() override;
  void OnDestroy() override;

 private:
  static void WhenLoggedIn(std::function<void()> then);
};

// Releases the profile picture texture (at the end of the program).
void ReleaseProfilePicture();

}  // namespace velgrim
