/*
 * Loads the rules, barrier kinds, themes and scene files into one TrackContent and throws
 * TrackContentError at the first value it rejects. The folder loader supplies file text, the text
 * loader adds parsing and a cache, and both end in LoadTrackContentJson, which does the checking.
 * Order matters there: barriers and themes come before scenes, because scenes and their placed
 * nodes are resolved against them, and alternatives and scene indices are checked once every scene
 * is in. The Parse functions judge an entry by itself, while ResolveNode judges it against its
 * segment and the barrier kinds.
 */
#include "game/track/track_content.h"
#include "game/track/track_content_json.h"

#include "game/track/track_layout.h"

#include "engine/core/assets.h"
#include "game/core/json_numbers.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace velgrim {

using vg::Color;
using vg::Vec2;
using vg::Vec3;
using vg::Lerp;
using vg::Clamp01;
using vg::kRad2Deg;

using nlohmann::json;

namespace {

// A name's position is the value of its TypeItems, since the lookups cast the index both ways, so
// the order must follow the enum. A name too few would leave a null entry at the end, which the
// string comparisons cannot take.
constexpr const char* kItemNames[kItemKindCount] = {
    "coin",       "key",          "sneaker",   "magnet",     "jetpack",  "trampoline", "xpoint",
    "hoverboard", "scoreBooster", "headStart", "mysteryBox", "hoverbike", "balloon",   "missions",
    "challenge",  "nextGate",     "roadBonus", "boxBonus",   "startTunner", "endTunner"};

// Code after a Fail can rely on the check having passed. The noreturn mark also lets functions
// such as ItemKind end in a Fail without returning a value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw TrackContentError("track content " + where + ": " + what);
}

// A name or text from the files, safe to quote in a one-line message.
std::string Quote(const std::string& s) { return "\"" + vg::EscapeForLog(s) + "\""; }

json ParseJson(const std::string& text, const std::string& where) {
  try {
    return json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    // The parser's own exception becomes a TrackContentError, so callers have one type to catch.
    // Its text is escaped because it can quote pieces of the file.
    Fail(where, "is not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
  }
}

// Values of the files as the types the content holds. An empty answer means it converted; a
// number that does not fit its field is an error (game/core/json_numbers.h).
std::string Convert(const json& v, bool& out) {
  // Conversion is strict: 0, 1 or "true" is refused rather than read as a boolean.
  if (!v.is_boolean()) return "has the wrong type";
  out = v.get<bool>();
  return {};
}
std::string Convert(const json& v, std::string& out) {
  if (!v.is_string()) return "has the wrong type";
  out = v.get<std::string>();
  return {};
}
std::string Convert(const json& v, int& out) { return JsonToInt(v, out); }
std::string Convert(const json& v, float& out) { return JsonToFloat(v, out); }
template <class T>
std::string Convert(const json& v, std::vector<T>& out) {
  // Elements convert one by one and the first failure ends the list with that element's reason.
  // The output then holds only the elements before it, so callers must drop it, as Get and
  // ParseColor do by throwing.
  if (!v.is_array()) return "has the wrong type";
  out.clear();
  for (const json& e : v) {
    T item{};
    if (std::string why = Convert(e, item); !why.empty()) return why;
    out.push_back(std::move(item));
  }
  return {};
}

// Typed field access with the entry named in the error.
template <class T>
T Get(const json& j, const char* key, const T& fallback, const std::string& where) {
  // Finding a key in a list or a number just gives the end iterator, so without this test an entry
  // of the wrong kind would read as all defaults.
  if (!j.is_object()) Fail(where, "must be an object");
  auto it = j.find(key);
  // Only an absent key takes the fallback. A key that is present must convert, so "horn": null is
  // an error and not the default.
  if (it == j.end()) return fallback;
  T out{};
  if (std::string why = Convert(*it, out); !why.empty()) Fail(where, std::string("field \"") + key + "\" " + why);
  return out;
}
template <class T>
T Need(const json& j, const char* key, const std::string& where) {
  // The fallback handed to Get below is never used, because the key is known to exist by then. An
  // entry that is not an object is reported here as a missing field.
  if (!j.is_object() || !j.contains(key)) Fail(where, std::string("field \"") + key + "\" is missing");
  return Get<T>(j, key, T{}, where);
}

TypeItems ItemKind(const std::string& name, const std::string& where) {
  for (int i = 0; i < kItemKindCount; ++i)
    if (name == kItemNames[i]) return static_cast<TypeItems>(i);
  Fail(where, "unknown item kind " + Quote(name));
}

int Percent(const json& j, const char* key, int fallback, const std::string& where) {
  int v = Get<int>(j, key, fallback, where);
  // The range is tested after the fallback is applied, so a default outside 0..100 would fail as
  // well.
  if (v < 0 || v > 100) Fail(where, std::string("\"") + key + "\" must be 0..100");
  return v;
}

Color ParseColor(const json& j, const std::string& where) {
  // "#rrggbb" or [r, g, b] in 0..1
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    bool hex = s.size() == 7 && s[0] == '#';
    // Each digit is checked because strtoul alone would stop quietly at the first bad character or
    // accept a sign. The cast is needed since isxdigit is undefined for negative char values.
    for (size_t i = 1; hex && i < s.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!hex) Fail(where, "colour " + Quote(s) + " is not #rrggbb");
    // For "#ff8000" the shifts give 255, 128 and 0, so the colour is 1, about 0.5 and 0, with
    // alpha 1.
    unsigned long v = std::strtoul(s.c_str() + 1, nullptr, 16);
    return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
            static_cast<float>(v & 255) / 255.0f, 1};
  }
  std::vector<float> rgb;
  // The size is tested before converting, so rgb has exactly three entries when it is indexed. A
  // wrong count and a wrong element type end in the same message below.
  if (j.is_array() && j.size() == 3 && Convert(j, rgb).empty()) return {rgb[0], rgb[1], rgb[2], 1};
  Fail(where, "a colour must be \"#rrggbb\" or [r, g, b]");
}
Color NeedColor(const json& j, const char* key, const std::string& where) {
  // Indexing a const JSON value needs the key to exist, so this test must come first. It also
  // catches a theme that is not an object, since contains is false for one.
  if (!j.contains(key)) Fail(where, std::string("colour \"") + key + "\" is missing");
  return ParseColor(j[key], where + "." + key);
}

