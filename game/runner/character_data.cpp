/*
 * Turns JSON text into a CharacterCatalog and keeps the game's own copy for as long as the process
 * runs. Small typed readers fetch one value by key, fall back to a given default and report
 * through Problems, while ParseCharacterCatalog walks the characters and then the boards with
 * them. Trouble has two levels: a broken structure or identity code refuses the whole catalogue,
 * but a bad optional value costs only a warning. LoadCharacterCatalog puts the file's path in
 * front of each message, and GameCharacters turns a refusal into an exception.
 */
#include "game/runner/character_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace velgrim {

namespace {

using nlohmann::json;

// Where the catalogue's problems go: a field of the wrong type or out of range keeps its
// default and is named here, so a designer's typo is heard of instead of silently ignored.
struct Problems {
  // Null when the caller wants no warnings; the readers then fall back in silence.
  std::vector<std::string>* warnings = nullptr;
  // Builds a dotted path to the field: where "characters[2].body" and key "height" give
  // "characters[2].body.height is not a number; using its default". An empty where, used for the
  // root, leaves out the dot.
  void Bad(const std::string& where, const char* key, const char* why) const {
    if (warnings) warnings->push_back((where.empty() ? "" : where + ".") + key + " " + why + "; using its default");
  }
};

// A missing key is normal and gives the fallback silently; only a key that is present but unusable
// is reported. An explicit null counts as present, so it warns.
float Num(const json& j, const char* key, float fallback, const std::string& where, const Problems& p) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_number()) {
    p.Bad(where, key, "is not a number");
    return fallback;
  }
  // The range is tested on the double, before narrowing to float. The 1e9 limit also keeps the
  // later casts of the note fields within a 32-bit int.
  const double d = it->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 1e9) {
    p.Bad(where, key, "is out of range");
    return fallback;
  }
  return static_cast<float>(d);
}

// Follows the same rule as Num: silent when missing, a warning when of another type. An empty text
// is accepted as it is.
std::string Str(const json& j, const char* key, const std::string& fallback, const std::string& where,
                const Problems& p) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_string()) {
    p.Bad(where, key, "is not a text");
    return fallback;
  }
  return it->get<std::string>();
}

// All or nothing: [1, "x", 3] gives the whole fallback, not a mix of read and default components.
vg::Vec3 Vec(const json& j, const char* key, vg::Vec3 fallback, const std::string& where, const Problems& p) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  bool ok = it->is_array() && it->size() == 3;
  // Testing ok in the loop condition keeps a non-array or a short list from being indexed, and
  // stops at the first bad component.
  for (size_t i = 0; ok && i < 3; ++i) {
    const json& v = (*it)[i];
    ok = v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= 1e9;
  }
  if (!ok) {
    p.Bad(where, key, "is not three numbers");
    return fallback;
  }
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// Reads through Vec, so a malformed colour is reported there. Components outside 0 to 1 are
// clamped without a warning, [1.5, 0.5, -1] becoming (1, 0.5, 0), and alpha is fixed at 1.
vg::Color Col(const json& j, const char* key, vg::Color fallback, const std::string& where, const Problems& p) {
  vg::Vec3 v = Vec(j, key, {fallback.r, fallback.g, fallback.b}, where, p);
  auto c = [](float f) { return f < 0 ? 0.0f : (f > 1 ? 1.0f : f); };
  return {c(v.x), c(v.y), c(v.z), 1};
}

// An object-valued field; anything else is named and read as an empty object.
const json& Obj(const json& j, const char* key, const std::string& where, const Problems& p) {
  // Static because a reference to it is returned. The other return refers into j itself, so the
  // caller must keep j alive while using the result.
  static const json empty = json::object();
  auto it = j.find(key);
  if (it == j.end()) return empty;
  if (!it->is_object()) {
    p.Bad(where, key, "is not an object");
    return empty;
  }
  return *it;
}

