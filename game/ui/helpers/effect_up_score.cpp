#include "game/ui/helpers/effect_up_score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/ui/text.h"

namespace velgrim {

namespace {
vg::Color Add(vg::Color a, vg::Color b, float k) {
  return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a + b.a * k};
}
}  // namespace

void EffectUpScore::OnEnable() { Remember(); }

void EffectUpScore::Remember() {
  if (remembered_) return;
  myText_ = object().GetComponent<vg::ui::Text>();
  if (!myText_) return;
  remembered_ = true;
  timeHalfEffect_ = timeEffect / 2;
  oldColor_ = myText_->color;
  oldSize_ = myText_->style.size;
}

void EffectUpScore::StartEffect(float score) {
  Remember();
  // A restart in mid-pulse starts again from the text's own look.
  if (mesEffect_ && myText_) {
    myText_->color = oldColor_;
    myText_->style.size = oldSize_;
  }
  // Fewer than two steps would leave no half to pulse in: the value then lands at once.
  const int half = std::max(1, timeHalfEffect_);
  scoreNew_ = score;
  stepScore_ = score / static_cast<float>(std::max(1, timeEffect));
  const float k = 1.0f / static_cast<float>(half);
  stepColor_ = {(colorEffect.r - oldColor_.r) * k, (colorEffect.g - oldColor_.g) * k,
                (colorEffect.b - oldColor_.b) * k, (colorEffect.a - oldColor_.a) * k};
  stepSize_ = static_cast<float>(addSizeFont) * k;
  scoreRun_ = 0;
  runTime_ = 0;
  runUp_ = true;
  mesEffect_ = true;
}

void EffectUpScore::ShowScore(float value) {
  if (!myText_) return;
  char buf[24];
  const auto shown = static_cast<long long>(std::nearbyint(static_cast<double>(value)));
  const char* end = std::to_chars(buf, buf + sizeof buf, shown).ptr;
  myText_->SetText(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void EffectUpScore::FixedUpdate() {
  if (!mesEffect_) return;
  scoreRun_ += stepScore_;
  scoreRun_ = stepScore_ >= 0 ? std::min(scoreRun_, scoreNew_) : std::max(scoreRun_, scoreNew_);
  ShowScore(scoreRun_);
  if (runTime_ < std::max(1, timeHalfEffect_)) {
    ++runTime_;
    // Steps away from the text's own look, counted rather than summed, so the far end is hit
    // without drift.
    const int half = std::max(1, timeHalfEffect_);
    const float level = static_cast<float>(runUp_ ? runTime_ : half - runTime_);
    if (myText_) {
      myText_->color = Add(oldColor_, stepColor_, level);
      myText_->style.size = std::nearbyint(oldSize_ + stepSize_ * level);
    }
  } else if (runUp_) {
    runUp_ = false;
    runTime_ = 0;
  } else {
    mesEffect_ = false;
    scoreRun_ = scoreNew_;
    ShowScore(scoreNew_);
    if (myText_) {
      myText_->color = oldColor_;
      myText_->style.size = oldSize_;
    }
  }
}

}  // namespace velgrim