TypeBarrier BarrierTypeFromName(const std::string& s, const std::string& where) {
  if (s == "normal") return TypeBarrier::normal;
  if (s == "alwaysFall") return TypeBarrier::alwaysFall;
  if (s == "neverFall") return TypeBarrier::neverFall;
  if (s == "slowSpeed") return TypeBarrier::slowSpeed;
  Fail(where, "unknown barrier type " + Quote(s));
}
TypeFalling FallingFromName(const std::string& s, const std::string& where) {
  if (s == "front") return TypeFalling::front;
  if (s == "back") return TypeFalling::back;
  if (s == "backScene") return TypeFalling::backScene;
  if (s == "policeCatch") return TypeFalling::policeCatch;
  Fail(where, "unknown fall " + Quote(s));
}
BarrierShape ShapeFromName(const std::string& s, const std::string& where) {
  if (s == "lowBarrier") return BarrierShape::lowBarrier;
  if (s == "highBarrier") return BarrierShape::highBarrier;
  if (s == "train") return BarrierShape::train;
  if (s == "wall") return BarrierShape::wall;
  if (s == "cones") return BarrierShape::cones;
  Fail(where, "unknown barrier shape " + Quote(s));
}

BarrierKindDef ParseBarrier(const std::string& name, const json& j, const std::string& where) {
  // Defaults live in the struct: each numeric and boolean field passes its current value as the
  // fallback, so an absent key leaves it as it was. The shape is the one field a file must give.
  BarrierKindDef b;
  b.name = name;
  b.shape = ShapeFromName(Need<std::string>(j, "shape", where), where);
  b.width = Get<float>(j, "width", b.width, where);
  b.height = Get<float>(j, "height", b.height, where);
  b.length = Get<float>(j, "length", b.length, where);
  b.clearance = Get<float>(j, "clearance", b.clearance, where);
  b.rampLength = Get<float>(j, "rampLength", b.rampLength, where);
  b.speedMove = Get<float>(j, "speedMove", b.speedMove, where);
  b.farMoreHide = Get<float>(j, "farMoreHide", b.farMoreHide, where);
  b.percentPlay = Percent(j, "percentPlay", b.percentPlay, where);
  b.horn = Get<bool>(j, "horn", b.horn, where);
  b.lights = Get<bool>(j, "lights", b.lights, where);
  b.supportSkis = Get<bool>(j, "supportSkis", b.supportSkis, where);
  b.typeBarrier = BarrierTypeFromName(Get<std::string>(j, "typeBarrier", "normal", where), where);
  b.typeFalling = FallingFromName(Get<std::string>(j, "typeFalling", "back", where), where);
  b.palette = Get<std::string>(j, "palette", "barrier", where);
  // The 5 in the message is plain text and does not follow kLaneWidth when that changes.
  if (b.width <= 0 || b.width > kLaneWidth || b.height <= 0 || b.length <= 0)
    Fail(where, "width must be in (0, 5], height and length above 0");
  // This compares two merged values, so it has to follow the reading of both. With height 3, a
  // clearance of 2.9 passes and 3 fails.
  if (b.shape == BarrierShape::highBarrier && (b.clearance <= 0 || b.clearance >= b.height))
    Fail(where, "a high barrier needs 0 < clearance < height");
  return b;
}

