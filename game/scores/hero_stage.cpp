#include "game/scores/hero_stage.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/canvas.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kPodiumRadius = 0.75f;
constexpr float kPodiumHeight = 0.4f;
}  // namespace

void HeroStage::Awake() { EnsurePodium(); }

void HeroStage::EnsurePodium() {
  if (podium_) return;
  // The podium: a gold-rimmed drum whose top is the stage's origin.
  vg::World& w = world();
  podium_ = w.CreateObject("Podium", gameObject());
  vg::Object* drum = w.CreateObject("Drum", podium_);
  drum->transform.localPosition = {0, -kPodiumHeight * 0.5f, 0};
  drum->AddComponent<vg::MeshRenderer>(vg::Mesh::Cylinder(kPodiumRadius, kPodiumHeight, 28),
                                       vg::Material::Create({0.2f, 0.26f, 0.5f, 1}));
  vg::Object* rim = w.CreateObject("Rim", podium_);
  rim->transform.localPosition = {0, -0.1f, 0};
  auto rimLook = vg::Material::Create({1.0f, 0.78f, 0.2f, 1});
  rimLook->emission = {0.25f, 0.18f, 0.02f, 1};
  rim->AddComponent<vg::MeshRenderer>(vg::Mesh::Cylinder(kPodiumRadius + 0.06f, 0.07f, 28), rimLook);
  podium_->SetActive(podium);
}

HeroController* HeroStage::ShowHero(const ClipSlot HeroController::*clip, vg::Vec3 local, float yaw, float scale) {
  Clear();
  EnsurePodium();
  const CharacterCatalog& cat = GameCharacters();
  const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
  if (!who || cat.boards.empty()) return nullptr;
  const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
  hero_ = BuildHero(world(), *who, board ? *board : cat.boards.front());
  hero_->gameObject()->name = "StageHero";
  hero_->SetupShowMenu(2);  // a display copy: no body, no contacts
  hero_->gameObject()->SetParent(gameObject());
  vg::Transform& t = hero_->transform();
  t.localPosition = local;
  t.SetLocalEulerAngles({0, 180 + yaw, 0});
  t.localScale = {scale, scale, scale};
  if (clip) hero_->CallAniMenu(hero_->*clip, 1, true);
  if (podium_) podium_->SetActive(podium);
  FollowCamera();
  return hero_;
}

void HeroStage::Clear() {
  if (hero_) world().Destroy(hero_->gameObject());
  hero_ = nullptr;
}

bool HeroStage::MoveHeroTowards(vg::Vec3 target, float speed, float dt) {
  if (!hero_) return true;
  vg::Transform& t = hero_->transform();
  t.localPosition = vg::MoveTowards(t.localPosition, target, speed * dt);
  return vg::Distance(t.localPosition, target) < 1e-4f;
}

void HeroStage::LateUpdate() { FollowCamera(); }

void HeroStage::OnDestroy() { hero_ = nullptr; }

void HeroStage::FollowCamera() {
  vg::Camera* cam = vg::Camera::Main(world());
  if (!cam) return;
  const vg::Transform& c = cam->transform();
  const vg::Vec2 screen = vg::ui::Canvas::ScreenSize();
  const float aspect = screen.y > 0 ? screen.x / screen.y : 0.6f;
  const float tanHalf = std::tan(cam->fieldOfView * 0.5f * kPi / 180.0f);
  // The ray through the chosen screen point, `distance` deep.
  const vg::Vec3 ray{(feetOnScreen.x * 2 - 1) * tanHalf * aspect, (1 - feetOnScreen.y * 2) * tanHalf, 1};
  const vg::Vec3 at = c.position() + c.TransformDirection(ray * distance);
  // Upright in the world, facing the way the camera looks.
  const vg::Vec3 f = c.forward();
  const float yaw = std::atan2(f.x, f.z) * 180.0f / kPi;
  transform().SetPosition(at);
  transform().SetRotation(vg::Quat::Euler({0, yaw, 0}));
  if (hero_)
    if (auto* shadow = hero_->gameObject()->GetComponent<vg::BlobShadow>()) shadow->groundHeight = at.y;
}

}  // namespace velgrim
