#include "game/runner/move_to_magnet.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/track/item_kinds.h"

namespace velgrim {

// ---- A coin in flight ---------------------------------------------------------------------

bool MoveToMagnet::Pulling(const vg::Object& coin) {
  auto* pull = coin.GetComponent<MoveToMagnet>();
  return pull && pull->enabled();
}

void MoveToMagnet::OnEnable() {
  done_ = false;
  oldParent_ = gameObject()->parent();
  gameObject()->SetParent(nullptr, true);
  if (auto* c = gameObject()->GetComponent<vg::Collider>()) c->SetEnabled(false);
}

void MoveToMagnet::FixedUpdate() {
  if (done_) return;
  if (!myMagnet || myMagnet->destroyed() || !myMagnet->activeInHierarchy() ||
      Modules::statusGame == StatusGame::over) {
    DestroyMe();
    return;
  }
  vg::Transform& t = transform();
  const vg::Vec3 target = myMagnet->transform.position();
  const vg::Vec3 to = target - t.position();
  const float dist = to.Length();
  if (dist > radiusEnd) {
    // Per step, not per second: the pull keeps its pace whatever the frame rate.
    const vg::Vec3 dir = to / dist;
    t.SetRotation(vg::Quat::AxisAngle({0, 1, 0}, std::atan2(dir.x, dir.z)));
    t.SetPosition(t.position() + dir * std::min(speedMove, dist));
    return;
  }
  Publish(events::ItemCollected{TypeItems::coin, t.position()});
  Modules::coinPlayer += 1;
  Publish(events::CoinsChanged{Modules::coinPlayer});
  DestroyMe();
}

void MoveToMagnet::DestroyMe() {
  if (done_) return;
  done_ = true;
  vg::Object* coin = gameObject();
  if (oldParent_ && !oldParent_->destroyed()) coin->SetParent(oldParent_, true);
  if (auto* c = coin->GetComponent<vg::Collider>()) c->SetEnabled(true);
  if (auto* info = coin->GetComponent<ItemInformation>()) info->ResetItem();
  coin->SetActive(false);
  SetEnabled(false);
}

// ---- The puller ---------------------------------------------------------------------------------

void MagnetController::SetupCoins(vg::Object* coinSet, vg::Object* objectFollow) {
  if (auto* pull = coinSet->GetComponent<MoveToMagnet>()) {
    pull->myMagnet = objectFollow;
    pull->speedMove = speedMove;
    pull->radiusEnd = radiusEnd;
    pull->SetEnabled(true);
    return;
  }
  vg::World::BuildScope scope(world());
  auto* pull = coinSet->AddComponent<MoveToMagnet>();
  pull->myMagnet = objectFollow;
  pull->speedMove = speedMove;
  pull->radiusEnd = radiusEnd;
}

void MagnetController::FixedUpdate() {
  const double now = world().time.time;
  if (oldTime_ >= 0 && now - oldTime_ < 0.1) return;
  oldTime_ = now;
  if (typeMagnet == TypeMagnet::sneaker && Modules::useMagnet) return;
  if (typeMagnet == TypeMagnet::hoverboard && (Modules::useMagnet || Modules::usePower)) return;
  vg::Object* hero = Modules::mainCharacter;
  const vg::Vec3 here = transform().position();
  found_.clear();
  vg::Physics::OverlapSphere(here, radiusMagnet, vg::Physics::kAllLayers, found_, vg::QueryTriggerInteraction::Collide);
  for (vg::Collider* c : found_) {
    vg::Object* o = c ? c->gameObject() : nullptr;
    if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
    auto* info = o->GetComponent<ItemInformation>();
    if (!info || info->typeItem != TypeItems::coin || MoveToMagnet::Pulling(*o)) continue;
    if (o->childCount() == 0 || !o->GetChild(0)->activeSelf()) continue;
    if (typeMagnet == TypeMagnet::magnet) {
      SetupCoins(o, gameObject());
      continue;
    }
    if (!hero) continue;
    // Sneakers and boards save only the coins in the lane that already passed under the hero.
    const vg::Vec3 h = hero->transform.position();
    const vg::Vec3 p = o->transform.position();
    if (std::fabs(p.x - h.x) <= 0.5f && p.y < h.y && p.z < h.z) SetupCoins(o, hero);
  }
}

}  // namespace velgrim
