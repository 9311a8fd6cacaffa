/*
 * Makes a pursuer repeat the hero's movement late. FixedUpdate queues the hero's position and
 * state and takes the oldest entry as target; Update eases x and y towards it, slides z separately
 * between the near and far points, and starts a clip when the replayed state changes. ReStart has
 * to run first, since it finds the hero and measures the offset; until then nothing is recorded.
 * The game status and the wanted distance come from Modules.
 */
#include "game/runner/enemy_controller.h"

#include "engine/anim/clip.h"
#include "engine/core/world.h"
#include "game/runner/hero_clip_player.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
// The instance that last woke or was enabled; OnDestroy clears it only if it still points to the
// one being destroyed.
EnemyController* g_current = nullptr;
void Sound(vg::AudioClip* clip) { Modules::PlayAudioClipFree(clip); }
HeroController* Hero() {
  return Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
}
}  // namespace

EnemyController* EnemyController::Current() { return g_current; }

void EnemyController::Awake() { g_current = this; }

void EnemyController::OnDestroy() {
  if (g_current == this) g_current = nullptr;
}

void EnemyController::OnEnable() {
  g_current = this;
  // The idle clip starts on the first enabling only; later ones leave the animation alone.
  if (idleStarted_) return;
  idleStarted_ = true;
  CallAniNew(aniIdleStart, StatusHero::idle, true, 1, 0, -1);
}

bool EnemyController::Skipped() const {
  const StatusGame s = Modules::statusGame;
  return world().time.timeScale == 0 || s == StatusGame::menu || s == StatusGame::start || s == StatusGame::pause;
}

// Visibility is held in the children's active flags, so the object itself stays active and keeps
// following while hidden.
bool EnemyController::shown() const {
  for (vg::Object* c : gameObject()->children())
    if (c->activeSelf()) return true;
  return false;
}

// Without a player or clip it returns before recording the state. A maxSpeed of -1 means no cap:
// 0.75 * 1 + 0.5 gives 1.25, which a cap of 1 lowers to 1.
void EnemyController::CallAniNew(const Clip& aniClip, StatusHero typeAni, bool loopAni, float speedMore,
                                 float speedAdd, float maxSpeed) {
  if (!aniEnemy || !aniClip) return;
  mesRunAniNow_ = typeAni;
  float speed = numEditSpeed * speedMore + speedAdd;
  if (maxSpeed != -1 && maxSpeed < speed) speed = maxSpeed;
  aniEnemy->Play(aniClip, speed, loopAni, true);
}

// Returns how long one pass takes, so a length of 2 at speed 0.5 gives 4, or 0 if nothing was
// started. The recorded state and numEditSpeed play no part.
float EnemyController::CallAniMenu(const Clip& aniClip, float speedAni) {
  if (!aniEnemy || !aniClip || speedAni <= 0) return 0;
  aniEnemy->Play(aniClip, speedAni, true, false);
  return aniClip->length() / speedAni;
}

