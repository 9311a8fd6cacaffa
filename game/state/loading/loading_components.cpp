/*
 * Takes the loading scene from the start-up load to the scene switch. LoadDataGame fills the
 * record, the two list components copy their references into it on their first enable, and
 * LoadController polls the terrain pool until it reports full, then closes the transition panel
 * and loads the next scene. Waiting is done with Invoke, each step scheduling the next. The label
 * texts depend on Modules::indexLanguage, so the start-up load has to run before these components
 * set them.
 */
#include "game/state/loading/loading_components.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/state/loading/ads.h"
#include "game/state/startup.h"
#include "game/track/create_pool_terrains.h"
#include "game/ui/all_languages.h"

namespace velgrim {

// Init runs only while the engine is not ready, and a failure is logged without stopping the
// caller.
void EnsureTextEngine() {
  vg::TextEngine& text = vg::TextEngine::Get();
  std::string error;
  if (!text.ready() && !text.Init(&error)) vg::LogError("loading", "texts will not show: " + error);
}

// ---- LoadDataGame -------------------------------------------------------------------------

void LoadDataGame::Awake() {
  // The screen's sleep timeout stays the device's own: the desktop build never changes it.
  world().time.timeScale = 1;
  // The load comes first, so nothing it does to the record can clear the reference stored after
  // it.
  RunStartupLoad();
  Modules::listResources = listResources;
}

// ---- ListResourcesGame ----------------------------------------------------------------------

void ListResourcesGame::Awake() { world().DontDestroyOnLoad(gameObject()); }

// OnEnable runs again whenever the object is switched back on; registered_ keeps later enables
// from overwriting what the record holds by then.
void ListResourcesGame::OnEnable() {
  if (registered_) return;
  registered_ = true;
  AllLanguages::listIconLang = listIconLang;
  AllLanguages::listFontLangA = listFontLangA;
  AllLanguages::listFontLangB = listFontLangB;
  Modules::listIconItem = listIconItem;
  Modules::listIconBonus = listIconBonus;
  Modules::listMissions = listMissions;
  Modules::listChallenge = listChallenge;
  Modules::iconHeadStart = iconHeadStart;
  Modules::iconScoreBooster = iconScoreBooster;
  Modules::iconAvatarNull = iconAvatarNull;
  Modules::audioSource = audioSource;
  // The first entry with an equal name wins. A name that is not in clips gives null, which the
  // record's sound player takes as nothing to play.
  auto clip = [&](const char* name) -> vg::AudioClip* {
    for (auto& [n, c] : clips)
      if (n == name) return c;
    return nullptr;
  };
// The name serves both as the record's field and, through #name, as the lookup key, so a clip
// listed under another spelling leaves its field null.
#define VELGRIM_REGISTER_CLIP(name) Modules::name = clip(#name);
  VELGRIM_REGISTER_CLIP(audioBackgrond) VELGRIM_REGISTER_CLIP(audioRoadBonus) VELGRIM_REGISTER_CLIP(audioButton)
  VELGRIM_REGISTER_CLIP(audioTapPlay) VELGRIM_REGISTER_CLIP(audioOpenBox) VELGRIM_REGISTER_CLIP(audioSwipeMove)
  VELGRIM_REGISTER_CLIP(audioSwipeUp) VELGRIM_REGISTER_CLIP(audioSwipeDown) VELGRIM_REGISTER_CLIP(audioUpSkis)
  VELGRIM_REGISTER_CLIP(audioCollider) VELGRIM_REGISTER_CLIP(audioColliderDie) VELGRIM_REGISTER_CLIP(audioSurprise)
  VELGRIM_REGISTER_CLIP(audioShowMessage) VELGRIM_REGISTER_CLIP(audioRocket) VELGRIM_REGISTER_CLIP(audioCable)
  VELGRIM_REGISTER_CLIP(audioTrapoline) VELGRIM_REGISTER_CLIP(audioBrokenGlass) VELGRIM_REGISTER_CLIP(audioParReborn)
  VELGRIM_REGISTER_CLIP(audioParColSkis) VELGRIM_REGISTER_CLIP(audioBonusText) VELGRIM_REGISTER_CLIP(audioEatBonusBox)
  VELGRIM_REGISTER_CLIP(audioPoStart) VELGRIM_REGISTER_CLIP(audioPoNear) VELGRIM_REGISTER_CLIP(audioPoFar)
#undef VELGRIM_REGISTER_CLIP
  if (textWaitAMoment) {
    textWaitAMoment->style.font = AllLanguages::FontBody(Modules::indexLanguage);
    textWaitAMoment->SetText(AllLanguages::Text(AllLanguages::menuWaitMoment, Modules::indexLanguage));
  }
  // The frame loop already runs at 60 frames a second without waiting for the display.
}

// ---- ListCharacterUse -----------------------------------------------------------------------

void ListCharacterUse::Awake() { world().DontDestroyOnLoad(gameObject()); }

// The record receives copies of the vectors, so entries added to this component after its first
// enable do not reach it.
void ListCharacterUse::OnEnable() {
  if (registered_) return;
  registered_ = true;
  Modules::listHeroUse = listHeroUse;
  Modules::listSkisUse = listSkisUse;
}

// ---- LoadController -------------------------------------------------------------------------

void LoadController::Start() {
  if (callStartWhenShown) CallStart();
}

// Both pools are in the record a second before CallRun starts the build, so code run by the build
// can find them there.
void LoadController::CallStart() {
  Ads().Initialize();
  Modules::poolTerrains = poolTerrains;
  Modules::poolOthers = poolOthers;
  Invoke(1.0f, [this] { CallRun(); });
}

void LoadController::CallRun() {
  if (auto* pool = poolTerrains ? poolTerrains->GetComponent<CreatePoolTerrains>() : nullptr) pool->CallStart();
  Invoke(0.02f, [this] { CheckProgress(); });
}

// Repeats every 0.02 s until the pool reports 1. A missing pool counts as 0, which keeps the bar
// empty and the scene unswitched.
void LoadController::CheckProgress() {
  auto* pool = poolTerrains ? poolTerrains->GetComponent<CreatePoolTerrains>() : nullptr;
  const float fill = pool ? pool->GetPercent() : 0.0f;
  if (imgProgress) {
    imgProgress->fillAmount = fill;
    // With the default colours, a fill of 0.5 gives the midpoint: red 0.625, green 0.6, blue
    // 0.275.
    imgProgress->color = vg::Lerp(colorStart, colorEnd, fill);
  }
  if (fill >= 1) {
    if (effectPanel) {
      // CreateEffectPanel leaves a closing panel inactive, so it has to be switched on before its
      // trigger is set.
      effectPanel->SetActive(true);
      if (auto* fx = effectPanel->GetComponent<RunEffectPanel>()) fx->CallClose();
    }
    // The wait outlasts the 1.0 s close fade, so the screen is covered before the switch begins.
    Invoke(1.2f, [this] { NextScene(); });
  } else {
    Invoke(0.02f, [this] { CheckProgress(); });
  }
}

void LoadController::NextScene() {
  CancelInvoke();
  world().LoadSceneAsync(nameSceneLoad);
}

// ---- TextLoading ----------------------------------------------------------------------------

void TextLoading::Start() {
  if (callStartWhenShown) CallStart();
}

void TextLoading::CallStart() {
  originText = AllLanguages::Text(AllLanguages::topLoading, Modules::indexLanguage);
  // Drops a pending UpdateText, so a second call restarts the cycle instead of running two chains
  // of updates at once.
  CancelInvoke();
  numDots = 0;
  if (textLoading) {
    // Only the language is replaced; the rest of the font stays as the label's builder set it.
    textLoading->style.font.language = AllLanguages::FontTitle(Modules::indexLanguage).language;
    textLoading->SetText(originText);
  }
  Invoke(0.25f, [this] { UpdateText(); });
}

void TextLoading::UpdateText() {
  // Counts 1, 2, 3, 0 and round again; the first dot appears 0.25 s after CallStart.
  numDots = numDots >= 3 ? 0 : numDots + 1;
  if (textLoading) {
    std::string shown = originText;
    shown.append(static_cast<size_t>(numDots), '.');
    textLoading->SetText(shown);
  }
  Invoke(1.0f, [this] { UpdateText(); });
}

// ---- RunEffectPanel -------------------------------------------------------------------------

void RunEffectPanel::OnEnable() {
  // The flag is cleared even for a closing panel, so such a panel gets neither the open trigger
  // nor the timed removal when it is activated.
  if (!firstEnable_) return;
  firstEnable_ = false;
  if (!startOpen) return;
  if (auto* a = gameObject()->GetComponent<vg::Animator>()) a->SetTrigger("TriOpen");
  // The default timeRun of 1.1 s leaves the 1.0 s open fade time to finish before the panel goes.
  world().Destroy(gameObject(), timeRun);
}

void RunEffectPanel::CallClose() {
  if (auto* a = gameObject()->GetComponent<vg::Animator>()) a->SetTrigger("TriClose");
}

vg::Object* CreateEffectPanel(vg::Object* canvasRoot, bool startOpen) {
  using namespace vg::ui;
  vg::World::BuildScope scope(canvasRoot->world());  // fields first, then Awake and OnEnable
  Image* cover = CreateImage(canvasRoot, "EffectPanel", Layout::Fill(), {0.06f, 0.07f, 0.12f, 1});
  vg::Object* panel = cover->gameObject();
  auto* group = panel->AddComponent<CanvasGroup>();
  group->alpha = startOpen ? 1.0f : 0.0f;
  auto covered = vg::MakeClip("Covered");
  covered->Alpha("", 0, 1);
  auto clear = vg::MakeClip("Clear");
  clear->Alpha("", 0, 0);
  auto open = vg::MakeClip("Open");
  open->Alpha("", 0, 1).Alpha("", 1.0f, 0, vg::Interp::Smooth);
  auto close = vg::MakeClip("Close");
  close->Alpha("", 0, 0).Alpha("", 1.0f, 1, vg::Interp::Smooth);
  auto* anim = panel->AddComponent<vg::Animator>();
  // Keeps the fades running on real time even when timeScale is 0.
  anim->useUnscaledTime = true;
  anim->AddState(startOpen ? "Covered" : "Clear", startOpen ? covered : clear, true);
  anim->AddState("Open", open);
  anim->AddState("Close", close);
  anim->AddTransition("*", "Open").OnTrigger("TriOpen");
  anim->AddTransition("*", "Close").OnTrigger("TriClose");
  auto* fx = panel->AddComponent<RunEffectPanel>();
  fx->startOpen = startOpen;
  if (!startOpen) panel->SetActive(false);
  return panel;
}

}  // namespace velgrim