// Three digits, as every stored code is.
bool ValidCode(const std::string& code) {
  // The size test comes first so that the three indexes exist. The casts matter because isdigit is
  // undefined for negative char values. "007" passes; "7" and "0071" do not.
  return code.size() == 3 && std::isdigit(static_cast<unsigned char>(code[0])) &&
         std::isdigit(static_cast<unsigned char>(code[1])) && std::isdigit(static_cast<unsigned char>(code[2]));
}

// Each field keeps the value of base unless j overrides it, which lets tunings be layered. If
// HeroTuning has jumpNormalHeight 5 and the shared tuning says 6, a hero that omits the key gets
// 6.
HeroTuning ReadTuning(const json& j, const HeroTuning& base, const std::string& where, const Problems& p) {
  HeroTuning t = base;
  t.moveLeftRight = Num(j, "moveLeftRight", t.moveLeftRight, where, p);
  t.speedMoveLeftRight = Num(j, "speedMoveLeftRight", t.speedMoveLeftRight, where, p);
  t.speedMoveBack = Num(j, "speedMoveBack", t.speedMoveBack, where, p);
  t.jumpNormalHeight = Num(j, "jumpNormalHeight", t.jumpNormalHeight, where, p);
  t.speedJumpNormal = Num(j, "speedJumpNormal", t.speedJumpNormal, where, p);
  t.jumpPowerHeight = Num(j, "jumpPowerHeight", t.jumpPowerHeight, where, p);
  t.speedJumpPower = Num(j, "speedJumpPower", t.speedJumpPower, where, p);
  t.jumpRocketHeight = Num(j, "jumpRocketHeight", t.jumpRocketHeight, where, p);
  t.speedJumpRocket = Num(j, "speedJumpRocket", t.speedJumpRocket, where, p);
  t.jumpJumperHeight = Num(j, "jumpJumperHeight", t.jumpJumperHeight, where, p);
  t.speedJumpJumper = Num(j, "speedJumpJumper", t.speedJumpJumper, where, p);
  t.jumpCableHeight = Num(j, "jumpCableHeight", t.jumpCableHeight, where, p);
  t.speedJumpCable = Num(j, "speedJumpCable", t.speedJumpCable, where, p);
  t.jumpBonusHeight = Num(j, "jumpBonusHeight", t.jumpBonusHeight, where, p);
  t.speedJumpBonus = Num(j, "speedJumpBonus", t.speedJumpBonus, where, p);
  t.balloonHeight = Num(j, "balloonHeight", t.balloonHeight, where, p);
  t.speedBalloonFly = Num(j, "speedBalloonFly", t.speedBalloonFly, where, p);
  t.numSpeedAct = Num(j, "numSpeedAct", t.numSpeedAct, where, p);
  t.numSpeedAni = Num(j, "numSpeedAni", t.numSpeedAni, where, p);
  // Without a collider object this is an empty one, so both reads below keep the values of base.
  const json& collider = Obj(j, "collider", where, p);
  t.colliderCenter = Vec(collider, "center", t.colliderCenter, where + ".collider", p);
  t.colliderScale = Vec(collider, "scale", t.colliderScale, where + ".collider", p);
  return t;
}

// The match is exact and case-sensitive: "Cap" is reported, then drawn as cap.
HairStyle ReadHair(const std::string& s, const std::string& where, const Problems& p) {
  static const std::pair<const char*, HairStyle> names[] = {
      {"cap", HairStyle::cap},     {"ponytail", HairStyle::ponytail},     {"beanie", HairStyle::beanie},
      {"spiky", HairStyle::spiky}, {"headphones", HairStyle::headphones}, {"bun", HairStyle::bun},
      {"mohawk", HairStyle::mohawk}};
  for (auto& [n, h] : names)
    if (s == n) return h;
  p.Bad(where, "hair", "names no hair style");
  return HairStyle::cap;
}

// The file's word "long" maps to longDeck, since long is a keyword and cannot name an enumerator.
BoardShape ReadShape(const std::string& s, const std::string& where, const Problems& p) {
  if (s == "fins") return BoardShape::fins;
  if (s == "wide") return BoardShape::wide;
  if (s == "long") return BoardShape::longDeck;
  if (s == "twin") return BoardShape::twin;
  // A plain "classic" also arrives here, so only other texts are reported.
  if (s != "classic") p.Bad(where, "shape", "names no board shape");
  return BoardShape::classic;
}

}  // namespace