ThemeDef ParseTheme(const std::string& name, const json& j, const std::string& where) {
  ThemeDef t;
  t.name = name;
  t.ground = NeedColor(j, "ground", where);
  t.ballast = NeedColor(j, "ballast", where);
  t.sleeper = NeedColor(j, "sleeper", where);
  t.rail = NeedColor(j, "rail", where);
  t.fence = NeedColor(j, "fence", where);
  t.sidewalk = NeedColor(j, "sidewalk", where);
  t.sky = NeedColor(j, "sky", where);
  t.fog = NeedColor(j, "fog", where);
  t.windowLit = NeedColor(j, "windowLit", where);
  t.windowDark = NeedColor(j, "windowDark", where);
  t.roofTrim = NeedColor(j, "roofTrim", where);
  // The order of the three tests matters: the key must exist before it is indexed, and it must be
  // a list before its emptiness means anything.
  if (!j.contains("buildings") || !j["buildings"].is_array() || j["buildings"].empty())
    Fail(where, "\"buildings\" must list at least one colour");
  for (size_t i = 0; i < j["buildings"].size(); ++i)
    t.buildings.push_back(ParseColor(j["buildings"][i], where + ".buildings"));
  t.buildingMin = Get<float>(j, "buildingMin", t.buildingMin, where);
  t.buildingMax = Get<float>(j, "buildingMax", t.buildingMax, where);
  // Equal bounds pass. Defaults take part too, so a file that gives only buildingMin, above the
  // default buildingMax, fails here.
  if (t.buildingMin <= 0 || t.buildingMax < t.buildingMin) Fail(where, "building heights out of order");
  t.props = Get<std::vector<std::string>>(j, "props", {}, where);
  if (j.contains("palettes")) {
    if (!j["palettes"].is_object()) Fail(where, "\"palettes\" must be an object");
    for (auto& [pname, list] : j["palettes"].items()) {
      const std::string at = where + ".palettes." + Quote(pname);
      if (!list.is_array() || list.empty()) Fail(at, "must list colours");
      auto& out = t.palettes[pname];
      for (auto& c : list) out.push_back(ParseColor(c, at));
    }
  }
  return t;
}

