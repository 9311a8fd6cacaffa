#pragma once
// What the run flow does with the run's world: the hero and the chaser standing on the main
// page, the start animation, the start of the run and a continue, the track and the camera.
// The main scene gives the real ones (the runner's hero and chaser, the terrain chain, the
// camera rig: game/flow/flow_scene.cpp); tests give plain objects. One per scene, reached
// with RunCast::Current().
#include "engine/core/math.h"

namespace vg {
class Object;
}

namespace velgrim {

class RunCast {
 public:
  virtual ~RunCast() = default;

  // The cast of the scene that runs (null when it has none).
  static RunCast* Current();

  // ---- The main page's reset ---------------------------------------------------------------
  // The chain rebuilt at the saved resume point.
  virtual void ResetTrack() = 0;
  // The camera back behind the hero's place.
  virtual void RestartCamera() = 0;
  // A copy of the hero in use (Modules::codeHeroUse) with its board, under `parent` at `at`,
  // in its menu pose; null when no hero has that code.
  virtual vg::Object* CreateHero(vg::Object* parent, vg::Vec3 at) = 0;
  virtual void DestroyHero(vg::Object* hero) = 0;
  // The chaser, idle, under `parent` at `at`.
  virtual vg::Object* CreateChaser(vg::Object* parent, vg::Vec3 at) = 0;

  // ---- The start animation -------------------------------------------------------------------
  // The hero leaves its board and menu-only objects, steps to its show point at the track's
  // height (Modules::pointHeroTerrain) and takes its surprised pose; returns the pose's length.
  virtual float StartHeroSurprise(vg::Object* hero) = 0;
  // The chaser starts to run; returns where it walks to.
  virtual vg::Vec3 StartChaserRunning(vg::Object* chaser) = 0;
  // The run begins: the hero plays the run and both are restarted for it.
  virtual void StartRun(vg::Object* hero, vg::Object* chaser) = 0;

  // ---- A continue, in this order: power-ups off (before the record's continue), the hero
  // restarted, then the chaser restarted and the hero running. ---------------------------------
  virtual void EndHeroPowerUps() = 0;
  virtual void RestartHero() = 0;
  virtual void RestartChaserAndRun() = 0;

 protected:
  // The implementation registers itself while it lives.
  static void SetCurrent(RunCast* cast);
  static void ClearCurrent(RunCast* cast);
};

}  // namespace velgrim
