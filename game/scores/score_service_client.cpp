/*
 * Talks to the score server: posts the best score with the race results, fetches the boards,
 * parses the replies and puts downloaded avatars into images. Each exchange is a routine that
 * sends a form and waits; a board comes back through a handler, a post's outcome through
 * statusPost. Race results are counters in Modules, lowered here once the server has accepted the
 * post that carried them. StartPostAndCheck joins posting to what follows by looking at statusPost
 * once a second.
 */
#include "game/scores/score_service_client.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>

#include "engine/core/object.h"
#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "engine/ui/graphic.h"
#include "game/state/modules.h"
#include "game/state/save_load_data.h"

namespace velgrim {
namespace {

std::string NullIfEmpty(const std::string& s) { return s.empty() ? std::string("Null") : s; }

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::string_view(s).substr(s.size() - suffix.size()) == suffix;
}

// ------------------------------------------------------------------ race results in flight
//
// Posts can overlap (the rival loader posts at every run reset while the leaderboards page may
// still wait for its own). Each post carries only the race results no other pending post
// carries, and an accepted post takes exactly what it carried off the counters; so a result
// reaches the server once, and results of a refused post go out again with the next one.
struct PendingPost {
  std::shared_ptr<vg::WebRequest> request;
  int win, lose, fail;
};

// One list for the whole program, like the counters it goes with, so posts of different clients
// see each other's reservations.
std::vector<PendingPost>& Pending() {
  static std::vector<PendingPost> pending;
  return pending;
}

bool Accepted(const vg::WebRequest& r) { return r.ok() && IsPostAccepted(r.text()); }

// Drops the posts that have finished. An accepted one takes off just what it carried, so results
// added meanwhile stay: winNow 3 with 2 carried leaves 1. A refused one leaves the counters alone,
// and its removal frees its results for the next post. The floor of zero covers counters lowered
// in the meantime.
void SettleFinishedPosts() {
  auto& pending = Pending();
  for (auto it = pending.begin(); it != pending.end();) {
    if (!it->request->IsDone()) {
      ++it;
      continue;
    }
    if (Accepted(*it->request)) {
      Modules::winNow = std::max(0, Modules::winNow - it->win);
      Modules::loseNow = std::max(0, Modules::loseNow - it->lose);
      Modules::failNow = std::max(0, Modules::failNow - it->fail);
    }
    it = pending.erase(it);
  }
}

void ReservedCounts(int* win, int* lose, int* fail) {
  *win = *lose = *fail = 0;
  for (const auto& p : Pending()) {
    *win += p.win;
    *lose += p.lose;
    *fail += p.fail;
  }
}


}  // namespace

// ------------------------------------------------------------------ replies and forms

std::optional<int> BoardRow::ValueAsInt() const {
  int v = 0;
  const char* first = value.data();
  const char* last = first + value.size();
  auto [end, ec] = std::from_chars(first, last, v);
  // The whole field must be a number that fits an int: "12" gives 12, while "12a", "+5",
  // "99999999999" and an empty field give nothing.
  if (ec != std::errc() || end != last || value.empty()) return std::nullopt;
  return v;
}

// The match is exact, so "Done" with a line break after it counts as refused.
bool IsPostAccepted(std::string_view body) { return body == "Done"; }

// Reads one row a line, as name;avatar;value. An empty body or "null" gives no board at all, while
// a body of blank lines gives a board without rows. Fields after the third are dropped: "a;b;5;x"
// has the value "5".
std::optional<Board> ParseBoardReply(std::string_view body, size_t maxRows) {
  if (body.empty() || body == "null") return std::nullopt;
  Board board;
  size_t pos = 0;
  while (pos <= body.size() && board.rows.size() < maxRows) {
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    std::string_view fields[3];
    size_t count = 0, start = 0;
    while (count < 3) {
      size_t semi = line.find(';', start);
      fields[count++] = line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    // A short line ends the reading; the rows before it are kept and the board is marked
    // incomplete.
    if (count < 3) {
      board.complete = false;
      break;
    }
    BoardRow row;
    // Ranks count the rows kept, not the lines, so a blank line leaves no gap.
    row.rank = static_cast<int>(board.rows.size()) + 1;
    row.name = fields[0];
    row.avatar = fields[1];
    row.value = fields[2];
    board.rows.push_back(std::move(row));
  }
  return board;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. NaN gives 0, and
// values beyond the int range stop at its ends, which keeps the final cast defined.
int RoundHalfToEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  if (value <= kMin) return std::numeric_limits<int>::min();
  if (value >= kMax) return std::numeric_limits<int>::max();
  double below = std::floor(value);
  double fraction = value - below;
  double r = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) r = below + 1;
  return static_cast<int>(r);
}

