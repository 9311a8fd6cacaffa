#pragma once
// The endless chain of track segments on the main camera: takes pooled segments in scene
// order (now and then an alternative), moves them toward the hero, recycles the one that
// passed, ramps the speed, adds distance score, slides the track after a crash, switches
// terrain scenes and keeps the resume point for the next run.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/textures.h"

namespace velgrim {

class CreatePoolTerrains;
class TerrainInformation;

// x terrain scene index, y segment index (or -1), z head position, w hero ground height.
struct ResumePoint {
  float x = 0, y = 0, z = 0, w = 0;
};

// A score as the run shows it: rounded (halves to even), zero-padded to 7 digits.
// Writes into buf (at least 16 bytes) and returns the length.
int FormatScore7(float score, char* buf);

class TerrainController : public vg::Component {
 public:
  int indexScenesNow = 0;
  std::vector<int> listIndexScenesNormal;
  std::vector<int> listIndexScenesBonus;
  int maxShowTerrainFront = 4;
  int maxShowTerrainBack = 4;
  int originMaxShowFront = 4;
  int originMaxShowBack = 4;
  int runFront = 1;  // 1 forward, -1 backward (bonus road)
  std::vector<vg::Object*> listShowTerrain;  // the chain, head first
  int runCodeTerrain = 0;
  float pointCodeTerrain = 0;
  std::string listCodeTerrain;  // codes still to replay, joined by ";"
  float numEditSpeed = 0.75f;
  float pointBySpeed = 1;
  float timeChangeSpeed = 3;
  float stepSpeedMove = 0.001f;
  float destanShowMore = 15;
  vg::Object* effectAvatar = nullptr;
  vg::Object* containEffectAvatar = nullptr;
  CreatePoolTerrains* poolTerrains = nullptr;
  float oldSpeedGame = 1;
  int oldIndexScenesNow = -1;
  float pointFirst = 0;
  float distanEffect = 3;
  float speedEffect = 0.25f;
  float oldTimeEffect = 0;
  float oldTimeLoad = 0;

  // The chain on the main camera (the first one started), or nullptr.
  static TerrainController* Main();

  void Start() override;
  void OnDestroy() override;
  void LateUpdate() override;

  void ResetTerrain();
  void AddNewTerrain(bool handleSafe);
  void SetNewScene(int indexScene);
  void SetBonusScene();
  void UpdateSpeedMap();
  void UpdateSpeedBack();
  ResumePoint GetPointRunTerrain();
  void GetListCodeTerrainNow();
  // The score panel's "beaten" effect: a copy of effectAvatar with the picture and text,
  // gone after 1 s. Calls within 0.2 s of the last are dropped (false, as when there is no
  // effect to copy).
  bool CreateEffectAvatar(vg::TextureId picture, const std::string& text);
  // Loads a rival's picture into the panel's "Avatar" (its lower-left 128 x 128 at most).
  void LoadImage(const std::string& address);

  // The score text as last written (what textScorePlay shows).

 private:
  const std::vector<vg::Object*>* SceneList() const;
  void ClearChain();
  void AddFront(int count);
  bool EnsurePool();
  void ScheduleSpeedMap();
  void ScheduleSpeedBack(float delay);
  void ShowScore();
  float HeroGroundHeight() const;
  void UpdateScorePanel();
  void ShowRemaining();

  unsigned speedMapToken_ = 0;
  unsigned speedBackToken_ = 0;
  long long shownScore_ = -1;
  long long shownRemaining_ = -1;
  std::shared_ptr<std::vector<std::shared_ptr<const class AvatarTexture>>> rivalAvatars_;
};

}  // namespace velgrim
