/*
 * Plays the run by itself: each free frame it surveys the three lanes, picks at most one gesture
 * and queues it as touch input, so the hero is steered the way a finger would steer it. Look
 * rebuilds the boxes and lane views from the physics world, and Decide and SideClear depend on
 * that fresh data. During the guide, Tutorial answers the prompts instead. A queued gesture blocks
 * further thinking until busyUntil_. TouchToSwipe is the other half, passing pointer events to the
 * swipe recogniser.
 */
#include "game/runner/auto_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "game/runner/hero_controller.h"
#include "game/runner/swipe_recognizer.h"
#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_content.h"

namespace velgrim {

namespace {
constexpr float kLaneHalf = 0.7f;    // a part within this of a lane's centre line is in the lane
constexpr float kHeroFront = 0.45f;  // the hero's half depth
constexpr float kStandHeight = 2.1f;
constexpr float kDuckClear = 1.15f;  // a duck passes under parts from this height up
bool Flying() { return Modules::useRocket || Modules::useCable || Modules::useJumper; }
}  // namespace

HeroController* AutoPlayer::Hero() const {
  return Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
}

// The track's speed, which turns the times used in decisions into distances. With an edit speed of
// 30 and speedGame 1, a speedAddMoreUse of 0 still gives 15 through the 0.5 floor. The result is
// at least 1.
float AutoPlayer::TrackSpeed() const {
  const TerrainController* chain = TerrainController::Main();
  const float edit = chain ? chain->numEditSpeed : 30.0f;
  return std::max(1.0f, edit * Modules::speedGame * std::max(Modules::speedAddMoreUse, 0.5f));
}

void AutoPlayer::Update() {
  HeroController* hero = Hero();
  if (!hero || Modules::statusGame != StatusGame::play) return;
  // A gesture is still being played; a new one now would overlap it.
  if (world().time.frameCount < busyUntil_) return;
  if (Modules::gameGuide == "YES") {
    Tutorial(*hero);
    return;
  }
  Look(*hero);
  Decide(*hero);
}

// ---- Seeing -------------------------------------------------------------------------------------

void AutoPlayer::Look(HeroController& hero) {
  const vg::Vec3 h = hero.transform().position();
  // Updated only while the hero is neither jumping nor falling, so during a jump it keeps the
  // height of the last footing.
  if (hero.doneJumpHero() && !hero.checkFalling()) heroGround_ = h.y;
  const float ground = Flying() ? h.y : heroGround_;
  for (auto& l : lanes_) l = LaneView{};
  found_.clear();
  boxes_.clear();
  const float half = lookAhead * 0.5f;
  // The hero is taken to be near z 0 with the track coming towards him; the sphere reaches from 8
  // behind to 8 beyond lookAhead.
  vg::Physics::OverlapSphere({0, ground + 1, half}, half + 8, vg::Physics::kAllLayers, found_,
                             vg::QueryTriggerInteraction::Collide);
  const float speed = TrackSpeed();
  if (boxes_.capacity() < found_.capacity()) boxes_.reserve(found_.capacity());  // one box at most per collider
  for (vg::Collider* c : found_) {
    vg::Object* o = c->gameObject();
    if (!o || !o->activeInHierarchy() || o->IsChildOf(hero.gameObject())) continue;
    const vg::Bounds b = c->bounds();
    const vg::Vec3 lo = b.min(), hi = b.max();
    if (hi.z < -kHeroFront - 0.5f) continue;  // behind
    if (auto* item = o->GetComponent<ItemInformation>()) {
      if (!c->isTrigger || !item->startNow) continue;
      // An item with children counts if its first child is active or checkShowItems is set; one
      // without children always counts.
      const bool visible = o->childCount() == 0 || o->GetChild(0)->activeSelf() || item->checkShowItems;
      if (!visible) continue;
      for (int lane = -1; lane <= 1; ++lane) {
        // Lane centres lie at x -5, 0 and 5.
        if (std::fabs(b.center.x - 5.0f * static_cast<float>(lane)) > 1.5f) continue;
        // The height limit keeps coins far above or below the hero's level from drawing him to a
        // lane.
        if (b.center.z > 40 || std::fabs(b.center.y - ground) > 4) continue;
        LaneView& v = lanes_[static_cast<size_t>(lane + 1)];
        if (item->typeItem == TypeItems::coin) ++v.coins;
        else if (item->typeItem == TypeItems::key) ++v.keys;
        else if (!IsMarkerItem(item->typeItem) && item->typeItem != TypeItems::boxBonus) ++v.items;
      }
      continue;
    }
    if (c->isTrigger) continue;
    auto* info = o->GetComponent<BarrierInformation>();
    const bool terrain = o->layer == vg::Layers::kTerrain;
    if (!info && !terrain) continue;
    // Ramps and roofs are ground to run on; everything else standing in the way is a hazard.
    const bool surface = terrain || (info && info->typeBarrier == TypeBarrier::neverFall);
    float z0 = lo.z, z1 = hi.z;
    if (info) {
      vg::Object* root = info->ParentBarrier();
      auto* ctl = root ? root->GetComponentInParent<BarrierController>() : nullptr;
      if (ctl && ctl->speedMove < 0) {
        // An oncoming vehicle closes in faster than the track.
        const float own = -ctl->speedMove * Modules::speedGame * 50.0f;
        // The near face is moved to where the two meet. With track speed 30 and own speed 10, a
        // vehicle at 40 counts as 40 * 30 / 40 = 30 away.
        z0 = std::max(0.0f, z0 * speed / (speed + own));
      }
    }
    boxes_.push_back({lo.x, hi.x, lo.y, hi.y, z0, z1, !surface});
  }
  // The street: the surface spanning every lane under the hero.
  float street = ground;
  // Of the surfaces under the hero that span all lanes, the highest wins, unless its top is over
  // 0.6 above him. With none found the street stays at his ground height.
  bool streetFound = false;
  for (const Box& bx : boxes_)
    if (!bx.hazard && bx.x0 < -6 && bx.x1 > 6 && bx.z0 <= 0.5f && bx.z1 >= -0.5f && bx.y1 <= h.y + 0.6f &&
        (!streetFound || bx.y1 > street)) {
      street = bx.y1;
      streetFound = true;
    }
  street_ = street;
  const int heroLane = std::clamp(hero.numberLaneOld(), -1, 1);
  for (int lane = -1; lane <= 1; ++lane) {
    LaneView& v = lanes_[static_cast<size_t>(lane + 1)];
    const size_t li = static_cast<size_t>(lane + 1);
    const float lx = 5.0f * static_cast<float>(lane);
    auto inLane = [&](const Box& bx) { return bx.x1 > lx - kLaneHalf && bx.x0 < lx + kLaneHalf; };
    // A ramp rising from the street, and the roofs joined to it, carry the hero over what
    // stands under them; a roof already under the hero does too, until it ends.
    float rampStart = 1e9f, rampedTo = -1e9f;
    // Takes the nearest surface that begins close to street level and rises above it. The start
    // stays at 1e9 and the end at -1e9 when the lane has none, so nothing counts as carried.
    for (const Box& bx : boxes_)
      if (!bx.hazard && inLane(bx) && bx.y0 < street + 0.7f && bx.y1 > street + 0.5f && bx.z0 < lookAhead &&
          bx.z1 > -kHeroFront && bx.z0 < rampStart) {
        rampStart = bx.z0;
        rampedTo = bx.z1;
      }
    float laneTop = street;
    // In another lane the surface's underside must also be clear of the street: the hero is not
    // standing there, so a ramp beside him does not count as his footing.
    for (const Box& bx : boxes_)
      if (!bx.hazard && inLane(bx) && bx.y1 > street + 0.5f && bx.z0 <= 0.5f && bx.z1 >= -0.5f &&
          bx.y1 <= h.y + 0.6f && (lane == heroLane || bx.y0 > street + 0.5f)) {
        laneTop = std::max(laneTop, bx.y1);
        if (bx.z0 < rampStart) rampStart = bx.z0;
        rampedTo = std::max(rampedTo, bx.z1);
      }
    if (lane == heroLane && h.y > street + 0.4f) {
      // The smaller height is used so that a jump is not taken for a roof: at height 2 over a
      // footing of 0, this gives 0.
      laneTop = std::max(laneTop, std::min(h.y, heroGround_));
      if (rampStart > 0) rampStart = -kHeroFront;
      rampedTo = std::max(rampedTo, 0.0f);
    }
    // Extends the carried stretch over roofs that join with gaps of at most 1. Boxes come in no
    // set order, hence several passes: from an end of 10, roofs at 20.5 to 30 and 10.5 to 20,
    // listed that way round, need two.
    for (int pass = 0; pass < 3 && rampedTo > -1e8f; ++pass)
      for (const Box& bx : boxes_)
        if (!bx.hazard && inLane(bx) && bx.y1 > street + 0.5f && bx.z0 <= rampedTo + 1 && bx.z1 > rampedTo)
          rampedTo = bx.z1;
    laneTop_[li] = laneTop;
    roofEnd_[li] = rampedTo;
    const float top = Flying() ? h.y : laneTop;
    for (const Box& bx : boxes_) {
      if (!bx.hazard || !inLane(bx)) continue;
      if (bx.z1 < -kHeroFront || bx.z0 > lookAhead) continue;
      // A hazard counts as passed over only if it lies wholly within the carried stretch, give or
      // take 0.5.
      const bool carried = bx.z0 >= rampStart - 0.5f && bx.z1 <= rampedTo + 0.5f;
      if (carried && !Flying()) continue;
      // Past the end of a roof the hero is back on the street.
      const float at = (!Flying() && bx.z0 > rampedTo) ? street : top;
      // Parts below the feet or above the head of a standing hero are no obstacle.
      if (bx.y1 <= at + 0.15f || bx.y0 >= at + kStandHeight) continue;
      const float d = bx.z0 - kHeroFront;
      // Dodging is the fallback, for parts too tall to jump and too low to duck under.
      Need need = Need::dodge;
      if (bx.y1 - at <= GameTrackContent().pass.lowMax) need = Need::jump;  // a plain jump clears it
      else if (bx.y0 - at >= kDuckClear) need = Need::duck;
      if (d < v.nearest) {
        v.nearest = d;
        v.need = need;
        v.clearFrom = bx.z0;
        v.clearTo = bx.z1;
      }
      // Kept apart from the nearest hazard, because something to jump may stand before a wall. A
      // low part at 10 and a wall at 25 give nearest 9.55 with a jump, but blockedAt 24.55.
      if (need == Need::dodge) v.blockedAt = std::min(v.blockedAt, d);
    }
  }
}

// Tells whether the hero can move into the lane now without hitting something beside him or just
// ahead. Needs boxes_ and laneTop_ from this frame's Look.
bool AutoPlayer::SideClear(int lane, float heroY) const {
  if (lane < -1 || lane > 1) return false;
  const float lx = 5.0f * static_cast<float>(lane);
  // Moving off a roof the hero drops to what the other lane stands on.
  heroY = std::min(heroY, laneTop_[static_cast<size_t>(lane + 1)]);
  // The stretch that must be free for the change: at speed 30 it is 30 * 0.35 + 1.5 = 12.
  const float reach = TrackSpeed() * 0.35f + 1.5f;
  for (const Box& bx : boxes_) {
    // Half a lane to each side is tested, wider than in Look, as the hero sweeps across it.
    if (!bx.hazard || bx.x1 < lx - 2.5f || bx.x0 > lx + 2.5f) continue;
    if (bx.y1 <= heroY + 0.15f || bx.y0 >= heroY + kStandHeight) continue;
    if (bx.z1 < -1.5f || bx.z0 > reach) continue;
    return false;
  }
  return true;
}

// ---- Acting -----------------------------------------------------------------------------------------

void AutoPlayer::Decide(HeroController& hero) {
  // The lane he is heading for, not the one he is leaving.
  const int lane = std::clamp(hero.numberLaneNew(), -1, 1);
  const LaneView& here = lanes_[static_cast<size_t>(lane + 1)];
  const float speed = TrackSpeed();
  const float y = hero.transform().position().y;
  const bool steady = hero.doneMoveLeftRight() && hero.doneBackHero();
  // The track runs on while a gesture takes effect, so this is added to the distances at which one
  // must start.
  const float lag = speed * gestureLatency;

  // The order of the checks from here on is their priority, and each gesture returns at once so
  // that a second is not queued over it.
  if (Modules::distanceEnemy == 1 && !Modules::useSkis && Modules::totalSkis > 0 && !Flying() &&
      hero.CheckAniAllowSkis()) {
    DoubleTap();
    return;
  }
  if (!Flying()) {
    // The lane ahead is shut: change lanes early, towards the lane that stays open longer.
    if (here.blockedAt < speed * 1.1f + lag && steady) {
      int best = 0;
      float bestScore = here.blockedAt;
      for (int d : {-1, 1}) {
        const int n = lane + d;
        if (n < -1 || n > 1 || !SideClear(n, y)) continue;
        const LaneView& v = lanes_[static_cast<size_t>(n + 1)];
        // A lane gains 8 if its first hazard needs no dodge, and half a point per coin. It must
        // beat the best so far by more than 2: from a lane blocked at 20, a left score of 32 wins,
        // and a right score of 33 then does not replace it.
        float score = v.blockedAt + (v.need == Need::dodge ? 0.0f : 8.0f) + static_cast<float>(v.coins) * 0.5f;
        if (score > bestScore + 2) {
          best = d;
          bestScore = score;
        }
      }
      if (best != 0) {
        Swipe(best < 0 ? 0 : 1);
        return;
      }
    }
    // The lead grows with speed, so the time to react stays the same. A part more than 0.5 behind
    // the hero's front is too late to jump.
    if (here.need == Need::jump && here.nearest < speed * jumpLead + lag && here.nearest > -0.5f &&
        hero.doneJumpHero() && hero.CheckAniAllowJump()) {
      Swipe(2);
      return;
    }
    if (here.need == Need::duck && here.nearest < speed * duckLead + lag && here.nearest > -0.5f && !hero.isDown()) {
      Swipe(3);
      return;
    }
    // A hazard that cannot be dodged in time: a jump is the last chance.
    if (here.need == Need::dodge && here.nearest < speed * 0.25f && hero.doneJumpHero() && hero.CheckAniAllowJump()) {
      Swipe(2);
      return;
    }
  }
  // Nothing to fear soon: go where the coins and items are.
  if (!steady) return;
  const float safe = speed * 1.4f;
  int best = 0;
  // Keys buy continues: worth more than any power-up.
  auto worth = [](const LaneView& v) {
    return static_cast<float>(v.coins) + 4.0f * static_cast<float>(v.items) + 12.0f * static_cast<float>(v.keys);
  };
  // Another lane must be worth over 1 more, which stops swerving for a single coin. One key (12)
  // draws him from ten coins, but not from eleven.
  float bestValue = worth(here);
  for (int d : {-1, 1}) {
    const int n = lane + d;
    if (n < -1 || n > 1 || (!Flying() && !SideClear(n, y))) continue;
    const LaneView& v = lanes_[static_cast<size_t>(n + 1)];
    // On the ground, a richer lane is refused if it shuts within 1.4 seconds or has any hazard
    // within half a second.
    if (!Flying() && (v.blockedAt < safe || v.nearest < speed * 0.5f)) continue;
    const float value = worth(v);
    if (value > bestValue + 1) {
      best = d;
      bestValue = value;
    }
  }
  if (best != 0) Swipe(best < 0 ? 0 : 1);
}

void AutoPlayer::Tutorial(HeroController& hero) {
  const int64_t now = world().time.frameCount;
  // The previous move has to finish first, so that one guide step is not answered with several
  // gestures.
  if (now < nextTutorial_ || !hero.doneMoveLeftRight() || !hero.doneJumpHero() || hero.isDown()) return;
  nextTutorial_ = now + 50;  // a new player reads the prompt first
  // Steps 0 to 3 use the same numbers as Swipe's directions; after the double tap, the remaining
  // step is a click on the head start button, if its path is set.
  switch (Modules::stepGuide) {
    case 0: Swipe(0); break;
    case 1: Swipe(1); break;
    case 2: Swipe(2); break;
    case 3: Swipe(3); break;
    case 4: DoubleTap(); break;
    default:
      if (!headStartButtonPath.empty())
        if (auto* input = world().GetSubsystem<vg::Input>()) {
          vg::ScriptLine line;
          line.frame = now + 1;
          line.action = vg::ScriptAction::Click;
          line.path = headStartButtonPath;
          input->AddScriptLine(std::move(line));
        }
      break;
  }
}

// Direction is an index from 0 to 3: left, right, up, down. The caller must keep to that range.
void AutoPlayer::Swipe(int direction) {
  auto* input = world().GetSubsystem<vg::Input>();
  if (!input) return;
  static constexpr vg::SwipeDirection kDirs[] = {vg::SwipeDirection::Left, vg::SwipeDirection::Right,
                                                 vg::SwipeDirection::Up, vg::SwipeDirection::Down};
  input->QueueSwipe(kDirs[direction]);
  // The finger is down for six frames; the next gesture waits for it to lift.
  busyUntil_ = world().time.frameCount + 7;
  ++gestures_;
}

void AutoPlayer::DoubleTap() {
  auto* input = world().GetSubsystem<vg::Input>();
  if (!input) return;
  input->QueueDoubleTap();
  busyUntil_ = world().time.frameCount + 6;
  ++gestures_;
}

// ---- Touches to the recogniser ------------------------------------------------------------------------

void TouchToSwipe::OnEnable() {
  auto* input = world().GetSubsystem<vg::Input>();
  // The listener is added once; a second enable without a disable between keeps the existing one.
  if (!input || listener_) return;
  listener_ = input->AddPointerListener(
      [this, input](const vg::PointerEvent& e) {
        auto* swipe = gameObject()->GetComponent<SwipeRecognizer>();
        if (!swipe || !isActiveAndEnabled()) return false;
        const vg::Vec2 screen = input->screenSize();
        swipe->screenSize = screen;
        // Turns a height measured from one edge of the screen into one from the opposite edge: on
        // a screen 800 high, 200 becomes 600. Without it, up and down swipes would be swapped.
        const vg::Vec2 up{e.screen.x, screen.y - e.screen.y};
        switch (e.phase) {
          case vg::PointerPhase::Down: swipe->InputButtonDown(up); break;
          case vg::PointerPhase::Move: swipe->InputButtonStay(up); break;
          case vg::PointerPhase::Up: swipe->InputButtonUp(); break;
        }
        return true;
      },
      -10);
}

// The listener holds this component's pointer, so it must be removed here. Clearing the id lets
// the next enable register again.
void TouchToSwipe::OnDisable() {
  if (!listener_) return;
  if (auto* input = world().GetSubsystem<vg::Input>()) input->RemoveListener(listener_);
  listener_ = 0;
}

}  // namespace velgrim
