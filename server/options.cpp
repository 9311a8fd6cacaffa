/*
 * Turns command-line arguments into ServerOptions and runs the server from them. ParseOptions
 * fills in the three catalogue paths, then lets each argument overwrite its field, so a repeated
 * option keeps its last value; the helpers store a value only once it has passed its check.
 * RunServer settles what was left open, such as the database path and thread counts, then opens
 * the storage, loads the catalogues and builds the service and the HTTP server on top. That order
 * matters, because the service works on the storage and the server on the service. Shutdown stops
 * the storage while both still exist.
 */
#include "server/options.h"

#include <sched.h>

#include "engine/store/settings_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "engine/core/assets.h"
#include "server/http_server.h"
#include "server/offers.h"
#include "server/share_icon.h"

namespace velgrim::server {
namespace {

// The whole string has to be the number: "", "12x", " 5" and "+5" all fail, and a value too big
// for 64 bits fails through r.ec. *out is written only on success, and the bounds are inclusive.
bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseReal(const std::string& s, double lo, double hi, double* out) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The range test is phrased as a negated "inside" so that NaN fails it. from_chars accepts the
  // text "nan", and v < lo || v > hi would be false for it and let it through.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// Returns an empty string on success, else the message. Brackets keep the colons of an IPv6
// address apart from the one before the port: "[::1]:8080" gives host "::1" and port "8080".
// Without brackets the last colon splits the text.
std::string ParseListen(const std::string& s, ServerOptions* o) {
  std::string host, port;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return "--listen wants HOST:PORT";
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
  } else {
    size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return "--listen wants HOST:PORT";
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  // The name is pinned to the IPv4 loopback address, so it does not depend on how the system
  // resolves it.
  if (host == "localhost") host = "127.0.0.1";
  int64_t p = 0;
  // Port 0 is valid and asks for a free port. The upper bound makes the cast to uint16_t lossless,
  // and an empty port fails in ParseInt.
  if (!ParseInt(port, 0, 65535, &p)) return "--listen: bad port '" + port + "'";
  o->host = host;
  o->port = static_cast<uint16_t>(p);
  return {};
}

std::string ParsePrefix(std::string p, ServerOptions* o) {
  if (p.empty() || p[0] != '/') return "--prefix must start with /";
  // The slash is added before the checks, so "/game" is stored as "/game/" and a trailing "/.."
  // becomes "/../", which the searches below then find. The limit of 200 counts this slash.
  if (p.back() != '/') p.push_back('/');
  bool ok = p.find("//") == std::string::npos && p.find("/./") == std::string::npos &&
            p.find("/../") == std::string::npos && p.size() <= 200;
  for (char c : p) {
    ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                c == '_' || c == '.' || c == '~');
  }
  if (!ok) return "--prefix: only letters, digits and / - _ . ~ are allowed";
  o->prefix = p;
  return {};
}

bool IsSafeUrl(const std::string& u) {
  if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) return false;
  if (u.size() > 2000) return false;
  // It goes into a Location header and an HTML attribute.
  return std::all_of(u.begin(), u.end(),
                     [](char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\'; });
}

}  // namespace

// The defaults quoted here are plain text, not taken from ServerOptions, so a changed default has
// to be edited in both places. The same goes for limits checked in ParseOptions.
std::string HelpText() {
  return R"(velgrim-server - scores, boards, daily missions and challenges, links and country lookup for Velgrim

usage: velgrim-server [options]

  --listen HOST:PORT     address to serve on (default 127.0.0.1:8080; port 0 picks a free one).
                         The address in use is printed on one line at start.
  --db sqlite:PATH       embedded SQLite file (default: velgrim-server.db in
                         $XDG_DATA_HOME/velgrim or ~/.local/share/velgrim)
  --db postgresql://...  PostgreSQL database; several servers may share one
  --missions FILE        daily missions (default: server/missions.json of the asset folder,
                         $VELGRIM_ASSETS or the build's assets/)
  --challenges FILE      daily challenges (default: server/challenges.json there)
  --countries FILE       country bounding boxes (default: server/countries.json there)
  --prefix PATH          path the game's addresses live under (default /)
  --store-url URL        where Others/ChangeLink.php?index=0 redirects to
  --max-score N          highest believable best score (default 10000000)
  --threads N            board-reading threads and database read connections
                         (default: one per core)
  --write-connections N  PostgreSQL: connections that write score posts, each committing
                         its own batches (default: as many as --threads)
  --rate-address N       requests per second per client address, bursts of 4N (default 50; 0 off)
  --rate-device N        score posts per minute per device, bursts of 10 (default 30; 0 off)
  --line-timeout SEC     a new connection must send its request line this soon (default 5)
  --read-timeout SEC     to receive a request and send its reply (default 10)
  --idle-timeout SEC     a kept-alive connection may wait this long for its next request (default 30)
  --max-body BYTES       largest request body (default 8192)
  --max-connections N    open connections at most (default 10000; the last tenth is kept
                         for addresses that hold none)
  --max-per-address N    open connections per client address (default 256)
  --board-cache SEC      answer a board from memory for this long unless a post came in (default 1; 0 off)
  --token-ttl SEC        how long a friends-service login's token is valid (default 2592000: 30 days)
  --max-upload BYTES     largest picture or photo upload (default 2097152)
  --date YYYY-MM-DD      serve the missions and challenges of this day (default: today, UTC)
  --quiet                no request log
  --help                 this text

SIGTERM or SIGINT stops accepting, finishes the requests in flight and exits with 0.
)";
}

// Stops at the first error, and options before it have already been written to *o, so the caller
// should not use *o after a message. --help does not end the loop: a bad argument after it is
// still reported.
std::string ParseOptions(const std::vector<std::string>& args, ServerOptions* o) {
  const std::string assets = vg::AssetDir();
  o->missions = assets + "/server/missions.json";
  o->challenges = assets + "/server/challenges.json";
  o->countries = assets + "/server/countries.json";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o->help = true;
      continue;
    }
    if (a == "--quiet") {
      o->quiet = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) return "unexpected argument '" + a + "'";
    if (i + 1 >= args.size()) return a + " needs a value";
    // The next argument is taken as the value whatever it looks like, and ++i keeps the loop from
    // reading it again as an option. In "--db --quiet" the second word is the value of --db.
    const std::string& v = args[++i];
    int64_t n = 0;
    double x = 0;
    if (a == "--listen") {
      if (auto e = ParseListen(v, o); !e.empty()) return e;
    } else if (a == "--db") {
      // Only the scheme is checked here; the rest of the string goes unchanged to OpenStorage when
      // the server starts.
      if (v.rfind("sqlite:", 0) != 0 && v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0) {
        return "--db wants sqlite:PATH or postgresql://...";
      }
      if (v == "sqlite:") return "--db sqlite: needs a path";
      o->db = v;
    } else if (a == "--missions") {
      o->missions = v;
    } else if (a == "--challenges") {
      o->challenges = v;
    } else if (a == "--countries") {
      o->countries = v;
    } else if (a == "--prefix") {
      if (auto e = ParsePrefix(v, o); !e.empty()) return e;
    } else if (a == "--store-url") {
      if (!IsSafeUrl(v)) return "--store-url wants an http:// or https:// address without spaces or quotes";
      o->storeUrl = v;
    } else if (a == "--max-score") {
      if (!ParseInt(v, 1, 999'999'999'999, &n)) return "--max-score wants a whole number from 1 to 999999999999";
      o->maxScore = n;
    } else if (a == "--threads") {
      if (!ParseInt(v, 1, 64, &n)) return "--threads wants 1 to 64";
      o->threads = static_cast<int>(n);
    } else if (a == "--write-connections") {
      if (!ParseInt(v, 1, 64, &n)) return "--write-connections wants 1 to 64";
      o->writeConnections = static_cast<int>(n);
    } else if (a == "--rate-address") {
      // Rates are real numbers, so 0.5 is a valid setting, and the lower bound of 0 lets the limit
      // be switched off.
      if (!ParseReal(v, 0, 1e6, &x)) return "--rate-address wants a number of requests per second (0 turns it off)";
      o->addressPerSecond = x;
    } else if (a == "--rate-device") {
      if (!ParseReal(v, 0, 1e6, &x)) return "--rate-device wants a number of posts per minute (0 turns it off)";
      o->devicePostsPerMinute = x;
    } else if (a == "--line-timeout") {
      // The lower bound is above zero because RunServer converts seconds to whole milliseconds:
      // 0.05 still gives 50, so none of the three timeouts can turn into 0.
      if (!ParseReal(v, 0.05, 3600, &x)) return "--line-timeout wants seconds (0.05 to 3600)";
      o->lineTimeoutSeconds = x;
    } else if (a == "--read-timeout") {
      if (!ParseReal(v, 0.05, 3600, &x)) return "--read-timeout wants seconds (0.05 to 3600)";
      o->readTimeoutSeconds = x;
    } else if (a == "--idle-timeout") {
      if (!ParseReal(v, 0.05, 3600, &x)) return "--idle-timeout wants seconds (0.05 to 3600)";
      o->idleTimeoutSeconds = x;
    } else if (a == "--max-body") {
      if (!ParseInt(v, 256, 1 << 20, &n)) return "--max-body wants 256 to 1048576 bytes";
      o->maxBodyBytes = static_cast<size_t>(n);
    } else if (a == "--max-connections") {
      if (!ParseInt(v, 1, 1'000'000, &n)) return "--max-connections wants 1 to 1000000";
      o->maxConnections = static_cast<size_t>(n);
    } else if (a == "--max-per-address") {
      if (!ParseInt(v, 1, 1'000'000, &n)) return "--max-per-address wants 1 to 1000000";
      o->maxPerAddress = static_cast<size_t>(n);
    } else if (a == "--board-cache") {
      if (!ParseReal(v, 0, 60, &x)) return "--board-cache wants seconds (0 to 60)";
      o->boardCacheSeconds = x;
    } else if (a == "--token-ttl") {
      if (!ParseInt(v, 1, 366LL * 24 * 3600, &n)) return "--token-ttl wants 1 to 31622400 seconds";
      o->tokenTtlSeconds = n;
    } else if (a == "--max-upload") {
      if (!ParseInt(v, 1024, 64 << 20, &n)) return "--max-upload wants 1024 to 67108864 bytes";
      o->maxUploadBytes = static_cast<size_t>(n);
    } else if (a == "--date") {
      // Parsed into a local first because o->day is optional: it stays unset unless the date is
      // valid, and unset means the current day.
      int64_t day = 0;
      if (!ParseDay(v, &day)) return "--date wants YYYY-MM-DD";
      o->day = day;
    } else {
      return "unknown option " + a;
    }
  }
  return {};
}

// An empty result is the only sign of failure, and *error then holds the reason, either the
// missing folder setting or what PrepareDataDir reported. On success *error is left alone.
std::string DefaultDatabasePath(std::string* error) {
  // The game's own data folder, made the way the game makes it (mode 0700: it holds the
  // players' progress and device ids).
  const std::string dir = vg::DefaultDataDir();
  if (dir.empty()) {
    *error = "no data folder: set HOME or XDG_DATA_HOME, or pass --db";
    return {};
  }
  std::string why;
  if (!vg::PrepareDataDir(dir, &why)) {
    *error = why;
    return {};
  }
  return dir + "/velgrim-server.db";
}

int AvailableCores() {
  // The affinity mask counts only the cores this process may use: pinned to 2 cores of a 16-core
  // machine, it gives 2. If the call fails, hardware_concurrency stands in; that may return 0 when
  // unknown, hence the minimum of 1.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Errors thrown as std::exception during start or run end up as one line on stderr and exit status
// 1. The catalogues are loaded before the HTTP server is built, so a bad file ends the start
// before the listening line is printed.
int RunServer(const ServerOptions& o) {
  auto fail = [](const std::string& msg) {
    std::fprintf(stderr, "velgrim-server: %s\n", msg.c_str());
    return 1;
  };
  try {
    std::string db = o.db;
    if (db.empty()) {
      std::string error;
      std::string path = DefaultDatabasePath(&error);
      if (path.empty()) return fail(error);
      db = "sqlite:" + path;
    }
    // One number sizes the worker threads, the read connections and, unless set separately, the
    // write connections: --threads 4 alone gives 4 of each.
    int threads = o.threads > 0 ? o.threads : AvailableCores();
    StorageOptions so;
    so.readConnections = threads;
    so.writeConnections = o.writeConnections > 0 ? o.writeConnections : threads;
    // Declared before service and server, so it is destroyed after them; locals go in reverse
    // order, and the service is built on *storage.
    auto storage = OpenStorage(db, so);
    auto missions = LoadMissions(o.missions);
    auto challenges = LoadChallenges(o.challenges);
    auto countries = CountryTable::Load(o.countries);

    ServiceConfig sc;
    sc.prefix = o.prefix;
    sc.storeUrl = o.storeUrl;
    sc.maxScore = o.maxScore;
    sc.addressPerSecond = o.addressPerSecond;
    // The floor matters for slow rates: 0.1 requests a second would give a burst of 0.4, less than
    // one whole request, and is raised to 1. The default of 50 gives 200.
    sc.addressBurst = std::max(1.0, o.addressPerSecond * 4);
    // The option counts per minute, the service per second: 30 becomes 0.5.
    sc.devicePerSecond = o.devicePostsPerMinute / 60.0;
    sc.deviceBurst = 10;
    sc.fixedDay = o.day;
    // Fractions of a millisecond are cut off, so 0.5 seconds gives 500 and anything below 0.001
    // gives 0.
    sc.boardCache = std::chrono::milliseconds(static_cast<int64_t>(o.boardCacheSeconds * 1000));
    sc.tokenTtlSeconds = o.tokenTtlSeconds;
    Service service(std::move(sc), *storage, std::move(missions), std::move(challenges), std::move(countries),
                    ShareIconPng());

    HttpConfig hc;
    hc.host = o.host;
    hc.port = o.port;
    hc.workerThreads = threads;
    hc.ioThreads = 2;
    hc.lineTimeout = std::chrono::milliseconds(static_cast<int64_t>(o.lineTimeoutSeconds * 1000));
    hc.readTimeout = std::chrono::milliseconds(static_cast<int64_t>(o.readTimeoutSeconds * 1000));
    hc.idleTimeout = std::chrono::milliseconds(static_cast<int64_t>(o.idleTimeoutSeconds * 1000));
    hc.maxBodyBytes = o.maxBodyBytes;
    hc.maxUploadBytes = o.maxUploadBytes;
    hc.maxConnections = o.maxConnections;
    hc.maxPerAddress = o.maxPerAddress;
    hc.handleSignals = true;
    hc.logRequests = !o.quiet;
    HttpServer server(hc, service);
    // The address comes from the server rather than the options, because with port 0 the real port
    // is known only there. The flush matters when stdout is a pipe or file: the line would
    // otherwise sit in the buffer while Run blocks.
    std::printf("velgrim-server listening on %s\n", server.Address().c_str());
    std::fflush(stdout);
    // A missing store address is only a warning; the rest of the service still starts.
    if (o.storeUrl.empty()) std::fprintf(stderr, "velgrim-server: no --store-url: ChangeLink.php answers 503\n");
    std::fprintf(stderr, "velgrim-server: storage %s, prefix %s\n", storage->Describe().c_str(), o.prefix.c_str());
    server.Run();
    storage->Stop();  // posts still queued are answered while the server's parts exist
    std::fprintf(stderr, "velgrim-server: drained, bye\n");
    return 0;
  } catch (const std::exception& e) {
    // Unwinding has already destroyed whatever the try block had built by the time this message is
    // printed.
    return fail(e.what());
  }
}

}  // namespace velgrim::server
