/*
 * Turns a request into a reply in two steps, keeping routing and checks apart from storage work.
 * Prepare routes and validates without querying the storage and returns a Work: either a finished
 * reply or the description of a board read, readiness check, graph call or score post. ReadBoard,
 * Ready, RunGraph and Post carry out that second part, and Handle chains both steps for a caller
 * that can block. Board texts are cached under cacheMutex_, stamped with generation_; an accepted
 * post raises that counter, so copies read earlier are no longer served.
 */
#include "server/service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <future>

#include "server/field_rules.h"
#include "server/form.h"
#include "server/sha256.h"

namespace velgrim::server {
namespace {

// Applies to win, lose and fail separately, so one post can add up to 30000 races in total.
constexpr int64_t kMaxRacesPerPost = 10000;
// CacheKey gives the limit eight bits, so this must stay below 256. The refusal text in Board
// spells the number out and has to change with it.
constexpr int kMaxLimit = 30;

// Checks the form only: "ZZ" passes, "de" does not. CacheKey relies on a code being exactly two
// characters or the word "Null".
bool IsCountry(std::string_view s) {
  return s == "Null" || (s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z');
}

// A row's text fields passed the checks when they were posted; a database shared with other
// tools could still hold anything, so the separators are taken out on the way out as well.
void AppendField(std::string& out, std::string_view s) {
  for (char c : s) out.push_back(c == ';' || c == '\n' || c == '\r' ? ' ' : c);
}

// One line per row, such as "Ann;Null;120" and a newline. An empty board is the word "null", not
// an empty body.
std::string BoardText(const std::vector<BoardRow>& rows) {
  if (rows.empty()) return "null";
  std::string out;
  for (const auto& r : rows) {
    AppendField(out, r.name);
    out.push_back(';');
    AppendField(out, r.avatar);
    out.push_back(';');
    out += std::to_string(r.value);
    out.push_back('\n');
  }
  return out;
}

// Leaves kind at its default, so callers that have already chosen another kind must not go through
// here; Board sets kReply itself when it answers from the cache.
Work Answer(Reply r) {
  Work w;
  w.reply = std::move(r);
  return w;
}

// The cause goes into the note only; the client gets the same general text whatever failed.
Reply StorageFailure(const std::string& why) {
  Reply r;
  r.status = 503;
  r.body = "Error: storage unavailable";
  r.note = "storage: " + why;
  return r;
}

// One number per board: kind, limit and country ("Null" is 0).
uint32_t CacheKey(const BoardQuery& q) {
  // The casts to uint8_t keep a char with its high bit set from spreading into the upper bits.
  // "DE" gives 0x44 and 0x45, so 0x4445. World and race boards have no country and get 0 like
  // "Null", but their kind keeps the keys apart.
  uint32_t country = q.country.size() == 2 ? (static_cast<uint8_t>(q.country[0]) << 8) | static_cast<uint8_t>(q.country[1]) : 0;
  // Kind sits from bit 24, limit in bits 16 to 23, country in the low 16. A limit of 10 for "DE"
  // gives 0x0A4445 below the kind.
  return (static_cast<uint32_t>(q.kind) << 24) | (static_cast<uint32_t>(q.limit) << 16) | country;
}

}  // namespace

// Separators and line breaks in the reason become spaces, so the body stays on one line. The note
// is built before the body because the body takes the reason by move.
Reply Refuse(int status, std::string reason) {
  std::replace_if(reason.begin(), reason.end(), [](char c) { return c == ';' || c == '\n' || c == '\r'; }, ' ');
  Reply r;
  r.status = status;
  r.note = "refused: " + reason;
  r.body = "Refused: " + std::move(reason);
  return r;
}

// The initialisers read config_, not config, which has been moved from by then. storage is kept by
// reference and must outlive the service.
Service::Service(ServiceConfig config, Storage& storage, std::vector<MissionOffer> missions,
                 std::vector<ChallengeOffer> challenges, CountryTable countries, std::vector<uint8_t> icon)
    : config_(std::move(config)),
      storage_(storage),
      missions_(std::move(missions)),
      challenges_(std::move(challenges)),
      countries_(std::move(countries)),
      icon_(icon.begin(), icon.end()),
      perAddress_(config_.addressPerSecond, config_.addressBurst),
      perDevice_(config_.devicePerSecond, config_.deviceBurst),
      friends_(FriendsConfig{config_.tokenTtlSeconds, config_.pictures, config_.devicePerSecond, config_.deviceBurst,
                             config_.nowMs},
               storage) {
  // Today and PostScore call nowMs without testing it, so it has to be set before the first
  // request.
  if (!config_.nowMs) {
    config_.nowMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

// A configured fixedDay wins over the clock and pins the missions and challenges to that day.
int64_t Service::Today() const {
  if (config_.fixedDay) return *config_.fixedDay;
  return DayNumber(std::chrono::system_clock::time_point(std::chrono::milliseconds(config_.nowMs())));
}

// An exception thrown while routing or parsing ends here as a 500, with its text in the note and
// not in the body. Work done later, in Post or RunGraph, is not covered by this.
Work Service::Prepare(const Request& req) {
  try {
    return Route(req);
  } catch (const std::exception& e) {
    Reply r;
    r.status = 500;
    r.body = "Error: internal";
    r.note = std::string("internal: ") + e.what();
    return Answer(std::move(r));
  }
}

// Returns without waiting itself; done is called from the storage's callback. That callback holds
// this, so the service must live until the storage has answered its posts. Failed posts and wrong
// secrets leave generation_ alone, as they give no reason to drop cached boards.
void Service::Post(PlayerPost post, std::function<void(Reply)> done) {
  storage_.Post(std::move(post), [this, done = std::move(done)](const PostResult& result) {
    if (result.outcome == PostOutcome::kFailed) return done(StorageFailure(result.error));
    if (result.outcome == PostOutcome::kWrongSecret) return done(Refuse(403, "wrong secret"));
    // Counted before the reply goes out: a board asked for after "Done" is read afresh.
    generation_.fetch_add(1);
    Reply r;
    r.body = "Done";
    done(std::move(r));
  });
}

Reply Service::Handle(const Request& req) {
  Work w = Prepare(req);
  switch (w.kind) {
    case Work::Kind::kReply:
      return std::move(w.reply);
    case Work::Kind::kBoard:
      return ReadBoard(w.board);
    case Work::Kind::kReady:
      return Ready();
    case Work::Kind::kGraph:
      return RunGraph(w.graph);
    case Work::Kind::kPost:
      break;
  }
  // The callback refers to this local promise, which holds because get() keeps the frame in place
  // until the reply is set.
  std::promise<Reply> reply;
  auto result = reply.get_future();
  Post(std::move(w.post), [&reply](Reply r) { reply.set_value(std::move(r)); });
  return result.get();
}

Work Service::Route(const Request& req) {
  std::string_view target = req.target;
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);

  // Tested before the prefix and the address budget, so a readiness check never uses up tokens or
  // gets a 429. While draining it is answered here, without asking the storage.
  if (path == "/ready") {
    if (!draining_) {
      Work w;
      w.kind = Work::Kind::kReady;
      return w;
    }
    Reply r;
    r.status = 503;
    r.body = "draining";
    r.cacheControl = "no-store";
    return Answer(std::move(r));
  }
  // substr stops at the end of the path, so a path shorter than the prefix simply compares
  // unequal.
  bool prefixed = path.substr(0, config_.prefix.size()) == config_.prefix;
  std::string_view name = prefixed ? path.substr(config_.prefix.size()) : std::string_view{};
  bool graph = prefixed && name.substr(0, 6) == "graph/";
  // Taken before the address is looked up, so requests for unknown addresses cost tokens too.
  // Graph callers get the refusal in their own error format.
  if (!perAddress_.Allow(req.remote)) {
    return Answer(graph ? GraphError(429, "too many requests") : Refuse(429, "too many requests"));
  }
  if (!prefixed) return Answer(Refuse(404, "no such address"));
  if (graph) return Graph(req, name.substr(6), query);

  static constexpr std::string_view kForms[] = {"PostScoreVG.php",          "GetScoreVG.php",  "GetScoreCountryVG.php",
                                                "GetDataMultiplayerVG.php", "GetMissions.php", "GetChallenge.php"};
  // All six forms share the method and content type checks, so a new form has to be added both to
  // the list and to the dispatch below; otherwise it would be answered as a challenge request.
  if (std::find(std::begin(kForms), std::end(kForms), name) != std::end(kForms)) {
    if (req.method != "POST") {
      Reply r = Refuse(405, "use POST");
      r.allow = "POST";
      return Answer(std::move(r));
    }
    if (!IsUrlEncodedType(req.contentType)) return Answer(Refuse(415, "send an URL-encoded form"));
    if (name == "PostScoreVG.php") return PostScore(req);
    if (name == "GetScoreVG.php") return Board(req, BoardKind::kWorld);
    if (name == "GetScoreCountryVG.php") return Board(req, BoardKind::kCountry);
    if (name == "GetDataMultiplayerVG.php") return Board(req, BoardKind::kRace);
    return Answer(Offer(req, name == "GetMissions.php"));
  }

  static constexpr std::string_view kPages[] = {"Others/ChangeLink.php", "Others/Icons/IconQuobbly.png",
                                                "Others/PrivacyPolicy.html", "maps/api/geocode/xml"};
  // Comes before the method check, so an unknown address is a 404 whatever the method.
  if (std::find(std::begin(kPages), std::end(kPages), name) == std::end(kPages)) {
    return Answer(Refuse(404, "no such address"));
  }
  if (req.method != "GET" && req.method != "HEAD") {
    Reply r = Refuse(405, "use GET");
    r.allow = "GET, HEAD";
    return Answer(std::move(r));
  }
  if (name == "Others/ChangeLink.php") return Answer(ChangeLink(query));
  if (name == "maps/api/geocode/xml") return Answer(Geocode(query));
  if (name == "Others/PrivacyPolicy.html") return Answer(PrivacyPolicy());
  // Only the icon is left of kPages at this point.
  Reply r;
  r.contentType = "image/png";
  r.body = icon_;
  r.cacheControl = "public, max-age=86400";
  return Answer(std::move(r));
}

// Only parses; a valid call is carried in the Work and run later by RunGraph.
Work Service::Graph(const Request& req, std::string_view path, std::string_view query) {
  GraphParse parsed = ParseGraph(req, path, query, GraphLimits{config_.maxScore});
  if (parsed.refusal) return Answer(std::move(*parsed.refusal));
  Work w;
  w.kind = Work::Kind::kGraph;
  w.graph = std::move(parsed.call);
  return w;
}

Reply Service::RunGraph(const GraphCall& call) { return friends_.Run(call); }

bool Service::IsGraph(std::string_view target) const {
  std::string_view path = target.substr(0, target.find('?'));
  // The first comparison proves that the path is at least as long as the prefix. Without it,
  // substr could be given a start past the end and throw.
  return path.substr(0, config_.prefix.size()) == config_.prefix &&
         path.substr(config_.prefix.size(), 6) == "graph/";
}

bool Service::IsUpload(std::string_view target) const {
  std::string_view path = target.substr(0, target.find('?'));
  // IsGraph must come first: it guarantees that the prefix and the six characters of "graph/" are
  // there to skip.
  return IsGraph(path) && IsGraphUpload(path.substr(config_.prefix.size() + 6));
}

// Checks run in a fixed order and the first failure decides the answer. The device budget is
// charged last, so a malformed post costs only the address budget. Nothing is stored here; the
// result is a kPost Work for Post to submit.
Work Service::PostScore(const Request& req) {
  auto refuse = [](int status, std::string reason) { return Answer(Refuse(status, std::move(reason))); };
  std::string error;
  auto form = ParseForm(req.body, FormLimits{}, &error);
  if (!form) return refuse(400, error);
  const Form& f = *form;

  for (std::string_view key : {"table", "idUser", "name", "avatar", "score", "country", "win", "lose", "fail"}) {
    if (!HasField(f, key)) return refuse(400, "missing " + std::string(key));
  }
  if (FormValue(f, "table") != "useVelgrim") return refuse(400, "unknown table");

  std::string_view id = FormValue(f, "idUser");
  if (!IsDeviceId(id)) return refuse(400, "bad idUser");
  if (!HasField(f, kSecretField)) return refuse(400, "missing secret");
  auto secret = DeviceSecret(FormValue(f, kSecretField));
  if (!secret) return refuse(400, "secret must be 32 to 128 hex digits");

  std::string_view name = FormValue(f, "name");
  if (!IsDisplayName(name)) return refuse(400, "bad name");
  std::string_view avatar = FormValue(f, "avatar");
  if (avatar != "Null" && !IsWebAddress(avatar)) return refuse(400, "bad avatar");
  auto score = Digits(FormValue(f, "score"));
  if (!score) return refuse(400, "bad score");
  if (*score > config_.maxScore) return refuse(400, "score above the limit");
  std::string_view country = FormValue(f, "country");
  if (!IsCountry(country)) return refuse(400, "bad country");
  int64_t races[3];
  const char* raceKeys[3] = {"win", "lose", "fail"};
  for (int i = 0; i < 3; ++i) {
    auto v = Digits(FormValue(f, raceKeys[i]));
    // 10000 passes and 10001 is refused; the message names the first counter that fails. The order
    // of raceKeys must match the use of races[0] to races[2] below.
    if (!v || *v > kMaxRacesPerPost) return refuse(400, std::string("bad ") + raceKeys[i]);
    races[i] = *v;
  }

  // Keyed by id and secret together: someone posting with another player's id and a guessed
  // secret uses up a budget of their own, never the real device's.
  std::string secretHash = Sha256Hex(*secret);
  if (!perDevice_.Allow(std::string(id) + " " + secretHash)) return refuse(429, "too many posts");

  Work w;
  w.kind = Work::Kind::kPost;
  PlayerPost& post = w.post;
  post.idUser = id;
  post.secretHash = std::move(secretHash);
  post.name = name;
  post.avatar = avatar;
  post.country = country;
  post.score = *score;
  post.win = races[0];
  post.lose = races[1];
  post.fail = races[2];
  // The server's clock at the time of checking, not a time from the client. The PostgreSQL storage
  // saves it as score_at when the score rises, and among equal scores the earlier time ranks
  // higher.
  post.nowMs = config_.nowMs();
  return w;
}

// Ends in one of three ways: a refusal, a cached text as kReply, or a kBoard Work that ReadBoard
// must run.
Work Service::Board(const Request& req, BoardKind kind) {
  std::string error;
  auto form = ParseForm(req.body, FormLimits{}, &error);
  if (!form) return Answer(Refuse(400, error));
  const Form& f = *form;
  if (!HasField(f, "table")) return Answer(Refuse(400, "missing table"));
  if (FormValue(f, "table") != "useVelgrim") return Answer(Refuse(400, "unknown table"));
  if (!HasField(f, "limit")) return Answer(Refuse(400, "missing limit"));
  auto limit = Digits(FormValue(f, "limit"), 4);
  if (!limit || *limit < 1 || *limit > kMaxLimit) return Answer(Refuse(400, "limit must be 1 to 30"));
  Work w;
  w.kind = Work::Kind::kBoard;
  w.board.kind = kind;
  w.board.limit = static_cast<int>(*limit);
  if (kind == BoardKind::kCountry) {
    if (!HasField(f, "country")) return Answer(Refuse(400, "missing country"));
    std::string_view country = FormValue(f, "country");
    if (!IsCountry(country)) return Answer(Refuse(400, "bad country"));
    w.board.country = country;
  }
  // A cache time of zero or less turns the cache off, and each valid request becomes a read.
  if (config_.boardCache.count() > 0) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(CacheKey(w.board));
    // After a post of this server's own the copy is never used: the poster must see its score.
    // Once only its time is up, it is still answered while one reader fetches the next copy, so
    // the readers do not all queue up for the store at that moment.
    if (it != cache_.end() && it->second.generation == generation_.load()) {
      CachedBoard& c = it->second;
      // The first reader past the time sets both flags; later ones find refreshing set and just
      // get the old text. Whoever receives refresh must run ReadBoard with w.board, which stays
      // filled in although the kind is now kReply, because only that replaces the copy or clears
      // the flag.
      if (c.until <= now && !c.refreshing) c.refreshing = w.refresh = true;
      w.kind = Work::Kind::kReply;
      w.reply.body = c.body;
    }
  }
  return w;
}

// Always queries the storage; looking in the cache is Board's part. The mutex is not held during
// the query, so a slow read does not hold up requests served from the cache.
Reply Service::ReadBoard(const BoardQuery& q) {
  // Taken before the query: a post accepted while it runs makes the stored copy stale at once.
  uint64_t generation = generation_.load();
  // The copy's age counts from the start of the query: with a cache time of 5 seconds and a query
  // of 2, it is fresh for 3 more once stored.
  auto now = std::chrono::steady_clock::now();
  Reply r;
  try {
    if (q.kind == BoardKind::kCountry) {
      r.body = BoardText(storage_.CountryBoard(q.country, q.limit));
    } else {
      r.body = BoardText(q.kind == BoardKind::kWorld ? storage_.WorldBoard(q.limit) : storage_.RaceBoard(q.limit));
    }
  } catch (const std::exception& e) {
    std::lock_guard lock(cacheMutex_);
    // Lets a later reader try the refresh again. Without this the flag would stay set and the old
    // text would be served until the next accepted post. The old copy itself is kept.
    if (auto it = cache_.find(CacheKey(q)); it != cache_.end()) it->second.refreshing = false;
    return StorageFailure(e.what());
  }
  if (config_.boardCache.count() > 0) {
    std::lock_guard lock(cacheMutex_);
    // Country boards alone allow 30 limits times 677 country values, 20310 keys. Dropping
    // everything costs only new queries.
    if (cache_.size() >= 1024) cache_.clear();  // only so many boards are worth keeping
    // If generation_ was 7 before the query and a post raised it to 8 meanwhile, the copy is
    // stored with 7, and Board finds the mismatch and reads again.
    cache_[CacheKey(q)] = CachedBoard{r.body, now + config_.boardCache, generation};
  }
  return r;
}

Reply Service::Offer(const Request& req, bool missions) {
  std::string error;
  auto form = ParseForm(req.body, FormLimits{}, &error);
  if (!form) return Refuse(400, error);
  if (!HasField(*form, "table")) return Refuse(400, "missing table");
  // Each offer has its own table name, so a missions form sent to the challenge address is
  // refused.
  if (FormValue(*form, "table") != (missions ? "MissionsQelt" : "ChallengeQelt")) return Refuse(400, "unknown table");
  Reply r;
  r.body = missions ? MissionText(missions_, Today()) : ChallengeText(challenges_, Today());
  return r;
}

// What the game keeps and sends, as the settings dialog's privacy-policy button shows it.
Reply Service::PrivacyPolicy() {
  Reply r;
  r.contentType = "text/html; charset=utf-8";
  r.cacheControl = "public, max-age=86400";
  r.body =
      "<!DOCTYPE html><html lang=\"en\"><meta charset=\"utf-8\"><title>Velgrim - privacy policy</title>"
      "<h1>Velgrim - privacy policy</h1>"
      "<p>The game keeps its progress and settings on this device.</p>"
      "<p>This server receives what the boards and the online race need: the device's random identifier, the "
      "player's name and avatar address, scores and the country code. In an online race small pictures of the run "
      "go to the opponent.</p>"
      "<p>Gameplay videos stay on the device unless you share them yourself.</p></html>\n";
  return r;
}

Reply Service::ChangeLink(std::string_view query) {
  std::string error;
  auto form = ParseForm(query, FormLimits{}, &error);
  if (!form) return Refuse(400, error);
  // "0" is the one index known; a missing or different one gets a 404.
  if (FormValue(*form, "index") != "0") return Refuse(404, "unknown index");
  if (config_.storeUrl.empty()) return Refuse(503, "no store address configured");
  Reply r;
  r.status = 302;
  r.location = config_.storeUrl;
  r.contentType = "text/html; charset=utf-8";
  r.body = "<!DOCTYPE html><title>Velgrim</title><a href=\"" + config_.storeUrl + "\">Velgrim</a>\n";
  return r;
}

Reply Service::Geocode(std::string_view query) {
  std::string error;
  auto form = ParseForm(query, FormLimits{}, &error);
  double lat = 0, lng = 0;
  Reply r;
  r.contentType = "application/xml; charset=UTF-8";
  // The test of form comes first because it may be empty. A broken query and bad coordinates get
  // the same XML answer, so a caller expecting XML never receives Refuse's plain text; the note is
  // therefore written here.
  if (!form || !ParseLatLng(FormValue(*form, "latlng"), &lat, &lng)) {
    r.status = 400;
    r.body = GeocodeInvalidXml();
    r.note = "refused: bad latlng";
    return r;
  }
  r.body = GeocodeXml(countries_.Find(lat, lng));
  return r;
}

// A ping that throws counts as storage being down. draining_ is read after the ping, so a drain
// that began while it ran is still reported, and it takes precedence over the storage's state.
Reply Service::Ready() {
  Reply r;
  bool up = false;
  try {
    up = storage_.Ping();
  } catch (const std::exception&) {
  }
  if (draining_) {
    r.status = 503;
    r.body = "draining";
  } else if (!up) {
    r.status = 503;
    r.body = "storage unavailable";
  } else {
    r.body = "ready";
  }
  r.cacheControl = "no-store";
  return r;
}

}  // namespace velgrim::server
