// The leaderboards page and the rival loader against a loopback responder that answers the
// score server's scripts by path: the post comes first and the boards only once it was
// accepted; a refused post, a missing, empty or broken board leaves the tab loading; the
// double-coins video pays the run's coins once; the rival lists follow the country board.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/web_request.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"
#include "game/scores/load_list_enemy.h"
#include "game/scores/page_achievement.h"
#include "game/services/service_pump.h"
#include "game/state/loading/ads.h"
#include "scores_fixture.h"

namespace velgrim {
namespace {

using scorestest::HttpReply;
using scorestest::Responder;
using Tab = PageAchievement::Tab;

std::string Path(const std::string& request) {
  const size_t sp = request.find(' ');
  const size_t end = request.find(' ', sp + 1);
  return sp == std::string::npos ? std::string() : request.substr(sp + 2, end - sp - 2);
}

std::string BoardOf(int rows, int top) {
  std::string s;
  for (int i = 0; i < rows; ++i) s += "P" + std::to_string(i) + ";Null;" + std::to_string(top - i * 10) + "\n";
  return s;
}

// The score server's scripts, each with the reply the case gives it.
struct Replies {
  std::string post = HttpReply(200, "Done");
  std::string country = HttpReply(200, BoardOf(30, 3000));
  std::string race = HttpReply(200, BoardOf(3, 40));
  int postDelayMs = 0;
};

// A rewarded video the test finishes when it wants, as a sponsor card that counts down would.
class HeldVideo : public AdService {
 public:
  void Initialize() override {}
  bool initialized() const override { return true; }
  void RequestInterstitial() override {}
  void ShowRewardedVideo(std::function<void(bool)> done) override {
    ++shown;
    pending = std::move(done);
  }
  void Finish(bool watched) {
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(watched);
  }
  int shown = 0;
  std::function<void(bool)> pending;
};

class ScoresPagesTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    world->AddSubsystem<vg::WebClientPump>();
    world->AddSubsystem<ServicePump>();
    auto video = std::make_unique<HeldVideo>();
    ads = video.get();
    SetAdService(std::move(video));
    SaveLoadData::SaveData("CodeCountry", "DE", true);
  }
  void TearDown() override {
    SetAdService(nullptr);
    server.reset();
    SetScoreServerBase("");
    FlowTest::TearDown();
  }
  void Serve(const Replies& r) {
    replies = r;
    server = std::make_unique<Responder>([this](const std::string& request) {
      const std::string path = Path(request);
      if (path == "PostScoreVG.php") return Responder::Answer{replies.post, replies.postDelayMs};
      if (path == "GetScoreCountryVG.php") return Responder::Answer{replies.country};
      if (path == "GetDataMultiplayerVG.php") return Responder::Answer{replies.race};
      return Responder::Answer{HttpReply(404, "Refused: no such address")};
    });
    SetScoreServerBase(server->base());
  }
  void Build() {
    BuildMainPage(*world);
    world->Step(0);
  }
  PageAchievement* Open() {
    ScreenStack::Current()->Open("Leaderboards");
    return ScreenStack::Current()->Find<PageAchievement>("Leaderboards");
  }
  // Frames with a short real pause each, until done() or the real-time budget is spent.
  bool RunUntil(const std::function<bool()>& done, double realSeconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      world->Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Game seconds with the network given real time to answer.
  void RunFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      world->Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const std::string& r : server->requests()) out.push_back(Path(r));
    return out;
  }

  Replies replies;
  std::unique_ptr<Responder> server;
  HeldVideo* ads = nullptr;
};

TEST_F(ScoresPagesTest, AfterTheAcceptedPostTheBoardsArriveInOrderWithThePlayersLine) {
  Modules::totalScore = 2950;  // the player's own row is the sixth: posted just before
  Serve({.country = HttpReply(200, BoardOf(5, 3000) + Modules::fbName + ";Null;2950\n" + BoardOf(24, 2900))});
  Build();
  PageAchievement* page = Open();
  ASSERT_TRUE(RunUntil([&] { return page->board(Tab::country).replies == 1 && page->board(Tab::multiplayer).replies == 1; }));
  const std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], "PostScoreVG.php") << "no board before the post is accepted";
  const auto& country = page->board(Tab::country);
  ASSERT_EQ(country.shown.rows.size(), 30u);
  ASSERT_NE(country.list, nullptr);
  EXPECT_EQ(country.list->rows().size(), 30u);
  EXPECT_EQ(country.shown.rows[0].value, "3000");
  EXPECT_EQ(country.shown.rows[29].rank, 30);
  EXPECT_EQ(country.ownIndex, 5);
  EXPECT_FALSE(country.loading->activeSelf());
  EXPECT_EQ(TextOf(country.ownRow->Find("Index"))->text(), "6");
  EXPECT_EQ(page->board(Tab::multiplayer).list->rows().size(), 3u);
  EXPECT_EQ(page->tabShown(), Tab::country);
  EXPECT_TRUE(page->board(Tab::country).container->activeSelf());
  EXPECT_FALSE(page->board(Tab::multiplayer).container->activeSelf());
}

