#pragma once
// ScoreServiceClient: the game's side of the score server. It posts the best score with the
// online-race results not yet accepted, fetches the world, country and online-race boards, and
// downloads the avatar pictures named in board rows.
//
// Every exchange is a routine the caller starts on one of its own components:
//
//   class LoadListEnemy : public vg::Component {
//     ScoreServiceClient scores;   // this caller's statusPost, check step and picture lists
//     void Reset() {
//       scores.StartPostAndCheck(*this, [this] {
//         StartRoutine(scores.GetScoreCountry([this](const std::optional<Board>& b) { ... }));
//       });
//     }
//   };
//
// The routines use the client they came from, so that client must live as long as the
// component that runs them (a member of that component, as above).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "engine/net/web_request.h"
#include "game/scores/avatar_picture.h"

namespace vg {
class Component;
namespace ui {
class Image;
}
}  // namespace vg

namespace velgrim {

// One line of a board reply.
struct BoardRow {
  int rank = 0;        // 1, 2, 3 … in the order received
  std::string name;    // shown as received
  std::string avatar;  // picture address, or "Null"
  std::string value;   // best score or ranking value, as received
  // The value as a decimal integer (optional "-", digits, fits an int); nullopt otherwise.
  std::optional<int> ValueAsInt() const;
};

struct Board {
  std::vector<BoardRow> rows;
  // False when a line with fewer than three fields ended the rows there: the rows before it are
  // kept (the rival lists use them), but a page does not show a half-built list.
  bool complete = true;
};

using BoardHandler = std::function<void(const std::optional<Board>&)>;

// --- The reply and form rules on their own (no network).

// A post is accepted only by a body of exactly "Done".
bool IsPostAccepted(std::string_view body);
// nullopt for "null" or an empty body (no board). Otherwise the rows of the non-empty lines,
// fields split at ";" (fields after the third ignored), at most maxRows of them.
std::optional<Board> ParseBoardReply(std::string_view body, size_t maxRows = 30);
// Nearest integer, halves to the even neighbour (234.5 -> 234, 235.5 -> 236); NaN gives 0 and
// values beyond the int range are held at its ends.
int RoundHalfToEven(double value);

// Values of one score post, in the order they go out.
struct ScorePost {
  std::string idUser;
  std::string name;
  std::string avatar;   // "" is sent as "Null"
  float score = 0;      // sent rounded
  std::string country;  // "" is sent as "Null"
  int win = 0, lose = 0, fail = 0;
  std::string secret;   // the device's score secret, sent last
};
vg::FormFields ScorePostForm(const ScorePost& post);
// "table", "limit" and, for the country board, "country" ("" sent as "Null").
vg::FormFields BoardForm(const std::string* country);

// --- Settings.

// Points the score links of the record (linkPost, linkGet, linkGetCountry,
// linkGetDataMultiplayer, and the missions and challenges on the same server) at a base address
// (scheme, host, path prefix; a missing final "/" is added). Empty: the local server. The link
// server keeps its address.
void SetScoreServerBase(const std::string& url);
// The base the score links point at now (linkPost without its script name).
std::string ScoreServerBase();

// The device's secret for score posts: at least 32 random hex digits, made once from the
// system's random source and kept in the settings store under kSecretKey (plain: the store is
// only the user's to read). Sent with every post; never logged. Empty only when no random
// source could be read, and then no post is made.
class ScoreSecret {
 public:
  static constexpr const char* kSecretKey = "ScoreServiceSecret";
  static constexpr const char* kFormField = "secret";
  static constexpr size_t kHexDigits = 64;
  static std::string Get();
  // A stored value is ours when it is kHexDigits lower-case hex digits.
  static bool IsWellFormed(std::string_view text);
};

class ScoreServiceClient {
 public:
  static constexpr const char* kTable = "useVelgrim";
  static constexpr int kLimit = 30;
  static constexpr const char* kCodeCountryKey = "CodeCountry";

  // True once the server accepted this caller's last post.
  bool statusPost = false;
  // The boards' downloaded avatars, one slot per row; the caller adds the empty slots as it
  // builds rows, the picture operations fill them.
  std::shared_ptr<AvatarList> listAvatarWorld = std::make_shared<AvatarList>();
  std::shared_ptr<AvatarList> listAvatarCountry = std::make_shared<AvatarList>();
  std::shared_ptr<AvatarList> listAvatarMultiPlayer = std::make_shared<AvatarList>();

  // Posts the best score and the race results not yet accepted to linkPost; statusPost becomes
  // true on "Done". Without a device identifier ("Null") nothing is sent and statusPost is true.
  vg::Routine PostScore();
  // The boards, from linkGet, linkGetCountry and linkGetDataMultiplayer. onBoard gets the rows,
  // or nullopt for no board (a "null" or empty reply, or a failed request).
  vg::Routine GetScore(BoardHandler onBoard);
  vg::Routine GetScoreCountry(BoardHandler onBoard);
  vg::Routine GetDataMultiplayer(BoardHandler onBoard);

  // Downloads the avatar at url for row slot index of the board's picture list and shows it on
  // the row's image widget: the picture's lower-left part of at most 128 x 128 pixels. The
  // download runs on the widget itself, so a row destroyed (or hidden) before the picture
  // arrives never gets it. "Null", a failed download or a body that is no picture leave the
  // row's default picture.
  void LoadImageWorld(const std::string& url, int index, vg::ui::Image* avatar);
  void LoadImageCountry(const std::string& url, int index, vg::ui::Image* avatar);
  void LoadImageMultiplayer(const std::string& url, int index, vg::ui::Image* avatar);

  // Post, then fetch: starts PostScore on owner and a check step 0 s later that looks at
  // statusPost every 1 s and runs onAccepted once the post is accepted. Calling it again
  // replaces the pending check step, so one accepted post starts the fetches once. Cancelling
  // owner's timed calls (or destroying it) ends the check step.
  void StartPostAndCheck(vg::Component& owner, std::function<void()> onAccepted);

  // The reply wait every exchange uses: checks every requestTime for up to maxTime seconds of
  // checks, then waits for the reply however long it takes. Nothing is aborted.
  static vg::Routine WaitForReply(std::shared_ptr<vg::WebRequest> request);

 private:
  static void LoadImage(const std::string& url, int index, vg::ui::Image* avatar, std::shared_ptr<AvatarList> list);
  vg::Routine FetchBoard(std::string url, vg::FormFields form, BoardHandler onBoard);
  void CheckStep(uint64_t generation);
  uint64_t checkGeneration_ = 0;
  vg::Component* checkOwner_ = nullptr;  // whose timed calls carry the check step
  std::function<void()> onAccepted_;
};

}  // namespace velgrim
