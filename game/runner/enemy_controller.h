#pragma once
// EnemyController: the pursuer behind the hero. It replays the hero's lane, height and
// motion a fixed number of physics steps late, runs close behind (visible) or far behind
// (hidden) as the stumble counter asks, and attacks or is stunned when the run ends.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/runner/delay_buffer.h"
#include "game/runner/runner_types.h"

namespace vg {
class AnimationClip;
}

namespace velgrim {

class HeroController;
class HeroClipPlayer;

class EnemyController : public vg::Component {
 public:
  using Clip = std::shared_ptr<vg::AnimationClip>;
  HeroClipPlayer* aniEnemy = nullptr;
  Clip aniRun, aniJump, aniFall, aniStan, aniAttack, aniIdleStart;
  float numEditSpeed = 0.75f;
  int timeDelayFollow = 10;
  bool playAudio = true;
  int speedMoveNearFar = 15;
  float pointZNear = -4;
  float pointZFar = -14;
  float pointX = 0;

  static EnemyController* Current();

  void ReStart(bool firstStart);
  void SetNearFarPoint(bool newPointX);
  void ShowMesh();
  void HideMesh();
  void CallAniNew(const Clip& aniClip, StatusHero typeAni, bool loopAni, float speedMore, float speedAdd,
                  float maxSpeed);
  float CallAniMenu(const Clip& aniClip, float speedAni);
  void PlayAnimation();
  void ReturnRunBasic();
  void MoveNearFarFollow();
  void RunMoveNearFarFollow();

  StatusHero mesRunAniNow() const { return mesRunAniNow_; }
  vg::Vec3 pointNewEnemy() const { return pointNewEnemy_; }
  bool moving() const { return mesMoveNearFar_; }
  bool shown() const;

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  bool Skipped() const;
  struct Step {
    vg::Vec3 position;
    StatusHero state = StatusHero::run;
  };
  StatusHero mesRunAniNow_ = StatusHero::run;
  StatusHero mesRunAniOld_ = StatusHero::run;
  vg::Vec3 detalPoint_{};
  DelayBuffer<Step> record_{64};
  int oldDistanceEnemy_ = 1;
  bool mesMoveNearFar_ = false;
  bool overGame_ = false;
  bool idleStarted_ = false;
  HeroController* myHero_ = nullptr;
  vg::Vec3 pointNewEnemy_{};
  float speedMove_ = 1;
  float pointFinalMove_ = 1;
  int sightCheckMove_ = 1;
};

}  // namespace velgrim
