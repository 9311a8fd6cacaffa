#pragma once
// The resume count's number: shows timeBegin, and once a second of real time (its own
// looping animation, which runs while the game clock is stopped) counts down by one; at 0
// the game clock runs again, the count dialog (parentMe) is hidden and the number removed.
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

inline constexpr const char* kTemplateCountNumber = "EffectTimeCount";

class UpdateCountTime : public vg::Component {
 public:
  int timeBegin = 3;
  vg::Object* parentMe = nullptr;

  // One count down; called by the number's animation once per number.
  void UpdateValueCount();

  void OnEnable() override;

 private:
  void Show();
  vg::ui::Text* text_ = nullptr;
  bool shown_ = false;
};

// A number tree with the component and its count animation (a pop on each number, the count
// at the end of each second). Registered under kTemplateCountNumber by the second function.
vg::Object* BuildCountNumber(vg::World& world);
void RegisterCountNumberTemplate();

}  // namespace velgrim