TEST_F(ScoresPagesTest, WithoutAGoodReplyATabKeepsItsLoadingIndicator) {
  struct Case {
    const char* what;
    Replies replies;
    size_t requests;  // the post and the boards asked for
  };
  const Case cases[] = {
      {"a refused post: no board is asked for", {.post = HttpReply(403, "Refused: wrong secret")}, 1},
      {"no board", {.country = HttpReply(200, "null"), .race = HttpReply(200, "null")}, 3},
      {"an empty body", {.country = HttpReply(200, ""), .race = HttpReply(200, "")}, 3},
      {"a broken row", {.country = HttpReply(200, "a;Null;10\nb;20\n"), .race = HttpReply(200, "x\n")}, 3},
      {"a failed request", {.country = HttpReply(500, "Error: internal"), .race = HttpReply(503, "")}, 3},
  };
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serve(c.replies);
    const int coins = Modules::totalCoin;
    PageAchievement* page = Open();
    ASSERT_TRUE(RunUntil([&] { return server->count() >= c.requests; }));
    RunFor(2.5f);  // the check step keeps looking; nothing more comes
    EXPECT_EQ(server->count(), c.requests);
    for (Tab t : {Tab::country, Tab::multiplayer}) {
      EXPECT_EQ(page->board(t).list, nullptr);
      EXPECT_TRUE(page->board(t).loading->activeSelf());
    }
    EXPECT_EQ(Modules::totalCoin, coins);
    EXPECT_TRUE(ScreenStack::Current()->IsOpen(page));
    page->ButtonGoHomeClick();
    server.reset();
  }
}

TEST_F(ScoresPagesTest, AListStaysUntilANewReplyReplacesItAndLeavingEarlyFetchesNothing) {
  Serve({});
  Build();
  PageAchievement* page = Open();
  ASSERT_TRUE(RunUntil([&] { return page->board(Tab::country).replies == 1; }));
  page->ButtonGoHomeClick();

  // The next visit: the server is slow to accept, and the player leaves before it does.
  server.reset();
  Serve({.postDelayMs = 400});
  page = Open();
  EXPECT_FALSE(page->board(Tab::country).loading->activeSelf()) << "the last visit's list shows meanwhile";
  EXPECT_NE(page->board(Tab::country).list, nullptr);
  RunFor(0.1f);
  page->ButtonGoHomeClick();
  RunFor(1.5f);
  EXPECT_EQ(Paths(), std::vector<std::string>{"PostScoreVG.php"}) << "the post only";
  EXPECT_EQ(page->board(Tab::country).replies, 1);
}

TEST_F(ScoresPagesTest, PicturesStillOnTheWayArriveAfterTheirTabIsLeft) {
  vg::Image picture(200, 160, 4);
  const std::vector<uint8_t> png = vg::EncodePng(picture);
  const std::string body(png.begin(), png.end());
  server = std::make_unique<Responder>([&](const std::string& request) {
    const std::string path = Path(request);
    if (path == "PostScoreVG.php") return Responder::Answer{HttpReply(200, "Done")};
    if (path.rfind("a", 0) == 0) return Responder::Answer{HttpReply(200, body, "image/png"), 150};
    std::string rows;
    for (int i = 0; i < 3; ++i) rows += "P" + std::to_string(i) + ";" + server->base() + "a" + std::to_string(i) + ".png;9\n";
    return Responder::Answer{HttpReply(200, rows)};
  });
  SetScoreServerBase(server->base());
  Build();
  PageAchievement* page = Open();
  ASSERT_TRUE(RunUntil([&] { return page->board(Tab::country).list != nullptr; }));
  page->ButtonTopFacebookClick();  // the country tab hides while its pictures are slow to come
  auto arrived = [&] {
    for (const auto& p : *page->scores.listAvatarCountry)
      if (!p) return false;
    return true;
  };
  ASSERT_TRUE(RunUntil(arrived));
  page->ButtonTopCountryClick();
  const auto& rows = page->board(Tab::country).list->rows();
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const AvatarPicture& p = (*page->scores.listAvatarCountry)[i];
    EXPECT_EQ(p->width(), 128) << "cut to the part a row shows";
    EXPECT_EQ(p->height(), 128);
    EXPECT_EQ(rows[i]->Find("Avatar")->GetComponent<vg::ui::Image>()->texture, p->id());
  }
}

