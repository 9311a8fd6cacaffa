#include "game/state/state_dump.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "game/state/modules.h"

namespace velgrim {
namespace {

using Json = nlohmann::ordered_json;

// A float written with the fewest digits that read back as the same float, so 0.78f shows as
// 0.78 rather than its double expansion.
Json Number(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

Json ToJson(int v) { return v; }
Json ToJson(float v) { return Number(v); }
Json ToJson(bool v) { return v; }
Json ToJson(const std::string& v) { return v; }
Json ToJson(StatusGame v) { return static_cast<int>(v); }
Json ToJson(const vg::Vec2& v) { return Json::array({Number(v.x), Number(v.y)}); }
Json ToJson(const vg::Color& c) { return Json::array({Number(c.r), Number(c.g), Number(c.b), Number(c.a)}); }
template <class T>
Json ToJson(const std::vector<T>& list) {
  Json out = Json::array();
  for (const T& v : list) out.push_back(ToJson(v));
  return out;
}

}  // namespace

std::string DumpStateJson() {
  Json j = Json::object();
#define VELGRIM_DUMP_FIELD(type, name, ...) j[#name] = ToJson(Modules::name);
  VELGRIM_MODULES_VALUES(VELGRIM_DUMP_FIELD)
  VELGRIM_PROFILE(VELGRIM_DUMP_FIELD)
  VELGRIM_MODULES_TUNED(VELGRIM_DUMP_FIELD)
  VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_DUMP_FIELD)
#undef VELGRIM_DUMP_FIELD
  // Texts from the store or the network may hold broken UTF-8; they must not stop the dump.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
