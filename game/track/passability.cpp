/*
 * Tests a segment by laying its barriers out on a grid of lanes and slices and searching that grid
 * for a path. CheckSegmentPassable first applies position rules to every barrier that could stand
 * there, then goes through the shown and hidden combinations. For each it builds a fresh Grid,
 * adds the parts, calls ResolveSurfaces once they are all in, and runs FailingStartLane at the
 * start speed and the top speed. The first failure ends the check and is returned as readable
 * text.
 */
#include "game/track/passability.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "game/track/track_layout.h"

namespace velgrim {

using vg::Color;
using vg::Vec2;
using vg::Vec3;
using vg::Lerp;
using vg::Clamp01;
using vg::kRad2Deg;

namespace {

constexpr float kHeroHalfWidth = 0.6f;
constexpr float kRampFoot = 0.6f;   // a surface this low at its start is run onto from the ground
constexpr float kStepUp = 0.6f;     // highest step between two surface slices
constexpr float kDropTime = 0.35f;  // falling off a roof before the feet touch the ground

enum Ground : unsigned char { kFree = 0, kLow = 1, kHigh = 2, kFull = 3 };

// Collects the hits of every part that touches the cell. Low and high together make it full,
// because a jump does not clear the high part and a duck does not clear the low one. A surface
// also blocks the ground unless it is a ramp's foot: at 0.5 the ground stays free, at 1.0 the cell
// is full.
struct Cell {
  unsigned char lowHits = 0, highHits = 0, fullHits = 0;
  float surface = -1;  // top of a roof or ramp under this slice; < 0 none
  bool surfaceBlocked = false;
  Ground ground() const {
    if (fullHits || surface > kRampFoot || (lowHits && highHits)) return kFull;
    if (lowHits) return kLow;
    if (highHits) return kHigh;
    return kFree;
  }
};

// One barrier as it would stand, segment-local.
struct Placed {
  const PlacedNode* node;
  const BarrierKindDef* kind;
  BarrierLayout layout;
  Vec3 pos;
};

using Option = std::vector<const PlacedNode*>;  // barriers shown by one choice

// Lists what a node may put on the track, following stand-by objects recursively. A barrier with
// percentShow 30 and a stand-by barrier gives two options, one for each; without a stand-by the
// second is empty. Items and coins count as nothing, since they block no one.
std::vector<Option> Options(const PlacedNode& n) {
  std::vector<Option> out;
  if (n.kind == PlacedNode::Kind::coins) return {Option{}};
  if (n.percentShow > 0) out.push_back(n.kind == PlacedNode::Kind::barrier ? Option{&n} : Option{});
  if (n.percentShow < 100) {
    if (n.other.empty()) out.push_back(Option{});
    else
      for (auto& o : Options(n.other.front())) out.push_back(o);
  }
  // Keep distinct choices only (an item without stand-by gives "nothing" twice).
  std::vector<Option> uniq;
  for (auto& o : out)
    if (std::find(uniq.begin(), uniq.end(), o) == uniq.end()) uniq.push_back(o);
  return uniq;
}

// Ignores percentShow, so the position rules also cover barriers that appear as a stand-by.
void CollectBarriers(const PlacedNode& n, std::vector<const PlacedNode*>& out) {
  if (n.kind == PlacedNode::Kind::barrier) out.push_back(&n);
  for (auto& o : n.other) CollectBarriers(o, out);
}

// Segment-local z is centred on 0, and the grid begins tailFree before the segment's start. With
// length 60, tailFree 10 and slice 0.5 it runs from z -40 in 140 slices. It keeps a reference to
// the PassModel, which must outlive it.
class Grid {
 public:
  Grid(const PassModel& m, float length) : m_(m) {
    z0_ = -length * 0.5f - m.tailFree;
    slices_ = static_cast<int>(std::ceil((length + m.tailFree) / m.slice));
    cells_.assign(static_cast<size_t>(slices_) * 3, Cell{});
  }
  int slices() const { return slices_; }
  Cell& at(int i, int lane) { return cells_[static_cast<size_t>(i) * 3 + static_cast<size_t>(lane + 1)]; }
  const Cell& at(int i, int lane) const { return cells_[static_cast<size_t>(i) * 3 + static_cast<size_t>(lane + 1)]; }