TEST_F(ScoresPagesTest, ACompletedVideoDoublesTheRunsCoinsOnce) {
  Serve({});
  Build();
  struct Case {
    const char* what;
    bool afterRun;
    bool watched;
    int paid;
  };
  const Case cases[] = {
      {"a completed video after a run", true, true, 120},
      {"a video not watched to the end", true, false, 0},
      {"opened from the menu: nothing to double", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Modules::totalCoin = 1000;  // the run's 120 already in, as game over leaves it
    Modules::coinPlayer = 120;
    Modules::showScorePlay = c.afterRun;
    const int shownBefore = ads->shown;
    PageAchievement* page = Open();
    RunFor(0.3f);
    EXPECT_EQ(page->doubleCoinArmed(), c.afterRun);
    page->DoubleCoins();
    page->DoubleCoins();  // pressed twice while the video plays
    EXPECT_EQ(ads->shown - shownBefore, c.afterRun ? 1 : 0);
    ads->Finish(c.watched);
    RunFor(0.5f);
    EXPECT_EQ(Modules::totalCoin, 1000 + c.paid);
    EXPECT_EQ(page->coinsPaidByVideo(), c.paid);
    EXPECT_EQ(page->textCoin->text(), std::to_string(1000 + c.paid));
    if (c.paid) {
      EXPECT_EQ(page->textHighCoin->text(), "240") << "the coin count-up runs to twice the run's coins";
    }
    // A second press after it paid does nothing; one after an unfinished video tries again.
    page->DoubleCoins();
    ads->Finish(true);
    EXPECT_EQ(Modules::totalCoin, 1000 + (c.afterRun ? 120 : 0));
    EXPECT_EQ(page->coinsPaidByVideo(), c.afterRun ? 120 : 0);
    EXPECT_FALSE(page->doubleCoinArmed());
    page->ButtonGoHomeClick();
  }
}

TEST_F(ScoresPagesTest, OfflineTheFriendsTabShowsTheLoginPromptAndNoList) {
  Serve({});
  Build();
  PageAchievement* page = Open();
  page->ButtonTopFacebookClick();
  page->ButtonLoginFacebook();  // the offline adapter refuses it
  RunFor(1.5f);
  EXPECT_TRUE(page->panelFBLogin->activeInHierarchy());
  EXPECT_EQ(page->board(Tab::friends).list, nullptr);
  EXPECT_FALSE(page->board(Tab::friends).loading->activeSelf());
  EXPECT_FALSE(page->board(Tab::friends).ownRow->activeSelf());
  EXPECT_FALSE(page->board(Tab::country).container->activeSelf());
}

class RivalLoaderTest : public ScoresPagesTest {
 protected:
  void SetUp() override {
    ScoresPagesTest::SetUp();
    loader = world->CreateObject("ListResources")->AddComponent<LoadListEnemy>();
    world->Step(0);
  }
  LoadListEnemy* loader = nullptr;
};

TEST_F(RivalLoaderTest, EachResetFillsTheListsOnceFromTheCountryBoardAfterItsPost) {
  Modules::totalScore = 2975;
  Serve({.post = HttpReply(200, "Done"), .country = HttpReply(200, BoardOf(5, 3000)), .postDelayMs = 150});
  // Three resets before the first post is accepted: the lists are filled once, for the last.
  for (int i = 0; i < 3; ++i) Publish(events::RunReset{});
  ASSERT_TRUE(RunUntil([&] { return loader->boardsTaken() >= 1; }));
  RunFor(1.5f);
  EXPECT_EQ(loader->boardsTaken(), 1);
  EXPECT_EQ(Modules::fbHighScore, (std::vector<float>{3000, 2990, 2980}));
  EXPECT_EQ(Modules::fbNameEnemy, (std::vector<std::string>{"P0", "P1", "P2"}));

  // Rivals from friends: nothing goes to the score server, and offline the lists stay empty.
  Modules::countryEnemy = 0;
  const size_t asked = server->count();
  Publish(events::RunReset{});
  RunFor(2.5f);
  EXPECT_TRUE(Modules::fbHighScore.empty());
  EXPECT_EQ(server->count(), asked);
}

}  // namespace
}  // namespace velgrim
