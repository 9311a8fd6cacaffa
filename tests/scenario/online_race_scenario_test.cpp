// Two real headless games race each other through the real velgrim-rooms on loopback and post
// their results to a real velgrim-server: matched, names and avatars swapped, the countdown,
// the race with live pictures both ways, one verdict on each side and both counted on the
// online-race board; the same with a tenth of the datagrams lost both ways; and a game killed
// mid-race, which gives the other a win while the service goes on.
//
// "Ada" has the shipped track without the built-in player: pressed online by her script, she
// runs straight into the first barrier about 140 frames into the race (as a solo run on seed 7
// does). "Bo" is the built-in player (--autoplay --race), which gets past the barriers of the
// first half-minute on seed 7. Bo starts first and waits in a room of his own when Ada comes
// online, so she joins it at once; the frame counts leave room for the slower way too (two
// players searching at the same moment both wait alone for 4 to 8 s before one looks again).
// Frames run in real time while a game's link to the service is open.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/media/jpeg_codec.h"
#include "engine/net/web_request.h"
#include "flow_scenario.h"
#include "game/scores/score_service_client.h"
#include "game/scores_fixture.h"
#include "support/child_process.h"
#include "support/rooms_process.h"

namespace {

using nlohmann::json;
using testsupport::ChildProcess;
using testsupport::RoomsProcess;
using velgrim::Modules;

constexpr int kMenuClick = 300;  // the main page shows by frame 240

// One player: a returning player's data folder with an online name, and the game's run.
struct Player {
  explicit Player(std::string n) : name(std::move(n)) {}
  std::string name;
  scenario::TempDir data;
  std::string dump;
  std::unique_ptr<ChildProcess> game;

  json Dump() const { return json::parse(scenario::ReadFile(dump), nullptr, false); }
};

class OnlineRace : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Both show the same avatar: what is checked is that each side's arrived.
    const std::string avatar = out.file("avatar.jpg");
    WriteAvatar(avatar);
    setenv("VELGRIM_AVATAR", avatar.c_str(), 1);
    server = std::make_unique<velgrim::scorestest::ServerProcess>(out.file("server.db"),
                                                                  std::vector<std::string>{"--quiet"});
    ASSERT_TRUE(server->error().empty()) << server->error();
    for (Player* p : {&ada, &bo}) {
      p->dump = out.file(p->name + ".json");
      scenario::PrepareData(p->data, [p] {
        Modules::gameGuide = "NO";
        Modules::bonusFirst = 1;
        Modules::clickRate = 1;
        Modules::namePlayOnline = p->name;
        // Rivals from the country board: the main page's reset after the result posts the
        // race counters on its way to that board.
        Modules::countryEnemy = 1;
        velgrim::SaveProfile(Modules::gameGuide, Modules::bonusFirst, Modules::clickRate, Modules::namePlayOnline,
                             Modules::countryEnemy);
      });
    }
  }
  void TearDown() override { unsetenv("VELGRIM_AVATAR"); }

  static void WriteAvatar(const std::string& path) {
    vg::Image face(96, 96, 4);
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        uint8_t* px = face.Row(y) + static_cast<size_t>(x) * 4;
        px[0] = static_cast<uint8_t>(x * 2);
        px[1] = static_cast<uint8_t>(y * 2);
        px[2] = 160;
        px[3] = 255;
      }
    std::vector<uint8_t> bytes;
    vg::JpegCodec jpeg;
    ASSERT_TRUE(jpeg.Encode(face, 90, bytes));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }

  // Starts `p` against the service; `extra` says how it plays.
  void Start(Player& p, const RoomsProcess& rooms, int frames, std::vector<std::string> extra) {
    std::vector<std::string> argv = {scenario::BinaryPath("velgrim"), "--headless", "--seed", "7",
                                     "--data-dir", p.data.str(), "--rooms", rooms.address(),
                                     "--score-server", server->base(), "--frames", std::to_string(frames),
                                     "--dump-state", p.dump};
    argv.insert(argv.end(), extra.begin(), extra.end());
    p.game = std::make_unique<ChildProcess>(argv);
  }

  // Ada's script: online at once, then the result's button whenever it shows.
  std::vector<std::string> AdaPlays(int frames) {
    std::string lines = std::to_string(kMenuClick) + " click ButtonOnline\n";
    for (int f = kMenuClick + 300; f < frames; f += 30) lines += std::to_string(f) + " click ButtonRaceOkay\n";
    return {"--script", scenario::WriteScript(out, "ada.script", lines)};
  }
  static std::vector<std::string> BoPlays() { return {"--autoplay", "--race"}; }

  // Bo first; Ada once he is online.
  void StartBoThenAda(const RoomsProcess& rooms, int frames, std::vector<std::string> adaPlays) {
    Start(bo, rooms, frames, BoPlays());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Start(ada, rooms, frames, std::move(adaPlays));
  }

  // Frames may run slower than real time (a sanitizer build on a busy machine): the wait
  // allows ten a second.
  static int Finish(Player& p, int frames) { return p.game->Wait(std::chrono::seconds(60 + frames / 10)); }

  // The online-race board's rows as the game reads them.
  json Board() {
    auto request = vg::WebRequest::PostForm(server->base() + "GetDataMultiplayerVG.php",
                                            {{"table", "useVelgrim"}, {"limit", "30"}});
    for (int i = 0; i < 2500 && !request->IsDone(); ++i) {
      vg::WebClient::Instance().Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    json rows = json::array();
    if (!request->ok()) return rows;
    if (auto board = velgrim::ParseBoardReply(request->text()))
      for (const auto& row : board->rows) rows.push_back(row.value);
    return rows;
  }

  scenario::TempDir out;
  std::unique_ptr<velgrim::scorestest::ServerProcess> server;
  Player ada{"Ada"};
  Player bo{"Bo"};
};

