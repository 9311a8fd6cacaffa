/*
 * Applies the run's rules to the shared state in Modules: the reset before a run, the paid
 * continue, the banking of results at its end and the banners. HandleReborn resumes the same run,
 * while HandleGameOver closes it and picks the next page; ResetGame then clears the way for a new
 * one. Balances change through Wallet, the hero and chaser through RunCast, and pages open by name
 * on the ScreenStack. Without a current cast or stack those steps are skipped.
 */
#include "game/flow/run_rules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/run_cast.h"
#include "game/runner/runner_util.h"
#include "game/state/loading/ads.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/run_tuning.h"
#include "game/state/wallet.h"
#include "game/track/clear_way.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

void ClearPowerFlags() {
  Modules::useSkis = Modules::usePower = Modules::useMagnet = Modules::useRocket = false;
  Modules::useJumper = Modules::useXPoint = Modules::useCable = Modules::useBonus = false;
}

void DestroyChildren(vg::Object* parent) {
  if (!parent) return;
  // A destroyed child may still be listed here, so it is passed over instead of being destroyed
  // twice.
  for (vg::Object* child : parent->children())
    if (!child->destroyed()) parent->world().Destroy(child);
}

// The banner texts sit under the panel's second child.
vg::ui::Text* BannerText(vg::Object* panel, int index) {
  if (!panel || panel->childCount() < 2) return nullptr;
  vg::Object* holder = panel->GetChild(1);
  return index < holder->childCount() ? TextOf(holder->GetChild(index)) : nullptr;
}

void SetGradientEnd(vg::ui::Text* t, vg::Color c) {
  if (!t) return;
  t->style.gradient = true;
  t->style.gradientEnd = c;
}

void PlayPanelClip(vg::Object* panel, const char* state) {
  if (auto* anim = panel->GetComponent<vg::Animator>()) anim->Play(state);
}

// The log lives as long as the process and ResetGame does not empty it, so it covers the continues
// of all runs so far.
std::vector<int>& PaidLog() {
  static std::vector<int> paid;
  return paid;
}

void OpenScreen(const char* name) {
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open(name);
}

// Also false when there is no stack, which sends HandleGameOver down its Leaderboards branch.
bool HasScreen(const char* name) {
  ScreenStack* screens = ScreenStack::Current();
  return screens && screens->Has(name);
}

}  // namespace

const std::vector<int>& RunRules::ContinuesPaid() { return PaidLog(); }

// The first price is multiplied by the growth once per continue already made in this run: with a
// first price of 1 and a growth of 2, three continues make the next one cost 8. The product is
// held in 64 bits and growth stops at INT_MAX, so the result always fits an int.
int RunRules::PriceSaveMe() {
  const RunTuning& t = GameRunTuning();
  int64_t price = t.continueFirstPrice;
  for (int i = 0; i < Modules::timeSaveMe && price < INT_MAX; ++i) price *= t.continueGrowth;
  return static_cast<int>(std::min<int64_t>(price, INT_MAX));
}

void RunRules::ResetGame() {
  // The state is cleared first, so that listeners to RunReset start from the new run's values.
  Modules::ResetRun();
  // Missions, challenges and the rival list start their run here.
  Publish(events::RunReset{});

  Show(Modules::panelCrackGlass, false);
  for (vg::Object* panel : {Modules::panelHighScoreNow, Modules::panelViewEnemy, Modules::panelBonus,
                            Modules::panelBGEffectBonus, Modules::panelTextEffectBonus,
                            Modules::panelTextEffectWinLose, Modules::parentResultOnline})
    Show(panel, false);

  if (Modules::gameGuide == "YES" && Modules::panelGameGuide) {
    Modules::stepGuide = 0;
    vg::Object* guide = Modules::panelGameGuide;
    for (vg::Object* child : guide->children()) child->SetActive(true);
    SetText(guide->FindChildByName("TextGuide"), "Swipe left");
    if (vg::Object* arrow = guide->FindChildByName("ArrowGuide")) arrow->transform.SetLocalEulerAngles({0, 0, 0});
    // The loop above switched every child on, so the icon is hidden through its image and not by
    // its object.
    if (vg::Object* icon = guide->FindChildByName("IconItemBuy"))
      if (auto* img = icon->GetComponent<vg::ui::Image>()) img->SetEnabled(false);
  }

  DestroyChildren(Modules::containButtonBuy);
  DestroyChildren(Modules::containMesItems);

  SetText(Modules::textXPointPlay, std::string("x").append(std::to_string(Modules::xPointPlayer)));
}

