/*
 * Reads the camera's JSON file into checked values and copies them to the lens and the follow
 * controller. ParseCameraTuning fetches entries through Reader, which throws a TuningError on the
 * first one that is missing, of the wrong type or out of range. GameCameraTuning keeps the parsed
 * result for the life of the program; the two Apply functions take that or another tuning.
 */
#include "game/runner/camera_tuning.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/scene3d/scene3d.h"
#include "game/runner/camera_controller.h"

namespace velgrim {

namespace {

using nlohmann::json;

class Reader {
 public:
  Reader(const json& root, std::string file) : root_(root), file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& key, const std::string& what) const {
    throw TuningError("camera tuning " + file_ + (key.empty() ? "" : " \"" + key + "\"") + ": " + what);
  }
  float Number(const char* key, float lowest, float highest) const {
    auto it = root_.find(key);
    if (it == root_.end()) Fail(key, "is missing");
    if (!it->is_number()) Fail(key, "must be a number");
    const float v = it->get<float>();
    // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
    if (!(v >= lowest && v <= highest))
      Fail(key, "must be from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return v;
  }
  vg::Vec3 Point(const char* key) const {
    auto it = root_.find(key);
    if (it == root_.end()) Fail(key, "is missing");
    if (!it->is_array() || it->size() != 3) Fail(key, "must be [x, y, z]");
    for (const json& v : *it)
      if (!v.is_number()) Fail(key, "must be [x, y, z]");
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
  }

 private:
  const json& root_;
  std::string file_;
};

}  // namespace

std::string CameraTuningFile() {
  const char* env = std::getenv("VELGRIM_ASSETS");
  const std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : VELGRIM_ASSETS_DIR;
  return (dir / "tuning" / "camera.json").string();
}

CameraTuning ParseCameraTuning(const std::string& text, const std::string& file) {
  // Parsing without exceptions gives a discarded value for broken text. That isn't an object, so
  // the check below reports it as a TuningError that names the file.
  const json root = json::parse(text, nullptr, false, /*ignore_comments=*/true);
  const Reader r(root, file);
  if (!root.is_object()) r.Fail("", "is not a JSON object");
  CameraTuning t;
  t.fieldOfView = r.Number("fieldOfView", 10, 150);
  t.nearClip = r.Number("nearClip", 0.01f, 10);
  // The lower bound depends on nearClip, which must be read first: 0.3 there asks for at least 1.3
  // here.
  t.farClip = r.Number("farClip", t.nearClip + 1, 100000);
  t.followOffset = r.Point("followOffset");
  t.followAngle = r.Point("followAngle");
  t.timeFollow = r.Number("timeFollow", 0.001f, 10);
  t.timeFollowSide = r.Number("timeFollowSide", 0.001f, 10);
  t.clearance = r.Number("clearance", 0, 10);
  t.focusHeight = r.Number("focusHeight", 0, 10);
  t.gatePoint = r.Point("gatePoint");
  return t;
}

const CameraTuning& GameCameraTuning() {
  // Built once, on the first call. If reading throws, nothing is stored and the next call tries
  // again.
  static const CameraTuning tuning = [] {
    const std::string file = CameraTuningFile();
    std::ifstream in(file);
    if (!in) throw TuningError("camera tuning " + file + ": cannot be read (set VELGRIM_ASSETS to the asset folder)");
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseCameraTuning(ss.str(), file);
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
  // The distance from the eye to a corner of the near plane. With nearClip 0.3, 60 degrees and
  // aspect 0.5, halfH is about 0.173 and the reach about 0.357, so a tuned clearance of 0.2 is
  // raised to 0.357.
  const float reach = std::sqrt(t.nearClip * t.nearClip + halfH * halfH * (1 + aspect * aspect));
  follow.clearance = std::max(t.clearance, reach);
}

}  // namespace velgrim
