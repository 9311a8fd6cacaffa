/*
 * Carries out the game's social calls as web requests and gives their results from Pump, not from
 * inside the call that asked. An answer known at once is put off with Defer; the rest go through
 * Send, which logs the device in when the token is missing or out of time, and SendRaw, which
 * starts the request and stores its step. Pump has to be called regularly, or no step runs. The
 * screens in SocialSheets supply what the player enters. Callbacks share the alive flag, because a
 * screen or request may still hold one after the object is gone.
 */
#include "game/services/graph_social_network.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "game/scores/avatar_picture.h"
#include "game/scores/score_service_client.h"

namespace velgrim {

namespace {

constexpr const char* kLog = "social";
// Upper bound for the recipients of one AppRequest, whatever the caller asks for.
constexpr size_t kMaxRecipients = 100;
constexpr const char* kNoSheet = "the social network's screens are not built";
constexpr const char* kNotLoggedIn = "not logged in";

// Seconds on the steady clock, so changing the device's date does not move a token's expiry. The
// value only has meaning next to another Now().
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Looks at the path without its query: "/me/picture?width=80" is cut to "/me/picture" and matches.
// The size test comes first because the subtraction would wrap around for a shorter path.
bool IsPicturePath(const std::string& path) {
  const std::string bare = path.substr(0, path.find('?'));
  constexpr std::string_view kPicture = "/picture";
  return bare.size() >= kPicture.size() && bare.compare(bare.size() - kPicture.size(), kPicture.size(), kPicture) == 0;
}

// Counts code points of valid UTF-8; -1 when the bytes are not UTF-8.
int Utf8Length(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
    // three; 0xF0 >> 3 is 30, so four. A continuation byte in this place, such as 0x80, gives 0
    // and is refused.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Tested before the following bytes are read, so a sequence cut off at the end of the text is
    // not read past it.
    if (len == 0 || i + len > s.size()) return -1;
    // Continuation bytes have the top bits 10, so 0xA9 >> 6 is 2. "é" (0xC3 0xA9) passes and
    // counts as one.
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return -1;
    i += len;
    ++n;
  }
  return n;
}

}  // namespace

// One table for the whole process, returned by reference so it can be filled in from outside.
// While an entry is unset, the call that needs it answers with kNoSheet.
SocialSheetScreens& SocialSheets() {
  static SocialSheetScreens screens;
  return screens;
}

// Only the ends are trimmed: "  Ann " has b = 2 and e = 4, which leaves "Ann". A tab inside the
// name is refused below as a control character.
std::optional<std::string> CleanFirstName(const std::string& name) {
  size_t b = name.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  size_t e = name.find_last_not_of(" \t");
  std::string trimmed = name.substr(b, e - b + 1);
  // 256 bytes is 64 code points of four bytes, so this bound refuses nothing that the length check
  // below would accept.
  if (trimmed.size() > 256 || trimmed == "Null" || trimmed.find(';') != std::string::npos) return std::nullopt;
  for (unsigned char c : trimmed)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  const int length = Utf8Length(trimmed);
  // The -1 for broken UTF-8 falls under the lower bound.
  if (length < 1 || length > 64) return std::nullopt;
  return trimmed;
}

// ------------------------------------------------------------------ the adapter

GraphSocialNetwork::GraphSocialNetwork(std::string serverBase) : serverBase_(std::move(serverBase)) {
  // With the slash added, a base given with or without one leads to the same graph address.
  if (!serverBase_.empty() && serverBase_.back() != '/') serverBase_.push_back('/');
  graphBase_ = serverBase_ + "graph";
}

// The flag goes down before the requests are aborted, so a callback held elsewhere, for example by
// an open screen, returns before it touches this object.
GraphSocialNetwork::~GraphSocialNetwork() {
  *alive_ = false;
  for (InFlight& f : inFlight_) f.request->Abort();
}

// Tells about the session, not the token: it stays true while an expired or refused token is being
// renewed.
bool GraphSocialNetwork::IsLoggedIn() const { return loggedIn_; }

void GraphSocialNetwork::Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }

// Accepts "me/friends" and "/me/friends" alike and puts exactly one slash after the graph base.
std::string GraphSocialNetwork::UrlOf(const std::string& path) const {
  if (path.empty() || path.front() != '/') return graphBase_ + "/" + path;
  return graphBase_ + path;
}

