// The client and country detection against the real velgrim-server on a free loopback port.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/store/settings_store.h"
#include "engine/ui/graphic.h"
#include "game/scores/get_country_player.h"
#include "game/scores/score_service_client.h"
#include "scores_fixture.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

using scorestest::FrameLoop;
using scorestest::ServerProcess;

// Gives the client a component in the world to run its routines on, as the game does it.
struct Caller : vg::Component {
  ScoreServiceClient scores;
};

// Runs each test against its own server process, with the client pointed at that server's address.
// Other players are posted directly by PostAs, while this device goes through the client, so both
// sides meet only in the server's database.
class ScoresServerTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // Without a server to run, the test is skipped before anything is started. TearDown still runs
    // then, and resetting the empty server pointer does nothing.
    if (!ServerProcess::InSourceTree() && !std::getenv("VELGRIM_SERVER_BINARY"))
      GTEST_SKIP() << "this source tree has no velgrim-server";
    server = std::make_unique<ServerProcess>(dir / "scores.db");
    ASSERT_FALSE(server->base().empty()) << server->error();
    SetScoreServerBase(server->base());
    caller = loop.world.CreateObject("caller")->AddComponent<Caller>();
  }
  void TearDown() override {
    // The server address and the device location are set globally, so both are cleared here to
    // keep them from reaching the next test.
    SetScoreServerBase("");
    vg::Device::SetLocation(std::nullopt);
    server.reset();
    StateTest::TearDown();
  }

  // Another device's post, sent as the game sends it.
  std::string PostAs(const std::string& id, const std::string& name, int score, const std::string& country,
                     int win = 0, const std::string& avatar = "Null") {
    // Uses the same form builder as the client, so the field order and the "Null" rules apply to
    // these posts too.
    auto r = vg::WebRequest::PostForm(Modules::linkPost,
                                      ScorePostForm(scorestest::OtherDevicePost(id, name, score, country, win, avatar)));
    loop.RunUntil([&] { return r->IsDone(); });
    return r->text();
  }

  // A board through the client, with the frames it needs.
  std::optional<Board> Fetch(vg::Routine (ScoreServiceClient::*get)(BoardHandler)) {
    std::optional<Board> board;
    // Kept apart from the board because an answer without a board is still an answer. Waiting on
    // the board itself would run on until the loop gave up.
    bool answered = false;
    // The member pointer picks which board is asked for. The handler writes to locals by
    // reference, so the frames must run here until it has answered.
    caller->StartRoutine((caller->scores.*get)([&](const std::optional<Board>& b) {
      board = b;
      answered = true;
    }));
    EXPECT_TRUE(loop.RunUntil([&] { return answered; }));
    return board;
  }

  bool PostFromThisDevice() {
    caller->StartRoutine(caller->scores.PostScore());
    // Waits until the whole world has no routine left, so a routine started elsewhere in the test
    // would hold this up as well. The status is read only after that.
    EXPECT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
    return caller->scores.statusPost;
  }

  // Returns words instead of failing, so a wrong comparison shows whether the board or just the
  // player was missing. The first row with the name wins.
  static std::string Value(const std::optional<Board>& board, const std::string& name) {
    if (!board) return "no board";
    for (const BoardRow& row : board->rows)
      if (row.name == name) return row.value;
    return "absent";
  }

  FrameLoop loop;
  std::unique_ptr<ServerProcess> server;
  // Belongs to the object in the loop's world; this is only a pointer to it.
  Caller* caller = nullptr;
};

