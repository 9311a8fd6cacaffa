#pragma once
// Critically damped smoothing towards a moving target (the camera's follow), without a
// speed limit: velocity is the caller's state.
#include "engine/core/math.h"

namespace velgrim {

inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = smoothTime < 0.0001f ? 0.0001f : smoothTime;
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float result = target + (change + temp) * e;
  // Never overshoot: a result past the target stops there.
  if ((target - current) * (result - target) > 0) {
    result = target;
    velocity = 0;
  }
  return result;
}

inline vg::Vec3 SmoothDamp(vg::Vec3 current, vg::Vec3 target, vg::Vec3& velocity, float smoothTime, float dt) {
  smoothTime = smoothTime < 0.0001f ? 0.0001f : smoothTime;
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const vg::Vec3 change = current - target;
  const vg::Vec3 temp = (velocity + change * omega) * dt;
  velocity = (velocity - temp * omega) * e;
  vg::Vec3 result = target + (change + temp) * e;
  if (vg::Dot(target - current, result - target) > 0) {
    result = target;
    velocity = {};
  }
  return result;
}

}  // namespace velgrim