struct LossCase {
  const char* label;
  const char* dropPercent;
  int frames;  // ENet resends lost datagrams after growing waits: a lossy race takes longer
  friend void PrintTo(const LossCase& c, std::ostream* os) { *os << c.label << " link"; }
};

class RaceOverLinks : public OnlineRace, public ::testing::WithParamInterface<LossCase> {};

TEST_P(RaceOverLinks, TheFirstToCrashLosesTheOtherWinsAndTheBoardCountsBoth) {
  const LossCase& c = GetParam();
  RoomsProcess rooms({"--drop-percent", c.dropPercent});
  ASSERT_NE(rooms.port(), 0) << rooms.log();
  StartBoThenAda(rooms, c.frames, AdaPlays(c.frames));
  ASSERT_EQ(Finish(ada, c.frames), 0) << ada.game->log();
  ASSERT_EQ(Finish(bo, c.frames), 0) << bo.game->log();
  const json a = ada.Dump(), b = bo.Dump();
  ASSERT_TRUE(a.is_object() && b.is_object());
  SCOPED_TRACE(rooms.log());

  // Matched with each other, each saw the other's name and avatar and raced once.
  for (const auto& [me, other] : {std::pair{&a, &bo}, std::pair{&b, &ada}}) {
    const json& o = (*me)["online"];
    SCOPED_TRACE(o.dump());
    EXPECT_EQ(o["racesStarted"], 1);
    EXPECT_EQ(o["lastOpponent"], other->name);
    EXPECT_GE(o["avatarsReceived"], 1);
    EXPECT_EQ(o["avatarsDropped"], 0);
    EXPECT_GT(o["picturesReceived"], 0) << "the live picture came across";
    EXPECT_EQ(o["picturesDropped"], 0);
  }
  // One verdict a side; the winner's win counted with its milestones, the loser's loss.
  EXPECT_EQ(a["online"]["verdicts"], json::array({"lose"}));
  EXPECT_EQ(b["online"]["verdicts"], json::array({"win"}));
  EXPECT_EQ(b["totalWin"], 1);
  EXPECT_EQ(a["totalWin"], 0);
  // The post at the main page's reset was accepted: it clears what it carried.
  for (const json* d : {&a, &b}) {
    EXPECT_EQ((*d)["winNow"], 0);
    EXPECT_EQ((*d)["loseNow"], 0);
    EXPECT_EQ((*d)["failNow"], 0);
  }
  // Bo with one win above Ada, who is on the board only through her lost race.
  EXPECT_EQ(Board(), json::array({"1", "0"}));
}

INSTANTIATE_TEST_SUITE_P(Loopback, RaceOverLinks,
                         ::testing::Values(LossCase{"clean", "0", 1800}, LossCase{"lossy", "10", 2700}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(OnlineRace, AGameKilledMidRaceGivesTheOtherAWinAndTheServiceGoesOn) {
  // The service gives up on a silent peer after three seconds: long enough that a game starved
  // of the processor on a busy two-core machine is not taken for lost, short enough for the test.
  RoomsProcess rooms({"--peer-timeout", "3000"});
  ASSERT_NE(rooms.port(), 0) << rooms.log();
  // After the win Bo still has the result, the main page's post and a new search to go through:
  // on two busy cores 1,800 frames were not always enough for them.
  constexpr int kFrames = 2700;
  StartBoThenAda(rooms, kFrames, BoPlays());

  // The master closes the room to others as it starts the race.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rooms.log().find("closed to new players") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(rooms.log().find("closed to new players"), std::string::npos) << rooms.log();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ada.game->Signal(SIGKILL);
  EXPECT_EQ(ada.game->Wait(std::chrono::seconds(5)), 128 + SIGKILL);

  ASSERT_EQ(Finish(bo, kFrames), 0) << bo.game->log();
  const json b = bo.Dump();
  ASSERT_TRUE(b.is_object());
  SCOPED_TRACE(rooms.log());
  EXPECT_EQ(b["online"]["verdicts"], json::array({"win"}));
  EXPECT_EQ(b["online"]["lastOpponent"], "Ada");
  EXPECT_EQ(b["totalWin"], 1);
  EXPECT_EQ(b["winNow"], 0);
  EXPECT_EQ(Board(), json::array({"1"}));

  // The service lost one peer and serves on: Bo, back on the main page, went online again and
  // waits in a room of its own.
  EXPECT_TRUE(rooms.Running());
  const std::string log = rooms.log();
  const size_t lost = log.find("lost");
  ASSERT_NE(lost, std::string::npos);
  EXPECT_NE(log.find("created", lost), std::string::npos);
  EXPECT_EQ(b["online"]["connected"], true);
}

}  // namespace
