#pragma once
// The characters and boards the shop sells, read from assets/characters/characters.json:
// identity, price, the hero's movement tuning and the look of its procedural body.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace velgrim {

// Movement values a character's scene object sets on its HeroController.
struct HeroTuning {
  float moveLeftRight = 5;
  float speedMoveLeftRight = 1;
  float speedMoveBack = 1;
  float jumpNormalHeight = 5, speedJumpNormal = 1;
  float jumpPowerHeight = 7, speedJumpPower = 1;
  float jumpRocketHeight = 20, speedJumpRocket = 1;
  float jumpJumperHeight = 20, speedJumpJumper = 1;
  float jumpCableHeight = 20, speedJumpCable = 1;
  float jumpBonusHeight = 10, speedJumpBonus = 1;
  float balloonHeight = 100, speedBalloonFly = 1;
  float numSpeedAct = 2;
  float numSpeedAni = 3;
  // The collision-shape holder: local position and scale of a unit box.
  vg::Vec3 colliderCenter{0, 0.5f, 0};
  vg::Vec3 colliderScale{1, 1, 1};
};

enum class HairStyle { cap, ponytail, beanie, spiky, headphones, bun, mohawk };

struct BodyLook {
  float height = 1;  // overall scale of the figure
  float build = 1;   // width of torso and limbs
  float head = 1;    // head size
  HairStyle hair = HairStyle::cap;
  vg::Color skin, top, bottom, shoes, hairColor, accent;
};

struct CharacterData {
  std::string idHero = "001";
  std::string codeBody = "N01";
  std::string name;
  float costHero = 10000;
  int noteHero = 0;
  HeroTuning tuning;
  BodyLook body;
};

enum class BoardShape { classic, fins, wide, longDeck, twin };

struct BoardData {
  std::string idSkis = "001";
  std::string name;
  float costSkis = 10000;
  int noteSkis = 0;
  BoardShape shape = BoardShape::classic;
  vg::Color deck, stripe, glow;
  float length = 2, width = 0.6f;
};

struct CharacterCatalog {
  std::vector<CharacterData> characters;
  std::vector<BoardData> boards;

  const CharacterData* FindCharacter(const std::string& id) const;
  const BoardData* FindBoard(const std::string& id) const;
};

class CharacterDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the catalogue. A malformed file or one without characters or boards gives nullopt
// and one line in error naming the entry; a missing optional value takes its default, and so
// does one of the wrong type or out of range, with one line naming it in warnings.
std::optional<CharacterCatalog> ParseCharacterCatalog(const std::string& jsonText, std::string* error,
                                                      std::vector<std::string>* warnings = nullptr);
// The same from a file; every line names the file.
std::optional<CharacterCatalog> LoadCharacterCatalog(const std::string& path, std::string* error,
                                                     std::vector<std::string>* warnings = nullptr);
// characters/characters.json of the asset folder (VELGRIM_ASSETS).
std::string GameCharactersPath();
// The game's own catalogue, read once (its warnings logged). Throws CharacterDataError when the
// file cannot be used; the game reads it before its first frame and stops with that line.
const CharacterCatalog& GameCharacters();

}  // namespace velgrim
