/*
 * Measures after each update whether the camera's near plane is inside scenery and how far the
 * hero's body reaches towards the edge of the view. AfterUpdate gathers both into one file-wide
 * set of counters, which Counts exposes, ResetCounts clears and WithViewAuditFacts adds to a JSON
 * state text. The counters belong to no single ViewAudit instance, so a reset affects every
 * reader.
 */
#include "game/runner/view_audit.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/platform/screen.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/camera_controller.h"
#include "game/runner/drawn_corners.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {

ViewAuditCounts g_counts;

bool RunOnScreen() {
  switch (Modules::statusGame) {
    case StatusGame::play:
    case StatusGame::over:
    case StatusGame::flyScene:
    case StatusGame::bonusEffect: return true;
    default: return false;
  }
}

}  // namespace

const ViewAuditCounts& ViewAudit::Counts() { return g_counts; }
void ViewAudit::ResetCounts() { g_counts = {}; }

float ViewAudit::BodyReach(const vg::Camera& camera, const vg::Object& body, vg::Vec2 screen) {
  // Stays at -1 when no corner is visited, which AfterUpdate takes as nothing to audit.
  float reach = -1;
  const vg::Camera::ScreenProjector project = camera.Projector(screen);
  ForEachDrawnCorner(body, [&](vg::Vec3 corner) {
    const vg::Vec3 s = project(corner);
    if (s.z < camera.nearClip) {
      reach = std::max(reach, 1e3f);  // behind the near plane: far out of the view
      return;
    }
    // Pixels become -1 to 1 across the screen: on a width of 480, x = 600 gives 600 / 480 * 2 - 1
    // = 1.5, outside the view.
    reach = std::max({reach, std::fabs(s.x / screen.x * 2 - 1), std::fabs(s.y / screen.y * 2 - 1)});
  });
  return reach;
}

ViewAudit::NearPlane ViewAudit::NearPlaneOf(const vg::Camera& camera, vg::Vec2 screen) {
  const vg::Transform& t = camera.gameObject()->transform;
  // Half the height of the view at the near distance: a 90 degree field of view with nearClip 1
  // gives 1.
  const float halfH = camera.nearClip * std::tan(camera.fieldOfView * 0.5f * vg::kDeg2Rad);
  const float halfW = halfH * (screen.y > 0 ? screen.x / screen.y : 1.0f);
  NearPlane plane;
  plane.eye = t.position();
  const vg::Vec3 mid = plane.eye + t.forward() * camera.nearClip;
  const vg::Vec3 right = t.right() * halfW, up = t.up() * halfH;
  plane.points[0] = mid;
  plane.points[1] = mid - right - up;
  plane.points[2] = mid + right - up;
  plane.points[3] = mid - right + up;
  plane.points[4] = mid + right + up;
  plane.size = std::sqrt(camera.nearClip * camera.nearClip + halfW * halfW + halfH * halfH);
  return plane;
}

void ViewAudit::AfterUpdate(vg::World& world) {
  vg::Camera* camera = vg::Camera::Main(world);
  if (!camera) return;
  const vg::Vec2 screen{static_cast<float>(vg::Screen::width()), static_cast<float>(vg::Screen::height())};
  const int64_t frame = world.time.frameCount;
  // Comes before the run and hero checks, so this count can grow on frames that framesAudited
  // leaves out.
  if (InScenery(NearPlaneOf(*camera, screen), scratch_)) {
    ++g_counts.framesCameraInScenery;
    if (g_counts.firstCameraInScenery < 0) g_counts.firstCameraInScenery = frame;
  }
  CameraController* follow = CameraController::Main();
  vg::Object* heroObject = Modules::mainCharacter;
  if (!RunOnScreen() || !follow || !follow->following() || !heroObject || heroObject->destroyed() ||
      !heroObject->activeInHierarchy())
    return;
  // Hidden for the bonus road, the hero is not on the screen to be framed.
  if (auto* hero = heroObject->GetComponent<HeroController>(); hero && hero->hideMeshBonus) return;
  const vg::Object* body = heroObject->Find("Model");
  const float reach = BodyReach(*camera, body ? *body : *heroObject, screen);
  if (reach < 0) return;
  ++g_counts.framesAudited;
  g_counts.worstHeroReach = std::max(g_counts.worstHeroReach, reach);
  // A reach of exactly 1 touches the edge and still counts as in view.
  if (reach > 1) {
    ++g_counts.framesHeroOutOfView;
    if (g_counts.firstHeroOutOfView < 0) g_counts.firstHeroOutOfView = frame;
  }
}

std::string WithViewAuditFacts(const std::string& stateJson) {
  using Json = nlohmann::ordered_json;
  // Exceptions are off: text that does not parse gives a discarded value, which is no object, so
  // the input goes back unchanged.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  const ViewAuditCounts& c = g_counts;
  j["viewAudit"] = {{"framesHeroOutOfView", c.framesHeroOutOfView},
                    {"framesCameraInScenery", c.framesCameraInScenery},
                    {"framesAudited", c.framesAudited},
                    {"firstHeroOutOfView", c.firstHeroOutOfView},
                    {"firstCameraInScenery", c.firstCameraInScenery},
                    {"worstHeroReach", std::round(c.worstHeroReach * 1000) / 1000}};
  // Invalid UTF-8 is replaced in the output, where the default handler would throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
