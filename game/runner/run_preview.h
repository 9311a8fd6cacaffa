#pragma once
// "RunPreview": the track's main scene with a hero, the chaser and the following camera,
// starting a run at once and starting a new one after every crash. Used by recordings,
// soak runs, the autoplay benchmark and tests, until the main page starts runs itself.
#include "engine/core/object.h"

namespace vg {
class World;
}

namespace velgrim {

// Whether scenes set up by the runner get the built-in player (--autoplay).
void SetRunnerAutoplay(bool on);
bool RunnerAutoplay();

// Registers "RunPreview" (a player past the tutorial), "RunPreviewTutorial" (the tutorial
// as the stored progress asks) and "RunnerLineup" (every character and board on a stand).
void RegisterRunPreviewScene();

// The component that runs the preview: starts a run, and a new one after each crash.
class RunPreviewDirector : public vg::Component {
 public:
  // Seconds between the end of a run and the next.
  float restartDelay = 1.5f;
  int runsStarted() const { return runs_; }

  void StartRun();
  void Start() override;
  void Update() override;

 private:
  int runs_ = 0;
  bool restartPending_ = false;
  double runStartedAt_ = 0;
};

}  // namespace velgrim
