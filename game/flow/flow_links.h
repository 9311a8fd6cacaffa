#pragma once
// Calls from the run flow into the parts of a run that live outside it: the track, the hero,
// the chaser, the camera, items, missions, adverts, recording and the dialogs of later pages.
// The main scene builder fills in what its scene has; an empty entry means that part is not
// in this scene and the flow goes on without it.
#include <functional>
#include <string>

#include "engine/core/math.h"

namespace vg {
class Object;
}

namespace velgrim {

struct FlowLinks {
  // ---- Track and items -------------------------------------------------------------------
  std::function<void()> resetTrack;          // the chain rebuilt at the saved resume point
  std::function<void()> resetAllItems;       // every pooled item back to its start
  std::function<vg::Object*()> firstVisibleSegment;  // where the police car stands

  // ---- Hero, chaser, camera ------------------------------------------------------------------
  // A copy of the hero of `code` under `parent` at `position`, in its menu pose (null: none).
  std::function<vg::Object*(const std::string& code, vg::Object* parent, vg::Vec3 position)> createHero;
  std::function<void(vg::Object* hero)> destroyHero;                    // shadow first, then the body
  std::function<void(vg::Object* hero, const std::string& boardCode)> giveBoard;  // the "Skis" model
  std::function<void(vg::Object* hero)> removeBoard;
  std::function<vg::Object*(vg::Object* parent, vg::Vec3 position)> createChaser;  // idle menu pose
  std::function<vg::Object*(vg::Object* parent, vg::Vec3 position)> createPoliceCar;
  // Start animation: the hero's surprised pose; returns its length in seconds.
  std::function<float(vg::Object* hero)> playHeroSurprise;
  std::function<void(vg::Object* hero)> hideHeroMenuObjects;
  std::function<vg::Vec3(vg::Object* hero)> heroShowPoint;
  // The chaser starts running; returns where it walks to during the start animation.
  std::function<vg::Vec3(vg::Object* chaser)> chaserRunTarget;
  std::function<void(vg::Object* hero)> heroStartRun;    // playing character, restarted
  std::function<void(vg::Object* chaser)> chaserStartRun;  // restarted, not the first start
  std::function<void()> heroClearPowerUps;
  std::function<void()> heroRestart;
  std::function<void()> heroSetRunning;
  std::function<void()> chaserRestart;
  std::function<void()> restartCamera;
  std::function<void()> resetHeightFog;
  std::function<void()> forbidHoverbike;      // while the run starts and the guide runs
  std::function<void(vg::Object* particles)> playParticles;
  std::function<void(vg::Object* particles)> stopParticles;

  // ---- Touch input during a run (the swipe recogniser) -----------------------------------
  std::function<void(vg::Vec2 screen)> inputDown;
  std::function<void(vg::Vec2 screen)> inputStay;
  std::function<void(vg::Vec2 screen)> inputUp;

  // ---- Missions, rivals, adverts, recording --------------------------------------------------
  std::function<void()> resetMissions;
  std::function<void()> resetChallenge;
  std::function<void()> refreshMissionsMenu;  // menu state, without opening
  std::function<void()> showMissionPanels;    // the run's mission and challenge panels
  std::function<void()> hideMissionPanels;
  std::function<void()> startRivalLoader;
  std::function<bool()> videoAvailable;
  std::function<void()> stopRecord;
  std::function<void()> runStarted;   // the run is under way (a recording may start)
  std::function<void()> pauseRecord;  // the pause dialog opened
  std::function<void()> resumeRecord; // the pause dialog closed to go on with the run

  // ---- Dialogs of later pages ------------------------------------------------------------------
  // The not-enough-keys dialog opened after a refused continue; false when it is not there.
  std::function<bool()> showNotEnoughKey;
  // A consumable was used from its in-run button ("headStart": a bought hoverbike flight,
  // "scoreBooster": one more point of multiplier). The buttons are made only when this is
  // set, so none is shown that cannot do anything.
  std::function<void(const std::string& code)> useConsumable;
  // The hero's end of the guide (hides its panel, shows missions and challenges).
  std::function<void()> removeGuide;
  // The online race's rival panel is reset (it shows the opponent).
  std::function<void()> resetViewEnemy;
};

FlowLinks& Links();

}  // namespace velgrim
