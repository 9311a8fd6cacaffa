// The score service's reply and form rules, without a network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scores/score_service_client.h"

namespace velgrim {
namespace {

// The match covers the whole body, so a trailing line feed, a leading space, other letter case or
// an error text all count as a refusal.
TEST(ScoresProtocolTest, OnlyExactDoneAcceptsAPost) {
  struct Case { const char* body; bool accepted; };
  const Case cases[] = {
      {"Done", true},    {"Done\n", false}, {"done", false},     {"DONE", false},   {" Done", false},
      {"", false},       {"Done\r\n", false}, {"Refused: wrong secret", false}, {"null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPostAccepted(c.body), c.accepted) << "body: \"" << c.body << "\"";
}

TEST(ScoresProtocolTest, BoardRepliesBecomeNumberedRows) {
  struct Row { std::string name, avatar, value; };
  struct Case {
    const char* label;
    std::string body;
    bool hasBoard;
    std::vector<Row> rows;
    // True unless a case says otherwise. Only replies that break off at a row with too few fields
    // set it to false, and the cases without a board never reach the comparison.
    bool complete = true;
  };
  const Case cases[] = {
      {"null", "null", false, {}},
      {"empty", "", false, {}},
      {"Null is a board name, not the no-board word", "Null", true, {}, false},
      {"only line feeds", "\n\n\n", true, {}},
      {"two rows and a final line feed",
       "Ann;http://a/1.png;900\nBo;Null;850\n",
       true,
       {{"Ann", "http://a/1.png", "900"}, {"Bo", "Null", "850"}}},
      {"empty lines between rows are skipped", "\nAnn;Null;9\n\n\nBo;Null;8", true, {{"Ann", "Null", "9"}, {"Bo", "Null", "8"}}},
      {"fields after the third are ignored", "Ann;Null;9;extra;more\n", true, {{"Ann", "Null", "9"}}},
      {"empty fields are fields", ";;\n", true, {{"", "", ""}}},
      {"names are kept as received", "Zoë Ünal;Null;7\n", true, {{"Zoë Ünal", "Null", "7"}}},
      {"a short row ends the reply there", "Ann;Null;9\nbroken;row\nBo;Null;8\n", true, {{"Ann", "Null", "9"}}, false},
      {"a carriage return stays in the value", "Ann;Null;9\r\n", true, {{"Ann", "Null", "9\r"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto board = ParseBoardReply(c.body);
    // Fatal on a mismatch, because the lines below read through the optional. "Null" with a
    // capital must get past here: it is a row of one field, so it gives a board with no rows that
    // is not complete.
    ASSERT_EQ(board.has_value(), c.hasBoard);
    if (!board) continue;
    EXPECT_EQ(board->complete, c.complete);
    ASSERT_EQ(board->rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      // Ranks count kept rows from 1, not lines. In "\nAnn;Null;9\n\n\nBo;Null;8" Bo is on the
      // fifth line but has rank 2.
      EXPECT_EQ(board->rows[i].rank, static_cast<int>(i) + 1);
      EXPECT_EQ(board->rows[i].name, c.rows[i].name);
      EXPECT_EQ(board->rows[i].avatar, c.rows[i].avatar);
      EXPECT_EQ(board->rows[i].value, c.rows[i].value);
    }
  }
}

TEST(ScoresProtocolTest, BoardsStopAtTheLimitInServerOrder) {
  std::string body;
  // The rows run from p0 with value 0 to p44 with value 44. Values climb so that a parser that
  // sorted best first would start at p44 and be caught by the name checks below.
  for (int i = 0; i < 45; ++i) {
    const std::string n = std::to_string(i);
    body.append("p").append(n).append(";Null;").append(n).append("\n");
  }
  auto board = ParseBoardReply(body);
  ASSERT_TRUE(board);
  ASSERT_EQ(board->rows.size(), 30u);
  // Never sorted: rows keep the server's order even when the values climb.
  EXPECT_EQ(board->rows.front().name, "p0");
  EXPECT_EQ(board->rows.back().name, "p29");
  EXPECT_EQ(board->rows.back().rank, 30);
}

TEST(ScoresProtocolTest, RowValuesReadAsIntegersOnlyWhenTheyAreOne) {
  // An empty optional means the text is not an integer, which keeps it apart from a real 0.
  struct Case { const char* value; std::optional<int> number; };
  const Case cases[] = {
      {"900", 900},        {"0", 0},          {"-5", -5},        {"2147483647", 2147483647},
      {"2147483648", {}},  {"", {}},          {"12a", {}},       {"+3", {}},
      {" 4", {}},          {"4.0", {}},       {"9\r", {}},
  };
  // The whole text has to be one int. 2147483647 is the largest that fits and one more gives
  // nothing, as do a plus sign, a leading space and a left-over carriage return.
  for (const Case& c : cases) {
    BoardRow row;
    row.value = c.value;
    EXPECT_EQ(row.ValueAsInt(), c.number) << "value: \"" << c.value << "\"";
  }
}

TEST(ScoresProtocolTest, RoundingSendsHalvesToTheEvenNeighbour) {
  struct Case { double in; int out; };
  const Case cases[] = {
      {234.5, 234}, {235.5, 236}, {0.5, 0},     {1.5, 2},      {2.5, 2},        {-0.5, 0},  {-1.5, -2},
      {-2.5, -2},   {234.49, 234}, {234.51, 235}, {100, 100},   {1e12, 2147483647}, {-1e12, -2147483647 - 1},
  };
  // 234.5 lies midway between 234 and 235 and goes to the even 234, while 235.5 goes up to 236.
  // Values beyond the int range, such as 1e12, end at the nearest limit.
  for (const Case& c : cases) EXPECT_EQ(RoundHalfToEven(c.in), c.out) << c.in;
  // NaN has no nearest integer, so it is given a fixed result.
  EXPECT_EQ(RoundHalfToEven(std::nan("")), 0);
  // The best score is a float: its halves are exact there too.
  EXPECT_EQ(RoundHalfToEven(234.5f), 234);
  EXPECT_EQ(RoundHalfToEven(235.5f), 236);
}

TEST(ScoresProtocolTest, ScorePostFormHasTheFieldsInOrderWithNullForMissingValues) {
  ScorePost post;
  post.idUser = "0123abcd";
  post.name = "Null";
  post.avatar = "";
  post.score = 234.5f;
  post.country = "";
  post.win = 2;
  post.lose = 1;
  post.fail = 3;
  post.secret = std::string(64, 'a');
  // The comparison is of the whole list, so order counts as well as content. Empty avatar and
  // country turn into "Null", and the score goes through the half-to-even rounding: 234.5 becomes
  // "234".
  const vg::FormFields expected = {
      {"table", "useVelgrim"}, {"idUser", "0123abcd"}, {"name", "Null"}, {"avatar", "Null"},
      {"score", "234"},        {"country", "Null"},    {"win", "2"},     {"lose", "1"},
      {"fail", "3"},           {"secret", std::string(64, 'a')},
  };
  EXPECT_EQ(ScorePostForm(post), expected);

  post.avatar = "http://pics/me.png";
  post.country = "DE";
  post.name = "Ann";
  post.score = 235.5f;
  vg::FormFields form = ScorePostForm(post);
  // The indexes 2 to 5 rely on the field order checked above.
  EXPECT_EQ(form[2].second, "Ann");
  EXPECT_EQ(form[3].second, "http://pics/me.png");
  EXPECT_EQ(form[4].second, "236");
  EXPECT_EQ(form[5].second, "DE");
}

TEST(ScoresProtocolTest, BoardFormsAskForThirtyRows) {
  const vg::FormFields world = {{"table", "useVelgrim"}, {"limit", "30"}};
  // A null pointer asks for the world board and leaves the country field out. A pointer to an
  // empty string still asks for a country board, with "Null" as the country.
  EXPECT_EQ(BoardForm(nullptr), world);
  const std::string none, de = "DE";
  EXPECT_EQ(BoardForm(&none).back(), (std::pair<std::string, std::string>{"country", "Null"}));
  EXPECT_EQ(BoardForm(&de).back(), (std::pair<std::string, std::string>{"country", "DE"}));
}

}  // namespace
}  // namespace velgrim
