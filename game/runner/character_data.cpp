#include "game/runner/character_data.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"

namespace velgrim {

namespace {

using nlohmann::json;

float Num(const json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return (it != j.end() && it->is_number()) ? it->get<float>() : fallback;
}

std::string Str(const json& j, const char* key, const std::string& fallback) {
  auto it = j.find(key);
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

vg::Vec3 Vec(const json& j, const char* key, vg::Vec3 fallback) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() != 3) return fallback;
  for (const auto& v : *it)
    if (!v.is_number()) return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

vg::Color Col(const json& j, const char* key, vg::Color fallback) {
  vg::Vec3 v = Vec(j, key, {fallback.r, fallback.g, fallback.b});
  auto c = [](float f) { return f < 0 ? 0.0f : (f > 1 ? 1.0f : f); };
  return {c(v.x), c(v.y), c(v.z), 1};
}

// Three digits, as every stored code is.
bool ValidCode(const std::string& code) {
  return code.size() == 3 && std::isdigit(static_cast<unsigned char>(code[0])) &&
         std::isdigit(static_cast<unsigned char>(code[1])) && std::isdigit(static_cast<unsigned char>(code[2]));
}

HeroTuning ReadTuning(const json& j, const HeroTuning& base) {
  HeroTuning t = base;
  if (!j.is_object()) return t;
  t.moveLeftRight = Num(j, "moveLeftRight", t.moveLeftRight);
  t.speedMoveLeftRight = Num(j, "speedMoveLeftRight", t.speedMoveLeftRight);
  t.speedMoveBack = Num(j, "speedMoveBack", t.speedMoveBack);
  t.jumpNormalHeight = Num(j, "jumpNormalHeight", t.jumpNormalHeight);
  t.speedJumpNormal = Num(j, "speedJumpNormal", t.speedJumpNormal);
  t.jumpPowerHeight = Num(j, "jumpPowerHeight", t.jumpPowerHeight);
  t.speedJumpPower = Num(j, "speedJumpPower", t.speedJumpPower);
  t.jumpRocketHeight = Num(j, "jumpRocketHeight", t.jumpRocketHeight);
  t.speedJumpRocket = Num(j, "speedJumpRocket", t.speedJumpRocket);
  t.jumpJumperHeight = Num(j, "jumpJumperHeight", t.jumpJumperHeight);
  t.speedJumpJumper = Num(j, "speedJumpJumper", t.speedJumpJumper);
  t.jumpCableHeight = Num(j, "jumpCableHeight", t.jumpCableHeight);
  t.speedJumpCable = Num(j, "speedJumpCable", t.speedJumpCable);
  t.jumpBonusHeight = Num(j, "jumpBonusHeight", t.jumpBonusHeight);
  t.speedJumpBonus = Num(j, "speedJumpBonus", t.speedJumpBonus);
  t.balloonHeight = Num(j, "balloonHeight", t.balloonHeight);
  t.speedBalloonFly = Num(j, "speedBalloonFly", t.speedBalloonFly);
  t.numSpeedAct = Num(j, "numSpeedAct", t.numSpeedAct);
  t.numSpeedAni = Num(j, "numSpeedAni", t.numSpeedAni);
  if (auto it = j.find("collider"); it != j.end() && it->is_object()) {
    t.colliderCenter = Vec(*it, "center", t.colliderCenter);
    t.colliderScale = Vec(*it, "scale", t.colliderScale);
  }
  return t;
}

HairStyle ReadHair(const std::string& s) {
  static const std::pair<const char*, HairStyle> names[] = {
      {"cap", HairStyle::cap},     {"ponytail", HairStyle::ponytail},     {"beanie", HairStyle::beanie},
      {"spiky", HairStyle::spiky}, {"headphones", HairStyle::headphones}, {"bun", HairStyle::bun},
      {"mohawk", HairStyle::mohawk}};
  for (auto& [n, h] : names)
    if (s == n) return h;
  return HairStyle::cap;
}

BoardShape ReadShape(const std::string& s) {
  if (s == "fins") return BoardShape::fins;
  if (s == "wide") return BoardShape::wide;
  if (s == "long") return BoardShape::longDeck;
  if (s == "twin") return BoardShape::twin;
  return BoardShape::classic;
}

}  // namespace

const CharacterData* CharacterCatalog::FindCharacter(const std::string& id) const {
  for (const auto& c : characters)
    if (c.idHero == id) return &c;
  return nullptr;
}

const BoardData* CharacterCatalog::FindBoard(const std::string& id) const {
  for (const auto& b : boards)
    if (b.idSkis == id) return &b;
  return nullptr;
}

std::optional<CharacterCatalog> ParseCharacterCatalog(const std::string& jsonText, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<CharacterCatalog> {
    if (error) *error = why;
    return std::nullopt;
  };
  json root = json::parse(jsonText, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
  const HeroTuning shared = ReadTuning(root.value("tuning", json::object()), HeroTuning{});
  CharacterCatalog cat;
  auto chars = root.find("characters");
  if (chars == root.end() || !chars->is_array() || chars->empty()) return fail("no \"characters\" list");
  for (const auto& j : *chars) {
    if (!j.is_object()) return fail("a character entry is not an object");
    CharacterData c;
    c.idHero = Str(j, "idHero", "");
    if (!ValidCode(c.idHero)) return fail("character code \"" + c.idHero + "\" is not three digits");
    if (cat.FindCharacter(c.idHero)) return fail("character code " + c.idHero + " is listed twice");
    c.codeBody = Str(j, "codeBody", "N01");
    c.name = Str(j, "name", c.idHero);
    c.costHero = std::max(0.0f, Num(j, "costHero", c.costHero));
    c.noteHero = static_cast<int>(Num(j, "noteHero", 0));
    c.tuning = ReadTuning(j.value("tuning", json::object()), shared);
    const json body = j.value("body", json::object());
    c.body.height = std::clamp(Num(body, "height", 1), 0.5f, 1.5f);
    c.body.build = std::clamp(Num(body, "build", 1), 0.5f, 1.5f);
    c.body.head = std::clamp(Num(body, "head", 1), 0.5f, 1.5f);
    c.body.hair = ReadHair(Str(body, "hair", "cap"));
    c.body.skin = Col(body, "skin", {0.9f, 0.75f, 0.6f});
    c.body.top = Col(body, "top", {0.8f, 0.2f, 0.2f});
    c.body.bottom = Col(body, "bottom", {0.2f, 0.3f, 0.5f});
    c.body.shoes = Col(body, "shoes", {0.9f, 0.9f, 0.9f});
    c.body.hairColor = Col(body, "hairColor", {0.2f, 0.15f, 0.1f});
    c.body.accent = Col(body, "accent", {1, 0.8f, 0.2f});
    cat.characters.push_back(std::move(c));
  }
  auto boards = root.find("boards");
  if (boards == root.end() || !boards->is_array() || boards->empty()) return fail("no \"boards\" list");
  for (const auto& j : *boards) {
    if (!j.is_object()) return fail("a board entry is not an object");
    BoardData b;
    b.idSkis = Str(j, "idSkis", "");
    if (!ValidCode(b.idSkis)) return fail("board code \"" + b.idSkis + "\" is not three digits");
    if (cat.FindBoard(b.idSkis)) return fail("board code " + b.idSkis + " is listed twice");
    b.name = Str(j, "name", b.idSkis);
    b.costSkis = std::max(0.0f, Num(j, "costSkis", b.costSkis));
    b.noteSkis = static_cast<int>(Num(j, "noteSkis", 0));
    b.shape = ReadShape(Str(j, "shape", "classic"));
    b.deck = Col(j, "deck", {0.8f, 0.2f, 0.2f});
    b.stripe = Col(j, "stripe", {1, 1, 1});
    b.glow = Col(j, "glow", {1, 0.6f, 0.2f});
    b.length = std::clamp(Num(j, "length", 2), 1.0f, 3.0f);
    b.width = std::clamp(Num(j, "width", 0.6f), 0.3f, 1.2f);
    cat.boards.push_back(std::move(b));
  }
  return cat;
}

std::optional<CharacterCatalog> LoadCharacterCatalog(const std::string& path, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string why;
  auto cat = ParseCharacterCatalog(ss.str(), &why);
  if (!cat && error) *error = path + ": " + why;
  return cat;
}

const CharacterCatalog& GameCharacters() {
  static const CharacterCatalog catalog = [] {
    std::string error;
    auto c = LoadCharacterCatalog(std::string(VELGRIM_ASSETS_DIR) + "/characters/characters.json", &error);
    if (c) return *c;
    // The game still runs with the first character and board on their fall-back values.
    vg::LogError("characters", error);
    CharacterCatalog fallback;
    fallback.characters.push_back(CharacterData{});
    fallback.boards.push_back(BoardData{});
    return fallback;
  }();
  return catalog;
}

}  // namespace velgrim
