/*
 * Feeds the sky lane from fixed pools while the hero flies and plays the effects that go with
 * pickups. FixedUpdate lays at most one coin per step: it watches the coin placed last and, once
 * that has come near enough, puts the next hidden one at the far end. Placed objects are attached
 * to the track's last segment, so the moving track carries them along. The lane, the count in the
 * current run and the index of the last coin persist between steps, and ResetAllItems takes the
 * objects back when the flight ends.
 */
#include "game/track/high_items_controller.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/track/item_kinds.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_effects.h"

namespace velgrim {

namespace {
HighItemsController* g_instance = nullptr;
// Looks at the whole hierarchy, so a coin whose segment was switched off counts as hidden and can
// be placed again although its own flag is still on.
bool Hidden(const vg::Object* o) { return !o->activeInHierarchy(); }
}  // namespace

HighItemsController* HighItemsController::Instance() { return g_instance; }

void HighItemsController::Awake() {
  g_instance = this;
  world().DontDestroyOnLoad(gameObject());
  // The hero's pickups burst here (balloons and markers make none); a balloon flight clears
  // the sky lane.
  Listen<events::ItemCollected>([this](const events::ItemCollected& e) {
    if (e.kind == TypeItems::coin)
      PlayEffectEatCoins(e.at.x, e.at.y, e.at.z);
    else if (e.kind != TypeItems::balloon && !IsMarkerItem(e.kind))
      PlayEffectEatItems(e.at.x, e.at.y, e.at.z);
  });
  Listen<events::BalloonTaken>([this](const events::BalloonTaken&) { ResetAllItems(); });
}

void HighItemsController::Start() {
  // Built shown, so their colliders and effects are made with the pool; hidden from here on
  // until a flight places them.
  for (vg::Object* o : listCoins) o->SetActive(false);
  for (vg::Object* o : listItems) o->SetActive(false);
  candidates_.reserve(listItems.size());
}

void HighItemsController::OnDestroy() {
  // An instance that was replaced in Awake must not clear the pointer to its successor.
  if (g_instance != this) return;
  g_instance = nullptr;
}

float HighItemsController::CoinX(int lane, int old) {
  if (lane == old) return 5.0f * static_cast<float>(lane);
  return 2.5f * static_cast<float>(lane != 0 ? lane : old);
}

int HighItemsController::DrawRunLength() {
  const int lo = static_cast<int>(std::nearbyint(rangeChange.x));
  const int hi = static_cast<int>(std::nearbyint(rangeChange.y));
  // The upper bound is exclusive, so the default 15 and 30 give runs of 15 to 29.
  return vg::Random::Range(lo, hi);
}

void HighItemsController::ResetAllItems() {
  for (vg::Object* o : listCoins) {
    o->SetActive(false);
    o->SetParent(gameObject(), true);
  }
  for (vg::Object* o : listItems) {
    o->SetActive(false);
    o->SetParent(gameObject(), true);
  }
}

void HighItemsController::Place(vg::Object* o, float x) {
  TerrainController* chain = TerrainController::Main();
  vg::Object* last = chain && !chain->listShowTerrain.empty() ? chain->listShowTerrain.back() : gameObject();
  // The position is set before CallStart because that reads z to decide whether the item shows.
  // CallStart also comes after SetActive, as it may hide the object again.
  o->SetParent(last, false);
  o->transform.SetPosition({x, heighItems, farMaxItems});
  o->SetActive(true);
  if (auto* item = o->GetComponent<ItemInformation>()) item->CallStart();
}

void HighItemsController::FixedUpdate() {
  if (Modules::statusGame != StatusGame::play || listCoins.empty()) return;
  if (!Modules::useJumper && !Modules::useRocket && !Modules::useCable) {
    // lockAllItem makes the clearing happen once after a flight instead of on each step on the
    // ground.
    if (!lockAllItem) {
      ResetAllItems();
      lockAllItem = true;
    }
    return;
  }
  lockAllItem = false;
  if (oldIndexCoins < 0 || oldIndexCoins >= static_cast<int>(listCoins.size())) oldIndexCoins = 0;
  vg::Object* lastCoin = listCoins[static_cast<size_t>(oldIndexCoins)];
  if (Hidden(lastCoin)) {
    // First step of a flight, or the last coin was taken: start a new run in this lane.
    Place(lastCoin, 5.0f * static_cast<float>(indexLane));
    runCoinLane = 1;
    totalCoinLane = DrawRunLength();
    return;
  }
  // With the defaults the next coin waits until the last one is at z 45 or nearer, which keeps at
  // least 5 units between them.
  if (lastCoin->transform.position().z > farMaxItems - distance) return;
  int next = -1;
  for (int i = 0; i < static_cast<int>(listCoins.size()); ++i)
    if (Hidden(listCoins[static_cast<size_t>(i)])) {
      next = i;
      break;
    }
  if (next < 0) return;  // pool exhausted: skip
  const float x = CoinX(indexLane, oldLane);
  oldLane = indexLane;
  Place(listCoins[static_cast<size_t>(next)], x);
  oldIndexCoins = next;
  ++runCoinLane;
  // The default 15 gives 7.5, rounded to even as 8, so the power-up draw comes when the count
  // reaches 8.
  if (runCoinLane == static_cast<int>(std::nearbyint(rangeChange.x * 0.5f))) {
    const int r = vg::Random::Range(0, 100);
    if (r < percentItems || Modules::useJumper) PlaceItems();
  }
  if (runCoinLane >= totalCoinLane) {
    oldLane = indexLane;
    // A side lane leads back to the middle and the middle to either side, so the line does not
    // cross two lanes at once. oldLane keeps the lane just left, which makes CoinX put the next
    // coin halfway, for example at 2.5 when going from 0 to 1.
    indexLane = indexLane == 0 ? (vg::Random::Range(0, 2) == 0 ? 1 : -1) : 0;
    runCoinLane = 1;
    totalCoinLane = DrawRunLength();
  }
}

void HighItemsController::PlaceItems() {
  candidates_.clear();
  for (vg::Object* o : listItems) {
    if (!Hidden(o)) continue;
    auto* item = o->GetComponent<ItemInformation>();
    const bool flight = item && (item->typeItem == TypeItems::jetpack || item->typeItem == TypeItems::hoverbike);
    if (flight && !Modules::useJumper) continue;
    candidates_.push_back(o);
  }
  // With useJumper the choice is the pair, one item in each lane beside the coins; with fewer than
  // two candidates the pair is dropped and nothing is placed.
  const int c = Modules::useJumper ? 1 : vg::Random::Range(0, 2);
  int lanes[2];
  int count = 0;
  if (c == 0 && !candidates_.empty()) {
    lanes[count++] = indexLane != 0 ? 0 : (vg::Random::Range(0, 2) == 0 ? 1 : -1);
  } else if (c == 1 && candidates_.size() >= 2) {
    if (indexLane == -1) { lanes[0] = 0; lanes[1] = 1; }
    else if (indexLane == 1) { lanes[0] = 0; lanes[1] = -1; }
    else { lanes[0] = -1; lanes[1] = 1; }
    count = 2;
  }
  for (int i = 0; i < count; ++i) {
    const int pick = vg::Random::Range(0, static_cast<int>(candidates_.size()));
    vg::Object* o = candidates_[static_cast<size_t>(pick)];
    // Removed so that the second lane gets a different object.
    candidates_.erase(candidates_.begin() + pick);
    Place(o, 5.0f * static_cast<float>(lanes[i]));
  }
}

void HighItemsController::PlayEffectCoin(vg::Object* parent) {
  if (!parent) return;
  for (vg::Object* fx : listParCoins) {
    if (EffectPlaying(fx)) continue;
    fx->SetParent(parent, false);
    fx->transform.localPosition = {};
    PlayEffect(fx, false);
    return;
  }
}

void HighItemsController::PlayEffectEatCoins(float x, float y, float z) {
  for (vg::Object* fx : listParEatCoins) {
    if (EffectPlaying(fx)) continue;
    fx->transform.SetPosition({x, y, z});
    PlayEffect(fx, true);
    return;
  }
}

void HighItemsController::PlayEffectEatItems(float x, float y, float z) {
  for (vg::Object* fx : listParEatItems) {
    if (EffectPlaying(fx)) continue;
    fx->transform.SetPosition({x, y, z});
    PlayEffect(fx, false);
    return;
  }
}

}  // namespace velgrim
