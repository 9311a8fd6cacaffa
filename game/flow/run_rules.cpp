#include "game/flow/run_rules.h"

#include <algorithm>
#include <cstdint>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/dialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/page.h"
#include "game/state/loading/ads.h"
#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"

namespace velgrim {

FlowLinks& Links() {
  static FlowLinks links;
  return links;
}

namespace {

template <class F, class... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

double Now() {
  vg::World* w = vg::World::CurrentOrNull();
  return w ? w->time.time : 0.0;
}

void ClearPowerFlags() {
  Modules::useSkis = Modules::usePower = Modules::useMagnet = Modules::useRocket = false;
  Modules::useJumper = Modules::useXPoint = Modules::useCable = Modules::useBonus = false;
}

void DestroyChildren(vg::Object* parent) {
  if (!parent) return;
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

std::vector<int>& PaidLog() {
  static std::vector<int> paid;
  return paid;
}

}  // namespace

const std::vector<int>& RunRules::ContinuesPaid() { return PaidLog(); }

int RunRules::PriceSaveMe() {
  // Past 2^30 no player can own the keys; the price stays the largest int.
  if (Modules::timeSaveMe >= 31) return INT32_MAX;
  if (Modules::timeSaveMe <= 0) return 1;
  return static_cast<int>(int64_t{1} << Modules::timeSaveMe);
}

void RunRules::ResetGame() {
  Modules::statusGame = StatusGame::menu;
  Modules::startBonusRoad = false;
  Modules::speedGame = 0.78f;
  Modules::speedAddMoreUse = 1;
  Modules::coinPlayer = 0;
  Modules::scorePlayer = 0;
  Modules::xPointPlayer = 1;
  Modules::numberXpoint = 1;
  ClearPowerFlags();
  Modules::allowUseHoverbike = true;
  Modules::distanceEnemy = 1;
  Modules::timeSaveMe = 0;
  Modules::totalMysteryBox = 0;
  Modules::pitchCoin = 0.95f;
  Modules::oldTime = 0;
  Modules::showScorePlay = false;
  Modules::runGameOverEffect = false;
  Modules::getPointFirst = false;

  Call(Links().resetMissions);
  Call(Links().resetChallenge);

  Show(Modules::panelCrackGlass, false);
  Call(Links().startRivalLoader);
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
    if (vg::Object* icon = guide->FindChildByName("IconItemBuy"))
      if (auto* img = icon->GetComponent<vg::ui::Image>()) img->SetEnabled(false);
  }

  DestroyChildren(Modules::containButtonBuy);
  DestroyChildren(Modules::containMesItems);

  SetText(Modules::textXPointPlay, std::string("x").append(std::to_string(Modules::xPointPlayer)));

  Call(Links().resetAllItems);
  Modules::startViewOnline = false;
}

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
  const int price = PriceSaveMe();
  if (Modules::totalKey < price) return false;
  Modules::totalKey -= price;
  Modules::SaveKey();
  PaidLog().push_back(price);

  Call(Links().heroClearPowerUps);
  RebornGame();
  Call(Links().heroRestart);
  Call(Links().playParticles, Modules::parReborn);
  PlayAudioClipFree(Modules::audioParReborn);

  if (Modules::mainCharacter)
    ClearWayAround(Modules::mainCharacter->transform.position(), Modules::rangeReborn * Modules::speedGame);

  Call(Links().chaserRestart);
  Call(Links().heroSetRunning);
  return true;
}

void RunRules::ClearWayAround(vg::Vec3 center, float radius) {
  static std::vector<vg::Collider*> found;  // reused: a continue allocates nothing in steady state
  found.clear();
  vg::Physics::OverlapSphere(center, radius, vg::Physics::kAllLayers, found, vg::QueryTriggerInteraction::Collide);
  for (vg::Collider* c : found) {
    vg::Object* o = c ? c->gameObject() : nullptr;
    if (!o || o->destroyed()) continue;
    if (auto* part = o->GetComponent<BarrierInformation>()) {
      if (part->neverDestroy) continue;
      vg::Object* barrier = part->ParentBarrier();
      if (auto* ctl = barrier->GetComponent<BarrierController>()) ctl->ResetBarrier();
      barrier->SetActive(false);
    } else if (auto* item = o->GetComponent<ItemInformation>()) {
      if (IsMarkerItem(item->typeItem)) continue;
      item->ResetItem();
      o->SetActive(false);
    }
  }
  found.clear();
}

void RunRules::OpenPage(vg::Object* container) {
  if (!container) return;
  container->SetActive(true);
  if (vg::Object* cam = container->Find("MainCamera"))
    if (auto* page = cam->GetComponent<PageComponent>()) page->CallStart();
}

