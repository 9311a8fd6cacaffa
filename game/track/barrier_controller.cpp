/*
 * CallStart decides at each reuse whether the barrier appears, and FixedUpdate then moves, sounds
 * and hides it while the game is in play. The startNow flag joins them: CallStart sets it when the
 * roll succeeds, and once ResetBarrier clears it FixedUpdate does nothing.
 */
#include "game/track/barrier_controller.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/state/modules.h"
#include "game/track/item_kinds.h"
#include "game/track/track_start_rules.h"

namespace velgrim {

// Takes the z of the barrier's near edge. Outside plain play, the statuses that allow a start need
// that edge beyond rangeTakeOff, except bonusEffect with useBonus set.
bool StartAllowedByStatus(float nearZ) {
  if (Modules::gameGuide == "YES") return false;
  switch (Modules::statusGame) {
    case StatusGame::play:
      return true;
    case StatusGame::bonusEffect:
      if (Modules::useBonus) return true;
      return nearZ > Modules::rangeTakeOff;
    case StatusGame::menu:
    case StatusGame::start:
    case StatusGame::flyScene:
      return nearZ > Modules::rangeTakeOff;
    default:
      return false;
  }
}

void BarrierController::CallStart() {
  vg::Object& self = object();
  const float nearZ = transform().position().z - 0.5f * lengthBarrier;
  if (!StartAllowedByStatus(nearZ)) {
    self.SetActive(false);
    return;
  }
  // Short barriers would stand right where a jetpack or hoverbike comes down.
  if ((Modules::useRocket || Modules::useCable) && lengthBarrier <= 3) {
    self.SetActive(false);
    return;
  }
  if (vg::Random::Range(0, 100) < percentShow) {
    if (listLights) listLights->SetActive(false);
    statusPlay = false;
    startNow = true;
    self.SetActive(true);
    return;
  }
  // The stand-by object replaces only a barrier that lost the roll; the refusals above leave the
  // place empty.
  if (objectOther) StartStandBy(objectOther);
  self.SetActive(false);
}

void BarrierController::FixedUpdate() {
  if (!startNow || Modules::statusGame != StatusGame::play) return;
  vg::Vec3 pos = transform().position();
  const float nearZ = pos.z - 0.5f * lengthBarrier;
  if (nearZ <= Modules::rangeRunObj && speedMove != 0) {
    pos.z += speedMove * Modules::speedGame;
    transform().SetPosition(pos);
  }
  // Uses the edge from before this step's move. With length 10, rangeHireBack 20 and farMoreHide
  // 5, the barrier hides once its near edge is at -35 or lower.
  if (nearZ <= -lengthBarrier - Modules::rangeHireBack - farMoreHide) {
    object().SetActive(false);
    return;
  }
  if (statusPlay || pos.z > distancePlay) return;
  // Decided once per pass, and only for the hero's own lane.
  statusPlay = true;
  // statusPlay is already set, so a missing hero, another lane or a lost roll uses up this pass's
  // only chance.
  const vg::Object* hero = Modules::mainCharacter;
  if (!hero) return;
  const vg::Vec3 h = hero->transform.position();
  if (std::fabs(h.y - pos.y) >= 7 || std::fabs(h.x - pos.x) >= 5) return;
  if (vg::Random::Effects().Range(0, 100) >= percentPlay) return;
  ++hornsPlayed;
  Modules::PlayAudioClipFree(audioHorn);
  if (listLights) listLights->SetActive(true);
}

}  // namespace velgrim