// A failed request always gets a non-empty error: the server's own message if the body has one,
// else the transport's, else "no reply". Callers rely on this, as an empty error means success to
// them.
GraphSocialNetwork::Reply GraphSocialNetwork::ReplyOf(const vg::WebRequest& r) {
  Reply reply;
  reply.status = r.status();
  reply.body = r.text();
  if (!r.ok()) {
    reply.error = GraphErrorMessage(r.text());
    if (reply.error.empty()) reply.error = r.error().empty() ? "no reply" : r.error();
  }
  return reply;
}

// Sends with the token as it is now, with no login and no retry. LogInDevice has to use this
// instead of Send, which would call LogInDevice again for want of a token.
void GraphSocialNetwork::SendRaw(const Call& call, ReplyStep step) {
  vg::HeaderLines headers;
  if (!token_.empty()) headers.push_back("Authorization: Bearer " + token_);
  const std::string url = UrlOf(call.path);
  std::shared_ptr<vg::WebRequest> request;
  // A Get carries no fields or file, so whatever it needs must already be in the path.
  if (call.method == GraphMethod::Get) request = vg::WebRequest::Get(url, headers);
  else if (call.file) request = vg::WebRequest::PostMultipart(url, call.fields, *call.file, headers);
  else request = vg::WebRequest::PostForm(url, call.fields, headers);
  inFlight_.push_back({std::move(request), std::move(step)});
}

// Logs in at most once per call. `retried` is true once that login has been made, so a second 401
// goes to the step instead of starting another round.
void GraphSocialNetwork::Send(Call call, ReplyStep step, bool retried) {
  auto alive = alive_;
  // A token past its time is renewed first, as an SDK refreshes its session.
  if (!retried && (token_.empty() || Now() >= expiresAt_)) {
    LogInDevice([this, alive, call = std::move(call), step = std::move(step)](const std::string& error) mutable {
      if (!*alive) return;
      // A failed login reaches the step as a 401 reply, so the caller gets its answer the usual
      // way.
      if (!error.empty()) return step(Reply{401, {}, error});
      Send(std::move(call), std::move(step), true);
    });
    return;
  }
  // SendRaw does not keep the call, and a 401 needs it again after this function has returned.
  auto again = std::make_shared<Call>(call);
  SendRaw(call, [this, alive, again, step = std::move(step), retried](const Reply& reply) mutable {
    if (!*alive) return;
    // A token the server no longer takes (run out, or one of too many): log in once more.
    if (reply.status == 401 && !retried) {
      // Cleared first, so the login request does not carry the refused token in its header.
      token_.clear();
      LogInDevice([this, alive, again, step = std::move(step)](const std::string& error) mutable {
        if (!*alive) return;
        if (!error.empty()) return step(Reply{401, {}, error});
        Send(std::move(*again), std::move(step), true);
      });
      return;
    }
    step(reply);
  });
}

// Proves the device with its identifier and secret, then calls `done` with an empty text on
// success or the reason on failure. Even the missing-identity case is deferred, so callers never
// see `done` run before this returns.
void GraphSocialNetwork::LogInDevice(std::function<void(const std::string& error)> done) {
  const std::string id = vg::Device::UniqueIdentifier();
  const std::string secret = ScoreSecret::Get();
  if (id.empty() || id == "Null" || secret.empty()) {
    Defer([done = std::move(done)] { done("this device has no identity to log in with"); });
    return;
  }
  Call call{"/login", GraphMethod::Post, {{"idUser", id}, {ScoreSecret::kFormField, secret}}, std::nullopt};
  auto alive = alive_;
  SendRaw(call, [this, alive, done = std::move(done)](const Reply& reply) {
    if (!*alive) return;
    // Other failures, such as a lost connection, leave loggedIn_ as it was, so an outage does not
    // end the session.
    if (!reply.ok()) {
      // The server no longer takes this device's proof: the session is over.
      if (reply.status == 403) loggedIn_ = false;
      return done(reply.error);
    }
    std::optional<GraphLogin> login = ParseGraphLogin(reply.body);
    if (!login) return done("the login reply is not one");
    // The whole session is set before `done` runs, because Send's continuation uses the new token
    // right away.
    loggedIn_ = true;
    token_ = login->token;
    userId_ = login->id;
    inviteCode_ = login->inviteCode;
    // Counted from the reply's arrival: a lifetime of 3600 received at 100 runs out at 3700.
    expiresAt_ = Now() + login->expiresIn;
    // Init looks for this entry at the next start to decide whether to log in again.
    vg::Settings::Instance().SetString(kAccountKey, userId_);
    done({});
  });
}