PlacedNode ParseNode(const json& j, const std::string& where, int depth) {
  // A placed object starts at depth 0 and each "other" adds one, so three nested stand-bys pass
  // and a fourth fails. This also bounds the recursion.
  if (depth > 3) Fail(where, "stand-by objects nest too deeply");
  PlacedNode n;
  // The first key found decides the kind: with both "barrier" and "item" present the item is
  // ignored. A node that is not an object has none of the keys and reaches the last branch.
  if (j.contains("barrier")) {
    n.kind = PlacedNode::Kind::barrier;
    n.barrier = Need<std::string>(j, "barrier", where);
    n.cars = Get<int>(j, "cars", 1, where);
    n.ramp = Get<bool>(j, "ramp", false, where);
    if (n.cars < 1 || n.cars > 4) Fail(where, "cars must be 1..4");
  } else if (j.contains("item")) {
    n.kind = PlacedNode::Kind::item;
    n.item = ItemKind(Need<std::string>(j, "item", where), where);
  } else if (j.contains("coins")) {
    n.kind = PlacedNode::Kind::coins;
    std::string p = Need<std::string>(j, "coins", where);
    if (p == "line") n.pattern = CoinPattern::line;
    else if (p == "arc") n.pattern = CoinPattern::arc;
    else Fail(where, "coins must be \"line\" or \"arc\"");
    // The default count depends on the pattern, 7 for an arc and 5 for a line, so the pattern has
    // to be read first.
    n.count = Get<int>(j, "count", n.pattern == CoinPattern::arc ? 7 : 5, where);
    n.spacing = Get<float>(j, "spacing", n.spacing, where);
    n.height = Get<float>(j, "height", n.height, where);
    if (n.count < 1 || n.count > 40 || n.spacing <= 0) Fail(where, "coins need count 1..40 and spacing above 0");
  } else {
    Fail(where, "needs one of \"barrier\", \"item\" or \"coins\"");
  }
  n.lane = Need<int>(j, "lane", where);
  // A barrier may give its near end instead of its centre; z then waits for ResolveNode, because
  // the length depends on the barrier kind. When both are given, "from" wins. Other kinds need z
  // even if "from" is present.
  if (j.contains("from") && n.kind == PlacedNode::Kind::barrier) n.from = Need<float>(j, "from", where);
  else n.z = Need<float>(j, "z", where);
  n.y = Get<float>(j, "y", 0.0f, where);
  // The end lane and height fall back to the starting ones, so lane and y must be read before
  // them.
  n.toLane = Get<int>(j, "toLane", n.lane, where);
  n.toY = Get<float>(j, "toY", n.y, where);
  if (n.lane < -1 || n.lane > 1 || n.toLane < -1 || n.toLane > 1) Fail(where, "lanes are -1, 0 and 1");
  if (n.kind != PlacedNode::Kind::coins) n.percentShow = Percent(j, "percentShow", 100, where);
  else if (j.contains("percentShow")) Fail(where, "coin lines show every coin; give the percentage to what they stand in for");
  if (j.contains("other")) {
    // BuildNode links a stand-by through the BarrierController or ItemInformation of the object it
    // replaces, and a coin group has neither. Coins may still be the stand-by of a barrier or an
    // item.
    if (n.kind == PlacedNode::Kind::coins) Fail(where, "coin lines have no stand-by object");
    n.other.push_back(ParseNode(j["other"], where + ".other", depth + 1));
  }
  return n;
}