  // Marks every cell whose slice overlaps [za, zb) and whose lane overlaps [xa, xb].
  template <class F>
  void ForCells(float xa, float xb, float za, float zb, F&& f) {
    for (int lane = -1; lane <= 1; ++lane) {
      const float lx = LaneX(lane);
      if (xb < lx - kHeroHalfWidth || xa > lx + kHeroHalfWidth) continue;
      // The far end is exclusive: with slice 0.5, a part from 1.2 to 2.0 past the grid's start
      // marks slices 2 and 3 but not 4. Parts that stick out of the grid are clipped.
      int i0 = std::max(0, static_cast<int>(std::floor((za - z0_) / m_.slice)));
      int i1 = std::min(slices_ - 1, static_cast<int>(std::ceil((zb - z0_) / m_.slice)) - 1);
      for (int i = i0; i <= i1; ++i) f(at(i, lane), z0_ + (static_cast<float>(i) + 0.5f) * m_.slice);
    }
  }

  void AddPart(const ColliderPart& p, Vec3 root, bool oncoming, float reach) {
    const float xa = root.x + p.center.x - p.size.x * 0.5f, xb = root.x + p.center.x + p.size.x * 0.5f;
    if (p.terrain) {
      if (oncoming) return;  // nobody is meant to stand on a moving train
      const float za = root.z + p.surfaceZ0, zb = root.z + p.surfaceZ1;
      ForCells(xa, xb, za, zb, [&](Cell& c, float zc) {
        // The height is taken at the slice's centre and clamped to the ramp's ends. A ramp rising
        // from 0 to 3 over 6 units gives 0.75 at 1.5 units in. Where surfaces overlap, the highest
        // counts.
        const float t = zb > za ? Clamp01((zc - za) / (zb - za)) : 1.0f;
        c.surface = std::max(c.surface, root.y + Lerp(p.surfaceY0, p.surfaceY1, t));
      });
      return;
    }
    float za = root.z + p.center.z - p.size.z * 0.5f, zb = root.z + p.center.z + p.size.z * 0.5f;
    const float ya = root.y + p.center.y - p.size.y * 0.5f, yb = root.y + p.center.y + p.size.y * 0.5f;
    if (oncoming) {
      // The near end moves toward the hero by the distance the train drives, so the whole swept
      // stretch is blocked, on the ground and on any surface.
      za -= reach;
      ForCells(xa, xb, za, zb, [&](Cell& c, float) { c.fullHits = 1; c.surfaceBlocked = true; });
      return;
    }
    ForCells(xa, xb, za, zb, [&](Cell& c, float) {
      // A part that starts at heroHeight or above does not hinder the hero on the ground. One that
      // is neither low enough to jump nor high enough to duck under blocks the cell fully.
      if (ya < m_.heroHeight) {
        if (yb <= m_.lowMax) c.lowHits = 1;
        else if (ya >= m_.duckHeight) c.highHits = 1;
        else c.fullHits = 1;
      }
    });
    // Kept for ResolveSurfaces, as a surface it may block can come from a part added later.
    pendingAbove_.push_back({xa, xb, za, zb, ya, yb});
  }

  // Parts standing on a surface block walking up there; parts under it (a train's body
  // below its own roof) do not.
  void ResolveSurfaces() {
    for (auto& b : pendingAbove_)
      ForCells(b.xa, b.xb, b.za, b.zb, [&](Cell& c, float) {
        // The 0.05 lets a part whose top is level with the surface pass. On a roof at height 3, a
        // body reaching up to 3 does not block, while a box from 3 to 4 does.
        if (c.surface >= 0 && b.yb > c.surface + 0.05f && b.ya < c.surface + m_.heroHeight) c.surfaceBlocked = true;
      });
  }