void GraphSocialNetwork::Init(std::function<void()> onReady) {
  // Shared by both ways out, so onReady runs even when the earlier login cannot be renewed;
  // IsLoggedIn tells which it was.
  auto ready = [this, onReady = std::move(onReady)] {
    initialized_ = true;
    if (onReady) onReady();
  };
  // An installation that logged in before is logged in again, as an SDK restores its session.
  if (initialized_ || vg::Settings::Instance().GetString(kAccountKey).empty()) {
    Defer(std::move(ready));
    return;
  }
  LogInDevice([ready = std::move(ready)](const std::string& error) mutable {
    if (!error.empty()) vg::LogWarn(kLog, "the earlier login could not be renewed: " + error);
    ready();
  });
}

// The permission list is not used. The player fills in the login screen, and FinishLogin then logs
// the device in and stores the profile.
void GraphSocialNetwork::LogInWithReadPermissions(const std::vector<std::string>&,
                                                  std::function<void(const LoginResult&)> onResult) {
  auto answer = [onResult](LoginResult r) {
    if (onResult) onResult(r);
  };
  if (IsLoggedIn()) return Defer([answer] { answer({}); });
  if (loginOpen_) return Defer([answer] { answer({"a login is already open", false}); });
  if (!SocialSheets().login) return Defer([answer] { answer({kNoSheet, false}); });
  auto alive = alive_;
  // Set before the screen opens, so an answer given while it is opening can clear it. It stays set
  // until FinishLogin reports, which keeps a second login from starting in between.
  loginOpen_ = true;
  const bool shown = SocialSheets().login(LoginSheet{[this, alive, answer](std::optional<LoginProfile> profile) {
    if (!*alive) return;
    // The screen answers from a button: the result still comes from the pump.
    if (!profile) {
      loginOpen_ = false;
      return Defer([answer] { answer({{}, true}); });
    }
    FinishLogin(*profile, [this, answer](const LoginResult& r) {
      loginOpen_ = false;
      answer(r);
    });
  }});
  // A screen that did not open is answered for here, and the flag is released so a later login can
  // try again.
  if (!shown) {
    loginOpen_ = false;
    Defer([answer] { answer({kNoSheet, false}); });
  }
}

// A chain in which each reply starts the next request: device login, first name, picture. Only a
// failed device login makes the result an error.
void GraphSocialNetwork::FinishLogin(const LoginProfile& profile, std::function<void(const LoginResult&)> onResult) {
  auto alive = alive_;
  LogInDevice([this, alive, profile, onResult](const std::string& error) {
    if (!*alive) return;
    if (!error.empty()) return onResult({error, false});
    // The name, then the picture; either refused leaves the login good (logged, and the
    // account keeps what it had).
    auto picture = [this, alive, profile, onResult] {
      if (profile.picture.empty()) return onResult({});
      Call call{"/me/picture", GraphMethod::Post, {}, vg::FilePart{"image", "avatar.png", "image/png", profile.picture}};
      Send(std::move(call), [alive, onResult](const Reply& r) {
        if (!*alive) return;
        if (!r.ok()) vg::LogWarn(kLog, "the profile picture was refused: " + r.error);
        onResult({});
      });
    };
    std::optional<std::string> name = CleanFirstName(profile.firstName);
    // A name that CleanFirstName refuses is not sent at all, and the chain goes on to the picture.
    if (!name) return picture();
    Send(Call{"/me", GraphMethod::Post, {{"first_name", *name}}, std::nullopt},
         [alive, picture](const Reply& r) {
           if (!*alive) return;
           if (!r.ok()) vg::LogWarn(kLog, "the first name was refused: " + r.error);
           picture();
         });
  });
}

// Sends nothing and shows no screen: being logged in is all it takes. The state is read at the
// time of the call, not when the answer is delivered.
void GraphSocialNetwork::LogInWithPublishPermissions(const std::vector<std::string>&,
                                                     std::function<void(const LoginResult&)> onResult) {
  if (!onResult) return;
  const bool in = IsLoggedIn();
  Defer([in, onResult = std::move(onResult)] { onResult(in ? LoginResult{} : LoginResult{kNotLoggedIn, false}); });
}

