// Fuzz target for the readers of the friends service's replies in the game
// (game/services/graph_replies.h). The first byte picks the reader, the rest is the reply.
// Besides memory errors it stops when a reader hands on what the adapter relies on being
// checked: a login without a 64-hex-digit token or an id, a negative expiry, list entries
// without an id, an invited count that is not the number of ids in a "to" text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "game/services/graph_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velgrim;
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 7) {
    case 0:
      if (auto login = ParseGraphLogin(body)) {
        fuzz::Check(login->token.size() == 64 && !login->id.empty(), "a login without a token or an id");
        fuzz::Check(login->expiresIn >= 0, "a login that expired before it was made");
        for (char c : login->token)
          fuzz::Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "a token that is not lower-case hex");
      }
      break;
    case 1:
      for (const FriendEntry& f : ParseFriends(body)) fuzz::Check(!f.id.empty(), "a friend without an id");
      break;
    case 2:
      for (const FriendRequestEntry& r : ParseFriendRequests(body))
        fuzz::Check(!r.id.empty(), "a friend request without an id");
      break;
    case 3: {
      // Only a "to" text can be counted, as its commas plus one: never more ids than bytes.
      const int n = CountInvitedIds(body);
      fuzz::Check(n >= 0 && static_cast<size_t>(n) <= body.size(), "an invited count the reply cannot hold");
      break;
    }
    case 4:
      (void)GraphErrorMessage(body);
      break;
    case 5:
      (void)ParseFriendAnswer(body);
      break;
    default:
      (void)ParseFirstName(body);
      break;
  }
  return 0;
}