void RunRules::HandleGameOver() {
  Ads().RequestInterstitial();  // nothing waits for it
  Modules::UpdateIndexRunTerrain();
  Modules::showScorePlay = true;
  Modules::totalCoin += Modules::coinPlayer;
  Modules::SaveCoin();

  if (Modules::scorePlayer > Modules::totalScore) {
    Modules::totalScore = Modules::scorePlayer;
    Modules::SaveScore();
    Show(Modules::containMainGame, false);
    OpenPage(Modules::containHighScore);
    return;
  }
  // Without a mystery-box page in the scene its boxes go straight to the rankings.
  if (Modules::totalMysteryBox <= 0 || !Modules::containOpenBox) {
    Show(Modules::containMainGame, false);
    OpenPage(Modules::containAchievement);
    return;
  }
  Modules::nextPageOpenBox = "ShowAchievement";
  Show(Modules::containMainGame, false);
  OpenPage(Modules::containOpenBox);
}

void RunRules::ShowBonusFirst() {
  Modules::totalCoin += kBonusFirstCoins;
  Modules::SaveCoin();
  auto& boards = Modules::listSkisUnlock;
  if (std::find(boards.begin(), boards.end(), Modules::codeSkisReward) == boards.end()) {
    boards.push_back(Modules::codeSkisReward);
    Modules::SaveListSkisUnlock();
  }
  Modules::bonusFirst = 1;
  Modules::SaveBonusWinFirst();
  if (Modules::bonusFirstBox) vg::ui::OpenDialog(Modules::bonusFirstBox);
}

void RunRules::ShowMessageBonusRoad(int typeMessage) {
  vg::Object* panel = Modules::panelTextEffectBonus;
  if (!panel) return;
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
  if (typeMessage == 0) {
    SetGradientEnd(first, {0, 1, 0, 1});
    Localize(first, AllLanguages::playYouWin);
  } else if (typeMessage == 1) {
    SetGradientEnd(first, {1, 0, 0, 1});
    Localize(first, AllLanguages::playYouLose);
  }
  ApplyFont(first);
  const bool bonus = !textTitle.empty() && valueBonus > 0;
  for (vg::ui::Text* t : {second, third})
    if (t) t->gameObject()->SetActive(bonus);
  if (bonus) {
    ApplyFont(second);
    ApplyFont(third);
    SetText(second, textTitle);
    SetText(third, "+" + std::to_string(valueBonus) + " " + Tr(AllLanguages::playCoins));
    Modules::totalCoin += valueBonus;
    Modules::SaveCoin();
  }
  PlayPanelClip(panel, "TextEffectWinLoseRun");
}

void RunRules::PlayAudioClipFree(vg::AudioClip* audio, bool typeCoin) {
  if (!audio || Modules::volumeAction == 0) return;
  const float now = static_cast<float>(Now());
  if (typeCoin) {
    if (now - Modules::oldTimePlayCoin < 0.1f) return;
    if (Modules::oldTime != 0 && now - Modules::oldTime < 0.5f)
      Modules::pitchCoin = std::min(Modules::pitchCoin + Modules::numChangePith, Modules::maxPitchCoin);
    else
      Modules::pitchCoin = Modules::minPitchCoin;
    Modules::oldTime = now;
  }
  auto& pool = Modules::audioSource;
  if (pool.empty()) return;
  vg::AudioSource* source = pool.front();
  for (vg::AudioSource* s : pool)
    if (s && !s->isPlaying()) {
      source = s;
      break;
    }
  if (!source) return;
  // The clips belong to the sound bank, which lives as long as the game.
  source->clip = vg::AudioClipPtr(vg::AudioClipPtr(), audio);
  if (typeCoin) {
    source->pitch = Modules::pitchCoin;
    Modules::oldTimePlayCoin = now;
  } else {
    source->pitch = 1;
  }
  source->Play();
}

void RunRules::PlayAudioClipLoop(vg::AudioClip* audio, vg::Object* target) {
  if (!target) return;
  auto* source = target->GetComponent<vg::AudioSource>();
  if (!source) source = target->AddComponent<vg::AudioSource>();
  source->group = vg::AudioGroup::Music;
  source->clip = audio ? vg::AudioClipPtr(vg::AudioClipPtr(), audio) : nullptr;
  source->volume = static_cast<float>(Modules::volumeBackground);
  source->loop = true;
  source->Play();
}

float RunRules::oldTimePlayCoin() { return Modules::oldTimePlayCoin; }
int RunRules::oldTypeMessage() { return Modules::oldTypeMessage; }

}  // namespace velgrim