void GraphSocialNetwork::GraphRequest(const std::string& path, GraphMethod method, const GraphForm& form,
                                      std::function<void(const GraphResult&)> onResult) {
  if (!IsLoggedIn()) {
    if (onResult) Defer([onResult = std::move(onResult)] { onResult(GraphResult{kNotLoggedIn, {}, nullptr}); });
    return;
  }
  Call call{path, method, form.fields, std::nullopt};
  // A file goes along only with a Post that names a form field for it; otherwise the form's file
  // members are ignored.
  if (method == GraphMethod::Post && !form.fileField.empty())
    call.file = vg::FilePart{form.fileField, form.fileName, form.fileMimeType, form.fileBytes};
  const bool picture = method == GraphMethod::Get && IsPicturePath(path);
  // The request is sent even without a callback, since a Post may matter for its effect alone.
  Send(std::move(call), [picture, onResult = std::move(onResult)](const Reply& reply) {
    if (!onResult) return;
    GraphResult result;
    result.error = reply.error;
    result.rawText = reply.body;
    if (reply.ok() && picture) {
      vg::Image image = DecodeAvatar(reply.body);
      // The raw bytes stay in rawText even when they cannot be decoded, and the error tells the
      // caller that there is no picture.
      if (image.empty()) result.error = "the reply is no picture";
      else result.picture = std::make_shared<const vg::Image>(std::move(image));
    }
    onResult(result);
  });
}

// The screen comes first, and only a confirmed share is posted. The content is captured by value
// because the player may answer long after this call has returned.
void GraphSocialNetwork::ShareLink(const ShareContent& content, std::function<void(const ShareResult&)> onResult) {
  auto answer = [onResult](ShareResult r) {
    if (onResult) onResult(r);
  };
  if (!IsLoggedIn()) return Defer([answer] { answer({kNotLoggedIn, false}); });
  if (!SocialSheets().share) return Defer([answer] { answer({kNoSheet, false}); });
  auto alive = alive_;
  const bool shown = SocialSheets().share(ShareSheet{content, [this, alive, content, answer](bool shared) {
    if (!*alive) return;
    if (!shared) return Defer([answer] { answer({{}, true}); });
    vg::FormFields form{{"link", content.contentAddress},
                        {"title", content.title},
                        {"description", content.description}};
    if (!content.pictureAddress.empty()) form.emplace_back("picture", content.pictureAddress);
    Send(Call{"/me/shares", GraphMethod::Post, std::move(form), std::nullopt}, [alive, answer](const Reply& r) {
      if (!*alive) return;
      // The error is empty for an accepted reply, so one line serves success and failure.
      answer({r.error, false});
    });
  }});
  if (!shown) Defer([answer] { answer({kNoSheet, false}); });
}

void GraphSocialNetwork::AppRequest(const AppRequestContent& content,
                                    std::function<void(const AppRequestResult&)> onResult) {
  auto answer = [onResult](AppRequestResult r) {
    if (onResult) onResult(r);
  };
  if (!IsLoggedIn()) return Defer([answer] { answer({kNotLoggedIn, false, {}}); });
  if (!SocialSheets().invite) return Defer([answer] { answer({kNoSheet, false, {}}); });
  AppRequestContent asked = content;
  // A limit of 0 becomes 1 and 500 becomes 100, so the screen is told the same limit that is
  // enforced on its answer.
  asked.maxRecipients = std::clamp(asked.maxRecipients, 1, static_cast<int>(kMaxRecipients));
  auto alive = alive_;
  InviteSheet sheet{asked, this, [this, alive, asked, answer](std::optional<std::vector<std::string>> ids) {
    if (!*alive) return;
    if (!ids || ids->empty()) return Defer([answer] { answer({{}, true, {}}); });
    // Ids past the limit are dropped from the end: with a limit of 3 and five ids, the first three
    // are sent.
    if (ids->size() > static_cast<size_t>(asked.maxRecipients)) ids->resize(static_cast<size_t>(asked.maxRecipients));
    std::string to;
    // Joins the ids with commas and no trailing one: "3" and "7" become "3,7".
    for (const std::string& id : *ids) {
      if (!to.empty()) to.push_back(',');
      to += id;
    }
    vg::FormFields form{{"to", to}, {"message", asked.message}, {"title", asked.title}, {"data", asked.data}};
    Send(Call{"/me/apprequests", GraphMethod::Post, std::move(form), std::nullopt}, [alive, answer](const Reply& r) {
      if (!*alive) return;
      answer({r.error, false, r.ok() ? r.body : std::string()});
    });
  }};
  if (!SocialSheets().invite(std::move(sheet))) Defer([answer] { answer({kNoSheet, false, {}}); });
}

