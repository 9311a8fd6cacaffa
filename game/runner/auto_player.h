#pragma once
// The built-in player of --autoplay. It looks down the track ahead of the hero (barrier
// parts through their BarrierInformation and colliders, ramps and roofs, coins and items),
// decides as a person would - dodge, jump, duck, go for coins, put on a board after a
// stumble - and acts only through the touch path: synthetic gestures queued on the input
// module, which the swipe recogniser turns into commands like any player's swipes. On a
// fresh install it follows the tutorial's prompts.
#include <array>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace vg {
class Collider;
class Input;
}  // namespace vg

namespace velgrim {

class HeroController;

class AutoPlayer : public vg::Component {
 public:
  // How far ahead the player looks, in track units.
  float lookAhead = 90;
  // Reaction allowances, in seconds of track travel.
  float gestureLatency = 0.07f;
  float jumpLead = 0.2f;
  float duckLead = 0.16f;
  // The in-run head-start button (tutorial step 5); empty: no such button in the scene.
  std::string headStartButtonPath;

  // Lane hazards as the player sees them (for tests and the view).
  enum class Need : uint8_t { none, jump, duck, dodge };
  struct LaneView {
    float nearest = 1e9f;  // distance to the first hazard in the lane
    Need need = Need::none;
    float blockedAt = 1e9f;  // first hazard that only a lane change passes
    float clearFrom = -1e9f, clearTo = -1e9f;  // extent of the first hazard
    int coins = 0;
    int items = 0;  // power-ups and other pickups
    int keys = 0;
  };
  const std::array<LaneView, 3>& lanes() const { return lanes_; }
  int gestures() const { return gestures_; }

  void Update() override;

 private:
  HeroController* Hero() const;
  void Look(HeroController& hero);
  void Decide(HeroController& hero);
  void Tutorial(HeroController& hero);
  bool SideClear(int lane, float heroY) const;
  void Swipe(int direction);  // 0 left, 1 right, 2 up, 3 down
  void DoubleTap();
  float TrackSpeed() const;

  std::array<LaneView, 3> lanes_{};
  std::vector<vg::Collider*> found_;
  struct Box {
    float x0, x1, y0, y1, z0, z1;
    bool hazard;
  };
  std::vector<Box> boxes_;
  int64_t busyUntil_ = 0;
  int64_t nextTutorial_ = 0;
  int gestures_ = 0;
  float heroGround_ = 0;
  std::array<float, 3> laneTop_{};   // what each lane stands on at the hero
  std::array<float, 3> roofEnd_{};   // where that roof ends (or far behind for the street)
  float street_ = 0;
};

// Feeds the input module's pointer events to a swipe recogniser (screen y turned upwards).
class TouchToSwipe : public vg::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  uint32_t listener_ = 0;
};

}  // namespace velgrim