vg::FormFields ScorePostForm(const ScorePost& post) {
  return {
      {"table", ScoreServiceClient::kTable},
      {"idUser", post.idUser},
      {"name", post.name},
      {"avatar", NullIfEmpty(post.avatar)},
      {"score", std::to_string(RoundHalfToEven(post.score))},
      {"country", NullIfEmpty(post.country)},
      {"win", std::to_string(post.win)},
      {"lose", std::to_string(post.lose)},
      {"fail", std::to_string(post.fail)},
      {ScoreSecret::kFormField, post.secret},
  };
}

// A null country leaves the field out, for the boards that are not bound to one; an empty country
// is sent as "Null".
vg::FormFields BoardForm(const std::string* country) {
  vg::FormFields form{{"table", ScoreServiceClient::kTable}, {"limit", std::to_string(ScoreServiceClient::kLimit)}};
  if (country) form.emplace_back("country", NullIfEmpty(*country));
  return form;
}

// ------------------------------------------------------------------ settings

void SetScoreServerBase(const std::string& url) {
  constexpr std::string_view kChange = "Others/ChangeLink.php";
  std::string linkBase;
  // Keeps the base of the change link as it is now, by cutting off the known ending. A link with
  // another ending leaves linkBase empty.
  if (EndsWith(Modules::linkChange, kChange))
    linkBase = Modules::linkChange.substr(0, Modules::linkChange.size() - kChange.size());
  ApplyServerAddresses(url, linkBase);
}

std::string ScoreServerBase() {
  constexpr std::string_view kPost = "PostScoreVG.php";
  if (!EndsWith(Modules::linkPost, kPost)) return DefaultServerBase();
  return Modules::linkPost.substr(0, Modules::linkPost.size() - kPost.size());
}

