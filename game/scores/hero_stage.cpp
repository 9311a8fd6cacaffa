#include "game/scores/hero_stage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/ui.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
constexpr float kHeroHeight = 2.1f;  // a hero's height in world units at scale 1
constexpr float kDepth = 8;          // in front of the stage's camera
}  // namespace

void HeroStage::OnEnable() {
  if (!using_ && Stage()) {
    Stage()->Use(true);
    using_ = true;
  }
  if (hero_) hero_->gameObject()->SetActive(true);
}

void HeroStage::OnDisable() {
  // Hidden with the page; the stage may be going with the scene, and the hero with it.
  if (hero_ && Stage()) hero_->gameObject()->SetActive(false);
  if (using_ && Stage()) Stage()->Use(false);
  using_ = false;
}

void HeroStage::OnDestroy() { hero_ = nullptr; }

HeroController* HeroStage::ShowHero(const ClipSlot HeroController::*clip, float offset, float yaw) {
  Clear();
  ShowStage* s = Stage();
  const CharacterCatalog& cat = GameCharacters();
  const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
  if (!s || !who || cat.boards.empty()) return nullptr;
  const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
  hero_ = BuildHero(world(), *who, board ? *board : cat.boards.front());
  hero_->gameObject()->name = "StageHero";
  hero_->SetupShowMenu(2);  // a display copy: no body, no contacts
  hero_->gameObject()->SetParent(s->root);
  hero_->transform().SetLocalEulerAngles({0, 180 + yaw, 0});
  if (clip) hero_->CallAniMenu(hero_->*clip, 1, true);
  offset_ = offset;
  Place();
  return hero_;
}

void HeroStage::Clear() {
  if (hero_ && Stage()) world().Destroy(hero_->gameObject());
  hero_ = nullptr;
}

bool HeroStage::MoveHeroHome(float speed, float dt) {
  offset_ = offset_ > 0 ? std::max(0.0f, offset_ - speed * dt) : std::min(0.0f, offset_ + speed * dt);
  return offset_ == 0;
}

void HeroStage::LateUpdate() { Place(); }

void HeroStage::Place() {
  ShowStage* s = Stage();
  vg::ui::RectTransform* rt = point ? vg::ui::RectOf(point) : nullptr;
  if (!s || !rt || !s->camera) return;
  if (auto* canvas = point->GetComponentInParent<vg::ui::Canvas>()) canvas->UpdateLayout();
  const vg::Rect r = rt->screenRect();
  const vg::Vec2 size = vg::ui::Canvas::ScreenSize();
  const vg::Vec2 feet{r.x + r.w * 0.5f, r.y + r.h};
  const vg::Vec3 at = s->ScreenToStage(feet, size, kDepth);
  const float k = s->PixelsToLength(r.h, size, kDepth) / kHeroHeight;
  if (s->floor) {
    // The floor's top under the feet, a little wider than the hero is tall.
    const float f = k * 0.55f;
    s->floor->transform.SetPosition(at - vg::Vec3{0, 0.1f * f, 0});
    s->floor->transform.localScale = {f, f, f};
  }
  if (!hero_) return;
  hero_->transform().SetPosition(at + s->camera->transform().right() * (offset_ * kHeroHeight * k));
  hero_->transform().localScale = {k, k, k};
  if (auto* shadow = hero_->gameObject()->GetComponent<vg::BlobShadow>()) shadow->groundHeight = at.y;
}

}  // namespace velgrim
