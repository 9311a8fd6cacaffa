// The two scripted sequences that take the hero out of ordinary running: the balloon
// flight over the city and the bonus road.
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/bonus_cover.h"
#include "game/runner/camera_controller.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/core/game_events.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"
#include "game/state/run_tuning.h"
#include "game/state/wallet.h"

namespace velgrim {

namespace {
void Sound(vg::AudioClip* clip) { Modules::PlayAudioClipFree(clip); }
// The transition panel covers the screen; a scene without one is covered at once.
bool PanelCovering() {
  vg::Object* panel = Modules::panelBGEffectBonus;
  // A missing panel must count as covering, or CheckEffectBonusDone would reschedule itself
  // without end.
  return !panel || !HasAnimator(panel) || AnimatorInState(panel, kBonusCoverState);
}
}  // namespace

// ---- Balloon ----------------------------------------------------------------------------------

void HeroController::AttachBalloon(vg::Object& item) {
  if (myHotAirBalloon_) {
    world().Destroy(myHotAirBalloon_);
    myHotAirBalloon_ = nullptr;
  }
  vg::Object* copy = vg::Templates::Has(item.name) ? world().Instantiate(item.name, gameObject()) : nullptr;
  if (!copy) return;
  copy->transform.SetPosition(item.transform.position());
  if (auto* c = copy->GetComponent<vg::Collider>()) c->SetEnabled(false);
  myHotAirBalloon_ = copy;
}

void HeroController::StartBalloon(float pointXItems) {
  SetLaneFollowItem(pointXItems);
  RemoveEffectItemFly();
  // Pending motions are dropped and marked done, so no lane change, jump or bounce carries on into
  // the flight.
  mesStartMove_ = mesStartJump_ = mesStartBack_ = false;
  doneMoveLeftRight_ = doneJumpHero_ = doneBackHero_ = true;
  Modules::distanceEnemy = 2;
  Modules::statusGame = StatusGame::flyScene;
  SetAniAddBalloon();
  if (CameraController* cam = Camera()) cam->UpdateDeltaPoint({0, 3, 0});
  Publish(events::BalloonTaken{});
}

void HeroController::FlyBalloon() {
  // Ground contacts are ignored while climbing, because OnCollisionEnter lands the hero only when
  // checkFalling_ is set.
  checkFalling_ = false;
  ResetCameraFollowTime();
  // With the defaults 2 * 1 gives 2 units a second, so rising from 0 to the height of 100 takes 50
  // seconds.
  speedFlying_ = numSpeedAct * speedBalloonFly;
  SetBodyJump(true);
  mesFlyBalloon_ = true;
  Publish(events::BalloonRising{});
  runTimeFlying_ = 0;
}

void HeroController::RunFlyBalloon() {
  if (!mesFlyBalloon_) return;
  const float dt = world().time.deltaTime;
  const vg::Vec3 p = transform().position();
  // x is kept and z is drawn back to 0. MoveTowards stops at its target, so the height ends at
  // balloonHeight exactly and the test below turns false; from then on the time at the top is
  // counted.
  const vg::Vec3 next = vg::MoveTowards(p, {p.x, balloonHeight, 0}, speedFlying_ * dt);
  transform().SetPosition(next);
  if (next.y < balloonHeight) {
    if (CameraController* cam = Camera()) cam->LowerPitch(70 * dt);
    return;
  }
  if (!isFlying_) {
    Publish(events::BalloonAtTop{});
    isFlying_ = true;
  }
  runTimeFlying_ += dt;
  if (runTimeFlying_ >= timeFlying_) SetFallBalloon();
}

void HeroController::SetFallBalloon() {
  RemoveSpeedSlow();
  // Lets the next contact from below reach LandBalloon. The state stays flyScene until the
  // balloonDown clip has ended in ReturnRunBasic.
  checkFalling_ = true;
  isFlying_ = false;
  mesFlyBalloon_ = false;
  SetRigibodyNormal();
  if (CameraController* cam = Camera()) cam->ResetDeltaPoint();
}

void HeroController::LandBalloon(vg::Object* ground) {
  // CallAniNew below changes the kind to balloonDown, so a second ground contact does not land the
  // hero again.
  if (mesAniRunNow != TypeAniRun::balloonDriver) return;
  HandleOnTerrain();
  CallAniNew(aniMoveDown, TypeAniRun::balloonDown, false, 1, 0, -1);
  if (myHotAirBalloon_ && ground) {
    // Handing the balloon to the ground lets it drift away with the track while the hero stays at
    // z = 0; it is destroyed three seconds later.
    myHotAirBalloon_->SetParent(ground, true);
    Invoke(3.0f, [this] { DestroyBalloon(); });
  }
  Publish(events::BalloonLanded{});
}

void HeroController::DestroyBalloon() {
  if (myHotAirBalloon_) world().Destroy(myHotAirBalloon_);
  myHotAirBalloon_ = nullptr;
}

// ---- Bonus road ---------------------------------------------------------------------------------

void HeroController::StartBonusRoad(float pointXItems) {
  SetLaneFollowItem(pointXItems);
  Modules::distanceEnemy = 2;
  Modules::useBonus = true;
  SetAllowHoverbike(false);
  Modules::statusGame = StatusGame::bonusEffect;
  Modules::runAffterDownBonus = false;
  SetAniAddBonus();
  JumpHero();
}

// Holds the hero at the top of the bonus jump and returns false until startBonusRoad is set. The
// first call with the screen covered hides the body and centres the lane, with hideMeshBonus
// keeping that to one time; once the flag is set, the call shows the body, starts the fall and
// returns true.
bool HeroController::HoldAtBonusTop() {
  if (!Modules::startBonusRoad) {
    if (!hideMeshBonus && PanelCovering()) {
      hideMeshBonus = true;
      for (vg::Object* c : gameObject()->children()) c->SetActive(false);
      numberLaneOld_ = numberLaneNew_ = 0;
      transform().SetPosition({0, transform().position().y, 0});
      oldPointBefore_ = transform().position();
      if (EnemyController* chaser = Chaser()) chaser->HideMesh();
      Publish(events::BonusRoadCovered{});
      if (CameraController* cam = Camera()) cam->SetPointAngle({0, 19.5f, -5.5f}, {25, 0, 0}, Modules::timeShowChest, 1);
      FireTrigger(Modules::panelBGEffectBonus, "TriClose");
    }
    transform().SetPosition({transform().position().x, jumpBonusHeight, 0});
    return false;
  }
  Modules::statusGame = StatusGame::play;
  Modules::startBonusRoad = false;
  mesStartMove_ = mesStartBack_ = false;
  doneMoveLeftRight_ = doneBackHero_ = true;
  hideMeshBonus = false;
  for (vg::Object* c : gameObject()->children()) c->SetActive(true);
  SetAniFalling();
  ResetCameraFollowTime();
  return true;
}

void HeroController::TakeBonusBox() {
  if (!Modules::useBonus) return;
  Sound(Modules::audioEatBonusBox);
  // One of the tuned bundles, with equal chances; what it pays is the player's at once.
  const auto& rewards = GameRunTuning().bonusBox;
  const BonusBoxReward& reward = rewards[static_cast<size_t>(vg::Random::Game().Range(0, static_cast<int>(rewards.size())))];
  Wallet::Grant(reward.kind, reward.amount);
  Publish(events::BonusBoxOpened{reward.kind, reward.amount});
  SetDownBonusRoad(2);
}

void HeroController::SetDownBonusRoad(int typeAni) {
  // The state set below turns repeated calls away, so one chain of CheckEffectBonusDone calls runs
  // at a time.
  if (Modules::statusGame == StatusGame::bonusEffect) return;
  overBonusRoad_ = true;
  Modules::statusGame = StatusGame::bonusEffect;
  // 0 falls, 1 is the knock back from a crash, and other values stand idle, where a numSpeedAni of
  // 3 is capped to a playback speed of 1.
  if (typeAni == 0) SetAniFalling();
  else if (typeAni == 1) CallAniNew(aniDieBack, TypeAniRun::dieBack, false, 1, 0, -1);
  else CallAniNew(aniIdleMenu, TypeAniRun::idleMenu, true, 1, 0, 1);
  if (Modules::panelBGEffectBonus) Modules::panelBGEffectBonus->SetActive(true);
  FireTrigger(Modules::panelBGEffectBonus, "TriOpen");
  Invoke(0.1f, [this] { CheckEffectBonusDone(); });
}

// Polls every 0.1 seconds until the screen is covered, so the jump back to the middle lane is not
// seen, then drops the hero from jumpCableHeight into normal play.
void HeroController::CheckEffectBonusDone() {
  if (!PanelCovering()) {
    Invoke(0.1f, [this] { CheckEffectBonusDone(); });
    return;
  }
  RemoveSpeedSlow();
  Modules::useBonus = false;
  SetAllowHoverbike(true);
  numberLaneOld_ = numberLaneNew_ = 0;
  transform().SetPosition({0, jumpCableHeight, 0});
  mesStartMove_ = mesStartJump_ = mesStartBack_ = false;
  doneMoveLeftRight_ = doneBackHero_ = true;
  doneJumpHero_ = false;
  checkFalling_ = true;
  SetAniFalling();
  SetRigibodyNormal();
  AddForceHero(7);
  // One stumble brings the 2 set by StartBonusRoad down to 1, and then the chaser hidden by
  // HoldAtBonusTop is shown again.
  if (Modules::distanceEnemy <= 1) {
    if (EnemyController* chaser = Chaser()) chaser->ShowMesh();
    Invoke(static_cast<float>(Modules::timeFarEnemy), [this] { UpdateFarEnemy(); });
  }
  ResetCameraFollowTime();
  Publish(events::BonusRoadLeft{});
  Modules::runAffterDownBonus = true;
  FireTrigger(Modules::panelBGEffectBonus, "TriClose");
  Modules::statusGame = StatusGame::play;
  overBonusRoad_ = false;
}

}  // namespace velgrim