// Two requests, one after the other. If the friends fail, the second is not sent; if only the
// requests fail, the view still has the friends along with the error.
void GraphSocialNetwork::LoadFriends(std::function<void(const FriendsView&)> done) {
  if (!IsLoggedIn()) return Defer([done] { done(FriendsView{kNotLoggedIn, {}, {}}); });
  auto alive = alive_;
  Send(Call{"/me/friends", GraphMethod::Get, {}, std::nullopt}, [this, alive, done](const Reply& friends) {
    if (!*alive) return;
    if (!friends.ok()) return done(FriendsView{friends.error, {}, {}});
    // The friends are parsed now and travel with the step, because the first reply is gone when
    // the second arrives.
    Send(Call{"/me/friendrequests", GraphMethod::Get, {}, std::nullopt},
         [alive, done, list = ParseFriends(friends.body)](const Reply& requests) {
           if (!*alive) return;
           done(FriendsView{requests.error, list, requests.ok() ? ParseFriendRequests(requests.body)
                                                                : std::vector<FriendRequestEntry>{}});
         });
  });
}


// Posts to the same address as AcceptFriend; the "code" field instead of "id" tells the two apart.
void GraphSocialNetwork::AddFriendByCode(const std::string& code, std::function<void(const FriendAnswer&)> done) {
  if (!IsLoggedIn()) return Defer([done] { done(FriendAnswer{kNotLoggedIn, {}, false}); });
  auto alive = alive_;
  Send(Call{"/me/friends", GraphMethod::Post, {{"code", code}}, std::nullopt}, [alive, done](const Reply& r) {
    if (*alive) done(r.ok() ? ParseFriendAnswer(r.body) : FriendAnswer{r.error, {}, false});
  });
}

void GraphSocialNetwork::AcceptFriend(const std::string& id, std::function<void(const FriendAnswer&)> done) {
  if (!IsLoggedIn()) return Defer([done] { done(FriendAnswer{kNotLoggedIn, {}, false}); });
  auto alive = alive_;
  Send(Call{"/me/friends", GraphMethod::Post, {{"id", id}}, std::nullopt}, [alive, done](const Reply& r) {
    if (*alive) done(r.ok() ? ParseFriendAnswer(r.body) : FriendAnswer{r.error, {}, false});
  });
}

// The request goes first, while the token is still there for its header. The session then ends
// locally at once, whatever the server answers.
void GraphSocialNetwork::LogOut() {
  if (token_.empty()) return;
  SendRaw(Call{"/logout", GraphMethod::Post, {}, std::nullopt}, [](const Reply&) {});
  token_.clear();
  expiresAt_ = 0;
  loggedIn_ = false;
}

// A step must not call Pump or destroy this object, because the loops below walk member lists.
void GraphSocialNetwork::Pump() {
  // Steps deferred by a step run at the next pump, as an SDK's would.
  running_.clear();
  // The swap leaves deferred_ empty, so a step that calls Defer does not change the list being
  // walked.
  running_.swap(deferred_);
  for (auto& step : running_) step();
  running_.clear();
  if (inFlight_.empty()) return;
  // Done ones move out in order, the rest close up; both lists keep their room, so a frame
  // with requests still on the way allocates nothing.
  finished_.clear();
  size_t kept = 0;
  for (size_t i = 0; i < inFlight_.size(); ++i) {
    // With A, B and C on the way and only B done, A stays in slot 0, B moves out and C moves to
    // slot 1; kept ends at 2. The index test avoids moving an entry onto itself.
    if (inFlight_[i].request->IsDone()) finished_.push_back(std::move(inFlight_[i]));
    else if (kept++ != i) inFlight_[kept - 1] = std::move(inFlight_[i]);
  }
  inFlight_.resize(kept);
  // Steps run only after inFlight_ is closed up, because they may start new requests that are
  // added to it. Those are looked at in the next Pump.
  for (InFlight& f : finished_) {
    Reply reply = ReplyOf(*f.request);
    f.step(reply);
  }
  // Lets go of the finished requests and what their steps captured now, not at some later Pump.
  finished_.clear();
}

}  // namespace velgrim
