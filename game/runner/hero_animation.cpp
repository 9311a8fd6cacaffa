// Which clip the hero's body plays: the base run kind that follows the power-ups, the clip
// of each motion, the playback speed rule and the automatic return to the run loop.
#include "engine/anim/clip.h"
#include "game/runner/hero_clip_player.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
// An empty slot with a lasting address, so Pick and RunClipOf can return a reference even when
// there is no clip; CallAniNew ignores it.
const ClipSlot kNoClip;
}

// Without a player or a clip this returns before touching mesAniRunNow, so the recorded kind stays
// as it was. The speed is numSpeedAni * speedMore + speedAdd, capped by maxSpeed unless that is
// -1. With numSpeedAni at 3, a speedMore of 1.75 gives 5.25, while a cap of 1 brings a plain 3
// down to 1.
void HeroController::CallAniNew(const ClipSlot& aniClip, TypeAniRun typeAni, bool loopAni, float speedMore,
                                float speedAdd, float maxSpeed) {
  if (!aniHero || !aniClip) return;
  mesAniRunNow = typeAni;
  float speed = numSpeedAni * speedMore + speedAdd;
  if (maxSpeed != -1 && maxSpeed < speed) speed = maxSpeed;
  aniHero->Play(aniClip, speed, loopAni, /*rewind=*/true);
}

// Returns how many seconds the clip takes at this speed, so a 2 second clip at 0.5 gives 4, and 0
// when the call is refused. It leaves mesAniRunNow alone and does not rewind, so repeating the
// call does not restart a clip already playing in the same mode.
float HeroController::CallAniMenu(const ClipSlot& aniClip, float speedAni, bool loopAni) {
  if (!aniHero || !aniClip || speedAni <= 0) return 0;
  aniHero->Play(aniClip, speedAni, loopAni, /*rewind=*/false);
  return aniClip->length() / speedAni;
}

// A hero without a player counts as stopped, so ReturnRunBasic does not wait for a clip that
// cannot end.
bool HeroController::ClipStopped() const { return !aniHero || !aniHero->isPlaying(); }

const ClipSlot& HeroController::Pick(const ClipList& list) {
  if (list.empty()) return kNoClip;
  return list[static_cast<size_t>(vg::Random::Game().Range(0, static_cast<int>(list.size())))];
}

const ClipSlot& HeroController::RunClipOf(TypeAniRun kind) const {
  switch (kind) {
    case TypeAniRun::runNormal: return aniRunNormal;
    case TypeAniRun::runMagnet: return aniRunMagnet;
    case TypeAniRun::runSkis: return aniRunSkis;
    case TypeAniRun::runSkisMagnet: return aniRunSkisMagnet;
    case TypeAniRun::runRocket: return aniRunRocket;
    case TypeAniRun::runRocketMagnet: return aniRunRocketMagnet;
    case TypeAniRun::runCable: return aniRunCable;
    case TypeAniRun::runCableMagnet: return aniRunCableMagnet;
    case TypeAniRun::runJumper: return aniRunJumper;
    default: return kNoClip;
  }
}

// ---- Motion clips -------------------------------------------------------------------------------

void HeroController::PlaySideAnimation(bool left) {
  using K = TypeAniRun;
  const ClipSlot* clip = nullptr;
  K kind = K::none;
  // The choice follows typeAniRun, the base run kind, and not the motion in mesAniRunNow, so a
  // lane change during a jump still finds its clip.
  switch (typeAniRun) {
    case K::runNormal: clip = left ? &aniLeftNormal : &aniRightNormal; kind = left ? K::moveNormalLeft : K::moveNormalRight; break;
    case K::runMagnet: clip = left ? &aniLeftMagnet : &aniRightMagnet; kind = left ? K::moveMagnetLeft : K::moveMagnetRight; break;
    case K::runSkis: clip = left ? &aniLeftSkis : &aniRightSkis; kind = left ? K::moveSkisLeft : K::moveSkisRight; break;
    case K::runSkisMagnet:
      clip = left ? &aniLeftSkisMagnet : &aniRightSkisMagnet;
      kind = left ? K::moveSkisMagnetLeft : K::moveSkisMagnetRight;
      break;
    case K::runRocket: clip = left ? &aniLeftRocket : &aniRightRocket; kind = left ? K::moveRocketLeft : K::moveRocketRight; break;
    case K::runRocketMagnet:
      clip = left ? &aniLeftRocketMagnet : &aniRightRocketMagnet;
      kind = left ? K::moveRocketMagnetLeft : K::moveRocketMagnetRight;
      break;
    case K::runCable: clip = &Pick(left ? aniLeftCable : aniRightCable); kind = left ? K::moveCableLeft : K::moveCableRight; break;
    case K::runCableMagnet:
      clip = &Pick(left ? aniLeftCableMagnet : aniRightCableMagnet);
      kind = left ? K::moveCableMagnetLeft : K::moveCableMagnetRight;
      break;
    default: return;
  }
  CallAniNew(*clip, kind, false, 0.75f, 0, -1);
}

