#pragma once
// A number that counts up to a new value with a pulse: over timeEffect physics steps the
// shown value climbs in equal steps while the text swells to colorEffect and addSizeFont
// larger for the first half and shrinks back for the second; one step after that it shows
// the exact value in its own colour and size. Used for best scores and coin totals.
//
// With the defaults (10 steps) StartEffect(1000) shows 100, 200, … 1000 on steps 1 to 10
// and stops on step 12.
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

class EffectUpScore : public vg::Component {
 public:
  int timeEffect = 10;  // physics steps
  vg::Color colorEffect{1, 0.92f, 0.016f, 1};
  int addSizeFont = 5;

  void StartEffect(float score);
  bool running() const { return mesEffect_; }
  float scoreShown() const { return scoreRun_; }

  void OnEnable() override;
  void FixedUpdate() override;

 private:
  void Remember();
  void ShowScore(float value);

  vg::ui::Text* myText_ = nullptr;
  int timeHalfEffect_ = 5;
  int runTime_ = 0;
  bool mesEffect_ = false;
  bool runUp_ = true;
  bool remembered_ = false;
  vg::Color oldColor_ = vg::Color::White();
  float oldSize_ = 20;
  float stepScore_ = 0;
  vg::Color stepColor_{0, 0, 0, 0};
  float stepSize_ = 0;
  float scoreNew_ = 0;
  float scoreRun_ = 0;
};

}  // namespace velgrim
