#include "game/runner/camera_tuning.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/camera_controller.h"

namespace velgrim {

namespace {

using nlohmann::json;

void Num(const json& j, const char* key, float& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number()) out = it->get<float>();
}

void Vec(const json& j, const char* key, vg::Vec3& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() != 3) return;
  for (const auto& v : *it)
    if (!v.is_number()) return;
  out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

}  // namespace

CameraTuning ParseCameraTuning(const std::string& text) {
  CameraTuning t;
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return t;
  Num(j, "fieldOfView", t.fieldOfView);
  Num(j, "nearClip", t.nearClip);
  Num(j, "farClip", t.farClip);
  Vec(j, "followOffset", t.followOffset);
  Vec(j, "followAngle", t.followAngle);
  Num(j, "timeFollow", t.timeFollow);
  Num(j, "timeFollowSide", t.timeFollowSide);
  Num(j, "clearance", t.clearance);
  Num(j, "focusHeight", t.focusHeight);
  Vec(j, "gatePoint", t.gatePoint);
  // A lens that cannot draw keeps the built-in one.
  const CameraTuning base;
  if (!(t.fieldOfView > 10 && t.fieldOfView < 150)) t.fieldOfView = base.fieldOfView;
  if (!(t.nearClip > 0.01f && t.nearClip < t.farClip)) {
    t.nearClip = base.nearClip;
    t.farClip = base.farClip;
  }
  return t;
}

const CameraTuning& GameCameraTuning() {
  static const CameraTuning tuning = [] {
    const std::string path = std::string(VELGRIM_ASSETS_DIR) + "/camera.json";
    std::ifstream f(path);
    if (!f) {
      vg::LogError("camera", "cannot read " + path + "; the built-in framing is used");
      return CameraTuning{};
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseCameraTuning(ss.str());
  }();
  return tuning;
}

void ApplyCameraLens(vg::Object* camera, const CameraTuning& t) {
  auto* cam = camera ? camera->GetComponent<vg::Camera>() : nullptr;
  if (!cam) return;
  cam->fieldOfView = t.fieldOfView;
  cam->nearClip = t.nearClip;
  cam->farClip = t.farClip;
}

void ApplyCameraFollow(CameraController& follow, const CameraTuning& t, float screenWidth, float screenHeight) {
  follow.originPoint = t.followOffset;
  follow.originAngle = t.followAngle;
  follow.timeFollow = t.timeFollow;
  follow.timeFollowSide = t.timeFollowSide;
  follow.focusHeight = t.focusHeight;
  const float aspect = screenHeight > 0 ? screenWidth / screenHeight : 1.0f;
  const float halfH = t.nearClip * std::tan(t.fieldOfView * 0.5f * vg::kDeg2Rad);
  const float reach = std::sqrt(t.nearClip * t.nearClip + halfH * halfH * (1 + aspect * aspect));
  follow.clearance = std::max(t.clearance, reach);
}

}  // namespace velgrim
