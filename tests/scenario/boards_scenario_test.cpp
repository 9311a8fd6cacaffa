// The real game, headless, against the real velgrim-server on a free loopback port: the best
// score of a run reaches the server's store (a run played with the server down reaches it at
// the next start); the country tab of a server holding 40 players of two countries shows the
// top 30 of the player's country in order with the player's row; a run passes two rivals of
// that board with their countdown and effects; a completed video doubles the run's coins once;
// with the server stopped the pages open with empty tabs.
//
// The game's position is Berlin (VELGRIM_LOCATION), which the server's offline lookup names DE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/web_request.h"
#include "flow_scenario.h"
#include "game/scores/score_service_client.h"
#include "game/scores_fixture.h"

namespace {

using nlohmann::json;
using velgrim::Modules;
using velgrim::scorestest::ServerProcess;

constexpr const char* kEnv = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C VELGRIM_LOCATION=52.52,13.405";
constexpr const char* kNoServer = "http://127.0.0.1:1/";  // nothing listens there: every request is refused

class DataCopy : public scenario::TempDir {
 public:
  explicit DataCopy(const scenario::TempDir& from) {
    std::filesystem::copy(from.str(), str(), std::filesystem::copy_options::recursive |
                                                 std::filesystem::copy_options::overwrite_existing);
  }
};

// A returning player: no guide, no first-game bonus or rate prompt left, the given best score.
void ReturningPlayer(const scenario::TempDir& dir, float best, int coins) {
  scenario::PrepareData(dir, [&] {
    Modules::gameGuide = "NO";
    Modules::bonusFirst = 1;
    Modules::clickRate = 1;
    Modules::totalScore = best;
    Modules::totalCoin = coins;
    velgrim::SaveProfile(Modules::gameGuide);
    velgrim::SaveProfile(Modules::bonusFirst);
    velgrim::SaveProfile(Modules::clickRate);
    velgrim::SaveProfile(Modules::totalScore);
    velgrim::SaveProfile(Modules::totalCoin);
    // Made now, so every copy of the folder is the same device to the server.
    velgrim::ScoreSecret::Get();
  });
}

json Start(const scenario::TempDir& data, const scenario::TempDir& out, const std::string& server,
           const std::vector<std::string>& more, int frames, const std::string& name) {
  const std::string dump = out.file(name + ".json");
  std::vector<std::string> args = {"--headless", "--seed", "7", "--data-dir", data.str(), "--score-server", server,
                                   "--frames", std::to_string(frames), "--dump-state", dump};
  args.insert(args.end(), more.begin(), more.end());
  auto r = scenario::RunProgram("velgrim", args, kEnv);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return json::parse(scenario::ReadFile(dump), nullptr, false);
}

std::string DeviceId(const scenario::TempDir& data) {
  std::string id = scenario::ReadFile(data.file(vg::Device::kIdFileName));
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// The best score the server keeps for a device; -1 when it has none.
long long StoredScore(const std::string& dbFile, const std::string& idUser) {
  sqlite3* db = nullptr;
  long long score = -1;
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT score FROM vg_players WHERE id_user = ?", -1, &q, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(q, 1, idUser.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) score = sqlite3_column_int64(q, 0);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return score;
}

class BoardsScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ServerProcess::InSourceTree() && !std::getenv("VELGRIM_SERVER_BINARY"))
      GTEST_SKIP() << "this source tree has no velgrim-server";
    StartServer();
  }
  void StartServer() {
    server = std::make_unique<ServerProcess>(dbFile());
    ASSERT_FALSE(server->base().empty()) << server->error();
  }
  std::string dbFile() const { return store.file("scores.db"); }

  // Another device's score post, as the game sends it, without a frame loop.
  void PostAs(const std::string& id, const std::string& name, int score, const std::string& country, int win,
              const std::string& avatar) {
    const velgrim::ScorePost post = velgrim::scorestest::OtherDevicePost(id, name, score, country, win, avatar);
    auto r = vg::WebRequest::PostForm(server->base() + "PostScoreVG.php", velgrim::ScorePostForm(post));
    while (!r->IsDone()) {
      vg::WebClient::Instance().WaitForActivity(50);
      vg::WebClient::Instance().Poll();
    }
    ASSERT_EQ(r->text(), "Done") << name;
  }

  scenario::TempDir store;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(BoardsScenario, ARunsNewBestReachesTheStoreAndOnePlayedOfflineArrivesAtTheNextStart) {
  scenario::TempDir online, offline, out;
  ReturningPlayer(online, 1, 0);
  ReturningPlayer(offline, 1, 0);
  // The hero runs into the first barrier in its lane and the offer runs out: a best above 1,
  // its page, a tap, then the leaderboards page posts it.
  const std::string script = scenario::WriteScript(out, "run.txt", "240 tap 240 560\n800 click ButtonTapContinue\n");

  const json run = Start(online, out, server->base(), {"--script", script}, 1000, "online");
  ASSERT_EQ(run["flow"]["page"], "Leaderboards");
  const long long best = std::llround(run["totalScore"].get<double>());
  ASSERT_GT(best, 1);
  EXPECT_EQ(StoredScore(dbFile(), DeviceId(online)), best);

  // The same run with the server down: nothing reaches it, and the game goes on.
  const json down = Start(offline, out, kNoServer, {"--script", script}, 1000, "offline");
  EXPECT_EQ(down["flow"]["page"], "Leaderboards");
  EXPECT_EQ(std::llround(down["totalScore"].get<double>()), best);
  EXPECT_EQ(StoredScore(dbFile(), DeviceId(offline)), -1);
  // The next start, with the server there: the main page's reset posts it.
  Start(offline, out, server->base(), {}, 300, "offline-next");
  EXPECT_EQ(StoredScore(dbFile(), DeviceId(offline)), best);
}

