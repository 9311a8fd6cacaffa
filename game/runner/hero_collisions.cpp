// Solid contacts of the hero: on which side they lie, what the struck barrier makes of
// them, and the answer: landing, knock and bounce, wall ride, stumble, lost board or crash.
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/camera_controller.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/item_models.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/core/game_events.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/clear_way.h"
#include "game/track/item_kinds.h"

namespace velgrim {

namespace {
void Sound(vg::AudioClip* clip) { Modules::PlayAudioClipFree(clip); }
bool Climbing() { return Modules::useJumper || Modules::useRocket || Modules::useCable; }
}  // namespace

void HeroController::OnCollisionEnter(const vg::Collision& collision) {
  if (onlyShowMenu > 0) return;
  vg::Object* struck = collision.gameObject;
  if (!struck) return;
  const StatusGame s = Modules::statusGame;
  if (s != StatusGame::play && s != StatusGame::flyScene) {
    // Outside play and flight a contact gets no reaction, but its id is kept so that
    // OnCollisionExit can still match it later.
    checkEnterExitCol_ = struck->id();
    return;
  }
  doneJumpHero_ = true;
  // Contact ends the recorded motion. A wall ride keeps its kind, and in flight LandBalloon still
  // has to see balloonDriver.
  if (s != StatusGame::flyScene && handleJumpSkisWall_ == 0) mesAniRunNow = TypeAniRun::none;
  ClassifyContact(collision);
  if (Climbing()) return;
  BarrierInformation* barrier = struckBarrier_;
  switch (typeCollider_) {
    case TypeCollider::bottom:
      if (!checkFalling_) break;
      if (s == StatusGame::flyScene) {
        LandBalloon(struck);
      } else {
        HandleOnTerrain();
        if (!isDown_) SetReturnRunBasic(false);
        AutoControlLast();
      }
      break;
    case TypeCollider::front:
      // The board takes the hit before the barrier is asked. Without a board, a front contact with
      // an object that carries no BarrierInformation has no effect here.
      if (Modules::useSkis) {
        RebornSkis();
      } else if (barrier) {
        Sound(Modules::audioColliderDie);
        ColliderWithBarrier(barrier->typeFalling);
      }
      break;
    case TypeCollider::slower: ColliderObjectSlowSpeed(); break;
    case TypeCollider::left:
    case TypeCollider::right: ReactSide(); break;
    case TypeCollider::top: break;
  }
}

void HeroController::ClassifyContact(const vg::Collision& collision) {
  vg::Object* struck = collision.gameObject;
  struckObject_ = struck;
  BarrierInformation* info = struck->GetComponent<BarrierInformation>();
  struckBarrier_ = info;
  // Front is the starting answer and stays when there are no contact points. Geometry may change
  // it first, and the barrier's own type has the last word.
  TypeCollider cls = TypeCollider::front;
  const vg::Vec3 struckPos = struck->transform.position();
  const vg::Vec3 heroPos = transform().position();
  auto nearOwnLane = [&] { return std::fabs(struckPos.x - oldPointBefore_.x) < 1.5f; };
  if (!collision.contacts.empty()) {
    const vg::Vec3 p = collision.contacts.back().point;
    const vg::Vec3 l = myCollider ? myCollider->transform.InverseTransformPoint(p) : p - heroPos;
    // Applies in the collision shape's own space when there is one. A contact at y -0.3 is a side
    // or middle touch when upright but counts as below while ducking.
    const float threshold = isDown_ ? -0.1f : -0.4f;
    if (l.y < threshold) {
      // For a barrier with its top at 4 the limit is 2.5: a contact at 2 is a front hit, one at 3
      // a landing. neverFall barriers skip this test.
      cls = TypeCollider::bottom;
      // Touching below the top of a barrier is hitting its face, not landing on it.
      if (info && info->typeBarrier != TypeBarrier::neverFall && p.y < StruckTop(collision) - 1.5f)
        cls = TypeCollider::front;
    } else if (l.x < -0.05f || l.x > 0.05f) {
      cls = l.x < 0 ? TypeCollider::left : TypeCollider::right;
      // An object within 1.5 of the hero's own lane was run into, not brushed. With that lane at x
      // = 0, an object at 1 is front and one at 5 stays a side contact.
      if (nearOwnLane()) cls = TypeCollider::front;
    } else {
      // A touch near the middle counts as ground if the object's centre lies behind the hero, or
      // if it is a neverFall barrier in the hero's lane.
      if (struckPos.z < heroPos.z || (info && info->typeBarrier == TypeBarrier::neverFall && nearOwnLane()))
        cls = TypeCollider::bottom;
    }
  }
  bool wallApplied = false;
  auto wallRule = [&] {
    if (info->isWallLeft) {
      cls = TypeCollider::left;
      wallApplied = true;
    } else if (info->isWallRight) {
      cls = TypeCollider::right;
      wallApplied = true;
    }
  };
  if (info) {
    // slowSpeed overrides the geometry outright, and alwaysFall gives front unless a wall side is
    // set. For the other two types a side found by geometry stands, and a wall side replaces only
    // front or bottom.
    switch (info->typeBarrier) {
      case TypeBarrier::slowSpeed: cls = TypeCollider::slower; break;
      case TypeBarrier::alwaysFall:
        cls = TypeCollider::front;
        wallRule();
        break;
      case TypeBarrier::normal:
      case TypeBarrier::neverFall:
        if (cls == TypeCollider::front || cls == TypeCollider::bottom) wallRule();
        break;
    }
  }
  // Only ground is remembered during play, so that OnCollisionExit reacts to losing the footing
  // and not to leaving a side wall.
  if (cls == TypeCollider::bottom && !wallApplied) checkEnterExitCol_ = struck->id();
  typeCollider_ = cls;
}

float HeroController::StruckTop(const vg::Collision& collision) const {
  // The top of the struck part: its collider's box, else half its scale above its centre.
  if (collision.collider) return collision.collider->bounds().max().y;
  const vg::Object* o = collision.gameObject;
  return o->transform.position().y + o->transform.localScale.y * 0.5f;
}

void HeroController::ReactSide() {
  BarrierInformation* barrier = struckBarrier_;
  // A second side hit while still bouncing back from the first costs the board, or ends the run
  // with backScene.
  if (!doneBackHero_) {
    if (Modules::useSkis) RebornSkis();
    else ColliderWithBarrier(TypeFalling::backScene);
    return;
  }
  if (handleJumpSkisWall_ != 0) return;
  if (barrier && barrier->supportSkis && Modules::useSkis) {
    StartWallRide(typeCollider_ == TypeCollider::left);
    return;
  }
  ColliderObjectSlowSpeed();
  GetCollWhenBack();
  // ColliderObjectSlowSpeed may already have ended the run and started the bounce itself, so both
  // are checked before another one begins.
  if (doneBackHero_ && Modules::statusGame != StatusGame::over) {
    BackHero(1);
    doneMoveLeftRight_ = stopMoveLeftRight_ = true;
  }
}

void HeroController::StartWallRide(bool left) {
  JumpHero();
  // 1 stands for the left wall and 2 for the right; while it is not 0, ReactSide starts no second
  // ride.
  handleJumpSkisWall_ = left ? 1 : 2;
  const bool magnet = Modules::useMagnet;
  if (left)
    CallAniNew(magnet ? aniLeftSkisWallMagnet : aniLeftSkisWall,
               magnet ? TypeAniRun::wallLeftSkisMagnet : TypeAniRun::wallLeftSkis, false, 1, 0, -1);
  else
    CallAniNew(magnet ? aniRightSkisWallMagnet : aniRightSkisWall,
               magnet ? TypeAniRun::wallRightSkisMagnet : TypeAniRun::wallRightSkis, false, 1, 0, -1);
  if (skisNow_ && !skisNow_->destroyed()) PlaySparks(skisNow_, left);
  doneMoveLeftRight_ = stopMoveLeftRight_ = true;
}

void HeroController::OnCollisionExit(const vg::Collision& collision) {
  if (onlyShowMenu > 0) return;
  vg::Object* left = collision.gameObject;
  if (!left || left->id() != checkEnterExitCol_) return;
  if (Modules::statusGame != StatusGame::play || mesStartMove_ || mesStartJump_ || mesStartBack_) return;
  SetRigibodyNormal();
  AddForceHero(7);
  // Only a drop with no ground reported within 5.5 starts a fall, so small steps keep the run
  // clip. A ducking hero keeps its duck.
  if (!isDown_ && !CheckNearGround(5.5f)) {
    checkFalling_ = true;
    SetAniFalling();
    ResetCameraFollowTime();
  }
}

// ---- Stumbles and the chaser ----------------------------------------------------------------

void HeroController::ColliderObjectSlowSpeed() {
  if (Modules::statusGame != StatusGame::play || Modules::gameGuide == "YES") return;
  // Two stumbles from 2 end the run: the first leaves 1 and slows the hero for a while, the second
  // gives 0 and policeCatch, unless a board takes it and restores 2.
  Modules::distanceEnemy -= 1;
  if (Modules::distanceEnemy <= 0) {
    if (Modules::useSkis) {
      if (PanelShowUseItem* p = PanelShowUseItem::Find(TypeItems::hoverboard)) p->RemovePanel(true);
      Modules::distanceEnemy = 2;
      statusHero = StatusHero::run;
    } else {
      ColliderWithBarrier(TypeFalling::policeCatch);
    }
  } else if (!Climbing()) {
    Modules::speedAddMoreUse = Modules::speedSlowCollider;
    Invoke(static_cast<float>(Modules::timeFarEnemy), [this] { UpdateFarEnemy(); });
  }
  Sound(Modules::audioCollider);
}

// ---- Crash ----------------------------------------------------------------------------------

void HeroController::ColliderWithBarrier(TypeFalling typeDie) {
  if (Modules::statusGame == StatusGame::stop) return;
  // On the bonus road a crash only ends the road; the run goes on.
  if (Modules::useBonus) {
    SetDownBonusRoad(1);
    return;
  }
  mesStartJump_ = false;
  doneJumpHero_ = true;
  SetBackObjectFollow();
  if (doneBackHero_) {
    BackHero(1);
    doneMoveLeftRight_ = stopMoveLeftRight_ = true;
  }
  // Pending calls such as UpdateFarEnemy are dropped so they cannot fire after the crash. This
  // must stay above the Invoke at the end, or the ShowBoxSaveMe call would be dropped as well.
  CancelInvoke();
  float delay = 1;
  switch (typeDie) {
    case TypeFalling::front:
      statusHero = StatusHero::fallA;
      CallAniNew(aniDieFront, TypeAniRun::dieFront, false, 1, 0, -1);
      break;
    case TypeFalling::back:
      statusHero = StatusHero::fallA;
      CallAniNew(aniDieBack, TypeAniRun::dieBack, false, 1, 0, -1);
      break;
    case TypeFalling::backScene:
      statusHero = StatusHero::fallB;
      CallAniNew(aniDieBackScene, TypeAniRun::dieBackScene, false, 1, 0, -1);
      SetCameraFollowTime(0.01f);
      delay = 2;
      break;
    case TypeFalling::policeCatch:
      statusHero = StatusHero::fallC;
      CallAniNew(aniDieCatch, TypeAniRun::dieCatch, false, 1, 0, -1);
      Modules::distanceEnemy = 0;
      if (EnemyController* chaser = Chaser()) chaser->SetNearFarPoint(false);
      delay = 3;
      break;
  }
  // From here OnCollisionEnter only records ids, so further contacts cannot crash the hero again.
  Modules::statusGame = StatusGame::over;
  Publish(events::Crashed{});
  Invoke(delay, [this] { ShowBoxSaveMe(); });
}

void HeroController::SetBackObjectFollow() {
  if (CameraController* cam = Camera()) {
    cam->ResetTimeFollow();
    cam->SetObjectFollow(Modules::mainCharacter);
  }
  if (itemCamera_) {
    // The gate belongs to a pooled segment, which keeps it for its next use: it goes back
    // to its place there, hidden, instead of being destroyed.
    if (!itemCamera_->destroyed()) {
      if (itemCameraParent_ && !itemCameraParent_->destroyed()) {
        itemCamera_->SetParent(itemCameraParent_, false);
        itemCamera_->transform.localPosition = itemCameraLocal_;
      }
      itemCamera_->SetActive(false);
    }
    itemCamera_ = nullptr;
    itemCameraParent_ = nullptr;
  }
}

void HeroController::ShowBoxSaveMe() {
  if (Modules::statusGame == StatusGame::stop) return;
  // The run flow offers a continue (not in an online race, whose room ends instead).
  Publish(events::CrashSettled{});
}

void HeroController::ShowPanelCrack() {
  if (Modules::statusGame != StatusGame::over || statusHero != StatusHero::fallB) return;
  // An already visible panel stops repeated calls from ReturnRunBasic from playing the sound
  // again.
  if (!Modules::panelCrackGlass || Modules::panelCrackGlass->activeSelf()) return;
  Modules::panelCrackGlass->SetActive(true);
  Sound(Modules::audioBrokenGlass);
  ResetCameraFollowTime();
}

// ---- The hoverboard takes the hit ----------------------------------------------------------------

void HeroController::RebornSkis() {
  PlayParticles(Modules::parSkisCollider, true);
  Sound(Modules::audioParColSkis);
  // The cleared range grows with the game speed, so doubling speedGame doubles it.
  ClearWayAround(transform().position(), Modules::rangeReborn * Modules::speedGame);
  if (PanelShowUseItem* p = PanelShowUseItem::Find(TypeItems::hoverboard)) p->RemovePanel(true);
  Modules::distanceEnemy = 2;
  statusHero = StatusHero::run;
}

}  // namespace velgrim
