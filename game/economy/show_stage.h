#pragma once
// The stage the economy's pages show 3D models on: a lit floor far above the city with a
// camera of its own. While a page uses it, that camera draws the stage over the whole
// screen (after the track's camera, before every interface canvas), so models stand behind
// the page's widgets wherever those leave the screen clear.
//
// One per world, made on first use (pages make it when they are built, so it goes after them
// when the scene ends); it hides itself (camera off, models inactive) while no page uses it.
// Pages hold it by a handle that reads null once it is gone.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {
class Camera;
class World;
}  // namespace vg

namespace velgrim {

class ShowStage : public vg::Component {
 public:
  // Where the stage is: nothing of the city reaches this high.
  static constexpr float kHeight = 1000;

  vg::Object* root = nullptr;   // what is shown goes under it
  vg::Object* floor = nullptr;  // the round floor the big preview stands on
  vg::Camera* camera = nullptr;

  using Handle = std::shared_ptr<ShowStage*>;
  static Handle Get(vg::World& world);
  ~ShowStage() override { *self_ = nullptr; }

  // A page starts or stops showing the stage.
  void Use(bool on);
  bool inUse() const { return users_ > 0; }

  // The world point at `depth` in front of the camera that shows at a screen point (pixels,
  // y down, of a screen of the given size), and the world length that covers `pixels` there.
  vg::Vec3 ScreenToStage(vg::Vec2 screen, vg::Vec2 screenSize, float depth) const;
  float PixelsToLength(float pixels, vg::Vec2 screenSize, float depth) const;

 private:
  Handle self_ = std::make_shared<ShowStage*>(this);
  int users_ = 0;
};

}  // namespace velgrim
