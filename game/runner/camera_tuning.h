#pragma once
// The run camera's framing, read once from assets/camera.json: field of view, the follow
// offset and angle, the follow times, the room kept from scenery and the pose a camera gate
// hands the camera to. Missing or malformed values keep the built-in ones.
#include <string>

#include "engine/core/math.h"

namespace vg {
class Object;
}

namespace velgrim {

class CameraController;

struct CameraTuning {
  float fieldOfView = 64;
  float nearClip = 0.5f;
  float farClip = 400;
  vg::Vec3 followOffset{0, 6.2f, -9.4f};
  vg::Vec3 followAngle{17, 0, 0};
  float timeFollow = 0.25f;
  float timeFollowSide = 0.1f;
  float clearance = 0.8f;
  float focusHeight = 1.0f;
  vg::Vec3 gatePoint{0, 1.6f, -8.0f};
};

// Parses the file's text; values it lacks (or holds in the wrong form) keep the defaults.
CameraTuning ParseCameraTuning(const std::string& text);
const CameraTuning& GameCameraTuning();

// The lens of the camera object (its vg::Camera) from the tuning.
void ApplyCameraLens(vg::Object* camera, const CameraTuning& t);
// The follow values of a controller from the tuning; the clearance never below the reach of
// the camera's near plane on the screen of the given width and height.
void ApplyCameraFollow(CameraController& follow, const CameraTuning& t, float screenWidth, float screenHeight);

}  // namespace velgrim