// Puts the state back into play without touching score or coins. Raising timeSaveMe here is what
// makes the next continue dearer.
void RunRules::RebornGame() {
  Modules::statusGame = StatusGame::play;
  Modules::speedAddMoreUse = 1;
  ClearPowerFlags();
  Modules::distanceEnemy = 2;
  Modules::timeSaveMe += 1;
  Show(Modules::panelCrackGlass, false);
  Modules::runGameOverEffect = false;
  Modules::getPointFirst = false;
}

bool RunRules::HandleReborn() {
  // Priced before RebornGame raises timeSaveMe; if the keys do not suffice, nothing has changed
  // yet and the run stays over.
  const int price = PriceSaveMe();
  if (!Wallet::Spend(Balance::keys, price)) return false;
  PaidLog().push_back(price);

  RunCast* cast = RunCast::Current();
  // Power-ups end while their flags still stand, since RebornGame clears those flags.
  if (cast) cast->EndHeroPowerUps();
  RebornGame();
  if (cast) cast->RestartHero();
  PlayParticles(Modules::parReborn, true);
  Modules::PlayAudioClipFree(Modules::audioParReborn);

  // Comes after RestartHero because it clears around the hero's present position. The reach grows
  // with speed: a range of 10 at speed 1.5 clears 15.
  if (Modules::mainCharacter)
    ClearWayAround(Modules::mainCharacter->transform.position(), Modules::rangeReborn * Modules::speedGame);

  if (cast) cast->RestartChaserAndRun();
  Publish(events::Continued{});
  return true;
}

// Banks the run and returns true only for a new best. Coins are granted before the score test, so
// an ordinary run keeps them too. An equal score is not a new best: 500 against 500 returns false.
bool RunRules::KeepRunResults() {
  ProfileSaveScope save;
  Modules::UpdateIndexRunTerrain();
  Wallet::Grant(Balance::coins, Modules::coinPlayer);
  if (Modules::scorePlayer <= Modules::totalScore) return false;
  Modules::totalScore = Modules::scorePlayer;
  SaveProfile(Modules::totalScore);
  return true;
}

void RunRules::HandleGameOver() {
  Ads().RequestInterstitial();  // nothing waits for it
  // Must be set before a page opens, as the result page reads it on opening to decide whether to
  // show the run's lines.
  Modules::showScorePlay = true;
  // Results are banked before RunOver goes out, so its listeners see the new totals. A new best
  // takes precedence over waiting boxes.
  const bool newBest = KeepRunResults();
  Publish(events::RunOver{});
  if (newBest) {
    OpenScreen("NewBest");
    return;
  }
  // Boxes won stay in the wallet until a mystery-box page opens them.
  if (Wallet::Amount(Balance::mysteryBoxes) <= 0 || !HasScreen("MysteryBox")) {
    OpenScreen("Leaderboards");
    return;
  }
  Modules::nextPageOpenBox = "ShowAchievement";
  OpenScreen("MysteryBox");
}

// Grants the first-game coins and board, then opens their page. It does not look at bonusFirst, so
// the caller must: each call grants the coins again, though the board is added only if not yet
// owned.
void RunRules::ShowBonusFirst() {
  {
    ProfileSaveScope save;
    Wallet::Grant(Balance::coins, GameRunTuning().firstGameBonusCoins);
    auto& boards = Modules::listSkisUnlock;
    if (std::find(boards.begin(), boards.end(), Modules::codeSkisReward) == boards.end()) {
      boards.push_back(Modules::codeSkisReward);
      SaveProfile(Modules::listSkisUnlock);
    }
    Modules::bonusFirst = 1;
    SaveProfile(Modules::bonusFirst);
  }
  OpenScreen("BonusFirst");
}

