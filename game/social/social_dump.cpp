/*
 * Adds a "social" object to a JSON state dump from three sources: the network service, static
 * fields of Modules and FacebookController, and the invitation and share screens. The screens'
 * facts are read from the screen objects themselves, so they stay empty when there is no screen
 * stack or it holds no such screen. The world argument is not used.
 */
#include "game/social/social_dump.h"

#include <nlohmann/json.hpp>

#include "game/services/social_network.h"
#include "game/social/facebook_controller.h"
#include "game/social/message_invite_friends.h"
#include "game/social/message_share_card.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

std::string WithSocialFacts(const std::string& stateJson, const vg::World&) {
  using Json = nlohmann::ordered_json;
  // With exceptions off, bad JSON gives a discarded value, which is not an object, so the check
  // below returns the text untouched.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  SocialNetworkService& network = SocialNetwork();
  Json s = Json::object();
  s["loggedIn"] = network.IsLoggedIn();
  s["userId"] = network.CurrentUserId();
  s["name"] = Modules::fbName;
  s["avatar"] = Modules::fbLinkAvatar;
  s["picture"] = Modules::fbMyAvatar != vg::kNoTexture;
  s["logins"] = FacebookController::loginsDone;
  s["sharesRewarded"] = FacebookController::sharesRewarded;
  s["inviteCoinsPaid"] = FacebookController::invitesPaid;
  Json invite = {{"code", ""}, {"friends", Json::array()}, {"incoming", Json::array()}};
  std::string card;
  if (ScreenStack* screens = ScreenStack::Current()) {
    if (auto* sheet = screens->Find<MessageInviteFriends>("Invite")) {
      invite["code"] = sheet->inviteCode();
      for (const FriendEntry& f : sheet->friends()) invite["friends"].push_back(f.name);
      for (const FriendRequestEntry& r : sheet->incoming()) invite["incoming"].push_back(r.name);
    }
    if (auto* share = screens->Find<MessageShareCard>("Share")) card = share->cardPath();
  }
  s["invite"] = invite;
  s["shareCard"] = card;
  j["social"] = s;
  // Names can hold invalid UTF-8, on which a strict dump would throw; replace writes a substitute
  // character instead.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
