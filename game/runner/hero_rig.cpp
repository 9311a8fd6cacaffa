#include "game/runner/hero_rig.h"

#include "engine/physics/physics.h"
#include "game/runner/hero_controller.h"

namespace velgrim {

HeroController* MakeHeroRig(vg::World& world, const CharacterData& data, const std::string& name) {
  vg::World::BuildScope scope(world);
  vg::Object* root = world.CreateObject(name);
  root->layer = vg::Layers::kHero;
  auto* body = root->AddComponent<vg::Rigidbody>();
  // The hero never turns and never moves along the track: segments come to it.
  body->constraints = vg::kFreezeRotation | vg::kFreezePositionZ;
  body->interpolation = vg::RigidbodyInterpolation::Interpolate;
  vg::Object* shape = world.CreateObject("Collider", root);
  shape->layer = vg::Layers::kHero;
  shape->transform.localPosition = data.tuning.colliderCenter;
  shape->transform.localScale = data.tuning.colliderScale;
  // A capsule: side contacts lie on its flank, away from the bottom band that counts as
  // ground, and it slides off edges instead of catching on them.
  auto* capsule = shape->AddComponent<vg::CapsuleCollider>();
  capsule->radius = 0.5f;
  capsule->height = 1;
  capsule->friction = 0;  // sliding along a wall never drags the hero back
  vg::Object* ray = world.CreateObject("PointCheckRay", root);
  ray->transform.localPosition = {0, data.tuning.colliderCenter.y, 0};
  vg::Object* show = world.CreateObject("PointShowHero", root);
  show->transform.localPosition = {0, data.tuning.colliderScale.y + 0.5f, 0};
  auto* hero = root->AddComponent<HeroController>();
  hero->ApplyTuning(data.tuning);
  hero->idHero = data.idHero;
  hero->codeBody = data.codeBody;
  hero->costHero = data.costHero;
  hero->noteHero = data.noteHero;
  hero->myCollider = shape;
  hero->pointCheckRay = ray;
  hero->pointShowHero = show;
  return hero;
}

}  // namespace velgrim
