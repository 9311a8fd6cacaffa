/*
 * Keeps a chain of pooled segments moving past the hero and counts the score from the distance
 * run. LateUpdate shifts the chain, hides the head once it is passed and has AddNewTerrain join
 * the next segment at the other end, in the direction given by runFront. ResetTerrain, SetNewScene
 * and SetBonusScene clear the chain and rebuild it from a scene's list, starting from
 * runCodeTerrain and pointCodeTerrain. Speed, score and game status live in Modules and are shared
 * with the rest of the game, and GetPointRunTerrain turns the current chain into a point from
 * which a later run can resume.
 */
#include "game/track/terrain_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/ui/all_languages.h"
#include "game/state/modules.h"
#include "game/runner/hero_controller.h"
#include "game/core/game_events.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_information.h"
#include "game/scores/avatar_picture.h"
#include "game/scores/board_names.h"

namespace velgrim {

namespace {

TerrainController* g_main = nullptr;

TerrainInformation* Info(vg::Object* o) { return o ? o->GetComponent<TerrainInformation>() : nullptr; }
float ZOf(const vg::Object* o) { return o->transform.position().z; }
float LengthOf(vg::Object* o) {
  TerrainInformation* t = Info(o);
  return t ? t->lengthTerrain : 0.0f;
}
bool SupportMenu(vg::Object* o) {
  TerrainInformation* t = Info(o);
  return t && t->supportMenu;
}
bool Shown(const vg::Object* o) { return o && o->activeInHierarchy(); }

}  // namespace

// Pads to seven digits, so 1234.5 becomes 0001234. Negative and non-finite scores are written as
// zero. The buffer must hold 16 bytes.
int FormatScore7(float score, char* buf) {
  double r = std::nearbyint(static_cast<double>(score));  // the default mode rounds halves to even
  if (!std::isfinite(r) || r < 0) r = 0;
  if (r > 9.0e15) r = 9.0e15;
  return std::snprintf(buf, 16, "%07lld", static_cast<long long>(r));
}

TerrainController* TerrainController::Main() { return g_main; }

void TerrainController::Start() {
  // The first controller to start becomes the main one, and it alone reacts to these events.
  if (!g_main) {
    g_main = this;
    // The hero's balloon flight and bonus road switch the main chain's scene.
    Listen<events::BalloonAtTop>([this](const events::BalloonAtTop&) { SetNewScene(-1); });
    Listen<events::BonusRoadCovered>([this](const events::BonusRoadCovered&) { SetBonusScene(); });
    Listen<events::BonusRoadLeft>([this](const events::BonusRoadLeft&) { SetNewScene(-1); });
  }
  EnsurePool();
  // SetBonusScene lengthens the chain by one segment; these are the values the other scenes go
  // back to.
  originMaxShowFront = maxShowTerrainFront;
  originMaxShowBack = maxShowTerrainBack;
}

void TerrainController::OnDestroy() {
  if (g_main == this) {
    g_main = nullptr;
  }
}

bool TerrainController::EnsurePool() {
  if (!poolTerrains && Modules::poolTerrains) poolTerrains = Modules::poolTerrains->GetComponent<CreatePoolTerrains>();
  return poolTerrains != nullptr;
}

// Null when there is no pool or the scene index is out of range; callers have to test for it.
const std::vector<vg::Object*>* TerrainController::SceneList() const {
  if (!poolTerrains || indexScenesNow < 0 || indexScenesNow >= static_cast<int>(poolTerrains->listUseTerrain.size()))
    return nullptr;
  return &poolTerrains->listUseTerrain[static_cast<size_t>(indexScenesNow)].listTerrain;
}

void TerrainController::ClearChain() {
  for (vg::Object* o : listShowTerrain)
    if (o) o->SetActive(false);
  listShowTerrain.clear();
}

void TerrainController::AddFront(int count) {
  for (int i = 0; i < count; ++i) AddNewTerrain(true);
}

// Adds the segment at runCodeTerrain behind the last one shown and moves that position one step
// along runFront. Forward it wraps at the scene's end, except on the bonus road, where nothing is
// added any more and the chain runs out.
void TerrainController::AddNewTerrain(bool handleSafe) {
  const std::vector<vg::Object*>* scene = SceneList();
  if (!scene || scene->empty()) return;
  const int n = static_cast<int>(scene->size());
  if (runCodeTerrain >= n) {
    if (Modules::useBonus) return;  // the bonus road is over: the chain runs out
    runCodeTerrain = 0;
  } else if (runCodeTerrain < 0) {
    // The bonus road ran out backwards: turn round and run it forward.
    runCodeTerrain = static_cast<int>(listShowTerrain.size());
    std::reverse(listShowTerrain.begin(), listShowTerrain.end());
    // Drops a pending speed-up step, which would otherwise add to the speed restored below.
    ++speedBackToken_;
    Modules::speedGame = oldSpeedGame;
    Modules::startBonusRoad = true;
    runFront = 1;
    AddNewTerrain(handleSafe);
    Publish(events::BonusRoadTurned{});
    return;
  }
  // The guide keeps repeating the first maxShowTerrainFront positions.
  if (Modules::gameGuide == "YES" && runCodeTerrain >= maxShowTerrainFront) runCodeTerrain = 0;
  const int index = runCodeTerrain;
  vg::Object* chosen = (*scene)[static_cast<size_t>(index)];
  if (runFront > 0 && chosen) {
    TerrainInformation* info = Info(chosen);
    const std::vector<std::string>* alts = info ? &info->listTerrainRan : nullptr;
    std::string_view alt;
    if (!listCodeTerrain.empty()) {
      // Replaying a resumed chain: one stored code per added segment keeps it aligned.
      const size_t semi = listCodeTerrain.find(';');
      // From A;B;C this takes A and leaves B;C. A code that is not among the segment's
      // alternatives is still used up, and the regular segment stays. alt has to refer to the
      // segment's own list, since the erase below changes the text that first points into.
      const std::string_view first = std::string_view(listCodeTerrain).substr(0, semi);
      if (alts)
        for (const std::string& a : *alts)
          if (a == first) {
            alt = a;
            break;
          }
      listCodeTerrain.erase(0, semi == std::string::npos ? listCodeTerrain.size() : semi + 1);
    } else {
      const int r = vg::Random::Range(0, 100);
      if (alts && !alts->empty() && r < info->percentRan)
        alt = (*alts)[static_cast<size_t>(vg::Random::Range(0, static_cast<int>(alts->size())))];
    }
    if (!alt.empty()) {
      auto matches = [&](int i) {
        vg::Object* o = (*scene)[static_cast<size_t>(i)];
        TerrainInformation* t = Info(o);
        return t && !o->activeSelf() && t->codeTerrain == alt;
      };
      int found = -1;
      // Looks for a hidden instance of the alternative, leaving out the positions from index to
      // index + maxShowTerrainFront - 1, which are due next themselves. If none is idle, the
      // regular segment is used.
      for (int i = 0; i < index && found < 0; ++i)
        if (matches(i)) found = i;
      for (int i = index + maxShowTerrainFront; i < n && found < 0; ++i)
        if (matches(i)) found = i;
      if (found >= 0) chosen = (*scene)[static_cast<size_t>(found)];
    }
  }
  // Advanced before the null test, so a position without an instance is skipped rather than tried
  // again on the next call.
  runCodeTerrain += runFront > 0 ? 1 : -1;
  if (!chosen) {
    vg::LogError("track", "segment position " + std::to_string(index) + " of scene " +
                              std::to_string(indexScenesNow) + " has no instance");
    return;
  }
  float z = pointCodeTerrain;
  if (!listShowTerrain.empty()) {
    vg::Object* last = listShowTerrain.back();
    // Positions are centres, so half of both lengths lies between them. After a segment at z 40
    // with length 60, one of length 40 goes to 40 + 30 + 20 = 90, or to -10 when the chain is
    // built backwards.
    z = ZOf(last) + static_cast<float>(runFront) * 0.5f * LengthOf(last) +
        static_cast<float>(runFront) * 0.5f * LengthOf(chosen);
  }
  // Placed before Restart, because items read their z when they are started.
  chosen->transform.SetPosition({0, 0, z});
  chosen->SetActive(true);
  if (TerrainInformation* info = Info(chosen)) info->Restart(handleSafe);
  listShowTerrain.push_back(chosen);
}

void TerrainController::LateUpdate() {
  // Crash slide: the track slides back under the crashed hero.
  if (Modules::statusGame == StatusGame::over && !Modules::runGameOverEffect && !listShowTerrain.empty()) {
    // The head's position is noted on the first frame of the slide, and the slide ends once the
    // head has moved distanEffect from there.
    if (!Modules::getPointFirst) {
      Modules::getPointFirst = true;
      pointFirst = ZOf(listShowTerrain.front());
    }
    for (vg::Object* o : listShowTerrain) o->transform.localPosition.z += speedEffect;
    if (ZOf(listShowTerrain.front()) > pointFirst + distanEffect) Modules::runGameOverEffect = true;
  }

  if (Modules::statusGame != StatusGame::play && Modules::statusGame != StatusGame::bonusEffect) return;
  if (listShowTerrain.empty()) return;
  if (Shown(Modules::panelBGEffectBonus) && !Modules::runAffterDownBonus) return;

  const float step = numEditSpeed * Modules::speedGame * Modules::speedAddMoreUse * world().time.deltaTime;
  const float move = step * static_cast<float>(runFront);
  for (vg::Object* o : listShowTerrain) o->transform.localPosition.z -= move;

  vg::Object* head = listShowTerrain.front();
  vg::Object* last = listShowTerrain.back();
  // Forward, the head goes once its far edge is destanShowMore behind zero: with length 60 and
  // destanShowMore 10, at z -40. Backwards, the test is on the last segment, whose centre must
  // have come up to -destanShowMore.
  const bool passed = runFront >= 1 ? ZOf(head) <= -0.5f * LengthOf(head) - destanShowMore
                                    : ZOf(last) >= -destanShowMore;
  if (passed) {
    // Hidden before the next segment is chosen, so this instance can already be picked again.
    head->SetActive(false);
    listShowTerrain.erase(listShowTerrain.begin());
    AddNewTerrain(true);
  }

  if (Modules::gameGuide == "YES" || runFront < 0) return;
  Modules::scorePlayer += step * pointBySpeed * static_cast<float>(Modules::xPointPlayer);
  ShowScore();
  UpdateScorePanel();
}

namespace {
vg::ui::Image* PanelAvatar(vg::Object* panel) {
  vg::Object* o = panel ? panel->FindChildByName("Avatar") : nullptr;
  return o ? o->GetComponent<vg::ui::Image>() : nullptr;
}
vg::ui::Text* PanelText(vg::Object* panel) {
  vg::Object* o = panel ? panel->FindChildByName("TextHighScore") : nullptr;
  return o ? o->GetComponent<vg::ui::Text>() : nullptr;
}
}  // namespace

void TerrainController::ShowRemaining() {
  const double r = std::nearbyint(static_cast<double>(Modules::totalScoreNow - Modules::scorePlayer));
  const long long left = std::isfinite(r) ? static_cast<long long>(r) : 0;
  // The text is built again only when the whole number changes. A shownRemaining_ of -1 forces
  // that for a new run or a new rival.
  if (left == shownRemaining_) return;
  shownRemaining_ = left;
  // The points still missing, said as such ("1234 TO GO"): a bare number under the name read
  // as the record itself, counting down.
  char buf[96];
  const std::string_view shown =
      AllLanguages::WithNumber(AllLanguages::playPointsToGo, Modules::indexLanguage, left, buf, sizeof buf);
  if (Modules::textHighScore)
    if (auto* text = Modules::textHighScore->GetComponent<vg::ui::Text>()) text->SetText(shown);
}

void TerrainController::UpdateScorePanel() {
  vg::Object* panel = Modules::panelHighScoreNow;
  if (!Shown(panel)) return;
  std::vector<float>& scores = Modules::fbHighScore;
  // Until the target is reached, the panel counts down. After that the rival is announced and the
  // next one takes over. The current rival is the last entry of the score, name and picture lists,
  // which are shortened together.
  if (Modules::scorePlayer < Modules::totalScoreNow) {
    ShowRemaining();
    return;
  }
  vg::ui::Image* avatar = PanelAvatar(panel);
  const vg::TextureId picture = avatar ? avatar->texture : vg::kNoTexture;
  if (scores.empty()) {
    const bool shown =
        CreateEffectAvatar(picture, AllLanguages::Text(AllLanguages::playHighScore, Modules::indexLanguage));
    Publish(events::RivalPassed{{}, Modules::totalScoreNow, true, shown});
    panel->SetActive(false);
    return;
  }
  vg::ui::Text* name = PanelText(panel);
  // The effect and the event come before the panel and the lists change: the effect still needs
  // the passed rival's name and picture, and passed points into the last name, which pop_back
  // destroys.
  const bool shown = CreateEffectAvatar(picture, name ? name->text() : std::string());
  const std::string_view passed = Modules::fbNameEnemy.empty() ? std::string_view() : Modules::fbNameEnemy.back();
  Publish(events::RivalPassed{passed, Modules::totalScoreNow, false, shown});
  const size_t n = scores.size();
  // The next rival is the entry before the last, so with three scores it is index 1.
  if (n >= 2) {
    if (avatar) avatar->texture = Modules::iconAvatarNull;
    if (n - 2 < Modules::fbAvatarEnemy.size()) LoadImage(Modules::fbAvatarEnemy[n - 2]);
    if (name && n - 2 < Modules::fbNameEnemy.size()) name->SetText(RivalPanelName(Modules::fbNameEnemy[n - 2]));
    Modules::totalScoreNow = scores[n - 2];
    shownRemaining_ = -1;
  } else {
    panel->SetActive(false);
  }
  scores.pop_back();
  if (!Modules::fbNameEnemy.empty()) Modules::fbNameEnemy.pop_back();
  if (!Modules::fbAvatarEnemy.empty()) Modules::fbAvatarEnemy.pop_back();
}

bool TerrainController::CreateEffectAvatar(vg::TextureId picture, const std::string& text) {
  const float now = static_cast<float>(world().time.time);
  // At most one effect in 0.2 seconds; the test for a time above 0 lets the first one through.
  if (now - oldTimeEffect < 0.2f && oldTimeEffect > 0) return false;
  oldTimeEffect = now;
  if (!effectAvatar || !vg::Templates::Has(effectAvatar->name)) return false;
  // A copy whose second is over is shown again rather than a new one built (none in play).
  vg::Object* copy = nullptr;
  if (containEffectAvatar)
    for (vg::Object* child : containEffectAvatar->children())
      if (!child->activeSelf() && !child->destroyed()) copy = child;
  if (!copy) copy = world().Instantiate(effectAvatar->name, containEffectAvatar);
  if (!copy) return false;
  copy->SetActive(true);
  if (auto* anim = copy->GetComponent<vg::Animator>()) anim->Play(anim->currentState());
  if (vg::ui::Image* a = PanelAvatar(copy)) a->texture = picture;
  if (vg::ui::Text* t = PanelText(copy)) t->SetText(text);
  // Hiding the copy is also what makes it available to the search above.
  Invoke(1.0f, [copy] { copy->SetActive(false); });
  return true;
}

void TerrainController::LoadImage(const std::string& address) {
  const float now = static_cast<float>(world().time.time);
  // A request within 0.2 seconds of the last is dropped, and the panel keeps the placeholder
  // picture.
  if (now - oldTimeLoad < 0.2f && oldTimeLoad > 0) return;
  oldTimeLoad = now;
  vg::ui::Image* avatar = PanelAvatar(Modules::panelHighScoreNow);
  if (!avatar) return;
  // The picture's texture lives as long as this list holds it (the next rival's replaces it).
  if (!rivalAvatars_) rivalAvatars_ = std::make_shared<AvatarList>();
  StartAvatarDownload(*avatar, address, 0, rivalAvatars_, [avatar](const AvatarPicture& picture) {
    avatar->texture = picture->id();
  });
}

void TerrainController::ShowScore() {
  const double r = std::nearbyint(static_cast<double>(Modules::scorePlayer));
  const long long whole = std::isfinite(r) ? static_cast<long long>(r) : 0;
  if (whole == shownScore_) return;
  shownScore_ = whole;
  Publish(events::ScoreChanged{Modules::scorePlayer});
}

void TerrainController::ScheduleSpeedMap() {
  // A later schedule, or a reset, raises the counter, and a call still waiting with an older token
  // then does nothing. This keeps a single speed ramp running even if it is started again.
  const unsigned token = ++speedMapToken_;
  Invoke(timeChangeSpeed, [this, token] {
    if (token == speedMapToken_) UpdateSpeedMap();
  });
}

void TerrainController::ScheduleSpeedBack(float delay) {
  const unsigned token = ++speedBackToken_;
  Invoke(delay, [this, token] {
    if (token == speedBackToken_) UpdateSpeedBack();
  });
}

void TerrainController::UpdateSpeedMap() {
  if (Modules::statusGame == StatusGame::play) {
    // The speed may overshoot by one step before it is cut back: at 1.95 with a maximum of 2 and a
    // step of 0.1 it goes to 2.05, and the next call sets 2 and stops. Outside play the timer goes
    // on without raising the speed.
    if (Modules::speedGame > Modules::maxSpeedGame) {
      Modules::speedGame = Modules::maxSpeedGame;
      return;  // the ramp is done
    }
    Modules::speedGame += stepSpeedMove;
  }
  ScheduleSpeedMap();
}

void TerrainController::UpdateSpeedBack() {
  // Starting from 0, fourteen calls a quarter of a second apart bring the speed to 10.5, where the
  // repetition ends.
  Modules::speedGame += 0.75f;
  if (Modules::speedGame < 10) ScheduleSpeedBack(0.25f);
}

void TerrainController::ResetTerrain() {
  EnsurePool();
  ++speedBackToken_;
  ++speedMapToken_;
  oldIndexScenesNow = -1;
  if (Modules::panelFakeCity) Modules::panelFakeCity->SetActive(true);
  maxShowTerrainFront = originMaxShowFront;
  maxShowTerrainBack = originMaxShowBack;
  indexScenesNow = Modules::indexTypeTerrain;
  runCodeTerrain = Modules::indexRunTerrain;
  pointCodeTerrain = Modules::pointRunTerrain;
  listCodeTerrain = Modules::listCodeTerrain;
  // A stored point the pool cannot show (tampered or from other content) starts afresh.
  const std::vector<vg::Object*>* scene = SceneList();
  const bool normal =
      std::find(listIndexScenesNormal.begin(), listIndexScenesNormal.end(), indexScenesNow) != listIndexScenesNormal.end();
  if (!scene || scene->empty() || (!listIndexScenesNormal.empty() && !normal) || runCodeTerrain < 0 ||
      runCodeTerrain >= static_cast<int>(scene->size()) || !std::isfinite(pointCodeTerrain) ||
      std::fabs(pointCodeTerrain) > 1000.0f) {
    // The position, offset and codes describe one place together, so they are dropped together.
    indexScenesNow = listIndexScenesNormal.empty() ? 0 : listIndexScenesNormal.front();
    runCodeTerrain = 0;
    pointCodeTerrain = 0;
    listCodeTerrain.clear();
  }
  runFront = 1;
  shownScore_ = shownRemaining_ = -1;  // the texts show the new run's values at once
  ClearChain();
  for (int i = 0; i < maxShowTerrainFront; ++i) AddNewTerrain(i > 0);
  ScheduleSpeedMap();
}

void TerrainController::SetNewScene(int indexScene) {
  if (Modules::panelFakeCity) Modules::panelFakeCity->SetActive(true);
  maxShowTerrainFront = originMaxShowFront;
  maxShowTerrainBack = originMaxShowBack;
  runFront = 1;
  ClearChain();
  const int before = indexScenesNow;
  int next = indexScene;
  // After a bonus road the scene left for it is restored, whatever scene was asked for.
  if (oldIndexScenesNow != -1) {
    next = oldIndexScenesNow;
    oldIndexScenesNow = -1;
  }
  if (next < 0) {
    // A different normal scene; with only one there is nothing else to change to.
    bool other = false;
    for (int s : listIndexScenesNormal) other = other || s != before;
    if (!other) next = listIndexScenesNormal.empty() ? before : listIndexScenesNormal.front();
    // Drawn again until it differs; other guarantees that such a scene exists, so the loop ends.
    while (other) {
      next = listIndexScenesNormal[static_cast<size_t>(vg::Random::Range(0, static_cast<int>(listIndexScenesNormal.size())))];
      if (next != before) break;
    }
  }
  // runCodeTerrain carries over from the previous scene. A value past the new scene's end is
  // wrapped by AddNewTerrain, but not while useBonus is set.
  indexScenesNow = next;
  pointCodeTerrain = 0;
  listCodeTerrain.clear();
  AddFront(maxShowTerrainFront);
}

void TerrainController::SetBonusScene() {
  if (listIndexScenesBonus.empty()) return;
  if (Modules::panelFakeCity) Modules::panelFakeCity->SetActive(false);
  maxShowTerrainFront = originMaxShowFront + 1;
  maxShowTerrainBack = originMaxShowBack + 1;
  // Speed and scene are saved before they are overwritten: AddNewTerrain restores the speed when
  // the road turns round, and SetNewScene returns to the scene.
  oldSpeedGame = Modules::speedGame;
  Modules::speedGame = 0;
  runFront = -1;
  ClearChain();
  oldIndexScenesNow = indexScenesNow;
  indexScenesNow =
      listIndexScenesBonus[static_cast<size_t>(vg::Random::Range(0, static_cast<int>(listIndexScenesBonus.size())))];
  const std::vector<vg::Object*>* scene = SceneList();
  // The road is first run backwards from its last position, and AddNewTerrain counts down from
  // here.
  runCodeTerrain = scene ? static_cast<int>(scene->size()) - 1 : 0;
  pointCodeTerrain = 0;
  listCodeTerrain.clear();
  for (int i = 0; i < maxShowTerrainBack; ++i) AddNewTerrain(true);
  ScheduleSpeedBack(Modules::timeShowChest);
}

// Writes the codes in chain order in the form that AddNewTerrain reads back when it replays a
// resumed chain.
void TerrainController::GetListCodeTerrainNow() {
  listCodeTerrain.clear();
  for (vg::Object* o : listShowTerrain) {
    TerrainInformation* t = Info(o);
    if (!t) continue;
    if (!listCodeTerrain.empty()) listCodeTerrain += ';';
    listCodeTerrain += t->codeTerrain;
  }
}

// Returns the scene in x, the head's position in the scene in y, its z offset in z and the hero's
// height in w. It also refills listCodeTerrain to match. Outside the normal scenes the result
// keeps its default values.
ResumePoint TerrainController::GetPointRunTerrain() {
  ResumePoint p;
  if (std::find(listIndexScenesNormal.begin(), listIndexScenesNormal.end(), indexScenesNow) ==
      listIndexScenesNormal.end())
    return p;
  p.w = HeroGroundHeight();
  listCodeTerrain.clear();
  p.x = static_cast<float>(indexScenesNow);
  const std::vector<vg::Object*>* scene = SceneList();
  const int sceneLen = scene ? static_cast<int>(scene->size()) : 0;
  // Steps back from the next position to the head's. With 20 segments, 4 shown and the next
  // position 2, that is -2, which wraps to 18. The guide wraps within its own short loop.
  int y = runCodeTerrain - maxShowTerrainFront;
  if (y < 0) y += Modules::gameGuide == "YES" ? maxShowTerrainFront : sceneLen;
  const size_t count = listShowTerrain.size();
  bool exact = count <= 1;
  if (!exact) {
    vg::Object* head = listShowTerrain[0];
    vg::Object* second = listShowTerrain[1];
    // The exact spot can be kept if the head supports the menu and the second segment does too, or
    // its near edge is still at least destanShowMore ahead.
    exact = SupportMenu(head) &&
            (SupportMenu(second) || ZOf(second) >= 0.5f * LengthOf(second) + destanShowMore);
  }
  if (exact) {
    p.z = count == 0 ? 0.0f : ZOf(listShowTerrain.front());
    GetListCodeTerrainNow();
  } else {
    // Otherwise the run resumes at offset 0 and street level: on the head if it supports the menu,
    // or else on the nearest earlier position that does. If there is none, y becomes -1.
    p.z = 0;
    p.w = 0;
    if (SupportMenu(listShowTerrain.front())) {
      GetListCodeTerrainNow();
    } else {
      int found = -1;
      for (int i = std::min(y - 1, sceneLen - 1); i >= 0 && found < 0; --i)
        if (SupportMenu((*scene)[static_cast<size_t>(i)])) found = i;
      y = found;
    }
  }
  p.y = static_cast<float>(y);
  return p;
}

float TerrainController::HeroGroundHeight() const {
  HeroController* hero = Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
  return hero ? hero->GetGroundNear() : 0.0f;  // no hero: street level
}

}  // namespace velgrim

namespace velgrim {

void Modules::UpdateIndexRunTerrain() {
  TerrainController* chain = TerrainController::Main();
  if (!chain) return;
  const ResumePoint p = chain->GetPointRunTerrain();
  const int x = static_cast<int>(std::nearbyint(p.x));
  const int y = static_cast<int>(std::nearbyint(p.y));
  // No suitable place was found, so the point stored earlier stays as it is.
  if (y < 0) return;
  indexTypeTerrain = x;
  indexRunTerrain = y;
  pointRunTerrain = p.z;
  pointHeroTerrain = p.w;
  // Read after GetPointRunTerrain, which has just rebuilt this list to fit the point.
  listCodeTerrain = chain->listCodeTerrain;
  SaveProfile(indexTypeTerrain, indexRunTerrain, pointRunTerrain, pointHeroTerrain, listCodeTerrain);
}

}  // namespace velgrim