// Returns a pointer into the vector, or null for an unknown code. It stays valid only while the
// catalogue lives and its characters list is not changed.
const CharacterData* CharacterCatalog::FindCharacter(const std::string& id) const {
  for (const auto& c : characters)
    if (c.idHero == id) return &c;
  return nullptr;
}

// The same lookup and pointer lifetime as FindCharacter, for boards.
const BoardData* CharacterCatalog::FindBoard(const std::string& id) const {
  for (const auto& b : boards)
    if (b.idSkis == id) return &b;
  return nullptr;
}

std::optional<CharacterCatalog> ParseCharacterCatalog(const std::string& jsonText, std::string* error,
                                                      std::vector<std::string>* warnings) {
  // Lets each refusal be a single return statement; the reason is dropped when the caller passed
  // no error string.
  auto fail = [&](const std::string& why) -> std::optional<CharacterCatalog> {
    if (error) *error = why;
    return std::nullopt;
  };
  const Problems p{warnings};
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::exception& e) {
    // The parser's message can quote pieces of the input, so it is escaped before it reaches a log
    // line.
    return fail("is not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
  }
  if (!root.is_object()) return fail("is not a JSON object");
  // Must be read before the characters, because it is the base for every hero's own tuning.
  const HeroTuning shared = ReadTuning(Obj(root, "tuning", "", p), HeroTuning{}, "tuning", p);
  CharacterCatalog cat;
  auto chars = root.find("characters");
  if (chars == root.end() || !chars->is_array() || chars->empty()) return fail("has no \"characters\" list");
  for (size_t i = 0; i < chars->size(); ++i) {
    const json& j = (*chars)[i];
    const std::string where = "characters[" + std::to_string(i) + "]";
    if (!j.is_object()) return fail(where + " is not an object");
    CharacterData c;
    auto id = j.find("idHero");
    // A missing or non-text code becomes empty and so fails the check below; the struct's default
    // code is never used for a listed hero.
    c.idHero = id != j.end() && id->is_string() ? id->get<std::string>() : "";
    if (!ValidCode(c.idHero))
      return fail(where + ".idHero \"" + vg::EscapeForLog(c.idHero) + "\" is not three digits");
    // Searches only the entries already added, so the current one cannot match itself. The code
    // goes into the message unescaped because it has just been checked to be three digits.
    if (cat.FindCharacter(c.idHero)) return fail(where + ": character code " + c.idHero + " is listed twice");
    c.codeBody = Str(j, "codeBody", "N01", where, p);
    c.name = Str(j, "name", c.idHero, where, p);
    // A negative price becomes 0 without a warning.
    c.costHero = std::max(0.0f, Num(j, "costHero", c.costHero, where, p));
    // The cast drops the fraction, so 2.7 becomes 2.
    c.noteHero = static_cast<int>(Num(j, "noteHero", 0, where, p));
    c.tuning = ReadTuning(Obj(j, "tuning", where, p), shared, where + ".tuning", p);
    const std::string at = where + ".body";
    const json& body = Obj(j, "body", where, p);
    // Proportions are clamped silently, unlike type errors: a height of 3 becomes 1.5.
    c.body.height = std::clamp(Num(body, "height", 1, at, p), 0.5f, 1.5f);
    c.body.build = std::clamp(Num(body, "build", 1, at, p), 0.5f, 1.5f);
    c.body.head = std::clamp(Num(body, "head", 1, at, p), 0.5f, 1.5f);
    // A hair value that is not text is reported by Str, which hands on "cap"; ReadHair accepts
    // that, so one mistake gives one warning.
    c.body.hair = ReadHair(Str(body, "hair", "cap", at, p), at, p);
    c.body.skin = Col(body, "skin", {0.9f, 0.75f, 0.6f}, at, p);
    c.body.top = Col(body, "top", {0.8f, 0.2f, 0.2f}, at, p);
    c.body.bottom = Col(body, "bottom", {0.2f, 0.3f, 0.5f}, at, p);
    c.body.shoes = Col(body, "shoes", {0.9f, 0.9f, 0.9f}, at, p);
    c.body.hairColor = Col(body, "hairColor", {0.2f, 0.15f, 0.1f}, at, p);
    c.body.accent = Col(body, "accent", {1, 0.8f, 0.2f}, at, p);
    cat.characters.push_back(std::move(c));
  }
  // Boards are checked after all characters, so a file with faults in both lists is refused with
  // the character's fault.
  auto boards = root.find("boards");
  if (boards == root.end() || !boards->is_array() || boards->empty()) return fail("has no \"boards\" list");
  for (size_t i = 0; i < boards->size(); ++i) {
    const json& j = (*boards)[i];
    const std::string where = "boards[" + std::to_string(i) + "]";
    if (!j.is_object()) return fail(where + " is not an object");
    BoardData b;
    auto id = j.find("idSkis");
    b.idSkis = id != j.end() && id->is_string() ? id->get<std::string>() : "";
    if (!ValidCode(b.idSkis)) return fail(where + ".idSkis \"" + vg::EscapeForLog(b.idSkis) + "\" is not three digits");
    // Codes are unique per list only; a board may share its code with a hero.
    if (cat.FindBoard(b.idSkis)) return fail(where + ": board code " + b.idSkis + " is listed twice");
    b.name = Str(j, "name", b.idSkis, where, p);
    b.costSkis = std::max(0.0f, Num(j, "costSkis", b.costSkis, where, p));
    b.noteSkis = static_cast<int>(Num(j, "noteSkis", 0, where, p));
    b.shape = ReadShape(Str(j, "shape", "classic", where, p), where, p);
    b.deck = Col(j, "deck", {0.8f, 0.2f, 0.2f}, where, p);
    b.stripe = Col(j, "stripe", {1, 1, 1}, where, p);
    b.glow = Col(j, "glow", {1, 0.6f, 0.2f}, where, p);
    // Deck sizes are clamped without a warning: a length of 5 becomes 3, a width of 0.1 becomes
    // 0.3.
    b.length = std::clamp(Num(j, "length", 2, where, p), 1.0f, 3.0f);
    b.width = std::clamp(Num(j, "width", 0.6f, where, p), 0.3f, 1.2f);
    cat.boards.push_back(std::move(b));
  }
  return cat;
}

