#pragma once
// Coin pulling. MagnetController sits on the attachable models of the magnet, the sneakers
// and the hoverboard and catches coins; MoveToMagnet flies one caught coin to its target,
// where it is counted.
#include <vector>

#include "engine/core/object.h"
#include "game/runner/runner_types.h"

namespace vg {
class Collider;
}

namespace velgrim {

class MoveToMagnet : public vg::Component {
 public:
  vg::Object* myMagnet = nullptr;  // where the coin flies
  float speedMove = 0.1f;          // distance per physics step
  float radiusEnd = 0.1f;          // arrival distance

  // Ends the pull: the coin goes back to its segment, uncounted unless it arrived. The
  // component stays on the coin, disabled, for its next pull (no allocation per coin).
  void DestroyMe();
  // Whether the coin is being pulled now.
  static bool Pulling(const vg::Object& coin);
  // Ends every pull aimed at `target`: called when a target goes for good, so no coin keeps
  // a pointer to it.
  static void EndPullsTowards(const vg::Object* target);

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

 private:
  // Puts the coin back as it was before the pull, without hiding it.
  void Release();

  vg::Object* oldParent_ = nullptr;
  bool done_ = true;
};

class MagnetController : public vg::Component {
 public:
  float radiusMagnet = 10;
  float speedMove = 0.1f;
  float radiusEnd = 0.1f;
  TypeMagnet typeMagnet = TypeMagnet::magnet;

  void SetupCoins(vg::Object* coinSet, vg::Object* objectFollow);
  void Awake() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  double oldTime_ = -1;
  std::vector<vg::Collider*> found_;
};

}  // namespace velgrim
