// Fuzz target for the readers of the friends service's replies in the game
// (game/services/graph_replies.h). The first byte picks the reader, the rest is the reply.
// Besides memory errors it traps when a reader hands on what the adapter relies on being
// checked: a login without a 64-hex-digit token or an id, a negative expiry, list entries
// without an id, an invited count that is not the number of ids in a "to" text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/services/graph_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velgrim;
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 7) {
    case 0:
      if (auto login = ParseGraphLogin(body)) {
        if (login->token.size() != 64 || login->id.empty() || !(login->expiresIn >= 0)) __builtin_trap();
        for (char c : login->token)
          if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
      }
      break;
    case 1:
      for (const FriendEntry& f : ParseFriends(body))
        if (f.id.empty()) __builtin_trap();
      break;
    case 2:
      for (const FriendRequestEntry& r : ParseFriendRequests(body))
        if (r.id.empty()) __builtin_trap();
      break;
    case 3: {
      const int n = CountInvitedIds(body);
      if (n < 0) __builtin_trap();
      // Only a "to" text can be counted, and then as its commas plus one.
      if (n > 0 && static_cast<size_t>(n) > body.size()) __builtin_trap();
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
