// The boards as the game reads them: which rows become rivals, which row is the player's, how a
// list is built from a reply, and the friends' scores read from the social network's replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_text.h"
#include "game/scores/board_list.h"
#include "game/scores/friends_scores.h"
#include "game/scores/load_list_enemy.h"
#include "game/ui/all_languages.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

// A reply that does not parse becomes an empty board, so in these tests a bad reply shows up as
// missing rows and not as a read of an empty optional.
Board Rows(const std::string& reply) {
  auto b = ParseBoardReply(reply);
  return b ? *b : Board{};
}

class ScoresBoardsTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    AllLanguages::EnsureBuilt();
    // With both set to "Null", a row such as "Null;Null;500" counts as the player's own as soon as
    // its score matches too. The replies below rely on this.
    Modules::fbName = "Null";
    Modules::fbLinkAvatar = "Null";
  }
};

TEST_F(ScoresBoardsTest, RivalsAreTheRowsAtOrAboveTheBestBestFirstWithoutThePlayer) {
  struct Case {
    const char* what;
    std::string reply;
    float best;
    std::vector<float> scores;
    std::vector<std::string> names;
  };
  // In the first case row c, at exactly 500, stays because the limit includes the best. In the
  // third, two rows match the player's name, avatar and best of 500; just one is taken out and its
  // twin stays as a rival called "Null". In the fourth, c is lost although 600 is above 100,
  // because reading stopped at b.
  const Case cases[] = {
      {"rows below the best are skipped", "a;Null;900\nb;Null;700\nc;Null;500\nd;Null;300\n", 500, {900, 700, 500},
       {"a", "b", "c"}},
      {"a best above every row", "a;Null;900\nb;Null;700\n", 901, {}, {}},
      {"the player's own row (its name, avatar and best) is no rival",
       "a;Null;900\nNull;Null;500\nNull;Null;500\nd;Null;300\n", 500, {900, 500}, {"a", "Null"}},
      {"a value that is no integer ends the reply there", "a;Null;900\nb;Null;7x0\nc;Null;600\n", 100, {900}, {"a"}},
      {"a row with two fields ends it too, the rows before it kept", "a;Null;900\nb;700\nc;Null;600\n", 100, {900},
       {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three lists are globals shared by all the cases, so they are emptied to keep one case's
    // rivals out of the next one's result.
    Modules::fbHighScore.clear();
    Modules::fbNameEnemy.clear();
    Modules::fbAvatarEnemy.clear();
    // OwnRowOnScoreBoard() takes no argument and follows this global, so it must agree with the
    // best passed to FillRivalLists.
    Modules::totalScore = c.best;
    LoadListEnemy::FillRivalLists(Rows(c.reply), c.best);
    EXPECT_EQ(Modules::fbHighScore, c.scores);
    EXPECT_EQ(Modules::fbNameEnemy, c.names);
    EXPECT_EQ(Modules::fbAvatarEnemy.size(), c.names.size());
  }
}

TEST_F(ScoresBoardsTest, ThePlayersRowIsTheFirstWithTheirNameAvatarAndScore) {
  Modules::totalScore = 234.5f;  // posted as 234
  const Board board = Rows("Ann;Null;900\nNull;Null;500\nNull;Null;234\nNull;Null;234\n");
  // Row 1 has the right name and avatar but 500 points, so it is passed over. Rows 2 and 3 both
  // match in full, and the lower index is returned.
  EXPECT_EQ(FindOwnRow(board, OwnRowOnScoreBoard()), 2);
  Modules::fbName = "Ann";
  Modules::fbLinkAvatar = "";  // posted as "Null"
  Modules::totalScore = 900;
  EXPECT_EQ(FindOwnRow(board, OwnRowOnScoreBoard()), 0);
  // On the race board the value is not a score; with no name the player cannot be told apart.
  EXPECT_EQ(FindOwnRow(Rows("Bo;Null;9\nAnn;Null;3\n"), *OwnRowOnRaceBoard()), 1);
  // The race board's own row depends on a name being set. The dereference above is valid because
  // the name is still "Ann" there; from here on the optional is empty and must not be
  // dereferenced.
  Modules::fbName = "Null";
  EXPECT_FALSE(OwnRowOnRaceBoard().has_value());
}

TEST_F(ScoresBoardsTest, AListHasOneRowPerLineNumberedInOrderWithEverySecondLineShaded) {
  vg::World world;
  world.MakeCurrent();
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(world, "Canvas");
  std::string reply;
  for (int i = 0; i < 30; ++i) reply += "P" + std::to_string(i) + ";http://127.0.0.1:9/" + std::to_string(i) + ".png;" +
                                        std::to_string(3000 - i) + "\n";
  reply += "Null;Null;12\n";  // a 31st row: past the limit
  const Board board = Rows(reply);
  // The reply has 31 lines, and the last one is well formed, so it is the limit of 30 that drops
  // it and not a parse error.
  ASSERT_EQ(board.rows.size(), 30u);
  std::vector<int> loads;
  BoardListSetup setup;
  setup.parent = canvas->gameObject();
  setup.ownIndex = 4;
  // The loader receives the zero-based index while the row carries a rank from 1, so the first
  // call has index 0 and rank 1.
  setup.loadAvatar = [&](const BoardRow& row, int index, vg::ui::Image* avatar) {
    EXPECT_EQ(row.rank, index + 1);
    EXPECT_NE(avatar, nullptr);
    loads.push_back(index);
  };
  vg::ui::ScrollList* list = BuildBoardList(board, setup);
  ASSERT_NE(list, nullptr);
  // A wrong count has to stop the test here, because the loop below indexes thirty rows without
  // checking.
  ASSERT_EQ(list->rows().size(), 30u);
  EXPECT_EQ(loads.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    vg::Object* row = list->rows()[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(TextOf(row->Find("Index"))->text(), std::to_string(i + 1));
    EXPECT_EQ(TextOf(row->Find("Name"))->text(), "P" + std::to_string(i));
    EXPECT_EQ(TextOf(row->Find("Score"))->text(), std::to_string(3000 - i));
    const vg::Color back = row->GetComponent<vg::ui::Image>()->color;
    if (i == 4) {
      EXPECT_TRUE(row->Find("Own")->activeSelf()) << "the player's row is marked";
    } else {
      EXPECT_FALSE(row->Find("Own")->activeSelf());
      // Both parities are compared: index 1, the second line, must have the line colour, and index
      // 2 must not. The player's row is left out of this check.
      EXPECT_EQ(back == Modules::colorListLine, i % 2 == 1) << "rows 2, 4 … 30 take the line colour";
    }
  }
}

TEST_F(ScoresBoardsTest, NamesShowAsReceivedExceptTheAbsentName) {
  vg::World world;
  world.MakeCurrent();
  vg::Object* parent = vg::ui::CreateCanvas(world, "Canvas")->gameObject();
  Modules::indexLanguage = AllLanguages::IndexOfCode("FR");
  BoardListSetup setup;
  setup.parent = parent;
  vg::ui::ScrollList* list = BuildBoardList(Rows("Null;Null;10\n<color=red>Eve</color>;Null;9\n"), setup);
  ASSERT_EQ(list->rows().size(), 2u);
  // The stored name "Null" stands for no name and is replaced by the text of the chosen language,
  // here French. The expected words come from the same language table, so a new translation does
  // not break the test.
  EXPECT_EQ(TextOf(list->rows()[0]->Find("Name"))->text(), AllLanguages::Text(AllLanguages::topNoName, Modules::indexLanguage));
  vg::ui::Text* hostile = TextOf(list->rows()[1]->Find("Name"));
  EXPECT_EQ(hostile->text(), "<color=red>Eve</color>");
  EXPECT_FALSE(hostile->style.richText) << "another player's name is never read as mark-up";
}

// A row is read from the side its language starts lines at: rank, avatar, name, then the value
// at the far end; the player's gold edge is at the start. The same row changes sides when the
// language does.
TEST_F(ScoresBoardsTest, ARowStartsAtTheSideItsLanguageReadsFrom) {
  vg::World world;
  world.MakeCurrent();
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(world, "Canvas");
  BoardListSetup setup;
  setup.parent = canvas->gameObject();
  setup.ownIndex = 0;
  vg::ui::ScrollList* list = BuildBoardList(Rows("Ann;Null;900\n"), setup);
  ASSERT_EQ(list->rows().size(), 1u);
  vg::Object* row = list->rows()[0];
  struct Case {
    const char* language;
    bool fromRight;
  };
  // One row is refilled three times. Returning to "SA" after "EN" shows that a refill sets every
  // position anew in both directions, with nothing left over from the language before.
  for (const Case& c : {Case{"SA", true}, Case{"EN", false}, Case{"SA", true}}) {
    SCOPED_TRACE(c.language);
    Modules::indexLanguage = AllLanguages::IndexOfCode(c.language);
    FillBoardRow(row, BoardRow{1, "Ann", "Null", "900"}, 0, true);
    // The rectangles read below are results of the layout, so it has to run after the refill and
    // before x() is called.
    canvas->UpdateLayout();
    // The centre of a part is compared, not an edge, so the order holds whatever the widths of the
    // parts are.
    auto x = [row](const char* part) {
      const vg::Rect r = vg::ui::RectOf(row->Find(part))->screenRect();
      return r.x + r.w / 2;
    };
    // Distance from the line's start edge, whichever side it is.
    auto fromStart = [&](const char* part) { return c.fromRight ? -x(part) : x(part); };
    EXPECT_LT(fromStart("Own"), fromStart("Index"));
    EXPECT_LT(fromStart("Index"), fromStart("Avatar"));
    EXPECT_LT(fromStart("Avatar"), fromStart("Name"));
    EXPECT_LT(fromStart("Name"), fromStart("Score"));
    EXPECT_EQ(TextOf(row->Find("Score"))->style.halign, c.fromRight ? vg::HAlign::Left : vg::HAlign::Right)
        << "the value sits against the row's far edge";
  }
}

TEST_F(ScoresBoardsTest, FriendsScoresComeFromTheNetworksReply) {
  // Two of the five entries can be used. The others have a score that is text, no score at all, or
  // are a bare number instead of an object. An id may be text or a number, as 13 shows.
  const std::string reply = R"({"data": [
      {"score": 1200, "user": {"name": "Ana Maria Lopez", "id": "11"}},
      {"score": "high", "user": {"name": "Bad", "id": "12"}},
      {"score": 900.5, "user": {"name": "Bo", "id": 13}},
      {"user": {"name": "No score", "id": "14"}},
      7]})";
  const Board b = FriendsScores::ScoresToBoard(reply);
  ASSERT_EQ(b.rows.size(), 2u);
  EXPECT_EQ(b.rows[0].name, "Ana") << "the first word of the friend's name";
  EXPECT_EQ(b.rows[0].avatar, "11");
  EXPECT_EQ(b.rows[0].value, "1200");
  // Ranks count the rows that were kept: this friend is third in the reply but gets rank 2, so the
  // list has no gaps.
  EXPECT_EQ(b.rows[1].rank, 2);
  EXPECT_EQ(b.rows[1].avatar, "13");
  EXPECT_EQ(b.rows[1].value, "900");  // 900.5 to the even neighbour
  // Text that is not JSON, an array at the top, a missing "data" and a "data" that is no array all
  // give an empty board without throwing.
  for (const char* none : {"", "not json", "[]", R"({"paging": {}})", R"({"data": {}})"})
    EXPECT_TRUE(FriendsScores::ScoresToBoard(none).rows.empty()) << none;

  // The network keeps the higher of its stored score and the local best.
  const std::string stored = R"({"data": [{"score": 1000, "user": {"name": "Me", "id": "1"}}]})";
  // The larger value wins: 1000 against 900 keeps the stored one, 800 against 900 takes the local
  // one. With no stored entry the local best is used, and an entry without a name still counts.
  EXPECT_EQ(FriendsScores::ScoreToPost(stored, 900), 1000);
  EXPECT_EQ(FriendsScores::ScoreToPost(R"({"data": [{"score": 800, "user": {"id": "1"}}]})", 900), 900);
  EXPECT_EQ(FriendsScores::ScoreToPost(R"({"data": []})", 900), 900);
}

}  // namespace
}  // namespace velgrim
