#pragma once
// Reading the friends service's replies (server/README.md, "The friends service"): every
// reader takes any text and gives an empty or partial answer for what is not a reply of that
// kind, never throws.
#include <optional>
#include <string>
#include <vector>

namespace velgrim {

struct FriendEntry {
  std::string id;
  std::string name;
};

struct FriendRequestEntry {
  std::string id;
  std::string name;
  bool incoming = false;  // they asked this player
};

struct FriendsView {
  std::string error;  // empty when both lists arrived
  std::vector<FriendEntry> friends;
  std::vector<FriendRequestEntry> requests;
};

// The answer to entering a code or accepting a request.
struct FriendAnswer {
  std::string error;   // the server's reason ("unknown code", "own code", ...) or a transport error
  std::string name;    // the other player's first name
  bool friends = false;  // false: a request waits for the other side
};

// The message of a graph error reply ({"error":{"message":...}}); empty when it is none.
std::string GraphErrorMessage(const std::string& body);

// Parsed login reply; nullopt unless it has a 64-hex-digit token and an id.
struct GraphLogin {
  std::string token;
  std::string id;
  std::string inviteCode;
  std::string firstName;  // empty while unset
  double expiresIn = 0;   // seconds
};
std::optional<GraphLogin> ParseGraphLogin(const std::string& body);
// The lists of "me/friends" and "me/friendrequests" replies (entries without an id skipped).
std::vector<FriendEntry> ParseFriends(const std::string& body);
std::vector<FriendRequestEntry> ParseFriendRequests(const std::string& body);

// The answer to entering a code or accepting a request, from a reply that was accepted.
FriendAnswer ParseFriendAnswer(const std::string& body);
// The "first_name" of a "me?fields=first_name" reply; empty when unset or not there.
std::string ParseFirstName(const std::string& body);
// The number of comma-separated ids in the "to" member of an invitation reply; 0 when the
// reply is no JSON object, has no "to" text or it is empty.
int CountInvitedIds(const std::string& body);

}  // namespace velgrim
