/*
 * Turns two JSON catalogues into vectors of checked offers and formats the entry for a given day
 * as a semicolon-separated reply. The loaders parse the whole document, check the entries field by
 * field and throw at the first bad one, so a caller gets a complete list or none. A day travels as
 * a signed count from 1970-01-01, and that one number both selects the entry and is printed in the
 * reply. No state is kept between calls.
 */
#include "server/offers.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/log.h"

namespace velgrim::server {
namespace {

using nlohmann::json;

json ReadJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  try {
    // json::exception does not derive from std::runtime_error, so it is translated here; otherwise
    // callers would get another exception type with no file name in it.
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
  }
}

// Bounds are inclusive. The value is read as 64 bits and checked before it is narrowed, so
// 4294967297 is refused instead of becoming 1. A number written as 3.0 is refused too, since the
// parser stores it as floating point.
int IntField(const json& e, const char* key, int lo, int hi, const std::string& where) {
  auto it = e.find(key);
  if (it == e.end() || !it->is_number_integer())
    throw std::runtime_error(where + ": \"" + key + "\" missing or not a whole number");
  auto v = it->get<int64_t>();
  if (v < lo || v > hi) {
    throw std::runtime_error(where + ": \"" + key + "\" must be " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return static_cast<int>(v);
}

std::string IdField(const json& e, const std::string& where) {
  auto it = e.find("id");
  if (it == e.end() || !it->is_string()) throw std::runtime_error(where + ": \"id\" missing");
  std::string id = it->get<std::string>();
  bool ok = !id.empty() && id.size() <= 16;
  for (char c : id) {
    // Only characters the game can keep in its protected store: an offer it cannot keep is refused.
    ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  }
  if (!ok) throw std::runtime_error(where + ": \"id\" must be 1-16 letters, digits or -");
  return id;
}

// The result refers into doc, so doc must outlive it; both loaders keep doc as a local for that
// reason.
const json& List(const json& doc, const char* key, const std::string& path) {
  auto it = doc.find(key);
  if (!doc.is_object() || it == doc.end() || !it->is_array()) {
    throw std::runtime_error(path + ": needs an array \"" + key + "\"");
  }
  return *it;
}

// Inclusive upper bound in both loaders. It has to move together with the list of reward kinds
// beside MissionOffer::reward.
constexpr int kMaxRewardKind = 4;

}  // namespace

std::vector<MissionOffer> LoadMissions(const std::string& path) {
  json doc = ReadJson(path);
  const json& list = List(doc, "missions", path);
  // One count for the whole catalogue bounds the token of its missions: with 12 kinds, tokens 0 to
  // 11 pass. The minimum of 1 keeps kinds - 1 from going below 0.
  int kinds = IntField(doc, "tokenKinds", 1, 100, path);
  std::vector<MissionOffer> out;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string where = path + ": missions[" + std::to_string(i) + "]";
    const json& e = list[i];
    if (!e.is_object()) throw std::runtime_error(where + ": not an object");
    MissionOffer m;
    m.id = IdField(e, where);
    m.token = IntField(e, "token", 0, kinds - 1, where);
    m.count = IntField(e, "count", 1, 1000, where);
    m.reward = IntField(e, "reward", 0, kMaxRewardKind, where);
    m.amount = IntField(e, "amount", 1, 1000000, where);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<ChallengeOffer> LoadChallenges(const std::string& path) {
  json doc = ReadJson(path);
  const json& list = List(doc, "challenges", path);
  std::vector<ChallengeOffer> out;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string where = path + ": challenges[" + std::to_string(i) + "]";
    const json& e = list[i];
    if (!e.is_object()) throw std::runtime_error(where + ": not an object");
    ChallengeOffer c;
    c.id = IdField(e, where);
    auto w = e.find("word");
    if (w == e.end() || !w->is_string()) throw std::runtime_error(where + ": \"word\" missing");
    c.word = w->get<std::string>();
    bool ok = !c.word.empty() && c.word.size() <= 20;
    for (char ch : c.word) ok = ok && ch >= 'A' && ch <= 'Z';
    // The game has letter tokens for A-Z only; any other character could never be collected.
    if (!ok) throw std::runtime_error(where + ": \"word\" must be 1-20 capital letters A-Z");
    c.reward = IntField(e, "reward", 0, kMaxRewardKind, where);
    c.minAmount = IntField(e, "min", 1, 1000000, where);
    c.maxAmount = IntField(e, "max", 1, 1000000, where);
    // Equal bounds are allowed and mean a fixed amount.
    if (c.minAmount > c.maxAmount) throw std::runtime_error(where + ": \"min\" is above \"max\"");
    out.push_back(std::move(c));
  }
  return out;
}

// floor rounds towards the past, where a plain duration_cast would round towards zero: one hour
// before the epoch is day -1, not day 0.
int64_t DayNumber(std::chrono::system_clock::time_point t) {
  return std::chrono::floor<std::chrono::days>(t).time_since_epoch().count();
}

std::string DayText(int64_t day) {
  std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// The length check refuses "2024-1-2". The extra %c catches leftovers: "2024-1-234" has ten
// characters but converts four items, not three. On failure *day keeps its old value.
bool ParseDay(const std::string& text, int64_t* day) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) return false;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // The calendar check refuses dates such as 2023-02-29, which the scan alone lets through.
  if (!ymd.ok()) return false;
  *day = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return true;
}

namespace {
// n must not be 0; both callers return "null" for an empty list first. The remainder takes the
// sign of day, so with n = 3 day -1 gives -1 and is moved up to 2, while days 0, 1, 2, 3 give 0,
// 1, 2, 0.
size_t Pick(size_t n, int64_t day) {
  int64_t k = day % static_cast<int64_t>(n);
  return static_cast<size_t>(k < 0 ? k + static_cast<int64_t>(n) : k);
}
}  // namespace

// The fields are known by position only. IdField admits no semicolon in an id, so the separators
// stay unambiguous.
std::string MissionText(const std::vector<MissionOffer>& missions, int64_t day) {
  if (missions.empty()) return "null";
  const MissionOffer& m = missions[Pick(missions.size(), day)];
  return m.id + ";" + DayText(day) + ";" + std::to_string(m.token) + ";" + std::to_string(m.count) + ";" +
         std::to_string(m.reward) + ";" + std::to_string(m.amount);
}

std::string ChallengeText(const std::vector<ChallengeOffer>& challenges, int64_t day) {
  if (challenges.empty()) return "null";
  const ChallengeOffer& c = challenges[Pick(challenges.size(), day)];
  // The word holds only A-Z after loading, so it cannot contain a separator. The two amounts share
  // the last field, joined by a comma, as in "100,500".
  return c.id + ";" + DayText(day) + ";" + c.word + ";" + std::to_string(c.reward) + ";" +
         std::to_string(c.minAmount) + "," + std::to_string(c.maxAmount);
}

}  // namespace velgrim::server