TEST_F(ScoresServerTest, PostThenBoardsInServerOrderWithinTheLimit) {
  // 36 other players: German ones with scores 100 … 2000, French ones above them all.
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(PostAs("de-" + std::to_string(i), "De" + std::to_string(i), i * 100, "DE"), "Done");
  for (int i = 1; i <= 16; ++i)
    ASSERT_EQ(PostAs("fr-" + std::to_string(i), "Fr" + std::to_string(i), 5000 + i, "FR", i % 3), "Done");

  Modules::fbName = "Ann";
  Modules::totalScore = 1250.5f;  // posted as 1250
  Modules::winNow = 2;
  // Stored before the post so that this device is counted among the German players.
  SaveLoadData::SaveData("CodeCountry", "DE", true);
  std::optional<Board> country, race;
  int boards = 0;
  // The boards are requested from the callback that follows the post. Started side by side with
  // it, they could be answered before the server had this device's score.
  caller->scores.StartPostAndCheck(*caller, [&] {
    caller->StartRoutine(caller->scores.GetScoreCountry([&](const std::optional<Board>& b) { country = b, ++boards; }));
    caller->StartRoutine(caller->scores.GetDataMultiplayer([&](const std::optional<Board>& b) { race = b, ++boards; }));
  });
  ASSERT_TRUE(loop.RunUntil([&] { return boards == 2; }));
  EXPECT_TRUE(caller->scores.statusPost);
  // The accepted post has used up the two wins, so they are not sent again.
  EXPECT_EQ(Modules::winNow, 0);

  ASSERT_TRUE(country);
  ASSERT_EQ(country->rows.size(), 21u);  // the German players and this device
  EXPECT_TRUE(country->complete);
  for (size_t i = 0; i < country->rows.size(); ++i) {
    const BoardRow& row = country->rows[i];
    EXPECT_EQ(row.rank, static_cast<int>(i) + 1);
    EXPECT_EQ(row.avatar, "Null");
    // A search limited to position 0 is a prefix test: it gives 0 only when the name starts with
    // "Fr".
    EXPECT_NE(row.name.rfind("Fr", 0), 0u) << row.name;
    if (i > 0) {
      // Both sides are optionals, and an empty one orders below any number.
      EXPECT_LE(row.ValueAsInt(), country->rows[i - 1].ValueAsInt());
    }
  }
  EXPECT_EQ(country->rows.front().value, "2000");
  EXPECT_EQ(country->rows[8].name, "Ann");  // 2000 … 1300, then 1250
  EXPECT_EQ(country->rows[8].value, "1250");

  // The world board: 37 players, 30 rows, best first.
  std::optional<Board> world = Fetch(&ScoreServiceClient::GetScore);
  ASSERT_TRUE(world);
  // 16 French rows, 8 German from 2000 to 1300, Ann with 1250 and 5 German from 1200 to 800 make
  // exactly 30.
  ASSERT_EQ(world->rows.size(), 30u);
  EXPECT_EQ(world->rows.front().value, "5016");
  EXPECT_EQ(world->rows.back().value, "800");  // 16 French, 2000 … 1300, Ann, 1200 … 800

  // The race board leaves out players without races and ranks by wins.
  ASSERT_TRUE(race);
  EXPECT_EQ(Value(race, "Ann"), "2");
  EXPECT_EQ(Value(race, "De1"), "absent");
  // Ann shares the top value with the French players whose number leaves 2 when divided by 3.
  EXPECT_EQ(race->rows.front().value, "2");
}

TEST_F(ScoresServerTest, RaceCountsReachTheServerOnceAcrossRefusals) {
  Modules::fbName = "Ann";
  Modules::winNow = 2;
  ASSERT_TRUE(PostFromThisDevice());
  EXPECT_EQ(Value(Fetch(&ScoreServiceClient::GetDataMultiplayer), "Ann"), "2");

  // A post the server refuses (the device's secret no longer matches) keeps the new result.
  const std::string secret = vg::Settings::Instance().GetString(ScoreSecret::kSecretKey);
  std::string other = secret;
  // Changes one character and keeps the length, and the choice between two letters makes sure the
  // result differs from the real secret.
  other[0] = other[0] == 'a' ? 'b' : 'a';
  ASSERT_TRUE(vg::Settings::Instance().SetString(ScoreSecret::kSecretKey, other));
  Modules::winNow = 3;
  EXPECT_FALSE(PostFromThisDevice());
  EXPECT_EQ(Modules::winNow, 3);
  EXPECT_EQ(Value(Fetch(&ScoreServiceClient::GetDataMultiplayer), "Ann"), "2");

  ASSERT_TRUE(vg::Settings::Instance().SetString(ScoreSecret::kSecretKey, secret));
  ASSERT_TRUE(PostFromThisDevice());
  EXPECT_EQ(Modules::winNow, 0);
  // The server adds up what each accepted post brings: 2 from the first and 3 from the one that
  // was refused earlier give 5.
  EXPECT_EQ(Value(Fetch(&ScoreServiceClient::GetDataMultiplayer), "Ann"), "5");
  ASSERT_TRUE(PostFromThisDevice());  // nothing new: 0 goes out, the count stays
  EXPECT_EQ(Value(Fetch(&ScoreServiceClient::GetDataMultiplayer), "Ann"), "5");
}