 private:
  struct Box { float xa, xb, za, zb, ya, yb; };
  const PassModel& m_;
  float z0_ = 0;
  int slices_ = 0;
  std::vector<Cell> cells_;
  std::vector<Box> pendingAbove_;
};

bool OnSurface(const Cell& c) { return c.surface >= 0 && !c.surfaceBlocked; }

// Can the hero get from every start lane to the end of the grid at track speed v?
int FailingStartLane(const Grid& g, const PassModel& m, float v) {
  const int n = g.slices();
  auto steps = [&](float seconds) { return std::max(1, static_cast<int>(std::lround(seconds * v / m.slice))); };
  const int J = steps(m.jumpTime), D = steps(m.duckTime), C = steps(m.laneChangeTime), F = steps(kDropTime);
  for (int start = -1; start <= 1; ++start) {
    // reach[i][lane][level]
    std::vector<unsigned char> reach(static_cast<size_t>(n + 1) * 6, 0);
    auto R = [&](int i, int lane, int level) -> unsigned char& {
      return reach[(static_cast<size_t>(i) * 3 + static_cast<size_t>(lane + 1)) * 2 + static_cast<size_t>(level)];
    };
    R(0, start, 0) = 1;
    // Cells past the end of the grid count as free, so a move may finish beyond it.
    auto freeRun = [&](int lane, int a, int b) {  // ground cells a..b all free
      for (int k = a; k <= b; ++k)
        if (k >= n || g.at(k, lane).ground() != kFree) return k >= n;
      return true;
    };
    bool done = false;
    for (int i = 0; i < n && !done; ++i) {
      for (int lane = -1; lane <= 1; ++lane) {
        if (R(i, lane, 0) && g.at(i, lane).ground() == kFree) {
          // run on, or onto a ramp's foot
          if (i + 1 >= n) { done = true; break; }
          const Cell& nx = g.at(i + 1, lane);
          if (nx.ground() == kFree) R(i + 1, lane, 0) = 1;
          if (OnSurface(nx) && nx.surface <= kRampFoot) R(i + 1, lane, 1) = 1;
          // jump
          bool ok = true;
          // The fraction f says how far into the flight a slice lies. With J = 10 and a clear
          // range of 0.25 to 0.75, low cells are allowed 3 to 7 slices after the take-off. The
          // landing cell is tested separately and must be free.
          for (int k = i + 1; k < std::min(n, i + J) && ok; ++k) {
            const Ground c = g.at(k, lane).ground();
            const float f = static_cast<float>(k - i) / static_cast<float>(J);
            ok = c == kFree || (c == kLow && f >= m.jumpClearFrom && f <= m.jumpClearTo);
          }
          if (ok) {
            if (i + J >= n) { done = true; break; }
            if (g.at(i + J, lane).ground() == kFree) R(i + J, lane, 0) = 1;
          }
          // duck
          ok = true;
          // The duck has to end on a free cell, so a high stretch of D slices or more cannot be
          // passed.
          for (int k = i + 1; k < std::min(n, i + D) && ok; ++k) {
            const Ground c = g.at(k, lane).ground();
            ok = c == kFree || c == kHigh;
          }
          if (ok) {
            if (i + D >= n) { done = true; break; }
            if (g.at(i + D, lane).ground() == kFree) R(i + D, lane, 0) = 1;
          }
          // lane change
          for (int to : {lane - 1, lane + 1}) {
            if (to < -1 || to > 1) continue;
            if (freeRun(lane, i, i + C) && freeRun(to, i, i + C)) {
              if (i + C >= n) { done = true; break; }
              R(i + C, to, 0) = 1;
            }
          }
          if (done) break;
        }
        if (R(i, lane, 1) && OnSurface(g.at(i, lane))) {
          const Cell& here = g.at(i, lane);
          if (i + 1 >= n) { done = true; break; }
          const Cell& nx = g.at(i + 1, lane);
          // Stepping down to a lower surface has no limit, while a step up may be at most kStepUp.
          // Where the surface ends, the hero falls for F slices over free ground.
          if (OnSurface(nx) && nx.surface <= here.surface + kStepUp) R(i + 1, lane, 1) = 1;
          else if (nx.surface < 0 && freeRun(lane, i + 1, i + F)) R(std::min(n, i + F), lane, 0) = 1;
          for (int to : {lane - 1, lane + 1}) {
            if (to < -1 || to > 1) continue;
            // Two ways to leave the lane up here: across to a surface of nearly the same height,
            // or off the side, which needs the own surface for the whole change and free ground
            // beside it until the drop is over.
            bool roofs = true, off = true;
            for (int k = i; k <= i + C && k < n; ++k) {
              const Cell& a = g.at(k, lane);
              const Cell& b = g.at(k, to);
              roofs = roofs && OnSurface(a) && OnSurface(b) && std::fabs(a.surface - b.surface) <= kStepUp;
              off = off && OnSurface(a);
            }
            if (roofs) {
              if (i + C >= n) { done = true; break; }
              R(i + C, to, 1) = 1;
            } else if (off && freeRun(to, i, i + C + F)) {
              if (i + C + F >= n) { done = true; break; }
              R(i + C + F, to, 0) = 1;
            }
          }
          if (done) break;
        }
      }
    }
    // A drop off a surface that ends past the grid is marked in row n without setting done.
    if (!done)
      for (int lane = -1; lane <= 1 && !done; ++lane) done = R(n, lane, 0) || R(n, lane, 1);
    if (!done) return start;
  }
  return 2;  // all pass
}

}  // namespace

// Both close the gap together, so the barrier covers its share of the summed speeds. With
// numEditSpeed 10, a speedMove of -0.1 gives 5 units per second, and of a range of 60 the barrier
// drives 60 * 5 / 15 = 20. The test on vr also avoids dividing zero by zero.
float OncomingReach(float numEditSpeed, float speedMove, float startRange) {
  const float vr = kPhysicsStepsPerSecond * std::fabs(speedMove);
  return vr <= 0 ? 0.0f : startRange * vr / (numEditSpeed + vr);
}

PassReport CheckSegmentPassable(const TrackContent& content, const SegmentDef& seg, const RunTuning& run) {
  PassReport rep;
  const PassModel& m = content.pass;
  auto fail = [&](const std::string& what) {
    rep.ok = false;
    rep.problem = "segment " + seg.code + ": " + what;
    return rep;
  };

  // Static rules over every barrier that can ever stand on the segment.
  std::vector<const PlacedNode*> all;
  for (auto& n : seg.nodes) CollectBarriers(n, all);
  const float half = seg.length * 0.5f;
  for (const PlacedNode* b : all) {
    const BarrierKindDef* k = content.Barrier(b->barrier);
    if (!k) return fail("unknown barrier " + b->barrier);
    BarrierLayout lay = LayoutBarrier(*k, b->cars, b->ramp);
    const float nearZ = b->z - lay.lengthBarrier * 0.5f, farZ = b->z + lay.lengthBarrier * 0.5f;
    std::ostringstream at;
    at << b->barrier << " at lane " << b->lane << " z " << b->z;
    float reach = k->speedMove < 0 ? OncomingReach(content.chain.numEditSpeed, k->speedMove, run.movingBarriersStart) : 0.0f;
    if (nearZ - reach < -half) return fail(at.str() + " reaches out of the segment's start");
    if (farZ > half - m.tailFree) return fail(at.str() + " stands in the barrier-free end of the segment");
    if (reach > 0)
      for (const PlacedNode* o : all) {
        // Compares with every barrier that may stand in the lane, including ones that would not be
        // shown together with this one.
        if (o == b || o->lane != b->lane) continue;
        BarrierLayout ol = LayoutBarrier(*content.Barrier(o->barrier), o->cars, o->ramp);
        if (o->z + ol.lengthBarrier * 0.5f > nearZ - reach && o->z - ol.lengthBarrier * 0.5f < farZ)
          return fail(at.str() + " drives through " + o->barrier + " at z " + std::to_string(o->z));
      }
  }

  // Every combination of shown and hidden barriers.
  std::vector<std::vector<Option>> choices;
  long long total = 1;
  for (auto& n : seg.nodes) {
    auto opts = Options(n);
    if (opts.size() > 1) {
      total *= static_cast<long long>(opts.size());
      choices.push_back(std::move(opts));
    } else if (!opts.empty() && !opts.front().empty()) {
      choices.push_back(std::move(opts));
    }
  }
  if (total > m.maxCombinations) return fail("has too many shown/hidden combinations to check");
  std::vector<size_t> pick(choices.size(), 0);
  for (long long c = 0; c < total; ++c) {
    Grid grid(m, seg.length);
    std::ostringstream hidden;
    for (size_t i = 0; i < choices.size(); ++i) {
      const Option& opt = choices[i][pick[i]];
      if (choices[i].size() > 1) hidden << " [choice " << i << ":" << pick[i] << "]";
      for (const PlacedNode* b : opt) {
        const BarrierKindDef* k = content.Barrier(b->barrier);
        BarrierLayout lay = LayoutBarrier(*k, b->cars, b->ramp);
        const bool oncoming = k->speedMove < 0;
        const float reach = oncoming ? OncomingReach(content.chain.numEditSpeed, k->speedMove, run.movingBarriersStart) : 0.0f;
        for (auto& p : lay.parts) grid.AddPart(p, BarrierPosition(*b), oncoming, reach);
      }
    }
    grid.ResolveSurfaces();
    for (float sg : {run.startSpeed, run.topSpeed}) {
      const float v = content.chain.numEditSpeed * sg;
      int lane = FailingStartLane(grid, m, v);
      if (lane != 2) {
        std::ostringstream w;
        w << "no way through from lane " << lane << " at game speed " << sg << hidden.str();
        return fail(w.str());
      }
    }
    ++rep.combinations;
    // Counts up like an odometer with the first choice turning fastest: for choices of 2 and 3
    // options the order is 00, 10, 01, 11, 02, 12.
    for (size_t i = 0; i < pick.size(); ++i) {
      if (++pick[i] < choices[i].size()) break;
      pick[i] = 0;
    }
  }
  return rep;
}

}  // namespace velgrim