SegmentDef ParseSegment(const json& j, const std::string& theme, const std::string& where) {
  SegmentDef s;
  s.code = Need<std::string>(j, "code", where);
  s.theme = theme;
  // The size counts bytes, so a code with letters outside ASCII reaches the limit of 8 sooner.
  // Once the code has passed, later errors name the segment by it.
  if (s.code.empty() || s.code.size() > 8 || s.code.find(';') != std::string::npos)
    Fail(where + " " + Quote(s.code), "a code is a short text without \";\"");
  std::string w = where + " " + vg::EscapeForLog(s.code);
  s.length = Get<float>(j, "length", s.length, w);
  if (s.length < 20 || s.length > 200) Fail(w, "length must be 20..200");
  s.supportMenu = Get<bool>(j, "supportMenu", true, w);
  s.percentRan = Percent(j, "percentRan", 0, w);
  // These are kept as bare names here, since the scene's list of codes has not been read yet;
  // LoadTrackContentJson checks them at the end.
  s.alternatives = Get<std::vector<std::string>>(j, "alternatives", {}, w);
  s.buildingSeed = Get<int>(j, "buildingSeed", 0, w);
  s.decor = Get<std::vector<std::string>>(j, "decor", {}, w);
  for (const auto& d : s.decor)
    if (d != "tunnel" && d != "bridge") Fail(w, "unknown set piece " + Quote(d));
  if (j.contains("traps")) {
    if (!j["traps"].is_array()) Fail(w, "\"traps\" must be a list");
    for (size_t i = 0; i < j["traps"].size(); ++i) {
      const json& t = j["traps"][i];
      const std::string tw = w + " trap " + std::to_string(i);
      if (!t.is_object()) Fail(tw, "a trap plate is an object");
      TrapPlateDef plate;
      plate.lane = Get<int>(t, "lane", 0, tw);
      if (plate.lane < -1 || plate.lane > 1) Fail(tw, "lane must be -1, 0 or 1");
      plate.length = Get<float>(t, "length", plate.length, tw);
      plate.z = Get<float>(t, "z", 0, tw);
      // Positions count from the segment's middle. In a segment 60 long, a plate 4 long may sit at
      // z 28, where 28 + 2 just reaches the end at 30, but no further.
      if (plate.length < 2 || std::abs(plate.z) + plate.length * 0.5f > s.length * 0.5f)
        Fail(tw, "the plate must lie inside its segment and be at least 2 long");
      plate.percentPlay = Percent(t, "percentPlay", 100, tw);
      // Each new plate is compared with those already accepted, so every pair is tested once.
      // Plates 4 and 6 long in one lane may touch at 5 apart, half their summed lengths; anything
      // closer overlaps.
      for (const TrapPlateDef& other : s.traps)
        if (other.lane == plate.lane && std::abs(other.z - plate.z) < (other.length + plate.length) * 0.5f)
          Fail(tw, "overlaps another plate");
      s.traps.push_back(plate);
    }
  }
  if (j.contains("objects")) {
    if (!j["objects"].is_array()) Fail(w, "\"objects\" must be a list");
    for (size_t i = 0; i < j["objects"].size(); ++i)
      s.nodes.push_back(ParseNode(j["objects"][i], w + " object " + std::to_string(i), 0));
  }
  return s;
}

// Names must resolve; barriers given by their near end get their centre.
void ResolveNode(PlacedNode& n, const TrackContent& c, float length, const std::string& where) {
  if (n.kind == PlacedNode::Kind::barrier) {
    const BarrierKindDef* b = c.Barrier(n.barrier);
    // BuildBarrier dereferences the kind it looks up without a test of its own, so every barrier
    // name, stand-bys included, has to be proven here.
    if (!b) Fail(where, "unknown barrier kind " + Quote(n.barrier));
    if (n.ramp && (b->shape != BarrierShape::train || b->speedMove != 0)) Fail(where, "only standing trains have a ramp");
    if (b->shape != BarrierShape::train && n.cars != 1) Fail(where, "only trains have cars");
    // The length comes from the same layout function that BuildBarrier uses, so the extent checked
    // is the extent built.
    const float len = LayoutBarrier(*b, n.cars, n.ramp).lengthBarrier;
    // The centre must be settled before the bounds test below. A barrier 12 long from -10 gets z
    // -4 and covers -10 to 2; from 24 in a segment 60 long it gets z 30, reaches 36 and fails.
    if (n.from != PlacedNode::kNoFrom) n.z = n.from + len * 0.5f;
    if (std::abs(n.z) + len * 0.5f > length * 0.5f) Fail(where, Quote(n.barrier) + " sticks out of the segment");
  } else if (std::abs(n.z) > length * 0.5f) {
    Fail(where, "an object lies outside the segment");
  }
  // Stand-bys are resolved in place against the same segment length, because they are built into
  // the same segment.
  for (auto& o : n.other) ResolveNode(o, c, length, where);
}

}  // namespace

// Same lookup as ItemKind for callers outside the loader, which have no file or entry to name in
// the error.
TypeItems ItemKindFromName(const std::string& name) {
  for (int i = 0; i < kItemKindCount; ++i)
    if (name == kItemNames[i]) return static_cast<TypeItems>(i);
  throw TrackContentError("track content: unknown item kind " + Quote(name));
}
const char* ItemKindName(TypeItems kind) {
  int i = static_cast<int>(kind);
  // A value outside the table gives "?" instead of reading past it. The returned text is a literal
  // and needs no freeing.
  return (i >= 0 && i < kItemKindCount) ? kItemNames[i] : "?";
}

