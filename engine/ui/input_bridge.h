#pragma once
// Connects the interface to the platform's Input subsystem:
//   - pointers go to the canvases first; a press the interface takes is consumed (so the
//     input layer captures that pointer for it), others pass on to lower listeners;
//   - while an input field has the focus, typed text, Backspace and Enter go to it;
//   - script `click OBJECT-PATH` lines press by path (ClickByPath).
// Pointer positions are mapped from the input's screen (window coordinates) to the canvas
// screen (the renderer's pixels; the same size headless). It also installs the
// AnimationSystem, so dialogs opened by a click never add a subsystem mid-frame.
//
//   auto* input = world.AddSubsystem<vg::Input>(width, height);
//   world.AddSubsystem<vg::ui::InputBridge>(world, *input);
#include "engine/core/world.h"
#include "engine/input/input.h"

namespace vg::ui {

class InputBridge : public Subsystem {
 public:
  static constexpr int kPriority = 100;  // above game listeners: what the interface covers it keeps
  InputBridge(World& world, Input& input, int priority = kPriority);
  ~InputBridge() override;
  InputBridge(const InputBridge&) = delete;
  InputBridge& operator=(const InputBridge&) = delete;

 private:
  bool OnPointer(const vg::PointerEvent& e);
  World& world_;
  Input& input_;
  ListenerId listener_ = 0;
};

}  // namespace vg::ui
