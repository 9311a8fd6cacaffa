/*
 * Creates the shared 3D stage on demand, switches it on and off by counting its users, and
 * converts screen positions and sizes into stage ones. Get returns the existing stage or builds a
 * hidden one; a page then calls Use(true) and later Use(false), and the two conversions place and
 * size models to match the page's widgets.
 */
#include "game/economy/show_stage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/scene3d.h"

namespace velgrim {

namespace {
constexpr const char* kStageName = "ShowStage";
// After the track's camera.
constexpr int kStageCameraDepth = 5;
}  // namespace

ShowStage::Handle ShowStage::Get(vg::World& world) {
  // A stage already marked destroyed is skipped, so a new one is built instead of handing out a
  // dying one.
  for (vg::Object* r : world.roots())
    if (!r->destroyed() && r->name == kStageName)
      if (auto* s = r->GetComponent<ShowStage>()) return s->self_;
  vg::World::BuildScope scope(world);
  vg::Object* o = world.CreateObject(kStageName);
  o->transform.localPosition = {0, kHeight, 0};
  auto* stage = o->AddComponent<ShowStage>();

  vg::Object* cam = world.CreateObject("StageCamera", o);
  cam->transform.localPosition = {0, 1.7f, -8};
  cam->transform.SetLocalEulerAngles({6, 0, 0});
  stage->camera = cam->AddComponent<vg::Camera>();
  stage->camera->fieldOfView = 40;
  stage->camera->nearClip = 0.3f;
  stage->camera->farClip = 60;
  stage->camera->depth = kStageCameraDepth;
  stage->camera->clearMode = vg::ClearMode::SolidColor;
  stage->camera->backgroundColor = {0.07f, 0.09f, 0.17f, 1};
  stage->camera->SetEnabled(false);

  stage->root = world.CreateObject("Models", o);
  auto floorLook = vg::Material::Create({0.2f, 0.26f, 0.45f, 1});
  floorLook->fog = false;
  floorLook->bend = false;
  stage->floor = world.CreateObject("Floor", stage->root);
  stage->floor->AddComponent<vg::MeshRenderer>(vg::Mesh::Cylinder(1.6f, 0.2f, 40), floorLook);
  auto rimLook = vg::Material::Create({1.0f, 0.72f, 0.1f, 1});
  rimLook->lit = false;
  rimLook->fog = false;
  rimLook->bend = false;
  // Slightly wider, thinner and lower than the floor, so it shows as a bright edge around it.
  vg::Object* rim = world.CreateObject("Rim", stage->floor);
  rim->transform.localPosition = {0, -0.02f, 0};
  rim->AddComponent<vg::MeshRenderer>(vg::Mesh::Cylinder(1.68f, 0.18f, 40), rimLook);
  o->SetActive(false);
  return stage->self_;
}

void ShowStage::Use(bool on) {
  // Calls must come in pairs: with two users, one leaving keeps the stage on. The clamp stops a
  // surplus Use(false) from cancelling a later Use(true).
  users_ = std::max(0, users_ + (on ? 1 : -1));
  const bool shown = users_ > 0;
  gameObject()->SetActive(shown);
  if (camera) camera->SetEnabled(shown);
}

vg::Vec3 ShowStage::ScreenToStage(vg::Vec2 screen, vg::Vec2 size, float depth) const {
  const vg::Transform& t = camera->transform();
  const float aspect = size.y > 0 ? size.x / size.y : 1;
  const float tanHalf = std::tan(camera->fieldOfView * 0.5f * vg::kDeg2Rad);
  // Maps pixels to -1..1 with y flipped: the top left corner gives (-1, 1), the centre (0, 0),
  // straight ahead of the camera.
  const float nx = size.x > 0 ? screen.x / size.x * 2 - 1 : 0;
  const float ny = size.y > 0 ? 1 - screen.y / size.y * 2 : 0;
  return t.position() + t.forward() * depth + t.right() * (nx * tanHalf * aspect * depth) +
         t.up() * (ny * tanHalf * depth);
}

// At a field of view of 40 and depth 8, 100 pixels of an 800-high screen cover 100 / 800 * 2 *
// 0.364 * 8, about 0.73.
float ShowStage::PixelsToLength(float pixels, vg::Vec2 size, float depth) const {
  const float tanHalf = std::tan(camera->fieldOfView * 0.5f * vg::kDeg2Rad);
  return size.y > 0 ? pixels / size.y * 2 * tanHalf * depth : 0;
}

}  // namespace velgrim
