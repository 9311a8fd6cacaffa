#pragma once
// "Invite": the network's invitation screen. It shows this player's invite code, takes a
// friend's code (a friendship needs both sides: the other one accepts or enters this code too),
// lists the requests waiting for this player with an accept button each, and the friends with a
// tick each; its button invites the ticked ones (at most the request's limit, 100). The adapter
// opens it for an invitation it was asked for; opened by itself it starts the game's invitation
// (FacebookController::SendInvitation), whose request lands on this open screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/services/graph_social_network.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class InputField;
class ScrollList;
class Text;
class Toggle;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageInviteFriends : public Screen {
 public:
  MessageInviteFriends() : Screen(Kind::dialog) {}

  static constexpr int kRequestRows = 2;

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textYourCode = nullptr;
  vg::ui::Text* textCode = nullptr;
  vg::ui::Text* textFriendCode = nullptr;
  vg::ui::InputField* fieldCode = nullptr;
  vg::ui::Text* textAdd = nullptr;
  vg::ui::Text* textStatus = nullptr;
  vg::ui::Text* textPick = nullptr;
  vg::ui::Text* textNoFriends = nullptr;
  vg::ui::Text* textButton = nullptr;
  vg::ui::ScrollList* listFriends = nullptr;
  std::vector<vg::Object*> requestRows;

  bool ShowSheet(InviteSheet sheet);

  void StartShowMessage();
  void ButtonAddClick();
  void ButtonAcceptClick(int row);
  void ButtonInviteClick();
  void ButtonCloseClick();
  // A friend's tick changed: at most the request's limit stay ticked.
  void FriendTicked(int index, bool on);

  const std::vector<FriendEntry>& friends() const { return friends_; }
  const std::vector<FriendRequestEntry>& incoming() const { return incoming_; }
  std::vector<std::string> PickedIds() const;
  const std::string& inviteCode() const { return code_; }

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void Reload();
  void ShowFriends(const FriendsView& view);
  void ShowStatus(const LangText& text, bool good, const std::string& name = {});
  void Finish(std::optional<std::vector<std::string>> ids);
  void ShowPicture(int index, vg::ui::Image* face);
  std::optional<InviteSheet> sheet_;
  std::vector<FriendEntry> friends_;
  std::vector<FriendRequestEntry> incoming_;
  std::vector<vg::ui::Toggle*> ticks_;
  std::vector<std::shared_ptr<const class AvatarTexture>> pictures_;  // the friends' pictures shown
  int listGeneration_ = 0;
  std::string code_;
  bool opening_ = false;  // asking the game for the request that fills this screen
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

Screen* BuildInviteFriends(const ScreenPlace& place);

}  // namespace velgrim