std::optional<CharacterCatalog> LoadCharacterCatalog(const std::string& path, std::string* error,
                                                     std::vector<std::string>* warnings) {
  // Binary mode hands the bytes to the parser without newline translation.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // An empty file leaves ss empty but f good, so it is refused by the parser as invalid JSON, not
  // as unreadable.
  if (f) ss << f.rdbuf();
  if (!f || f.bad()) {
    if (error) *error = "characters file " + path + " cannot be read";
    return std::nullopt;
  }
  // Messages are collected locally first so that the path can be put before them.
  std::string why;
  std::vector<std::string> found;
  auto cat = ParseCharacterCatalog(ss.str(), &why, &found);
  if (!cat && error) *error = "characters file " + path + " " + why;
  // Runs on failure too, so warnings found before the refusal still reach the caller.
  if (warnings)
    for (const std::string& w : found) warnings->push_back("characters file " + path + ": " + w);
  return cat;
}

std::string GameCharactersPath() { return vg::AssetPath("characters/characters.json"); }

const CharacterCatalog& GameCharacters() {
  // Initialised on the first call, and by only one thread. If the load throws, the static stays
  // uninitialised and the next call reads the file again.
  static const CharacterCatalog catalog = [] {
    std::string error;
    std::vector<std::string> warnings;
    auto c = LoadCharacterCatalog(GameCharactersPath(), &error, &warnings);
    // Logged before the throw, so warnings are heard even when the file is refused.
    for (const std::string& w : warnings) vg::LogWarn("characters", w);
    if (!c) throw CharacterDataError(error);
    return *std::move(c);
  }();
  return catalog;
}

}  // namespace velgrim
