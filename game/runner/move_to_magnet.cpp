#include "game/runner/move_to_magnet.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/track/item_kinds.h"

namespace velgrim {

// ---- A coin in flight ---------------------------------------------------------------------

namespace {

// The pulls under way. A target can go (the hero at a return to the main page, a model with
// it) while its coins fly; the list lets it end them first.
std::vector<MoveToMagnet*>& Flying() {
  static std::vector<MoveToMagnet*> list = [] {
    std::vector<MoveToMagnet*> v;
    v.reserve(64);
    return v;
  }();
  return list;
}

bool RunGoesOn() {
  switch (Modules::statusGame) {
    case StatusGame::play:
    case StatusGame::pause:
    case StatusGame::flyScene:
    case StatusGame::bonusEffect: return true;
    default: return false;
  }
}

}  // namespace

bool MoveToMagnet::Pulling(const vg::Object& coin) {
  auto* pull = coin.GetComponent<MoveToMagnet>();
  return pull && pull->enabled();
}

void MoveToMagnet::EndPullsTowards(const vg::Object* target) {
  if (!target) return;
  auto& list = Flying();
  // DestroyMe takes the pull off the list: walk it from the back.
  for (size_t i = list.size(); i-- > 0;)
    if (i < list.size() && list[i]->myMagnet == target) list[i]->DestroyMe();
}

void MoveToMagnet::OnEnable() {
  done_ = false;
  Flying().push_back(this);
  oldParent_ = gameObject()->parent();
  gameObject()->SetParent(nullptr, true);
  if (auto* c = gameObject()->GetComponent<vg::Collider>()) c->SetEnabled(false);
}

void MoveToMagnet::OnDisable() {
  // Hidden in flight (the sky lane cleared, the way cleared) or stopped: the pull ends here,
  // so a coin shown again later never flies to a target that may be gone.
  if (done_) return;
  Release();
  SetEnabled(false);
}

void MoveToMagnet::FixedUpdate() {
  if (done_) return;
  // Outside a run nothing is counted, and the hero may be about to go.
  if (!myMagnet || myMagnet->destroyed() || !myMagnet->activeInHierarchy() || !RunGoesOn()) {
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

void MoveToMagnet::Release() {
  done_ = true;
  myMagnet = nullptr;
  auto& list = Flying();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  vg::Object* coin = gameObject();
  if (oldParent_ && !oldParent_->destroyed()) coin->SetParent(oldParent_, true);
  oldParent_ = nullptr;
  if (auto* c = coin->GetComponent<vg::Collider>()) c->SetEnabled(true);
}

void MoveToMagnet::DestroyMe() {
  if (done_) return;
  Release();
  vg::Object* coin = gameObject();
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

// The first pull of a run happens mid-run: what it needs is made with the magnet, not then.
void MagnetController::Awake() {
  found_.reserve(64);
  Flying();
}

void MagnetController::OnDestroy() { MoveToMagnet::EndPullsTowards(gameObject()); }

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