void RunRules::ShowMessageBonusRoad(int typeMessage) {
  vg::Object* panel = Modules::panelTextEffectBonus;
  if (!panel) return;
  // A visible win (0) or lose (1) banner is not interrupted, but a bonus road one is: type 0
  // replaces a showing type 2, while type 2 is dropped during type 0.
  if (Shown(panel) && (Modules::oldTypeMessage == 0 || Modules::oldTypeMessage == 1)) return;
  panel->SetActive(true);
  vg::ui::Text* top = BannerText(panel, 0);
  vg::ui::Text* down = BannerText(panel, 1);
  vg::Color end;
  const LangText* a;
  const LangText* b;
  if (typeMessage == 1) {
    end = {1, 0, 0, 1};
    a = &AllLanguages::playLoseTop;
    b = &AllLanguages::playLoseDown;
  } else if (typeMessage == 0) {
    end = {0, 1, 0, 1};
    a = &AllLanguages::playWinTop;
    b = &AllLanguages::playWinDown;
  } else {
    end = {1, 0.59f, 0, 1};
    a = &AllLanguages::playBonus;
    b = &AllLanguages::playRoad;
  }
  SetGradientEnd(top, end);
  SetGradientEnd(down, end);
  Localize(top, *a);
  Localize(down, *b);
  PlayPanelClip(panel, "TextEffectBonusRoadRun");
  Modules::oldTypeMessage = typeMessage;
}

void RunRules::ShowMessageWinLose(int typeMessage, const std::string& textTitle, int valueBonus) {
  vg::Object* panel = Modules::panelTextEffectWinLose;
  if (!panel) return;
  panel->SetActive(true);
  vg::ui::Text* first = BannerText(panel, 0);
  vg::ui::Text* second = BannerText(panel, 1);
  vg::ui::Text* third = BannerText(panel, 2);
  // Any other type leaves the first line's text and colour as they were.
  if (typeMessage == 0) {
    SetGradientEnd(first, {0, 1, 0, 1});
    Localize(first, AllLanguages::playYouWin);
  } else if (typeMessage == 1) {
    SetGradientEnd(first, {1, 0, 0, 1});
    Localize(first, AllLanguages::playYouLose);
  }
  ApplyFont(first);
  // The two lower lines need both a title and a positive amount; with either lacking they are
  // hidden and no coins are granted.
  const bool bonus = !textTitle.empty() && valueBonus > 0;
  for (vg::ui::Text* t : {second, third})
    if (t) t->gameObject()->SetActive(bonus);
  // Alone, the verdict fills the banner; over a milestone's two lines it takes a row as high as theirs.
  if (first && second) {
    auto* rect = first->gameObject()->GetComponent<vg::ui::RectTransform>();
    auto* row = second->gameObject()->GetComponent<vg::ui::RectTransform>();
    if (rect && row) rect->Apply(bonus ? vg::ui::Layout::TopRow(0, row->sizeDelta.y) : vg::ui::Layout::Fill());
  }
  if (bonus) {
    ApplyFont(second);
    ApplyFont(third);
    SetText(second, textTitle);
    SetText(third, "+" + std::to_string(valueBonus) + " " + Tr(AllLanguages::playCoins));
    // Paid straight into the balance, not through coinPlayer, which KeepRunResults banks at the
    // end; callers must not add the amount again.
    Wallet::Grant(Balance::coins, valueBonus);
  }
  PlayPanelClip(panel, "TextEffectWinLoseRun");
}

int RunRules::oldTypeMessage() { return Modules::oldTypeMessage; }

}  // namespace velgrim
