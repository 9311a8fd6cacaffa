// The character and board catalogue: the game's own file, and bounded reactions to bad data.
#include <gtest/gtest.h>

#include <set>

#include "game/runner/character_data.h"

namespace velgrim {
namespace {

TEST(CharacterCatalog, GameFileHasSevenCharactersAndTenBoards) {
  std::string error;
  auto cat = LoadCharacterCatalog(std::string(VELGRIM_SOURCE_DIR) + "/assets/characters/characters.json", &error);
  ASSERT_TRUE(cat) << error;
  ASSERT_EQ(cat->characters.size(), 7u);
  ASSERT_EQ(cat->boards.size(), 10u);
  EXPECT_EQ(cat->characters[0].idHero, "001");
  EXPECT_EQ(cat->boards[0].idSkis, "001");
  ASSERT_TRUE(cat->FindCharacter("002"));  // the reward character and board exist
  ASSERT_TRUE(cat->FindBoard("002"));
  std::set<std::string> bodies;
  for (const auto& c : cat->characters) {
    bodies.insert(c.codeBody);
    // The track lays lanes 5 apart: every character must change lanes onto them.
    EXPECT_FLOAT_EQ(c.tuning.moveLeftRight, 5) << c.idHero;
    EXPECT_GT(c.tuning.speedMoveLeftRight * c.tuning.numSpeedAct, 10) << c.idHero;
  }
  EXPECT_EQ(bodies.size(), 7u);  // each body has its own mounting entries
}

TEST(CharacterCatalog, BadDataIsRefusedWithOneClearLine) {
  struct Case { const char* text; const char* expect; };
  const Case cases[] = {
      {"not json", "is not valid JSON"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"characters":[{"idHero":"001","costHero":1e999}],"boards":[{"idSkis":"001"}]})", "is not valid JSON"},
      {R"({"characters":[{"idHero":"001"}, 7],"boards":[{"idSkis":"001"}]})", "characters[1] is not an object"},
      {R"({"boards":[{"idSkis":"001"}]})", "no \"characters\" list"},
      {R"({"characters":[{"idHero":"1"}],"boards":[{"idSkis":"001"}]})", "is not three digits"},
      {R"({"characters":[{"idHero":"001"},{"idHero":"001"}],"boards":[{"idSkis":"001"}]})", "listed twice"},
      {R"({"characters":[{"idHero":"001"}],"boards":[]})", "no \"boards\" list"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCharacterCatalog(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
}

TEST(CharacterCatalog, WrongTypesFallBackWithALineEachAndColoursAreClamped) {
  std::string error;
  std::vector<std::string> warnings;
  auto cat = ParseCharacterCatalog(
      R"({"tuning":{"speedMoveLeftRight":9},
          "characters":[{"idHero":"004","costHero":"cheap","tuning":{"jumpNormalHeight":6},
                         "body":{"skin":[2,-1,0.5],"height":9,"hair":"afro"}, "noteHero": 1e300}],
          "boards":[{"idSkis":"010","width":[1]}]})",
      &error, &warnings);
  ASSERT_TRUE(cat) << error;
  // Out-of-range clamps (skin, height) are the file's documented limits; only what could not be
  // read at all is named.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "characters[0].costHero is not a number; using its default",
                          "characters[0].noteHero is out of range; using its default",
                          "characters[0].body.hair names no hair style; using its default",
                          "boards[0].width is not a number; using its default",
                      }));
  EXPECT_EQ(cat->characters[0].noteHero, 0);
  const auto& c = cat->characters[0];
  EXPECT_FLOAT_EQ(c.costHero, 10000);
  EXPECT_FLOAT_EQ(c.tuning.speedMoveLeftRight, 9);  // shared tuning
  EXPECT_FLOAT_EQ(c.tuning.jumpNormalHeight, 6);    // the character's own
  EXPECT_EQ(c.body.skin, (vg::Color{1, 0, 0.5f, 1}));
  EXPECT_FLOAT_EQ(c.body.height, 1.5f);
  EXPECT_FLOAT_EQ(cat->boards[0].width, 0.6f);
}

}  // namespace
}  // namespace velgrim