void HeroController::PlayJumpAnimation() {
  using K = TypeAniRun;
  const bool power = Modules::usePower;
  switch (typeAniRun) {
    case K::runNormal:
      // On foot the powered jump loops, so it lasts until another clip replaces it and ClipStopped
      // stays false; the plain jump and the ski jumps play once.
      if (power) CallAniNew(Pick(aniJumpPower), K::jumpPower, true, 2, 0, -1);
      else CallAniNew(Pick(aniJumpNormal), K::jumpNormal, false, 1.75f, 0, -1);
      break;
    case K::runMagnet:
      if (power) CallAniNew(Pick(aniJumpMagnetPower), K::jumpMagnetPower, true, 2, 0, -1);
      else CallAniNew(Pick(aniJumpMagnet), K::jumpMagnet, false, 1.75f, 0, -1);
      break;
    case K::runSkis:
      if (power) CallAniNew(Pick(aniJumpSkisPower), K::jumpSkisPower, false, 1.75f, 0, -1);
      else CallAniNew(Pick(aniJumpSkis), K::jumpSkis, false, 1.75f, 0, -1);
      break;
    case K::runSkisMagnet:
      if (power) CallAniNew(Pick(aniJumpSkisMagnetPower), K::jumpSkisMagnetPower, false, 1.75f, 0, -1);
      else CallAniNew(Pick(aniJumpSkisMagnet), K::jumpSkisMagnet, false, 1.75f, 0, -1);
      break;
    default: break;
  }
}

void HeroController::PlayDownAnimation() {
  using K = TypeAniRun;
  switch (typeAniRun) {
    case K::runNormal: CallAniNew(Pick(aniDownNormal), K::downNormal, false, 1, 0, -1); break;
    case K::runMagnet: CallAniNew(Pick(aniDownMagnet), K::downMagnet, false, 1, 0, -1); break;
    case K::runSkis: CallAniNew(Pick(aniDownSkis), K::downSkis, false, 1, 0, -1); break;
    case K::runSkisMagnet: CallAniNew(Pick(aniDownSkisMagnet), K::downSkisMagnet, false, 1, 0, -1); break;
    default: break;
  }
}

void HeroController::SetAniFalling() {
  using K = TypeAniRun;
  switch (typeAniRun) {
    case K::runNormal: CallAniNew(aniFallNormal, K::fallNormal, false, 1, 0, -1); break;
    case K::runMagnet: CallAniNew(aniFallMagnet, K::fallMagnet, false, 1, 0, -1); break;
    case K::runSkis: CallAniNew(aniFallSkis, K::fallSkis, false, 1, 0, -1); break;
    case K::runSkisMagnet: CallAniNew(aniFallSkisMagnet, K::fallSkisMagnet, false, 1, 0, -1); break;
    default: break;
  }
  statusHero = StatusHero::fall;
}

void HeroController::SetAniRemoveJumperRocketCable() {
  using K = TypeAniRun;
  switch (typeAniRun) {
    case K::runRocket:
    case K::runRocketMagnet: CallAniNew(aniFallRocket, K::fallRocket, false, 1, 0, -1); break;
    case K::runJumper: CallAniNew(aniFallJumper, K::fallJumper, false, 1, 0, -1); break;
    case K::runCable:
    case K::runCableMagnet: CallAniNew(aniFallCable, K::fallCable, false, 1, 0, -1); break;
    default: break;
  }
  // This has to come last: the switch above needs the old rocket, jumper or cable kind, which this
  // call overwrites.
  SetAniAfterFall();
}

// Rebuilds the base kind from the ski and magnet flags alone and plays nothing. The flags must be
// up to date before the call: skis with magnet give runSkisMagnet, neither gives runNormal.
void HeroController::SetAniAfterFall() {
  if (Modules::useSkis)
    typeAniRun = Modules::useMagnet ? TypeAniRun::runSkisMagnet : TypeAniRun::runSkis;
  else
    typeAniRun = Modules::useMagnet ? TypeAniRun::runMagnet : TypeAniRun::runNormal;
}