void EnemyController::PlayAnimation() {
  switch (mesRunAniNow_) {
    case StatusHero::fall: CallAniNew(aniFall, StatusHero::fall, false, 1, 0, -1); break;
    case StatusHero::jump: CallAniNew(aniJump, StatusHero::jump, false, 1, 0, -1); break;
    case StatusHero::run:
      CallAniNew(aniRun, StatusHero::run, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
      break;
    // Other hero states have no clip here, so the current one continues.
    default: break;
  }
}

void EnemyController::ReturnRunBasic() {
  if (Modules::statusGame == StatusGame::over) return;
  // Restarts the clip of the current state once a one-shot has ended; a finished fall is left as
  // it is.
  if (aniEnemy && !aniEnemy->isPlaying() && mesRunAniNow_ != StatusHero::fall) PlayAnimation();
}

void EnemyController::ReStart(bool firstStart) {
  overGame_ = false;
  record_.Clear();
  // One more than the delay, so Push never has to drop an entry that FixedUpdate still needs.
  record_.Reserve(static_cast<size_t>(std::max(timeDelayFollow, 1)) + 1);
  SetNearFarPoint(true);
  myHero_ = Hero();
  // Measured after SetNearFarPoint has placed the pursuer; FixedUpdate subtracts this offset from
  // the recorded positions.
  if (myHero_) detalPoint_ = myHero_->transform().position() - transform().position();
  mesMoveNearFar_ = false;
  if (!firstStart) CallAniNew(aniRun, StatusHero::run, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  // Made equal so that Update does not start the same clip again.
  mesRunAniOld_ = mesRunAniNow_;
}

void EnemyController::SetNearFarPoint(bool newPointX) {
  HeroController* hero = myHero_ ? myHero_ : Hero();
  const vg::Vec3 own = transform().position();
  const float y = hero ? hero->transform().position().y : own.y;
  const vg::Vec3 p{newPointX ? pointX : own.x, y, Modules::distanceEnemy < 2 ? pointZNear : pointZFar};
  transform().SetPosition(p);
  // The target moves along, otherwise Update would pull x and y back to the old one.
  pointNewEnemy_ = p;
  if (Modules::distanceEnemy > 1) HideMesh();
  else ShowMesh();
}

void EnemyController::ShowMesh() {
  if (Modules::useBonus) return;
  for (vg::Object* c : gameObject()->children()) c->SetActive(true);
}

void EnemyController::HideMesh() {
  for (vg::Object* c : gameObject()->children()) c->SetActive(false);
}

void EnemyController::FixedUpdate() {
  if (Skipped() || !myHero_ || myHero_->destroyed()) return;
  record_.Push({myHero_->transform().position(), myHero_->statusHero});
  // With a delay of 10, nine steps only record; from the tenth on, each step adds one entry and
  // uses one, nine steps old.
  if (record_.size() < static_cast<size_t>(timeDelayFollow)) return;
  const Step& oldest = record_.Front();
  vg::Vec3 target = oldest.position - detalPoint_;
  if (Modules::statusGame == StatusGame::over) target.x = myHero_->GetOldPoint().x;
  pointNewEnemy_ = {target.x, target.y, transform().position().z};
  mesRunAniNow_ = oldest.state;
  record_.Pop();
}

void EnemyController::Update() {
  if (Skipped()) return;
  const StatusGame s = Modules::statusGame;
  // overGame_ lets the ending clip start once per run; ReStart clears it.
  if ((s == StatusGame::over || s == StatusGame::stop) && !overGame_ && myHero_) {
    switch (myHero_->statusHero) {
      case StatusHero::fallC:
        CallAniNew(aniAttack, StatusHero::fallC, false, 1, 0, -1);
        overGame_ = true;
        break;
      case StatusHero::fallB:
      case StatusHero::fallA:
        CallAniNew(aniStan, myHero_->statusHero, false, 1, 0, -1);
        overGame_ = true;
        break;
      default: break;
    }
  }
  // Only a change starts a move, and 0 is ignored without being remembered, so 1, 0, 1 causes
  // none.
  if (Modules::distanceEnemy != oldDistanceEnemy_ && Modules::distanceEnemy != 0) {
    oldDistanceEnemy_ = Modules::distanceEnemy;
    MoveNearFarFollow();
  }
  // Has to come before the position is read below, because that z is written back.
  RunMoveNearFarFollow();
  const float dt = world().time.deltaTime;
  const vg::Vec3 p = transform().position();
  // Capped at 1 so a long frame lands on the target: 0.02 s gives 0.4, while 0.1 s would give 2.
  const float t = std::min(20 * dt, 1.0f);
  transform().SetPosition({vg::Lerp(p.x, pointNewEnemy_.x, t), vg::Lerp(p.y, pointNewEnemy_.y, t), p.z});
  if (s == StatusGame::play && mesRunAniNow_ != mesRunAniOld_) {
    PlayAnimation();
    mesRunAniOld_ = mesRunAniNow_;
  }
  ReturnRunBasic();
}

void EnemyController::MoveNearFarFollow() {
  // Fixed when the move begins; a later change of game speed does not affect it.
  speedMove_ = static_cast<float>(speedMoveNearFar) * Modules::speedGame;
  if (oldDistanceEnemy_ == 2) {
    if (playAudio) Sound(Modules::audioPoFar);
    pointFinalMove_ = pointZFar;
    sightCheckMove_ = -1;
  } else {
    if (playAudio) Sound(Modules::audioPoNear);
    pointFinalMove_ = pointZNear;
    sightCheckMove_ = 1;
    // Shown before approaching, whereas hiding waits until the far point is reached.
    ShowMesh();
  }
  mesMoveNearFar_ = true;
}

void EnemyController::RunMoveNearFarFollow() {
  if (!mesMoveNearFar_) return;
  const vg::Vec3 p = transform().position();
  const float z = vg::MoveTowards(p.z, pointFinalMove_, speedMove_ * world().time.deltaTime);
  transform().SetPosition({p.x, p.y, z});
  // The sign turns the remaining way positive in both directions: from -4 to -14, z = -10 leaves
  // 4, and -14 leaves 0 and ends the move.
  if ((pointFinalMove_ - z) * static_cast<float>(sightCheckMove_) <= 0) {
    mesMoveNearFar_ = false;
    if (sightCheckMove_ < 0) HideMesh();
  }
}

}  // namespace velgrim