TEST_F(BoardsScenario, CountryTabRivalsAndDoubleCoinsOnAServerOfFortyPlayers) {
  // 32 German players: 26 far ahead, two just above the player's best of 150 (the rivals a run
  // passes), four below. 8 French players above them all, who must not show.
  struct Player {
    std::string name;
    int score;
    std::string country;
    int win;
  };
  std::vector<Player> players;
  for (int i = 0; i < 26; ++i) players.push_back({"De" + std::to_string(i), 30000 - i * 100, "DE", i % 4});
  players.push_back({"Rival B", 260, "DE", 0});
  players.push_back({"Rival A", 200, "DE", 0});
  for (int i = 0; i < 4; ++i) players.push_back({"Low" + std::to_string(i), 100 - i * 10, "DE", 0});
  for (int i = 0; i < 8; ++i) players.push_back({"Fr" + std::to_string(i), 40000 + i, "FR", 5});
  ASSERT_EQ(players.size(), 40u);
  const std::string picture = server->base() + "Others/Icons/IconQuobbly.png";
  for (size_t i = 0; i < players.size(); ++i)
    PostAs("other-" + std::to_string(i), players[i].name, players[i].score, players[i].country, players[i].win,
           i % 2 ? picture : "Null");

  scenario::TempDir data, out;
  ReturningPlayer(data, 150, 100);

  // The country tab: the top 30 of Germany in order, the player 29th (posted just before).
  {
    DataCopy copy(data);
    const json j = Start(copy, out, server->base(), {"--open", "Leaderboards"}, 420, "boards");
    ASSERT_EQ(j["flow"]["page"], "Leaderboards");
    const json& country = j["scores"]["boards"]["country"];
    ASSERT_EQ(country["state"], "list");
    const json& rows = country["rows"];
    ASSERT_EQ(rows.size(), 30u);
    for (int i = 0; i < 26; ++i) {
      EXPECT_EQ(rows[i], json::array({i + 1, "De" + std::to_string(i), std::to_string(30000 - i * 100)})) << i;
    }
    EXPECT_EQ(rows[26], json::array({27, "Rival B", "260"}));
    EXPECT_EQ(rows[27], json::array({28, "Rival A", "200"}));
    EXPECT_EQ(rows[28], json::array({29, j["fbName"], "150"}));
    EXPECT_EQ(rows[29], json::array({30, "Low0", "100"}));
    EXPECT_EQ(country["own"], 28) << "the player's row";
    // The race board lists wins, more first (the French players' 5).
    const json& race = j["scores"]["boards"]["multiplayer"];
    ASSERT_EQ(race["state"], "list");
    EXPECT_EQ(race["rows"][0][2], "5");
  }

  // A run that passes both rivals: the panel counts down to 200, then to 260, then on to the
  // lowest of the others; two passing effects, in that order.
  {
    DataCopy copy(data);
    const json j = Start(copy, out, server->base(), {"--autoplay"}, 2600, "rivals");
    ASSERT_EQ(j["statusGame"], 2) << "the built-in player is still running";
    const double score = j["scorePlayer"];
    ASSERT_GT(score, 260);
    ASSERT_LT(score, 27500);
    const json& rivals = j["scores"]["rivals"];
    ASSERT_EQ(rivals["passed"].size(), 2u) << rivals.dump();
    EXPECT_EQ(rivals["passed"][0]["name"], "Rival A");
    EXPECT_EQ(rivals["passed"][1]["name"], "Rival B");
    for (const json& p : rivals["passed"]) EXPECT_TRUE(p["effect"].get<bool>());
    const json& chased = rivals["chased"];
    ASSERT_EQ(chased.size(), 3u) << chased.dump();
    EXPECT_EQ(chased[0][0], 200);
    EXPECT_EQ(chased[1][0], 260);
    EXPECT_EQ(chased[2][0], 27500);
    // Each countdown fell from what the rival was ahead by.
    EXPECT_GT(std::stoi(chased[0][1].get<std::string>()), std::stoi(chased[0][2].get<std::string>()));
    EXPECT_LE(std::stoi(chased[0][1].get<std::string>()), 200);
    EXPECT_LE(std::stoi(chased[1][2].get<std::string>()), 1);
    EXPECT_EQ(j["fbHighScore"].size(), 26u) << "the two passed rivals left the list";
  }

  // A run with a head start's flight over the coins, then the first barrier and the offer
  // running out: its new best's page, then the leaderboards page, where the video (the
  // desktop's sponsor card: watched once it stayed up 5 s, then closed) pays the run's coins
  // once more; a press while it shows and one after it paid do nothing.
  {
    const std::string script = scenario::WriteScript(
        out, "double.txt",
        "240 tap 240 560\n390 click headStart\n1760 click ButtonTapContinue\n"
        "1850 click ButtonDoubleCoin\n1910 click ButtonDoubleCoin\n2200 click ButtonSponsorClose\n"
        "2260 click ButtonDoubleCoin\n");
    DataCopy copy(data);
    const json before = Start(copy, out, server->base(), {"--script", script}, 1840, "before-video");
    ASSERT_EQ(before["flow"]["page"], "Leaderboards");
    ASSERT_TRUE(before["scores"]["doubleCoin"]["armed"].get<bool>());
    const int runCoins = before["coinPlayer"];
    ASSERT_GT(runCoins, 0);
    EXPECT_EQ(before["totalCoin"], 100 + runCoins);

    DataCopy again(data);
    const json after = Start(again, out, server->base(), {"--script", script}, 2350, "after-video");
    EXPECT_EQ(after["flow"]["page"], "Leaderboards");
    EXPECT_EQ(after["coinPlayer"], runCoins);
    EXPECT_EQ(after["totalCoin"], 100 + 2 * runCoins);
    EXPECT_EQ(after["scores"]["doubleCoin"]["paid"], runCoins);
    EXPECT_FALSE(after["scores"]["doubleCoin"]["armed"].get<bool>());
  }

  // The server stopped: the page opens with its tabs empty, a run has no rivals, nothing crashes.
  const std::string stopped = server->base();
  server.reset();
  {
    DataCopy copy(data);
    const json j = Start(copy, out, stopped, {"--open", "Leaderboards"}, 420, "down-boards");
    ASSERT_EQ(j["flow"]["page"], "Leaderboards");
    for (const char* tab : {"country", "multiplayer"}) {
      EXPECT_EQ(j["scores"]["boards"][tab]["state"], "loading") << tab;
      EXPECT_TRUE(j["scores"]["boards"][tab]["rows"].empty()) << tab;
    }
    EXPECT_EQ(j["scores"]["boards"]["friends"]["state"], "none");
    DataCopy run(data);
    const json r = Start(run, out, stopped, {"--autoplay"}, 1500, "down-run");
    EXPECT_EQ(r["statusGame"], 2);
    EXPECT_EQ(r["scores"]["rivals"]["taken"], 0);
    EXPECT_TRUE(r["fbHighScore"].empty());
    // The panel chases the player's own best instead.
    for (const json& p : r["scores"]["rivals"]["passed"]) EXPECT_TRUE(p["ownBest"].get<bool>());
  }
}



}  // namespace
