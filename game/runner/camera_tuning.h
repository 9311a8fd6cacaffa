#pragma once
// The run camera's framing, read once from assets/tuning/camera.json: its lens, the follow
// offset and angle, the follow times, the room kept from scenery and the point a camera gate
// hands the camera to. Every value must be there and make sense; a TuningError names the file
// and the entry, as for the run tuning.
#include <string>

#include "engine/core/math.h"
#include "game/state/run_tuning.h"

namespace vg {
class Object;
}

namespace velgrim {

class CameraController;

struct CameraTuning {
  float fieldOfView = 0;  // vertical, degrees
  float nearClip = 0, farClip = 0;
  vg::Vec3 followOffset{}, followAngle{};
  float timeFollow = 0;      // resting smoothing time
  float timeFollowSide = 0;  // the slowest it ever follows sideways
  float clearance = 0;       // room kept from scenery, at least the near plane's reach
  float focusHeight = 0;     // the hero's middle above its feet
  vg::Vec3 gatePoint{};      // relative to a camera gate
};

// assets/tuning/camera.json under $VELGRIM_ASSETS when set, else the build's asset folder.
std::string CameraTuningFile();
// Reads the file's text (`file` names it in errors).
CameraTuning ParseCameraTuning(const std::string& text, const std::string& file);
// The game's framing, read on first use from CameraTuningFile().
const CameraTuning& GameCameraTuning();

// The lens of the camera object (its vg::Camera) from the tuning.
void ApplyCameraLens(vg::Object* camera, const CameraTuning& t);
// The follow values of a controller from the tuning; the clearance never below the reach of
// the camera's near plane on a screen of the given width and height.
void ApplyCameraFollow(CameraController& follow, const CameraTuning& t, float screenWidth, float screenHeight);

}  // namespace velgrim