TEST_F(ScoresServerTest, NoLoginAndNoCountryPostAsNull) {
  Modules::fbName = "Null";
  Modules::fbLinkAvatar = "";
  Modules::totalScore = 234.5f;
  // With the stored code gone, the post has no country, so the row is looked for on the world
  // board, which does not filter by one.
  SaveLoadData::DeleteVar("CodeCountry");
  ASSERT_TRUE(PostFromThisDevice());
  std::optional<Board> world = Fetch(&ScoreServiceClient::GetScore);
  ASSERT_TRUE(world);
  ASSERT_EQ(world->rows.size(), 1u);
  EXPECT_EQ(world->rows[0].name, "Null");
  EXPECT_EQ(world->rows[0].avatar, "Null");
  EXPECT_EQ(world->rows[0].value, "234");
}

TEST_F(ScoresServerTest, AvatarsComeFromTheirAddresses) {
  const std::string icon = server->base() + "Others/Icons/IconQuobbly.png";
  ASSERT_EQ(PostAs("p-1", "Pic", 900, "DE", 0, icon), "Done");
  // The server takes the address as given; that nothing is there shows only when the picture is
  // loaded.
  ASSERT_EQ(PostAs("p-2", "Gone", 800, "DE", 0, server->base() + "no/such.png"), "Done");
  ASSERT_EQ(PostAs("p-3", "Plain", 700, "DE", 0), "Done");
  SaveLoadData::SaveData("CodeCountry", "DE", true);
  std::optional<Board> board = Fetch(&ScoreServiceClient::GetScoreCountry);
  ASSERT_TRUE(board);
  ASSERT_EQ(board->rows.size(), 3u);

  // Rows as a page builds them: an image with the default picture and an empty slot each.
  std::vector<vg::ui::Image*> avatars;
  for (const BoardRow& row : board->rows) {
    auto* image = loop.world.CreateObject(row.name)->AddComponent<vg::ui::Image>();
    // The slot has to exist before the load starts, because the load is given its index. Rank
    // counts from 1 and slots from 0, hence rank - 1.
    caller->scores.listAvatarCountry->emplace_back();
    caller->scores.LoadImageCountry(row.avatar, row.rank - 1, image);
    avatars.push_back(image);
  }
  ASSERT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
  const AvatarList& list = *caller->scores.listAvatarCountry;
  ASSERT_TRUE(list[0]);
  // The image shows the very texture the list holds, and it is no more than 128 on either side.
  EXPECT_EQ(avatars[0]->texture, list[0]->id());
  EXPECT_LE(list[0]->width(), 128);
  EXPECT_LE(list[0]->height(), 128);
  EXPECT_GT(list[0]->width(), 0);
  // Row 1 has an address that leads nowhere and row 2 has "Null". Both leave the slot empty and
  // the default white texture in place.
  for (size_t i : {1u, 2u}) {
    EXPECT_FALSE(list[i]);
    EXPECT_EQ(avatars[i]->texture, vg::kWhiteTexture);
  }
}

TEST_F(ScoresServerTest, LocationGivesTheCountryThroughTheServersEndpoint) {
  struct Case { const char* label; vg::GeoPoint where; const char* expected; };
  const Case cases[] = {
      {"Berlin replaces the English guess", {52.52, 13.405}, "DE"},
      {"Paris", {48.8566, 2.3522}, "FR"},
      {"open sea keeps the stored code", {0.0, -30.0}, "US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts with no stored code and an American English device, so "US" is what remains
    // when the location gives no country.
    SaveLoadData::DeleteVar("CodeCountry");
    SetDeviceLanguage("en_US.UTF-8");
    vg::Device::SetLocation(c.where);
    // Created only after language and location are set, so that it finds both in place.
    auto* detector = loop.world.CreateObject("country")->AddComponent<GetCountryPlayer>();
    ASSERT_TRUE(loop.RunUntil([&] { return detector->locationRoutineFinished(); }));
    EXPECT_EQ(SaveLoadData::LoadData("CodeCountry", true), c.expected);
    loop.world.Destroy(&detector->object());
    // One frame after the destroy call, so the old detector is gone before the next case makes
    // another.
    loop.world.Step(1.0f / 60.0f);
  }
}

}  // namespace
}  // namespace velgrim
