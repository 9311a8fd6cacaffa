#pragma once
// Facts about the social network for the program's state dump.
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with a "social" member added:
//   {"loggedIn", "userId", "name" (fbName), "avatar" (fbLinkAvatar), "picture" (a profile
//    picture is shown), "logins", "sharesRewarded", "inviteCoinsPaid",
//    "invite": {"code", "friends": [names], "incoming": [names]} (what the invitation screen
//    showed last), "shareCard": the card the last share wrote, or ""}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithSocialFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
