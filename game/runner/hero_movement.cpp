// The hero's movement: lane changes, jumps, ducks, bounces, falls, the playfield limits,
// the command buffer and the tutorial steps.
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/camera_controller.h"
#include "game/runner/character_data.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/move_to_magnet.h"
#include "game/runner/hero_controller.h"
#include "game/track/bonus_road_down.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/core/game_events.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"
#include "game/track/barrier_information.h"

namespace velgrim {

namespace {
bool Playing() { return Modules::statusGame == StatusGame::play; }
// The three lifts share rules through this test: no move past the outer lanes, side animations in
// mid-jump, and camera follow time scaled by height. The sneakers (usePower) are not among them;
// they change the height of an ordinary jump.
bool Climbing() { return Modules::useJumper || Modules::useRocket || Modules::useCable; }
bool InGuide() { return Modules::gameGuide == "YES"; }
void Sound(vg::AudioClip* clip) { Modules::PlayAudioClipFree(clip); }
}  // namespace

// Speeds and jump heights are read when an action starts, since MoveHero, JumpHero and BackHero
// store their own speed, so an action under way keeps its old pace. The lane width moveLeftRight
// is read again each frame by RunMoveHero and does shift the target of a lane change in progress.
void HeroController::ApplyTuning(const HeroTuning& t) {
  moveLeftRight = t.moveLeftRight;
  speedMoveLeftRight = t.speedMoveLeftRight;
  speedMoveBack = t.speedMoveBack;
  jumpNormalHeight = t.jumpNormalHeight;
  speedJumpNormal = t.speedJumpNormal;
  jumpPowerHeight = t.jumpPowerHeight;
  speedJumpPower = t.speedJumpPower;
  jumpRocketHeight = t.jumpRocketHeight;
  speedJumpRocket = t.speedJumpRocket;
  jumpJumperHeight = t.jumpJumperHeight;
  speedJumpJumper = t.speedJumpJumper;
  jumpCableHeight = t.jumpCableHeight;
  speedJumpCable = t.speedJumpCable;
  jumpBonusHeight = t.jumpBonusHeight;
  speedJumpBonus = t.speedJumpBonus;
  balloonHeight = t.balloonHeight;
  speedBalloonFly = t.speedBalloonFly;
  numSpeedAct = t.numSpeedAct;
  numSpeedAni = t.numSpeedAni;
}

// ---- Lifecycle ------------------------------------------------------------------------------

void HeroController::Awake() {
  body_ = gameObject()->GetComponent<vg::Rigidbody>();
  // The playing hero ends a power-up when its bar runs out, and takes the consumables used
  // from their in-run buttons.
  Listen<events::PowerUpTimeUp>([this](const events::PowerUpTimeUp& e) {
    // Each hero subscribes in Awake, menu heroes included, so the test is made when the event
    // arrives; without it a displayed hero would react to the run's power-ups too.
    if (!IsPlayingHero()) return;
    switch (e.kind) {
      case TypeItems::sneaker: RemovePowerItem(); break;
      case TypeItems::magnet: RemoveMagnetItem(true); break;
      case TypeItems::xpoint: RemoveXPointItem(); break;
      case TypeItems::hoverboard: RemoveSkisItem(true); break;
      default: break;
    }
  });
  Listen<events::ConsumableUsed>([this](const events::ConsumableUsed& e) {
    if (!IsPlayingHero()) return;
    const float x = transform().position().x;
    if (e.kind == TypeItems::headStart) RunFunctionItem(TypeItems::hoverbike, x, true);
    if (e.kind == TypeItems::scoreBooster) RunFunctionItem(TypeItems::scoreBooster, x, true);
  });
}

bool HeroController::IsPlayingHero() const { return onlyShowMenu <= 0 && gameObject() == Modules::mainCharacter; }

// Coins saved by the sneakers or the board fly to the hero itself.
void HeroController::OnDestroy() { MoveToMagnet::EndPullsTowards(gameObject()); }

void HeroController::OnEnable() {
  // The standing shape is recorded once. MoveDown halves the same values on the collider, so a
  // second recording while ducked would make the half-height shape the one ResetDown restores.
  if (originRecorded_ || !myCollider) return;
  originRecorded_ = true;
  originScaleX_ = myCollider->transform.localScale.x;
  originScaleY_ = myCollider->transform.localScale.y;
  originPointY_ = myCollider->transform.localPosition.y;
}

// A positive index makes a display hero: its body and collider are destroyed and both pointers
// cleared, so the null checks in the movement code skip them. Zero or less prepares the hero for a
// run.
void HeroController::SetupShowMenu(int indexValue) {
  onlyShowMenu = indexValue;
  if (indexValue <= 0) {
    // The playing hero, as the run starts: its power-up models and the run's bars are made now.
    PrepareItemModels();
    PrepareRunPanels();
    return;
  }
  // The body may not have been looked up yet, so it is fetched here to make sure a display hero
  // loses it.
  if (!body_) body_ = gameObject()->GetComponent<vg::Rigidbody>();
  if (body_) {
    world().Destroy(body_);
    body_ = nullptr;
  }
  if (myCollider) {
    world().Destroy(myCollider);
    myCollider = nullptr;
  }
}

void HeroController::PrepareItemModels() {
  // Built now, as the run starts, and kept hidden on their bones: a pickup shows its model
  // without building one in the middle of the run.
  const std::pair<vg::Object*, const char*> models[] = {{Modules::itemShoeLeft, "ShoeLeft"},
                                                        {Modules::itemShoeRight, "ShoeRight"},
                                                        {Modules::itemMagnet, "Magnet"},
                                                        {Modules::itemRocket, "Rocket"},
                                                        {Modules::itemCable, "Cable"},
                                                        {mySkis, "Skis"}};
  for (const auto& [model, name] : models) {
    // Models that are not set are skipped, as are those already on the hero, so preparing the same
    // hero twice adds no second copy.
    if (!model || gameObject()->FindChildByName(name)) continue;
    AttachModel(model, name, model == mySkis);
    DetachModel(name);
  }
}

// Puts the hero back in the middle lane at its current height, with every action ended and the
// command buffer empty, then pushes it down to the ground and starts the run animation.
void HeroController::ReStart() {
  if (onlyShowMenu > 0) return;
  ResetCameraFollowTime();
  // Comes before ResetDown, which hands the body back to gravity through SetFallingAfterAction,
  // and that does nothing while doneJumpHero_ is false.
  ResetStatus();
  ResetDown(false, false);
  numberLaneOld_ = numberLaneNew_ = 0;
  handleJumpSkisWall_ = 0;
  addMoreMove_ = MoreMove::none;
  vg::Vec3 p = transform().position();
  transform().SetPosition({0, p.y, 0});
  oldPointBefore_ = transform().position();
  overBonusRoad_ = false;
  checkFalling_ = false;
  AddForceHero(7);
  statusHero = StatusHero::run;
  typeAniRun = TypeAniRun::runNormal;
  CallAniNew(aniRunNormal, TypeAniRun::runNormal, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  // Timers from the previous run are dropped first; otherwise each restart would add another
  // repeating overhead check.
  CancelInvoke();
  Invoke(static_cast<float>(Modules::timeFarEnemy), [this] { UpdateFarEnemy(); });
  InvokeRepeating(0.5f, 0.5f, [this] { CheckCeintBlock(); });
}

// Each action has two flags: mesStart... means its step runs every frame, done... means it has
// ended and a new command may start. They are not plain opposites: after the top of a jump
// mesStartJump_ is false, but doneJumpHero_ stays false until the hero lands or ducks.
void HeroController::ResetStatus() {
  mesStartMove_ = mesStartJump_ = mesStartBack_ = false;
  doneMoveLeftRight_ = doneJumpHero_ = doneBackHero_ = true;
}

void HeroController::Update() {
  if (onlyShowMenu > 0 || Modules::statusGame == StatusGame::stop) return;
  ReturnRunBasic();
  // The steps run one after another on the same transform, each reading the position the one
  // before left. The lane step keeps the current height and the jump step the current x, so a lane
  // change during a jump gives a diagonal path.
  RunMoveHero();
  RunJumpHero();
  RunBackHero();
  RunFlyBalloon();
  // JumpHero and BackHero put the body to sleep when they clear its velocity; it is woken here so
  // that the simulation keeps handling it.
  if (body_ && body_->IsSleeping()) body_->WakeUp();
  if (Playing()) CheckPlayfield();
}

void HeroController::CheckPlayfield() {
  const vg::Vec3 p = transform().position();
  // The bonus road has its own, higher limit, tested first: at y = -6 the hero leaves the bonus
  // road, while in a normal run it goes on falling until -50 ends the run.
  if (Modules::useBonus && p.y < -5) {
    SetDownBonusRoad(0);
    return;
  }
  if (p.y < -50 || p.x > 10 || p.x < -10) {
    Modules::startViewOnline = false;
    Modules::statusGame = StatusGame::over;
    Publish(events::FellOffTrack{});
  }
}

// ---- Commands -------------------------------------------------------------------------------

void HeroController::AutoControlLast() {
  if (!Playing()) return;
  // Replays the buffered command once a lane change has ended. It passes true, so a command that
  // still cannot start goes back into the buffer. The buffer holds one command, the latest;
  // MoveHero, JumpHero and MoveDown empty it when they start an action.
  const MoreMove m = addMoreMove_;
  switch (m) {
    case MoreMove::left:
      if (numberLaneOld_ != -1) MoveLeft(true);
      break;
    case MoreMove::right:
      if (numberLaneOld_ != 1) MoveRight(true);
      break;
    case MoreMove::up: MoveUp(true); break;
    case MoreMove::down: MoveDown(true); break;
    case MoreMove::none: break;
  }
}

void HeroController::TutorialStep(int fromStep) {
  // The guide moves on only for the action it is waiting for: left is step 0, right 1, up 2, down
  // 3. A right swipe at step 0 still moves the hero but leaves the step alone; a left swipe there
  // publishes step 1.
  if (!InGuide() || Modules::stepGuide != fromStep) return;
  Modules::stepGuide = fromStep + 1;
  Publish(events::GuideStep{Modules::stepGuide});
}

void HeroController::MoveLeft(bool checkMoreMove) {
  if (!Playing()) return;
  // A lane change waits for a running lane change or bounce, but not for a jump, so the hero can
  // steer in the air.
  if (!doneBackHero_ || !doneMoveLeftRight_) {
    if (checkMoreMove) addMoreMove_ = MoreMove::left;
    return;
  }
  // In the outer lane the move is refused in the tutorial, on the bonus road and on a lift. In a
  // normal run it does start: from lane -1 MoveHero aims at lane -2, and numberLaneOld_ stays -1
  // until the move completes, so a bounce leads back to lane -1.
  if (numberLaneOld_ < 0 && (InGuide() || Modules::useBonus || Climbing())) return;
  TutorialStep(0);
  Sound(Modules::audioSwipeMove);
  MoveHero(true);
  if ((doneJumpHero_ || Climbing()) && !checkFalling_) PlaySideAnimation(true);
}

// Mirror of MoveLeft, with lane 1 as the outer lane and tutorial step 1.
void HeroController::MoveRight(bool checkMoreMove) {
  if (!Playing()) return;
  if (!doneBackHero_ || !doneMoveLeftRight_) {
    if (checkMoreMove) addMoreMove_ = MoreMove::right;
    return;
  }
  if (numberLaneOld_ > 0 && (InGuide() || Modules::useBonus || Climbing())) return;
  TutorialStep(1);
  Sound(Modules::audioSwipeMove);
  MoveHero(false);
  if ((doneJumpHero_ || Climbing()) && !checkFalling_) PlaySideAnimation(false);
}

void HeroController::MoveUp(bool checkMoreMove) {
  if (!Playing()) return;
  // Unlike a lane change, a jump may start while the hero is moving sideways; it waits for a
  // bounce, an earlier jump, or an animation that does not allow jumping.
  if (!doneBackHero_ || !doneJumpHero_ || !CheckAniAllowJump()) {
    if (checkMoreMove) addMoreMove_ = MoreMove::up;
    return;
  }
  TutorialStep(2);
  Sound(Modules::audioSwipeUp);
  JumpHero();
  PlayJumpAnimation();
  statusHero = StatusHero::jump;
}

// A duck also cuts a jump short: the body gets gravity back and a strong push down, and the jump
// counts as done without waiting for a landing.
void HeroController::MoveDown(bool checkMoreMove) {
  if (!Playing()) return;
  if (!doneBackHero_ || isDown_ || !CheckAniAllowDown()) {
    if (checkMoreMove) addMoreMove_ = MoreMove::down;
    return;
  }
  TutorialStep(3);
  Sound(Modules::audioSwipeDown);
  // A lift jump leaves the body kinematic and without gravity, so normal mode has to be restored
  // before the push can take effect.
  SetRigibodyNormal();
  AddForceHero(20);
  PlayDownAnimation();
  if (myCollider) {
    // Height and local offset are halved together, so a shape whose bottom is at local zero keeps
    // it there: a centre at 1 with half-height 1 becomes 0.5 and 0.5, and only the top comes down.
    myCollider->transform.localScale.y = originScaleY_ * 0.5f;
    myCollider->transform.localPosition.y = originPointY_ * 0.5f;
  }
  isDown_ = true;
  mesStartJump_ = false;
  doneJumpHero_ = true;
  addMoreMove_ = MoreMove::none;
  // Ducking while on a side wall sends the hero back to its lane at full bounce speed. The nearby
  // barriers are gathered first because RunBackHero tests against that list.
  if (handleJumpSkisWall_ != 0) {
    GetCollWhenBack();
    if (doneBackHero_) {
      BackHero(1);
      doneMoveLeftRight_ = stopMoveLeftRight_ = true;
    }
  }
}

// ---- Lane change ----------------------------------------------------------------------------

void HeroController::MoveHero(bool moveLeft) {
  // Value 1 blocks a further move to the left and 2 one to the right, so only the way off the wall
  // is open. The new target is counted from numberLaneOld_, the lane held before the wall.
  if (handleJumpSkisWall_ != 0) {
    numberLaneNew_ = numberLaneOld_;
    if ((moveLeft && handleJumpSkisWall_ == 1) || (!moveLeft && handleJumpSkisWall_ == 2)) return;
  }
  ResetDown(false, false);
  speedMove_ = numSpeedAct * speedMoveLeftRight;
  ResetCameraFollowTime();
  const vg::Vec3 p = transform().position();
  // The return point for a bounce is the exact centre of the starting lane, computed from the lane
  // number, not the hero's present x. With a lane width of 3, lane 1 gives x = 3.
  oldPointBefore_ = {static_cast<float>(numberLaneOld_) * moveLeftRight, p.y, 0};
  doneMoveLeftRight_ = false;
  numberLaneNew_ = numberLaneOld_ + (moveLeft ? -1 : 1);
  sightCheckMove_ = moveLeft ? -1 : 1;
  stopMoveLeftRight_ = false;
  mesStartMove_ = true;
  addMoreMove_ = MoreMove::none;
}

void HeroController::RunMoveHero() {
  if (Modules::statusGame == StatusGame::flyScene || Modules::statusGame == StatusGame::bonusEffect)
    mesStartMove_ = false;
  if (!mesStartMove_ || stopMoveLeftRight_) return;
  const vg::Vec3 p = transform().position();
  const float targetX = static_cast<float>(numberLaneNew_) * moveLeftRight;
  const vg::Vec3 next = vg::MoveTowards(p, {targetX, p.y, 0}, speedMove_ * world().time.deltaTime);
  transform().SetPosition(next);
  // Multiplying by the direction makes one test serve both sides. Going left to -3, x = -2 gives
  // (-3 + 2) * -1 = 1, so the move goes on; at -3 the product is 0 and it ends.
  if ((targetX - next.x) * static_cast<float>(sightCheckMove_) <= 0) SetDoneMoveLeftRight();
}

void HeroController::SetDoneMoveLeftRight() {
  handleJumpSkisWall_ = 0;
  RemoveSpeedSlow();
  mesStartMove_ = false;
  doneMoveLeftRight_ = true;
  const vg::Vec3 p = transform().position();
  transform().SetPosition({static_cast<float>(numberLaneNew_) * moveLeftRight, p.y, 0});
  // The new lane becomes the current one before AutoControlLast runs, since a buffered swipe is
  // checked against numberLaneOld_ and needs doneMoveLeftRight_ to be true already.
  numberLaneOld_ = numberLaneNew_;
  oldPointBefore_ = transform().position();
  SetFallingAfterAction(true, true);
  AutoControlLast();
}

// ---- Jump -----------------------------------------------------------------------------------

void HeroController::JumpHero() {
  RemoveForceHero(true);
  ResetDown(false, false);
  checkFalling_ = false;
  const vg::Vec3 p = transform().position();
  // During a lane change or bounce the old return point is kept, so a hero that jumps halfway
  // between lanes can still be sent back to the lane it came from.
  if (doneMoveLeftRight_ && doneJumpHero_ && doneBackHero_)
    oldPointBefore_ = {static_cast<float>(numberLaneOld_) * moveLeftRight, p.y, 0};
  bool kinematic = false;
  countTimeFallNormal_ = 0;
  speedJump_ = numSpeedAct * speedJumpNormal;
  timeLerpJump_ = 1;
  // A plain or sneaker jump is measured from the present height; the bonus and lift jumps below
  // use a fixed world height instead, wherever the hero takes off.
  maxHeightJump_ = p.y + jumpNormalHeight;
  if (Modules::statusGame == StatusGame::bonusEffect && !overBonusRoad_) {
    speedJump_ = numSpeedAct * speedJumpBonus;
    kinematic = true;
    timeLerpJump_ = 0.02f;
    maxHeightJump_ = jumpBonusHeight;
    Modules::startBonusRoad = false;
    if (Modules::panelBGEffectBonus) Modules::panelBGEffectBonus->SetActive(true);
    FireTrigger(Modules::panelBGEffectBonus, "TriOpen");
  } else if (Modules::useJumper) {
    speedJump_ = numSpeedAct * speedJumpJumper;
    kinematic = true;
    timeLerpJump_ = 0.03f;
    maxHeightJump_ = jumpJumperHeight;
    countTimeFallJumper_ = 0;
    Sound(Modules::audioTrapoline);
  } else if (Modules::useRocket) {
    speedJump_ = numSpeedAct * speedJumpRocket;
    kinematic = true;
    timeLerpJump_ = 0.02f;
    maxHeightJump_ = jumpRocketHeight;
    Sound(Modules::audioRocket);
  } else if (Modules::useCable) {
    speedJump_ = numSpeedAct * speedJumpCable;
    kinematic = true;
    timeLerpJump_ = 0.02f;
    maxHeightJump_ = jumpCableHeight;
    Sound(Modules::audioCable);
  } else if (Modules::usePower) {
    // A low ceiling keeps the sneaker jump a plain one.
    RayHit up = CastRay(RayOrigin(), {0, 1, 0}, -1);
    // The strong jump needs its height plus 3.6 of room above the hero. With a power height of 10
    // from y = 0, a ceiling at 13 leaves the plain jump in place and one at 14 allows the strong
    // one. No ceiling allows it as well.
    if (!up.hit || up.point.y > p.y + jumpPowerHeight + 3.6f) {
      speedJump_ = numSpeedAct * speedJumpPower;
      maxHeightJump_ = p.y + jumpPowerHeight;
    }
    countTimeFallPower_ = 0;
  }
  doneJumpHero_ = false;
  // Set after ResetDown, which may have just switched gravity back on; the climb is driven by
  // RunJumpHero and must not be pulled down meanwhile.
  SetBodyJump(kinematic);
  mesStartJump_ = true;
  addMoreMove_ = MoreMove::none;
  timeBeginJump_ = 1;
  SetCameraFollowTime(Climbing() ? timeLerpJump_ * p.y : timeLerpJump_);
}

void HeroController::RunJumpHero() {
  if (Modules::statusGame == StatusGame::flyScene) mesStartJump_ = false;
  if (!mesStartJump_) return;
  // The divisor grows by 0.01 per frame up to 1.5, so the climb slows towards the top: a speed of
  // 30 drops to 20 after 50 frames. The growth counts frames, not seconds.
  timeBeginJump_ = std::min(timeBeginJump_ + 0.01f, 1.5f);
  const vg::Vec3 p = transform().position();
  const vg::Vec3 next =
      vg::MoveTowards(p, {p.x, maxHeightJump_, 0}, speedJump_ / timeBeginJump_ * world().time.deltaTime);
  transform().SetPosition(next);
  // At the top mesStartJump_ stays true, so SetFallJumpHero is called again every frame and can
  // count its waiting time until the fall begins.
  if (maxHeightJump_ - next.y <= 0) {
    SetFallJumpHero();
    return;
  }
  if ((Modules::useJumper && next.y < jumpJumperHeight) || (Modules::useRocket && next.y < jumpRocketHeight) ||
      (Modules::useCable && next.y < jumpCableHeight)) {
    SetCameraFollowTime(timeLerpJump_ * next.y);
    if (CameraController* cam = Camera()) cam->LowerPitch(70 * world().time.deltaTime);
  }
}

void HeroController::SetFallJumpHero() {
  // A jump that ends on a side wall bounces back at half speed. The wall state is cleared first,
  // so the next call passes this branch and goes on to the usual wait and fall.
  if (handleJumpSkisWall_ != 0) {
    handleJumpSkisWall_ = 0;
    GetCollWhenBack();
    if (doneBackHero_) {
      BackHero(0.5f);
      doneMoveLeftRight_ = stopMoveLeftRight_ = true;
    }
    return;
  }
  RemoveSpeedSlow();
  // While the jetpack or hoverbike bar is shown the hero is held at this height and no fall
  // starts.
  if (PanelShowUseItem::Find(TypeItems::jetpack) || PanelShowUseItem::Find(TypeItems::hoverbike)) return;
  const float dt = world().time.deltaTime;
  if (Modules::statusGame == StatusGame::bonusEffect && !overBonusRoad_) {
    if (!HoldAtBonusTop()) return;
  } else if (Modules::useJumper) {
    // The trampoline and sneaker waits come before the normal one and do not replace it: with 0.5
    // s here and 0.1 s for the normal wait, the hero hangs for about 0.6 s.
    if (countTimeFallJumper_ < timeFallJumper_) {
      countTimeFallJumper_ += dt;
      return;
    }
  } else if (Modules::usePower) {
    if (countTimeFallPower_ < timeFallPower_) {
      countTimeFallPower_ += dt;
      return;
    }
  }
  if (countTimeFallNormal_ < timeFallNormal_) {
    countTimeFallNormal_ += dt;
    return;
  }
  // From here gravity does the work. doneJumpHero_ remains false, so another jump has to wait for
  // HandleOnTerrain or a duck.
  mesStartJump_ = false;
  checkFalling_ = true;
  SetRigibodyNormal();
  const vg::Vec3 p = transform().position();
  oldPointBefore_ = {static_cast<float>(numberLaneOld_) * moveLeftRight, p.y, 0};
  AddForceHero(7);
  if (Modules::useJumper) {
    RemoveJumperItem(true);
    ResetCameraFollowTime();
  } else if (Modules::useRocket) {
    RemoveRocketItem(true);
    ResetCameraFollowTime();
  } else if (Modules::useCable) {
    RemoveCableItem(true);
    ResetCameraFollowTime();
  }
}

// ---- Pushes and body modes --------------------------------------------------------------------

void HeroController::AddForceHero(float value) {
  // The old velocity is cleared first, so repeated pushes do not add up. With speedGame and
  // numSpeedAct at 1, a value of 7 gives a downward speed of 7 however fast the hero was falling.
  RemoveForceHero(false);
  if (!body_) return;
  body_->AddForce({0, -value * Modules::speedGame * numSpeedAct, 0}, vg::ForceMode::VelocityChange);
  body_->WakeUp();
}

void HeroController::RemoveForceHero(bool sleep) {
  if (!body_) return;
  body_->SetVelocity({});
  body_->SetAngularVelocity({});
  if (sleep) body_->Sleep();
}

void HeroController::SetRigibodyNormal() {
  if (!body_) return;
  body_->isKinematic = false;
  body_->useGravity = true;
  body_->interpolation = vg::RigidbodyInterpolation::Interpolate;
}

void HeroController::SetBodyJump(bool kinematic) {
  if (!body_) return;
  body_->isKinematic = kinematic;
  body_->useGravity = false;
  body_->interpolation = vg::RigidbodyInterpolation::None;
}

void HeroController::SetBodyBounce() {
  if (!body_) return;
  body_->isKinematic = false;
  body_->useGravity = false;
  body_->interpolation = vg::RigidbodyInterpolation::Interpolate;
}

// ---- Landing and leaving the ground -------------------------------------------------------------

void HeroController::HandleOnTerrain() {
  const vg::Vec3 p = transform().position();
  // If the hero lands during a lane change, numberLaneOld_ is still the starting lane, so a later
  // bounce leads back there.
  oldPointBefore_ = {static_cast<float>(numberLaneOld_) * moveLeftRight, p.y, 0};
  mesStartJump_ = false;
  doneJumpHero_ = true;
  checkFalling_ = false;
  ResetCameraFollowTime();
  statusHero = StatusHero::run;
}

// Returns the body to gravity once a lane change or duck has ended, and reports true when it also
// started the falling animation. During a jump, on a lift or in the fly and bonus scenes it
// changes nothing, as those control the body themselves.
bool HeroController::SetFallingAfterAction(bool addFore, bool checkDown) {
  const StatusGame s = Modules::statusGame;
  if (s == StatusGame::flyScene || s == StatusGame::bonusEffect || Climbing() || !doneJumpHero_) return false;
  SetRigibodyNormal();
  if (addFore) AddForceHero(7);
  if (checkDown && !CheckNearGround(5.5f) && !isDown_) {
    checkFalling_ = true;
    SetAniFalling();
    return true;
  }
  return false;
}

bool HeroController::CheckNearGround(float heightCheck) {
  const vg::Vec3 origin = RayOrigin();
  RayHit down = CastRay(origin, {0, -1, 0}, -1);
  // With nothing at all below, the hero counts as near the ground, so a missing hit does not start
  // a fall.
  if (!down.hit) return true;
  // A trap plate that is dropping away carries nobody.
  if (const auto* trap = down.object ? down.object->GetComponent<BonusRoadDown>() : nullptr; trap && trap->GetStatusTrap())
    return false;
  // The distance is taken from the ray origin, not the feet. With the default origin one unit
  // above the hero, a limit of 5.5 means the hero itself may be 4.5 above the ground.
  return origin.y - down.point.y <= heightCheck;
}

// Looks for lasting ground under the middle lane, whatever lane the hero is in. Anything else that
// is hit is passed by restarting the ray 0.1 below it, up to six hits; without a result the height
// is 0.
float HeroController::GetGroundNear() {
  vg::Vec3 origin{0, RayOrigin().y, 0};
  for (int i = 0; i < 6; ++i) {
    RayHit hit = CastRay(origin, {0, -1, 0}, -1);
    if (!hit.hit) return 0;
    auto* info = hit.object ? hit.object->GetComponent<BarrierInformation>() : nullptr;
    const bool terrain = hit.object && hit.object->layer == vg::Layers::kTerrain;
    if ((terrain && !info) || (info && info->neverDestroy)) return hit.point.y;
    origin = {0, hit.point.y - 0.1f, 0};
  }
  return 0;
}

// ---- Duck -------------------------------------------------------------------------------------

bool HeroController::ResetDown(bool addFore, bool checkDown) {
  // Callers may call this at any time: for a standing hero it leaves the shape, the wall state and
  // the body untouched.
  if (!isDown_) return false;
  handleJumpSkisWall_ = 0;
  RemoveSpeedSlow();
  isDown_ = false;
  if (myCollider) {
    myCollider->transform.localScale.y = originScaleY_;
    myCollider->transform.localPosition.y = originPointY_;
  }
  return SetFallingAfterAction(addFore, checkDown);
}

// ---- Bounce back --------------------------------------------------------------------------------

void HeroController::BackHero(float timeMore) {
  RemoveForceHero(true);
  speedBack_ = numSpeedAct * speedMoveBack * timeMore;
  numberLaneNew_ = numberLaneOld_;
  // The sign of the way back, used like sightCheckMove_: a hero at x = 1.5 returning to 0 gets -1.
  // The height is left alone and gravity is off, so the bounce runs level.
  sightCheckBack_ = oldPointBefore_.x < transform().position().x ? -1 : 1;
  doneBackHero_ = false;
  SetBodyBounce();
  mesStartBack_ = true;
  mesStartMove_ = false;
}

void HeroController::HandleBackHero(float timeMore) {
  // A second hit during a bounce is ignored; it would otherwise restart the bounce with another
  // speed.
  if (!doneBackHero_) return;
  BackHero(timeMore);
  doneMoveLeftRight_ = stopMoveLeftRight_ = true;
}

void HeroController::RunBackHero() {
  if (Modules::statusGame == StatusGame::flyScene) mesStartBack_ = false;
  if (!mesStartBack_) return;
  const vg::Vec3 p = transform().position();
  for (vg::Collider* c : listCollCheck_) {
    // The list was gathered when the bounce began, and barriers may have been destroyed or taken
    // out of the world since.
    if (!c || c->destroyed() || !c->inWorld()) continue;
    if (c->bounds().Contains(p)) {
      // Being inside a barrier on the way back uses the board if there is one and the bounce goes
      // on; without it the hit is handled as a crash and the bounce stops here.
      if (Modules::useSkis) {
        RebornSkis();
      } else {
        ColliderWithBarrier(TypeFalling::backScene);
        mesStartBack_ = false;
        return;
      }
      break;
    }
  }
  const vg::Vec3 next = vg::MoveTowards(p, {oldPointBefore_.x, p.y, 0}, speedBack_ * world().time.deltaTime);
  transform().SetPosition(next);
  if ((oldPointBefore_.x - next.x) * static_cast<float>(sightCheckBack_) <= 0) SetDoneBackHero();
}

void HeroController::SetDoneBackHero() {
  RemoveSpeedSlow();
  mesStartBack_ = false;
  doneBackHero_ = true;
  handleJumpSkisWall_ = 0;
  const StatusGame s = Modules::statusGame;
  // These states drive the body themselves, so the flags are cleared but position, gravity and
  // push are left to them.
  if (s == StatusGame::flyScene || s == StatusGame::bonusEffect || Climbing()) return;
  const vg::Vec3 p = transform().position();
  transform().SetPosition({oldPointBefore_.x, p.y, 0});
  SetRigibodyNormal();
  if (Playing() && mesAniRunNow == TypeAniRun::runNormal) {
    if (vg::Random::Game().Range(0, 2) == 0)
      CallAniNew(aniSideLeft, TypeAniRun::seeSideLeft, false, 1, 0, -1);
    else
      CallAniNew(aniSideRight, TypeAniRun::seeSideRight, false, 1, 0, -1);
  }
  AddForceHero(7);
}

void HeroController::GetCollWhenBack() {
  listCollCheck_.clear();
  vg::Physics::OverlapSphere(transform().position(), 15, vg::Layers::Bit(vg::Layers::kBarrier), listCollCheck_,
                             vg::QueryTriggerInteraction::Ignore);
}

void HeroController::RemoveSpeedSlow() {
  // Only a slowdown is lifted: 0.6 becomes 1, while a boost of 1.5 stays.
  if (Modules::speedAddMoreUse < 1) Modules::speedAddMoreUse = 1;
}

void HeroController::UpdateFarEnemy() { Modules::distanceEnemy = std::min(Modules::distanceEnemy + 1, 2); }

// ---- Lanes of items, the overhead check, the online stop -----------------------------------------

void HeroController::SetLaneFollowItem(float pointItems) {
  // The value is in lanes, not world units, and is clamped to the three lanes: 0.4 gives lane 0,
  // and -2.3 rounds to -2 and becomes -1. Both lane numbers are set, so no lane change is left
  // half done.
  const float r = std::nearbyint(pointItems);
  const int lane = r < -1 ? -1 : (r > 1 ? 1 : static_cast<int>(r));
  numberLaneOld_ = numberLaneNew_ = lane;
  const vg::Vec3 p = transform().position();
  transform().SetPosition({static_cast<float>(lane) * moveLeftRight, p.y, 0});
  oldPointBefore_ = transform().position();
}

void HeroController::CheckCeintBlock() {
  if (!Playing() || InGuide() || Modules::useBonus) return;
  RayHit up = CastRay(RayOrigin(), {0, 1, 0}, -1);
  if (!up.hit) {
    SetAllowHoverbike(true);
  } else if (up.object && up.object->layer != vg::Layers::kDefault) {
    // A hit on the default layer changes nothing: the permission from the previous check, half a
    // second earlier, stays in force.
    SetAllowHoverbike(false);
  }
}

void HeroController::SetStopGame() {
  SetRigibodyNormal();
  CallAniNew(aniIdleMenu, TypeAniRun::idleMenu, true, 1, 0, 1);
  statusHero = StatusHero::fallB;
  // Update returns at once in this state, so the movement steps stop, while the body, back in
  // normal mode, can still settle under gravity. Cancelling the timers ends the overhead check as
  // well.
  Modules::statusGame = StatusGame::stop;
  Publish(events::RaceStopped{});
  CancelInvoke();
}

void HeroController::RemoveGuide() { Publish(events::GuideEnded{}); }

// ---- Probes ---------------------------------------------------------------------------------------

vg::Vec3 HeroController::RayOrigin() const {
  return pointCheckRay ? pointCheckRay->transform.position() : transform().position() + vg::Vec3{0, 1, 0};
}

// A negative length means no limit. Callers must test hit before using the point, and the object
// before reading its layer or components.
HeroController::RayHit HeroController::CastRay(vg::Vec3 origin, vg::Vec3 dir, float length) {
  RayHit out;
  vg::RaycastHit hit;
  const float maxDistance = length < 0 ? vg::Physics::kInfinity : length;
  // Rays start inside the hero's own shape, which queries never report; items are
  // triggers and never ground or ceiling.
  if (vg::Physics::Raycast(origin, dir, hit, maxDistance, vg::Physics::kAllLayers,
                           vg::QueryTriggerInteraction::Ignore)) {
    out.hit = true;
    out.point = hit.point;
    out.object = hit.gameObject;
  }
  return out;
}

// ---- Camera and chaser ----------------------------------------------------------------------------

CameraController* HeroController::Camera() const { return CameraController::Main(); }
EnemyController* HeroController::Chaser() const { return EnemyController::Current(); }

void HeroController::SetCameraFollowTime(float value) {
  if (CameraController* cam = Camera()) cam->timeFollow = value;
}

void HeroController::ResetCameraFollowTime() {
  if (CameraController* cam = Camera()) cam->ResetTimeFollow();
}

}  // namespace velgrim