// The pointer leads into the map, so it holds while this TrackContent lives and the entry stays.
// RegisterTrackTemplates captures such segment addresses, so its content must outlive the
// templates.
const SegmentDef* TrackContent::Segment(const std::string& code) const {
  auto it = segments.find(code);
  return it == segments.end() ? nullptr : &it->second;
}
const BarrierKindDef* TrackContent::Barrier(const std::string& name) const {
  auto it = barriers.find(name);
  return it == barriers.end() ? nullptr : &it->second;
}
const ThemeDef* TrackContent::Theme(const std::string& name) const {
  auto it = themes.find(name);
  return it == themes.end() ? nullptr : &it->second;
}

std::string TrackContentDir() { return vg::AssetPath("track"); }

TrackContent LoadTrackContent(const std::string& dir) {
  return LoadTrackContent([&](const std::string& name) -> std::optional<std::string> {
    std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit on the output stream, not on the input, so it passes as
    // empty text and is reported later as invalid JSON. A file that cannot be opened or read gives
    // no value, which becomes "cannot be read".
    if (in.bad()) return std::nullopt;
    return text.str();
  }, dir);
}

TrackContent LoadTrackContent(const TrackFileReader& read, const std::string& dir) {
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  std::map<std::string, json> parsed;
  return LoadTrackContentJson(
      [&](const std::string& name) -> const json* {
        // Each file is read and parsed once. A std::map keeps its entries in place when others are
        // added, so pointers handed out earlier hold while more files are parsed; a container that
        // moves its elements would break the loader.
        auto it = parsed.find(name);
        if (it != parsed.end()) return &it->second;
        std::optional<std::string> text = read(name);
        if (!text) return nullptr;
        return &parsed.emplace(name, ParseJson(*text, prefix + vg::EscapeForLog(name))).first->second;
      },
      dir);
}

