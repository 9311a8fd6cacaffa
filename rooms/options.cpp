/*
 * Turns the command line into an Options. ParseOptions walks the arguments once, sending --listen
 * to ParseListen and numeric options through a table of name, range and setter, with Number doing
 * the check. The first error ends the parse and comes back as text, so the caller gets either a
 * complete result or an untouched one.
 */
#include "rooms/options.h"

#include <charconv>
#include <functional>

namespace velgrim::rooms {

namespace {

// A whole or decimal number within [lo, hi], nothing else around it.
bool Number(const std::string& s, double lo, double hi, bool whole, double* out) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The range test is written as a negation so that "nan", which from_chars accepts, fails too.
  // The pointer test refuses trailing text, as in "60x".
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !(v >= lo && v <= hi)) return false;
  // "1e3" passes as 1000 and "2.5" fails. The range test comes first, so with the bounds used here
  // the cast cannot overflow.
  if (whole && v != static_cast<double>(static_cast<long long>(v))) return false;
  *out = v;
  return true;
}

std::string ParseListen(const std::string& s, ServiceConfig* c) {
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || s[0] == '[') return "--listen wants IPV4-HOST:PORT";
  double port = 0;
  if (!Number(s.substr(colon + 1), 0, 65535, true, &port)) return "--listen: bad port '" + s.substr(colon + 1) + "'";
  c->host = s.substr(0, colon);
  c->port = static_cast<uint16_t>(port);
  return {};
}

}  // namespace

// The defaults and limits in this text are typed by hand, so a change to ServiceConfig or to the
// table in ParseOptions has to be repeated here.
std::string HelpText() {
  return "usage: velgrim-rooms [options]\n"
         "The room service of Velgrim's online race (ENet over UDP).\n"
         "  --listen HOST:PORT        address to serve on, IPv4; port 0 picks a free one (default 127.0.0.1:5055)\n"
         "  --max-rooms N             rooms held at once (default 1000)\n"
         "  --max-peers N             connections at once, at most 4095 (default 4000)\n"
         "  --rooms-per-address N     rooms made from one address at a time, 0 for no limit (default 8)\n"
         "  --peers-per-address N     connections from one address (default 64)\n"
         "  --max-message BYTES       largest message a peer may send (default 32768)\n"
         "  --rate N                  messages per second per peer, bursts of twice that (default 60)\n"
         "  --peer-timeout MS         a peer that stops answering is gone after this (default 5000)\n"
         "  --drain-seconds N         on SIGTERM, how long running rooms may go on (default 60)\n"
         "  --drop-percent P          tests only: lose P % of the datagrams both ways (default 0)\n"
         "  --help                    this text\n"
         "SIGTERM or SIGINT drains: no new players, rooms finish, then exit 0; a second signal stops at once.\n";
}

std::string ParseOptions(const std::vector<std::string>& args, Options* out) {
  // Filled in privately and copied to *out at the very end, so an error leaves the caller's
  // options as they were.
  Options o;
  ServiceConfig& c = o.service;
  struct Numeric {
    const char* name;
    double lo, hi;
    bool whole;
    std::function<void(double)> set;
  };
  // The setters write into o through c and cast without checking; the range beside each keeps the
  // value within its type. --drain-seconds takes fractions: 1.5 becomes 1500 ms.
  const Numeric numeric[] = {
      {"--max-rooms", 1, 1e6, true, [&](double v) { c.core.maxRooms = static_cast<size_t>(v); }},
      {"--max-peers", 1, 4095, true, [&](double v) { c.core.maxPeers = static_cast<size_t>(v); }},
      {"--rooms-per-address", 0, 1e6, true, [&](double v) { c.core.roomsPerAddress = static_cast<int>(v); }},
      {"--peers-per-address", 1, 4095, true, [&](double v) { c.peersPerAddress = static_cast<size_t>(v); }},
      {"--max-message", 256, 1 << 20, true, [&](double v) { c.core.maxMessage = static_cast<size_t>(v); }},
      {"--rate", 1, 10000, false, [&](double v) { c.core.messagesPerSecond = v; }},
      {"--peer-timeout", 200, 600000, true, [&](double v) { c.peerTimeoutMs = static_cast<uint32_t>(v); }},
      {"--drain-seconds", 0, 86400, false, [&](double v) { c.core.drainMs = static_cast<uint64_t>(v * 1000); }},
      {"--drop-percent", 0, 100, false, [&](double v) { c.dropPercent = v; }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on, so a wrong option after --help is still an error.
      o.help = true;
      continue;
    }
    bool needsValue = a == "--listen";
    const Numeric* num = nullptr;
    for (const Numeric& n : numeric)
      if (a == n.name) num = &n;
    if (!needsValue && !num) return "unknown option '" + a + "'";
    if (i + 1 >= args.size()) return a + " needs a value";
    // The next argument is the value even if it starts with dashes, so "--rate --help" fails on
    // the number. A repeated option keeps its last value.
    const std::string& v = args[++i];
    if (a == "--listen") {
      std::string error = ParseListen(v, &c);
      if (!error.empty()) return error;
      continue;
    }
    double value = 0;
    if (!Number(v, num->lo, num->hi, num->whole, &value))
      return a + " wants " + (num->whole ? "a whole number" : "a number") + " from " + std::to_string(static_cast<long long>(num->lo)) +
             " to " + std::to_string(static_cast<long long>(num->hi));
    num->set(value);
  }
  *out = o;
  return {};
}

}  // namespace velgrim::rooms