bool ScoreSecret::IsWellFormed(std::string_view text) {
  return text.size() == kHexDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ScoreSecret::Get() {
  vg::SettingsStore& store = vg::Settings::Instance();
  std::string kept = store.GetString(kSecretKey);
  // A kept value of the wrong length or with other characters, upper-case hex included, is
  // replaced by a fresh one.
  if (IsWellFormed(kept)) return kept;
  std::string fresh = vg::Device::RandomHex(kHexDigits / 2);
  // The server binds the device to the first secret it sees: one that could not be kept would
  // lock this device out after the next start, so it is not used at all.
  if (!store.SetString(kSecretKey, fresh)) return {};
  return fresh;
}

// ------------------------------------------------------------------ exchanges

vg::Routine ScoreServiceClient::WaitForReply(std::shared_ptr<vg::WebRequest> request) {
  float waited = 0;
  while (!request->IsDone() && waited < Modules::maxTime) {
    // Time is counted in nominal steps of requestTime, not read from a clock, so slow frames make
    // the real wait longer than maxTime.
    waited += Modules::requestTime;
    co_await vg::WaitSeconds(Modules::requestTime);
  }
  co_await request;
}

vg::Routine ScoreServiceClient::PostScore() {
  statusPost = false;
  const std::string id = vg::Device::UniqueIdentifier();
  if (id == "Null") {
    // Without a device identifier nothing is sent, yet the status is set to true so that a waiting
    // CheckStep goes on to its callback.
    statusPost = true;
    co_return;
  }
  ScorePost post;
  post.idUser = id;
  post.name = Modules::fbName;
  post.avatar = Modules::fbLinkAvatar;
  post.score = Modules::totalScore;
  post.country = SaveLoadData::LoadData(kCodeCountryKey, true);
  post.secret = ScoreSecret::Get();
  if (post.secret.empty()) co_return;  // not accepted; the results wait for the next post
  // Finished posts are settled before the reserved counts are summed; otherwise a refused post
  // would still hold its results back from this one.
  SettleFinishedPosts();
  int win, lose, fail;
  ReservedCounts(&win, &lose, &fail);
  // Carries what no pending post has: with winNow 5 and 2 wins already under way, this post takes
  // 3.
  post.win = std::max(0, Modules::winNow - win);
  post.lose = std::max(0, Modules::loseNow - lose);
  post.fail = std::max(0, Modules::failNow - fail);
  auto request = vg::WebRequest::PostForm(Modules::linkPost, ScorePostForm(post));
  // Listed before the wait begins, so that a post started during it sees these counts as reserved.
  Pending().push_back({request, post.win, post.lose, post.fail});
  co_await WaitForReply(request);
  SettleFinishedPosts();
  // Read from the request itself, because another post's settling may already have removed this
  // one from the list.
  statusPost = Accepted(*request);
}

// The url and form are taken by value, since the routine outlives the call that made it. The
// handler is also called after a failed request, with no board, so a caller can end its loading
// state.
vg::Routine ScoreServiceClient::FetchBoard(std::string url, vg::FormFields form, BoardHandler onBoard) {
  auto request = vg::WebRequest::PostForm(url, form);
  co_await WaitForReply(request);
  std::optional<Board> board;
  if (request->ok()) board = ParseBoardReply(request->text(), kLimit);
  if (onBoard) onBoard(board);
}

vg::Routine ScoreServiceClient::GetScore(BoardHandler onBoard) {
  return FetchBoard(Modules::linkGet, BoardForm(nullptr), std::move(onBoard));
}

vg::Routine ScoreServiceClient::GetScoreCountry(BoardHandler onBoard) {
  const std::string country = SaveLoadData::LoadData(kCodeCountryKey, true);
  // The pointer to the local country is used only while the form is built, before this function
  // returns.
  return FetchBoard(Modules::linkGetCountry, BoardForm(&country), std::move(onBoard));
}

vg::Routine ScoreServiceClient::GetDataMultiplayer(BoardHandler onBoard) {
  return FetchBoard(Modules::linkGetDataMultiplayer, BoardForm(nullptr), std::move(onBoard));
}

// ------------------------------------------------------------------ avatar pictures

void ScoreServiceClient::LoadImage(const std::string& url, int index, vg::ui::Image* avatar,
                                   std::shared_ptr<AvatarList> list) {
  if (!avatar) return;
  StartAvatarDownload(*avatar, url, index, std::move(list), [avatar](const AvatarPicture& picture) {
    avatar->texture = picture->id();
    // Shows the whole picture, whatever part of a texture the image used before.
    avatar->uv = {0, 0, 1, 1};
  });
}

void ScoreServiceClient::LoadImageWorld(const std::string& url, int index, vg::ui::Image* avatar) {
  LoadImage(url, index, avatar, listAvatarWorld);
}

void ScoreServiceClient::LoadImageCountry(const std::string& url, int index, vg::ui::Image* avatar) {
  LoadImage(url, index, avatar, listAvatarCountry);
}

void ScoreServiceClient::LoadImageMultiplayer(const std::string& url, int index, vg::ui::Image* avatar) {
  LoadImage(url, index, avatar, listAvatarMultiPlayer);
}

// ------------------------------------------------------------------ post, then fetch

void ScoreServiceClient::StartPostAndCheck(vg::Component& owner, std::function<void()> onAccepted) {
  // PostScore clears statusPost, so it is started ahead of the first look; a true left by an
  // earlier post would otherwise pass for this one.
  owner.StartRoutine(PostScore());
  // Steps of an earlier start hold an older number and stop at their next look, so one chain of
  // looks goes on at a time.
  const uint64_t generation = ++checkGeneration_;
  checkOwner_ = &owner;
  onAccepted_ = std::move(onAccepted);
  owner.Invoke(0, [this, generation] { CheckStep(generation); });
}

// The step's state lives in the client, so each look a second later is a call small enough to
// need no allocation: a player offline for a whole run costs the run nothing.
void ScoreServiceClient::CheckStep(uint64_t generation) {
  if (generation != checkGeneration_ || !checkOwner_) return;  // a newer start looks after it now
  if (!statusPost) {
    // Only the look is repeated, not the post. After a refused post the steps go on until a later
    // post sets statusPost or a newer start replaces them.
    checkOwner_->Invoke(1, [this, generation] { CheckStep(generation); });
    return;
  }
  // Moved out before the call, so the callback may itself call StartPostAndCheck and store a new
  // function without destroying the one that is running.
  std::function<void()> then = std::move(onAccepted_);
  onAccepted_ = nullptr;
  if (then) then();
}

}  // namespace velgrim
