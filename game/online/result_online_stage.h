#pragma once
// The result screen of an online race, behind the result dialog: the chosen hero on a
// background in the race's colours (cheering after a win, downcast after a loss), seen by a
// camera of its own that draws over the frozen run. It sits on Modules::parentResultOnline,
// which the main page's reset hides; the stage is built far below the track, where nothing of
// the run can come into its camera's short view.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {
struct Material;
class Camera;
}  // namespace vg

namespace velgrim {

class HeroController;

class ResultOnlineStage : public vg::Component {
 public:
  vg::Color backgroundWin{0.08f, 0.36f, 0.30f, 1};
  vg::Color glowWin{0.45f, 0.85f, 0.35f, 1};
  vg::Color backgroundLose{0.30f, 0.07f, 0.10f, 1};
  vg::Color glowLose{0.75f, 0.22f, 0.16f, 1};

  // The win or lose colours and a fresh copy of the chosen hero playing its win or lose pose.
  void ShowHero(bool win);
  // The background and glow colours of the result.
  void SetColor(bool win);
  HeroController* hero() const { return hero_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  vg::Camera* camera_ = nullptr;
  std::shared_ptr<vg::Material> glow_;
  HeroController* hero_ = nullptr;
};

}  // namespace velgrim
