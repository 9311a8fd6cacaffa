// The economy through the real game, headless, pressed by the buttons' object names: buying
// a hoverboard and keeping it across a restart, head starts up to their cap and the next one
// refused, a magnet upgraded twice lasting 6 s longer in the next run, a character and a
// board chosen and run with after a restart, a mystery box opened, and a free key claimed
// after its wait: paid when the sponsor card is watched to the end, not when closed early.
//
// The main page shows by frame 240 (scenario::kMenuFrame); the clicks come after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "engine/device/device.h"
#include "flow_scenario.h"
#include "game/economy/economy_rules.h"
#include "game/runner/character_data.h"
#include "game/state/shop_tuning.h"

namespace {

using nlohmann::json;
using velgrim::Economy;
using velgrim::Modules;
using velgrim::SaveProfile;
using velgrim::ShopItem;

class EconomyScenario : public ::testing::Test {
 protected:
  void SetUp() override { setenv("LC_ALL", "C", 1); }

  // A returning player past the guide and the rate prompt, with these coins.
  static void Returning(const scenario::TempDir& dir, int coins) {
    scenario::PrepareData(dir, [coins] {
      Modules::gameGuide = "NO";
      Modules::clickRate = 1;
      Modules::bonusFirst = 1;
      Modules::totalCoin = coins;
      SaveProfile(Modules::gameGuide, Modules::clickRate, Modules::bonusFirst, Modules::totalCoin);
    });
  }
  json Play(const scenario::TempDir& data, const std::string& script, int frames, const std::string& name) {
    return scenario::Play(data, out, scenario::WriteScript(out, name + ".txt", script), frames, name + ".json");
  }

