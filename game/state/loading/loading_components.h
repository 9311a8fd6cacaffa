#pragma once
// The components of the loading scene: the start-up load, the resource registration, the
// pool build with its progress bar, the animated loading text, the hero and board template
// lists, the splash marker and the transition panel.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/textures.h"
#include "engine/text/text.h"
#include "game/state/modules.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

// Created first in the loading scene: counts the start and fills the record from the store.
class LoadDataGame : public vg::Component {
 public:
  vg::Object* listResources = nullptr;  // the resource holder
  void Awake() override;
};

// Registers the scene's resources in the record and in the localized text table.
class ListResourcesGame : public vg::Component {
 public:
  std::vector<vg::TextureId> listIconLang;
  std::vector<vg::FontRef> listFontLangA, listFontLangB;
  std::vector<vg::TextureId> listIconItem, listIconBonus;
  std::vector<MissionDisplay> listMissions, listChallenge;
  vg::TextureId iconHeadStart = vg::kNoTexture, iconScoreBooster = vg::kNoTexture, iconAvatarNull = vg::kNoTexture;
  std::vector<vg::AudioSource*> audioSource;
  // The 24 clips, under the record's names.
  std::vector<std::pair<std::string, vg::AudioClip*>> clips;
  vg::ui::Text* textWaitAMoment = nullptr;

  void Awake() override;
  void OnEnable() override;

 private:
  bool registered_ = false;
};

// The hero and board templates; they live on across scene switches.
class ListCharacterUse : public vg::Component {
 public:
  std::vector<vg::Object*> listHeroUse, listSkisUse;
  void Awake() override;
  void OnEnable() override;

 private:
  bool registered_ = false;
};

class CreatePoolTerrains;

// Builds the segment pool while a bar fills, then closes and switches scene.
class LoadController : public vg::Component {
 public:
  std::string nameSceneLoad = "MainGame";
  vg::Object* poolTerrains = nullptr;
  vg::Object* poolOthers = nullptr;
  vg::ui::Image* imgProgress = nullptr;
  vg::Color colorStart{0.95f, 0.35f, 0.2f, 1};
  vg::Color colorEnd{0.3f, 0.85f, 0.35f, 1};
  vg::Object* effectPanel = nullptr;
  bool callStartWhenShown = true;  // the scene's binding: start once the screen is up

  void Start() override;
  void CallStart();
  void CallRun();
  void CheckProgress();
  void NextScene();
};

// "Loading" followed by 0..3 dots, changing once a second.
class TextLoading : public vg::Component {
 public:
  vg::ui::Text* textLoading = nullptr;
  std::string originText = "Loading";
  int numDots = 0;
  bool callStartWhenShown = false;

  void Start() override;
  void CallStart();
  void UpdateText();
};

// Empty marker of the splash screen.
class SplashManager : public vg::Component {};

// A full-screen transition: opens (uncovers) when first shown and removes itself; closing
// covers the screen.
class RunEffectPanel : public vg::Component {
 public:
  bool startOpen = true;
  float timeRun = 1.1f;
  void OnEnable() override;
  void CallClose();

 private:
  bool firstEnable_ = true;
};

// Readies the text engine (finds the fonts) once; texts stay blank, with one error line, when
// the fonts are missing.
void EnsureTextEngine();

// The transition panel under a canvas: a full-screen cover with the "TriOpen" / "TriClose"
// animator, as the loading and main scenes use it.
vg::Object* CreateEffectPanel(vg::Object* canvasRoot, bool startOpen);

}  // namespace velgrim