void HeroController::SetAniRemoveSkis() {
  using K = TypeAniRun;
  if (typeAniRun == K::runSkis || typeAniRun == K::runSkisMagnet) {
    // Only the ski half of the kind is dropped, so runSkisMagnet becomes runMagnet. The kind is
    // changed first because the next line looks up its clip from it.
    typeAniRun = typeAniRun == K::runSkis ? K::runNormal : K::runMagnet;
    CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  }
  ResetDown(false, false);
}

void HeroController::SetAniRemoveMagnet() {
  using K = TypeAniRun;
  K next = typeAniRun;
  switch (typeAniRun) {
    case K::runMagnet: next = K::runNormal; break;
    case K::runSkisMagnet: next = K::runSkis; break;
    case K::runRocketMagnet: next = K::runRocket; break;
    case K::runCableMagnet: next = K::runCable; break;
    default: break;
  }
  if (next != typeAniRun) {
    typeAniRun = next;
    CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  }
  ResetDown(false, false);
}

// ---- Automatic return ---------------------------------------------------------------------------

void HeroController::ReturnRunBasic() {
  const StatusGame s = Modules::statusGame;
  if (s == StatusGame::flyScene) {
    // A flight moves from clip to clip here. When balloonUp ends, the driver loop starts and
    // FlyBalloon begins the climb; when balloonDown ends, the hero runs again and the state goes
    // back to play. Other clips, the driver loop included, are left to run.
    if ((mesAniRunNow == TypeAniRun::balloonUp || mesAniRunNow == TypeAniRun::balloonDown) && ClipStopped()) {
      if (mesAniRunNow == TypeAniRun::balloonDown) {
        SetReturnRunBasic(true);
        Modules::statusGame = StatusGame::play;
      } else {
        CallAniNew(aniDriver, TypeAniRun::balloonDriver, true, 1, 0, Modules::maxSpeedAni);
        FlyBalloon();
      }
    }
  } else if (s == StatusGame::over) {
    if (statusHero == StatusHero::fallB && ClipStopped()) ShowPanelCrack();
  } else if (s == StatusGame::play) {
    // A motion clip that played once has ended, so the base loop takes over; a looping clip keeps
    // ClipStopped false.
    if (!IsBasicRunKind(mesAniRunNow) && ClipStopped()) SetReturnRunBasic(true);
  }
}

void HeroController::SetReturnRunBasic(bool autoReturn) {
  if (ResetDown(true, true)) return;
  // Set while the hero leaves the bonus road, so the clip chosen by SetDownBonusRoad is not
  // replaced before CheckEffectBonusDone has finished.
  if (overBonusRoad_) return;
  // The end of a jump or fall clip does not mean the hero has landed. The automatic return
  // therefore waits, and OnCollisionEnter passes false once there is ground contact.
  if (autoReturn && (IsJumpKind(mesAniRunNow) || IsFallKind(mesAniRunNow))) return;
  using K = TypeAniRun;
  // After the board call the run loop starts only if the base kind is on skis, and the skisHide_
  // and AutoControlLast steps below are skipped.
  if (mesAniRunNow == K::callSkis) {
    if (typeAniRun == K::runSkisMagnet || typeAniRun == K::runSkis)
      CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
    RemoveSpeedSlow();
    statusHero = StatusHero::run;
    return;
  }
  CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  if ((typeAniRun == K::runSkis || typeAniRun == K::runSkisMagnet) && skisHide_) {
    skisHide_->SetActive(true);
    skisHide_ = nullptr;
  }
  statusHero = StatusHero::run;
  AutoControlLast();
}

// ---- Guards -------------------------------------------------------------------------------------

bool HeroController::CheckAniRunBasic() const { return IsBasicRunKind(mesAniRunNow); }
bool HeroController::CheckAniAllowReturnRun() const { return !IsJumpKind(mesAniRunNow) && !IsFallKind(mesAniRunNow); }
bool HeroController::CheckAniAllowJump() const {
  return !IsJumpKind(mesAniRunNow) && !Modules::useRocket && !Modules::useJumper && !Modules::useCable;
}
// Unlike the jump check this one does not look at the current motion, so a duck may begin in
// mid-jump.
bool HeroController::CheckAniAllowDown() const {
  return !Modules::useRocket && !Modules::useJumper && !Modules::useCable;
}
bool HeroController::CheckAniAllowSkis() const {
  return !Modules::useSkis && !Modules::useRocket && !Modules::useJumper && !Modules::useCable;
}

}  // namespace velgrim