  scenario::TempDir out;
};

TEST_F(EconomyScenario, AHoverboardBoughtIsPaidForAndKeptAcrossARestart) {
  const int price = Economy::Price(ShopItem::hoverboard);
  scenario::TempDir data;
  Returning(data, 1000);
  const json bought = Play(data, "260 click ButtonShop\n280 click ButtonBuyHoverboard\n", 300, "bought");
  ASSERT_TRUE(bought.is_object());
  EXPECT_EQ(bought["flow"]["page"], "Shop");
  EXPECT_EQ(bought["totalCoin"], 1000 - price);
  EXPECT_EQ(bought["totalSkis"], 6);
  const json next = Play(data, "", 5, "next");
  EXPECT_EQ(next["totalCoin"], 1000 - price);
  EXPECT_EQ(next["totalSkis"], 6);
}

TEST_F(EconomyScenario, HeadStartsUpToTheCapAndTheNextRefusedWithNothingChanged) {
  const int price = Economy::Price(ShopItem::headStart);
  scenario::TempDir data;
  Returning(data, 8 * price);  // a fresh player holds 3: seven reach the cap
  std::string script = "260 click ButtonShop\n";
  for (int i = 0; i < 8; ++i) script += std::to_string(270 + 5 * i) + " click ButtonBuyHeadStart\n";
  const json full = Play(data, script, 330, "full");
  ASSERT_TRUE(full.is_object());
  EXPECT_EQ(full["totalHeadStart"], 10);
  EXPECT_EQ(full["totalCoin"], price) << "the refused eighth took nothing";
  EXPECT_EQ(full["economy"]["shopNotes"]["RowHeadStart"], "Maximum number");
  const json later = Play(data, "", 5, "later");
  EXPECT_EQ(later["totalHeadStart"], 10);
  EXPECT_EQ(later["totalCoin"], price);
}

TEST_F(EconomyScenario, AMagnetUpgradedToLevelTwoLastsSixSecondsLongerInTheNextRun) {
  scenario::TempDir data;
  Returning(data, 1500);
  // The same start twice, once buying the two levels and once only looking; then the same
  // run played by the built-in player from each.
  const char* shop = "260 click ButtonShop\n270 click ButtonShopUpgrades\n";
  scenario::DataCopy upgraded(data), looked(data);
  const json bought = Play(upgraded,
                           std::string(shop) + "280 click ButtonUpgradeMagnet\n290 click ButtonUpgradeMagnet\n"
                                               "300 click ButtonShopHome\n",
                           320, "buy");
  EXPECT_EQ(bought["levelUpgradeMagnet"], 2);
  EXPECT_EQ(bought["totalCoin"], 0) << "500 then 1000";
  Play(looked, std::string(shop) + "300 click ButtonShopHome\n", 320, "look");

  auto run = [this](const scenario::TempDir& dir, const char* name, int frames) {
    const std::string dump = out.file(name);
    auto r = scenario::RunProgram("velgrim", {"--headless", "--seed", "7", "--data-dir", dir.str(), "--autoplay",
                                              "--frames", std::to_string(frames), "--dump-state", dump});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return json::parse(scenario::ReadFile(dump), nullptr, false);
  };
  // Played from copies, long enough for the track to offer a magnet (runs follow each other).
  json a, b;
  for (int frames = 12000; frames <= 96000 && !b.contains("magnet"); frames *= 2) {
    scenario::DataCopy withLevels(upgraded), without(looked);
    a = run(withLevels, "with.json", frames)["economy"]["powerUpSeconds"];
    b = run(without, "without.json", frames)["economy"]["powerUpSeconds"];
  }
  ASSERT_TRUE(a.contains("magnet") && b.contains("magnet")) << "no magnet taken: " << b.dump();
  EXPECT_EQ(a["magnet"].get<double>() - b["magnet"].get<double>(), 6) << "the first magnet of each";
}

TEST_F(EconomyScenario, ACharacterAndABoardChosenAreRunWithAfterARestart) {
  const auto& cat = velgrim::GameCharacters();
  const int coins = static_cast<int>(cat.FindCharacter("002")->costHero + cat.FindBoard("003")->costSkis);
  scenario::TempDir data;
  Returning(data, coins);
  const json chosen = Play(data,
                           "260 click ButtonHero\n"
                           "280 click CardHero002\n"
                           "290 click ButtonValueHero\n"
                           "300 click ButtonTabBoards\n"
                           "310 click CardBoard003\n"
                           "320 click ButtonValueBoard\n"
                           "330 click ButtonHeroHome\n",
                           360, "chosen");
  ASSERT_TRUE(chosen.is_object());
  EXPECT_EQ(chosen["codeHeroUse"], "002");
  EXPECT_EQ(chosen["codeSkisUse"], "003");
  EXPECT_EQ(chosen["totalCoin"], 0);
  EXPECT_EQ(chosen["flow"]["page"], "menu");

  const json run = Play(data, "260 tap 240 560\n", 420, "run");
  EXPECT_EQ(run["statusGame"], 2);
  EXPECT_EQ(run["listHeroUnlock"], json::array({"001", "002"}));
  EXPECT_EQ(run["listSkisUnlock"], json::array({"001", "003"}));
  EXPECT_EQ(run["economy"]["heroInRun"], "002");
  EXPECT_EQ(run["economy"]["boardInRun"], "003");
}

TEST_F(EconomyScenario, AMysteryBoxOpensWithARewardFromItsTable) {
  const int price = Economy::Price(ShopItem::mysteryBox);
  scenario::TempDir data;
  Returning(data, price);
  const std::string open = "260 click ButtonShop\n280 click ButtonBuyChestBox\n300 click ButtonTapBox\n";
  scenario::DataCopy back(data);
  const json opened = Play(data, open, 380, "opened");
  ASSERT_TRUE(opened.is_object());
  EXPECT_EQ(opened["flow"]["page"], "MysteryBox");
  EXPECT_EQ(opened["mysteryBoxesToOpen"], 0);
  const json& box = opened["economy"]["mysteryBox"];
  EXPECT_EQ(box["opened"], 1);
  const std::string kind = box["lastKind"];
  const int amount = box["lastAmount"];
  bool inTable = false;
  for (const auto& r : velgrim::GameShopTuning().mysteryBox)
    if (velgrim::BalanceName(r.kind) == kind) {
      inTable = true;
      EXPECT_GE(amount, kind == "coins" ? 100 : static_cast<int>(r.amount.x));
      EXPECT_LE(amount, kind == "coins" ? Economy::CoinPackage(static_cast<int>(r.amount.y)) : static_cast<int>(r.amount.y));
    }
  EXPECT_TRUE(inTable) << kind;
  // What a returning player held before, and the box's reward on top.
  const std::map<std::string, std::pair<const char*, int>> balances = {
      {"coins", {"totalCoin", 0}}, {"keys", {"totalKey", 0}}, {"hoverboards", {"totalSkis", 5}},
      {"headStarts", {"totalHeadStart", 3}}, {"scoreBoosters", {"totalScoreBooster", 0}}};
  const auto& [field, before] = balances.at(kind);
  EXPECT_EQ(opened[field], before + amount);

  // The next tap goes back to the shop, where the box was bought; the reward is kept.
  const json shop = Play(back, open + "400 click ButtonTapBox\n", 420, "back");
  EXPECT_EQ(shop["flow"]["page"], "Shop");
  EXPECT_EQ(Play(back, "", 5, "none")[field], before + amount);
}

TEST_F(EconomyScenario, AFreeKeyAfterItsWaitPaysOnlyWhenTheCardIsWatchedToTheEnd) {
  // The first start was two hours ago: the key box's wait is long over.
  scenario::TempDir data;
  vg::Device::SetFixedLocalTime(vg::FromUnixTime(vg::ToUnixTime(vg::Device::Now()) - 2 * 3600));
  Returning(data, 0);
  vg::Device::UseSystemClock();
  scenario::DataCopy early(data), watched(data);

  const json closed =
      Play(early, "260 click ButtonGetKeys\n270 click ButtonViewAdsKeys\n330 click ButtonSponsorClose\n", 350, "early");
  ASSERT_TRUE(closed.is_object());
  EXPECT_EQ(closed["totalKey"], 0);
  EXPECT_EQ(closed["economy"]["rewardedVideos"]["closedEarly"], 1);
  // The wait started again with the claim: nothing more to claim now.
  const json again = Play(early, "260 click ButtonGetKeys\n270 click ButtonViewAdsKeys\n", 300, "again");
  EXPECT_EQ(again["economy"]["rewardedVideos"]["shown"], 0);
  EXPECT_EQ(again["totalKey"], 0);

  // Watched to the end (the card counts 5 s, 300 frames): one key, kept.
  const json paid =
      Play(watched, "260 click ButtonGetKeys\n270 click ButtonViewAdsKeys\n600 click ButtonSponsorClose\n", 620, "watched");
  EXPECT_EQ(paid["economy"]["rewardedVideos"]["completed"], 1);
  EXPECT_EQ(paid["totalKey"], 1);
  EXPECT_EQ(Play(watched, "", 5, "none")["totalKey"], 1);
}

}  // namespace