TrackContent LoadTrackContentJson(const TrackJsonReader& files, const std::string& dir) {
  // Every message names the file by its path, then the entry inside it.
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  auto readJson = [&](const std::string& name) -> const json& {
    const std::string where = prefix + vg::EscapeForLog(name);
    // Only plain names of this folder: a scene list is no way to read other files.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
      Fail(where, "is not a file name of the track folder");
    const json* j = files(name);
    if (!j) Fail(where, "cannot be read");
    return *j;
  };
  TrackContent c;
  // This reference is used until the scene indices are read at the end, so a reader must keep its
  // earlier documents alive and unmoved while it supplies further ones.
  const json& rules = readJson("rules.json");
  const std::string rw = prefix + "rules.json";

  // The tuning sections are optional: without one, the defaults of its struct stand, and a section
  // that is present may give just some of the fields.
  if (rules.contains("chain")) {
    const json& j = rules["chain"];
    const std::string w = rw + " chain";
    ChainTuning& t = c.chain;
    t.numEditSpeed = Get<float>(j, "numEditSpeed", t.numEditSpeed, w);
    t.pointBySpeed = Get<float>(j, "pointBySpeed", t.pointBySpeed, w);
    t.destanShowMore = Get<float>(j, "destanShowMore", t.destanShowMore, w);
    t.maxShowTerrainFront = Get<int>(j, "maxShowTerrainFront", t.maxShowTerrainFront, w);
    t.maxShowTerrainBack = Get<int>(j, "maxShowTerrainBack", t.maxShowTerrainBack, w);
    t.distanEffect = Get<float>(j, "distanEffect", t.distanEffect, w);
    t.speedEffect = Get<float>(j, "speedEffect", t.speedEffect, w);
    t.handelPerTime = Get<int>(j, "handelPerTime", t.handelPerTime, w);
    if (t.numEditSpeed <= 0 || t.maxShowTerrainFront < 1 || t.maxShowTerrainBack < 1 ||
        t.handelPerTime < 1)
      Fail(w, "speeds, times, chain lengths and the reset rate must be above 0");
  }
  if (rules.contains("skyLane")) {
    const json& j = rules["skyLane"];
    const std::string w = rw + " skyLane";
    SkyLaneTuning& s = c.sky;
    s.heighItems = Get<float>(j, "heighItems", s.heighItems, w);
    s.farMaxItems = Get<float>(j, "farMaxItems", s.farMaxItems, w);
    // The default pair goes in as a list, so an absent key passes through the same check. [2, 3]
    // is accepted; [5, 5] fails because the high end must be larger.
    auto rc = Get<std::vector<float>>(j, "rangeChange", {s.rangeChange.x, s.rangeChange.y}, w);
    if (rc.size() != 2 || rc[0] < 2 || rc[1] <= rc[0]) Fail(w, "rangeChange must be [low, high] with 2 <= low < high");
    s.rangeChange = {rc[0], rc[1]};
    s.percentItems = Percent(j, "percentItems", s.percentItems, w);
    s.distance = Get<float>(j, "distance", s.distance, w);
    s.coins = Get<int>(j, "coins", s.coins, w);
    s.sparkles = Get<int>(j, "sparkles", s.sparkles, w);
    s.eatCoinEffects = Get<int>(j, "eatCoinEffects", s.eatCoinEffects, w);
    s.eatItemEffects = Get<int>(j, "eatItemEffects", s.eatItemEffects, w);
    // CreatePoolOthersObject builds one object per entry, so naming a kind twice puts two of it in
    // the pool.
    for (auto& name : Get<std::vector<std::string>>(j, "items", {}, w)) s.items.push_back(ItemKind(name, w));
    // BuildSegment also reserves child room for this many coins on every segment, so the upper
    // limit bounds that cost as well as the pool.
    if (s.distance <= 0 || s.coins < 1 || s.coins > 200) Fail(w, "sky coins: distance above 0, pool 1..200");
  }
  if (rules.contains("passModel")) {
    const json& j = rules["passModel"];
    const std::string w = rw + " passModel";
    PassModel& p = c.pass;
    p.jumpTime = Get<float>(j, "jumpTime", p.jumpTime, w);
    p.jumpClearFrom = Get<float>(j, "jumpClearFrom", p.jumpClearFrom, w);
    p.jumpClearTo = Get<float>(j, "jumpClearTo", p.jumpClearTo, w);
    p.lowMax = Get<float>(j, "lowMax", p.lowMax, w);
    p.duckTime = Get<float>(j, "duckTime", p.duckTime, w);
    p.duckHeight = Get<float>(j, "duckHeight", p.duckHeight, w);
    p.heroHeight = Get<float>(j, "heroHeight", p.heroHeight, w);
    p.laneChangeTime = Get<float>(j, "laneChangeTime", p.laneChangeTime, w);
    p.tailFree = Get<float>(j, "tailFree", p.tailFree, w);
    p.slice = Get<float>(j, "slice", p.slice, w);
    p.maxCombinations = Get<int>(j, "maxCombinations", p.maxCombinations, w);
    if (p.slice <= 0.05f || p.jumpTime <= 0 || p.duckTime <= 0 || p.laneChangeTime <= 0)
      Fail(w, "times and the slice must be above 0");
  }

  // A rules file that is not an object ends here too: contains is false for it, so the sections
  // above were skipped.
  if (!rules.contains("barriers") || !rules["barriers"].is_string()) Fail(rw, "\"barriers\" must name a file");
  if (!rules.contains("themes") || !rules["themes"].is_string()) Fail(rw, "\"themes\" must name a file");
  {
    const std::string name = rules["barriers"].get<std::string>();
    const std::string f = prefix + vg::EscapeForLog(name);
    const json& j = readJson(name);
    if (!j.is_object()) Fail(f, "must be an object of barrier kinds");
    // Inside the loop the name is the barrier kind's and hides the file name, which is already
    // part of f.
    for (auto& [name, def] : j.items()) c.barriers[name] = ParseBarrier(name, def, f + " " + Quote(name));
  }
  {
    const std::string name = rules["themes"].get<std::string>();
    const std::string f = prefix + vg::EscapeForLog(name);
    const json& j = readJson(name);
    if (!j.is_object()) Fail(f, "must be an object of themes");
    for (auto& [name, def] : j.items()) c.themes[name] = ParseTheme(name, def, f + " " + Quote(name));
  }

  auto sceneFiles = Get<std::vector<std::string>>(rules, "scenes", {}, rw);
  // A scene's place in this list is the index that normalScenes and bonusScenes use, so reordering
  // the files means renumbering both. CreatePoolOthersObject takes its theme from the first scene
  // and needs at least one.
  if (sceneFiles.empty()) Fail(rw, "\"scenes\" must list the terrain scene files");
  std::vector<std::string> scenePaths;
  for (const auto& name : sceneFiles) {
    const std::string f = prefix + vg::EscapeForLog(name);
    // One path is added for each scene, in the same order, so the second pass can name the file of
    // scene i.
    scenePaths.push_back(f);
    const json& j = readJson(name);
    SceneDef sc;
    sc.name = Need<std::string>(j, "name", f);
    sc.theme = Need<std::string>(j, "theme", f);
    sc.bonus = Get<bool>(j, "bonus", false, f);
    if (!c.Theme(sc.theme)) Fail(f, "unknown theme " + Quote(sc.theme));
    if (j.contains("segments")) {
      if (!j["segments"].is_array()) Fail(f, "\"segments\" must be a list");
      for (auto& sj : j["segments"]) {
        // A segment takes the theme of the scene whose file defines it. Another scene may list its
        // code, and the segment keeps that first theme.
        SegmentDef s = ParseSegment(sj, sc.theme, f);
        // Codes share one map across all scenes, so the same code in two files counts as a
        // duplicate, not as an override.
        if (c.segments.count(s.code)) Fail(f, "segment code " + Quote(s.code) + " is defined twice");
        // Nodes are resolved while s still owns them, since the next statement moves the segment
        // into the map.
        for (auto& n : s.nodes) ResolveNode(n, c, s.length, f + " " + vg::EscapeForLog(s.code));
        c.segments[s.code] = std::move(s);
      }
    }
    sc.codes = Need<std::vector<std::string>>(j, "codes", f);
    if (sc.codes.empty()) Fail(f, "\"codes\" must list the chain");
    c.scenes.push_back(std::move(sc));
  }
  // Every listed code needs its template; an alternative needs an instance in the same scene.
  for (size_t i = 0; i < c.scenes.size(); ++i) {
    const SceneDef& sc = c.scenes[i];
    const std::string& f = scenePaths[i];
    std::set<std::string> inScene(sc.codes.begin(), sc.codes.end());
    // This pass waits until all files are loaded because a scene may list segments that a later
    // file defines.
    for (const auto& code : sc.codes) {
      const SegmentDef* s = c.Segment(code);
      if (!s) Fail(f, "code " + Quote(code) + " has no segment");
      // Having a segment is not enough for an alternative. If a scene lists A and B, and A names B
      // and C, then C fails even when it is defined elsewhere.
      for (const auto& alt : s->alternatives)
        if (!inScene.count(alt))
          Fail(f, "alternative " + Quote(alt) + " of " + Quote(code) + " is not listed in the scene");
    }
  }
  c.normalScenes = Need<std::vector<int>>(rules, "normalScenes", rw);
  c.bonusScenes = Get<std::vector<int>>(rules, "bonusScenes", {}, rw);
  // The bounds come first, so the cast and the bonus lookup only see a valid index; with three
  // scenes that is 0 to 2. The bonus list below applies the opposite flag.
  for (int idx : c.normalScenes)
    if (idx < 0 || idx >= static_cast<int>(c.scenes.size()) || c.scenes[static_cast<size_t>(idx)].bonus)
      Fail(rw, "normalScenes must name normal scenes");
  for (int idx : c.bonusScenes)
    if (idx < 0 || idx >= static_cast<int>(c.scenes.size()) || !c.scenes[static_cast<size_t>(idx)].bonus)
      Fail(rw, "bonusScenes must name bonus scenes");
  // An empty list satisfies Need, so it has to be refused separately. An empty bonus list is
  // accepted.
  if (c.normalScenes.empty()) Fail(rw, "at least one normal scene is needed");
  return c;
}

const TrackContent& GameTrackContent() {
  // Loading happens on the first call, and an exception leaves the static unset, so the next call
  // tries again. Once loaded, the content stays at one address until the process ends, which suits
  // the pointers the templates keep.
  static const TrackContent content = LoadTrackContent(TrackContentDir());
  return content;
}

}  // namespace velgrim
