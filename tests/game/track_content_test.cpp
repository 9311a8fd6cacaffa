// The shipped track content: it loads, every segment can be run through in every
// combination of shown and hidden barriers, and what lies on it is placed sensibly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <unistd.h>

#include "game/runner/character_data.h"
#include "game/state/run_tuning.h"
#include "game/track/passability.h"
#include "game/track/track_content.h"
#include "game/track/track_layout.h"

namespace velgrim {
using vg::Vec3;
namespace {

const TrackContent& Content() { return GameTrackContent(); }

TEST(TrackContent, ShipsThemedScenesSegmentsAndBarrierKinds) {
  const TrackContent& c = Content();
  std::set<std::string> themes;
  for (int i : c.normalScenes) themes.insert(c.scenes[static_cast<size_t>(i)].theme);
  EXPECT_GE(themes.size(), 3u);
  EXPECT_GE(c.bonusScenes.size(), 1u);
  EXPECT_GE(c.segments.size(), 30u);
  int withAlternatives = 0;
  for (auto& [code, s] : c.segments) withAlternatives += s.alternatives.empty() ? 0 : 1;
  EXPECT_GE(withAlternatives, 6);
  std::set<BarrierShape> shapes;
  bool oncoming = false, ramp = false;
  for (auto& [code, s] : c.segments)
    for (auto& n : s.nodes)
      if (n.kind == PlacedNode::Kind::barrier) {
        // The loader rejects a node with an unknown kind, so the lookup finds one. The stand-bys
        // in other are not looked at here, so a shape counts only if a segment places it directly.
        const BarrierKindDef* k = c.Barrier(n.barrier);
        shapes.insert(k->shape);
        oncoming = oncoming || k->speedMove < 0;
        ramp = ramp || n.ramp;
      }
  EXPECT_EQ(shapes.size(), 5u) << "low, high, train, wall and cones all in use";
  EXPECT_TRUE(oncoming);
  EXPECT_TRUE(ramp);
}

TEST(TrackContent, EveryPowerUpLiesInEveryNormalScene) {
  const TrackContent& c = Content();
  const TypeItems wanted[] = {TypeItems::key,        TypeItems::sneaker,      TypeItems::magnet,
                              TypeItems::jetpack,    TypeItems::trampoline,   TypeItems::xpoint,
                              TypeItems::hoverboard, TypeItems::scoreBooster, TypeItems::headStart,
                              TypeItems::mysteryBox, TypeItems::hoverbike,    TypeItems::balloon,
                              TypeItems::missions,   TypeItems::challenge,    TypeItems::roadBonus};
  for (int idx : c.normalScenes) {
    const SceneDef& sc = c.scenes[static_cast<size_t>(idx)];
    std::set<TypeItems> found;
    // Walks the listed codes only: an item that lies on an alternative alone does not count, while
    // one that stands by in other does.
    for (auto& code : sc.codes)
      for (auto& n : c.Segment(code)->nodes) {
        if (n.kind == PlacedNode::Kind::item) found.insert(n.item);
        for (auto& o : n.other)
          if (o.kind == PlacedNode::Kind::item) found.insert(o.item);
      }
    for (TypeItems t : wanted) EXPECT_TRUE(found.count(t)) << sc.name << " lacks " << ItemKindName(t);
  }
}

// A climb (jetpack, hoverbike, trampoline) that starts shortly before a tunnel or a bridge
// would carry the hero up through its roof: at every speed of the track the hero must pass
// wholly under a span or already be over it.
TEST(TrackContent, NoClimbRisesIntoATunnelOrABridge) {
  const TrackContent& c = Content();
  const HeroTuning& hero = GameCharacters().characters.front().tuning;
  const float heroHeight = hero.colliderScale.y;
  struct Climb {
    float height, speed, trackFactor;  // the track runs faster during a flight
  };
  // Gives the ceiling of the climb, its speed upwards and how much faster the track runs during
  // it; an item that starts no climb gives nothing. For the trampoline only three quarters of the
  // flight factor apply.
  auto climbOf = [&](TypeItems kind) -> std::optional<Climb> {
    const float fly = GameRunTuning().flightFactor;
    if (kind == TypeItems::jetpack) return Climb{hero.jumpRocketHeight, hero.numSpeedAct * hero.speedJumpRocket, fly};
    if (kind == TypeItems::hoverbike) return Climb{hero.jumpCableHeight, hero.numSpeedAct * hero.speedJumpCable, fly};
    if (kind == TypeItems::trampoline)
      return Climb{hero.jumpJumperHeight, hero.numSpeedAct * hero.speedJumpJumper, fly * 0.75f};
    return std::nullopt;
  };
  struct Span {
    float start, length, bottom, top;  // along the segment from its centre
  };
  auto spansOf = [](const SegmentDef& s) {
    std::vector<Span> out;
    for (const std::string& d : s.decor) {
      if (d == "tunnel") {
        // A tunnel's length follows from that of its segment. The hero must stay below the
        // underside of its roof or above the top of its block; this check treats what lies between
        // as solid.
        const TunnelShape t = TunnelShapeFor(s.length);
        out.push_back({-t.length * 0.5f, t.length, t.roofY - t.roofHeight * 0.5f, t.blockY + t.blockHeight * 0.5f});
      } else if (d == "bridge") {
        const BridgeShape b;
        out.push_back({-b.depth * 0.5f, b.depth, b.deckY - b.deckHeight * 0.5f, b.deckY + b.deckHeight * 0.5f});
      }
    }
    return out;
  };
  for (int idx : c.normalScenes) {
    const SceneDef& sc = c.scenes[static_cast<size_t>(idx)];
    const size_t n = sc.codes.size();
    // The modulo lets the list run on from its end to its start, as the chain does. Alternatives
    // are taken whatever their percentRan, so a rare pairing is checked like a common one.
    auto choicesAt = [&](size_t pos) {
      std::vector<const SegmentDef*> out{c.Segment(sc.codes[pos % n])};
      for (const std::string& alt : out.front()->alternatives) out.push_back(c.Segment(alt));
      return out;
    };
    for (size_t pos = 0; pos < n; ++pos)
      for (const SegmentDef* from : choicesAt(pos))
        for (const PlacedNode& item : from->nodes) {
          if (item.kind != PlacedNode::Kind::item) continue;
          const std::optional<Climb> climb = climbOf(item.item);
          if (!climb) continue;
          // The range of track speeds from the start of a run to the top of the ramp; the time the
          // hero has before a span depends on it.
          const float slow = c.chain.numEditSpeed * GameRunTuning().startSpeed * climb->trackFactor;
          const float fast = c.chain.numEditSpeed * GameRunTuning().topSpeed * climb->trackFactor;
          // The climb slows to two thirds of its speed as it goes on.
          auto lowest = [&](float t) { return std::min(climb->height, item.y + climb->speed / 1.5f * t); };
          auto highest = [&](float t) { return std::min(climb->height, item.y + climb->speed * t); };
          // `reach` ahead of the pickup, the span must pass wholly over the hero or under it.
          auto check = [&](const Span& sp, float reach, const SegmentDef& where) {
            const bool under = highest((reach + sp.length) / slow) + heroHeight <= sp.bottom;
            const bool over = lowest(std::max(0.0f, reach) / fast) >= sp.top;
            EXPECT_TRUE(under || over) << sc.name << ": the " << ItemKindName(item.item) << " of " << from->code
                                       << " at " << item.z << " climbs into the roof of " << where.code;
          };
          for (const Span& sp : spansOf(*from))
            if (sp.start + sp.length > item.z) check(sp, sp.start - item.z, *from);
          // Every chain that can follow, as far as the slowest climb gets.
          std::function<void(size_t, float)> walk = [&](size_t at, float ahead) {
            if (ahead > fast * climb->height / (climb->speed / 1.5f)) return;
            for (const SegmentDef* next : choicesAt(at)) {
              // A span's start counts from the centre of its segment, hence the half length: 20
              // ahead, a segment of 40 and a start of -5 give a reach of 35.
              for (const Span& sp : spansOf(*next)) check(sp, ahead + next->length * 0.5f + sp.start, *next);
              walk(at + 1, ahead + next->length);
            }
          };
          // An item at z 10 on a segment of 60 has 30 - 10 = 20 units to the edge.
          walk(pos + 1, from->length * 0.5f - item.z);
        }
  }
}

TEST(TrackContent, EverySegmentIsPassableInEveryCombination) {
  const TrackContent& c = Content();
  int combinations = 0;
  for (auto& [code, s] : c.segments) {
    PassReport r = CheckSegmentPassable(c, s, GameRunTuning());
    EXPECT_TRUE(r.ok) << r.problem;
    combinations += r.combinations;
  }
  EXPECT_GT(combinations, static_cast<int>(c.segments.size()));
}

// The model itself must reject what a player could not get through.
TEST(TrackContent, PassabilityRejectsBlockedRows) {
  TrackContent c = Content();
  struct Case {
    const char* what;
    std::vector<PlacedNode> nodes;
    bool ok;
  };
  auto barrier = [](const char* kind, int lane, float z, int percent = 100) {
    PlacedNode n;
    n.kind = PlacedNode::Kind::barrier;
    n.barrier = kind;
    n.lane = lane;
    n.z = z;
    n.percentShow = percent;
    return n;
  };
  auto train = [&](int lane, float z, int cars, bool ramp = false) {
    PlacedNode n = barrier("train", lane, z);
    n.cars = cars;
    n.ramp = ramp;
    return n;
  };
  // Shows the low barrier half of the time and the wall otherwise. With trains on both sides only
  // the first form can be passed, so the segment has to fail although a run may get through.
  PlacedNode wallOr = barrier("barrierLow", 0, 0, 50);
  wallOr.other.push_back(barrier("wall", 0, 0));
  // ok is the expected verdict. Three plain trains side by side block the track, while a ramp on
  // the middle one opens a way over them; low barriers across all lanes can be passed, walls
  // cannot.
  const Case cases[] = {
      {"three trains side by side", {train(-1, 0, 2), train(0, 0, 2), train(1, 0, 2)}, false},
      {"a ramp leads over three trains", {train(-1, 0, 2), train(0, -6, 2, true), train(1, 0, 2)}, true},
      {"low barriers in every lane", {barrier("barrierLow", -1, 0), barrier("barrierLow", 0, 0), barrier("barrierLow", 1, 0)}, true},
      {"low and high stacked in one lane, trains beside",
       {train(-1, 0, 2), barrier("barrierLow", 0, 0), barrier("barrierHigh", 0, 1), train(1, 0, 2)}, false},
      {"walls across the track", {barrier("wall", -1, -6), barrier("wall", 0, -6), barrier("wall", 1, -6)}, false},
      {"a wall that only shows when the low barrier does not",
       {train(-1, 0, 2), wallOr, train(1, 0, 2)}, false},
      {"a barrier in the free end of the segment", {barrier("barrierLow", 0, 25)}, false},
      {"an oncoming train out of a short segment's start", {barrier("trainMoving", 0, -10)}, false},
  };
  for (const Case& cs : cases) {
    SegmentDef s;
    s.code = "T";
    // 60 long with its centre at 0 reaches from -30 to 30, so the barrier at 25 stands 5 from the
    // end.
    s.length = 60;
    s.nodes = cs.nodes;
    for (auto& n : s.nodes) n.z = n.z;  // centres given
    PassReport r = CheckSegmentPassable(c, s, GameRunTuning());
    EXPECT_EQ(r.ok, cs.ok) << cs.what << ": " << r.problem;
  }
}

TEST(TrackContent, CoinsFloatClearOfBarriersAndWithinReach) {
  const TrackContent& c = Content();
  for (const auto& entry : c.segments) {
    // Named here, not bound: clang 14 cannot capture a structured binding in a lambda.
    const std::string& code = entry.first;
    const SegmentDef& s = entry.second;
    // Barrier boxes that can stand on the segment (any choice).
    // A stand-by only shows when its owner does not, so a node's own choices never meet.
    struct Box { Vec3 lo, hi; size_t owner; };
    std::vector<Box> boxes;
    // Shared by both walks below: the loops count it up and the lambdas read it by reference, so a
    // stand-by at any depth carries the index of its top-level node.
    size_t owner = 0;
    std::function<void(const PlacedNode&)> collect = [&](const PlacedNode& n) {
      if (n.kind == PlacedNode::Kind::barrier) {
        BarrierLayout lay = LayoutBarrier(*c.Barrier(n.barrier), n.cars, n.ramp);
        for (auto& p : lay.parts) {
          if (p.role == ColliderPart::Role::ramp) continue;  // the wedge: coins run up its top
          Vec3 cpos = BarrierPosition(n) + p.center;
          boxes.push_back({cpos - p.size * 0.5f, cpos + p.size * 0.5f, owner});
        }
      }
      for (auto& o : n.other) collect(o);
    };
    for (owner = 0; owner < s.nodes.size(); ++owner) collect(s.nodes[owner]);
    std::function<void(const PlacedNode&)> check = [&](const PlacedNode& n) {
      std::vector<Vec3> points = n.kind == PlacedNode::Kind::coins ? CoinPositions(n) : std::vector<Vec3>{};
      if (n.kind == PlacedNode::Kind::item) points.push_back(ItemPosition(n));
      for (Vec3 p : points) {
        EXPECT_LE(std::fabs(p.z), s.length * 0.5f) << code << " coin or item off the segment at z " << p.z;
        EXPECT_LE(p.y, 5.5f + 1.3f + 4.0f) << code << " coin out of reach at y " << p.y;
        for (auto& b : boxes) {
          if (b.owner == owner) continue;
          // The box is taken half a unit taller at the top and the bottom but not wider or longer.
          // One from y 0 to 1 rejects points between -0.5 and 1.5; a point exactly on the edge
          // passes.
          bool inside = p.x > b.lo.x && p.x < b.hi.x && p.y > b.lo.y - 0.5f && p.y < b.hi.y + 0.5f && p.z > b.lo.z &&
                        p.z < b.hi.z;
          EXPECT_FALSE(inside) << code << ": a coin or item at (" << p.x << ", " << p.y << ", " << p.z
                               << ") sits inside a barrier";
        }
      }
      for (auto& o : n.other) check(o);
    };
    for (owner = 0; owner < s.nodes.size(); ++owner) check(s.nodes[owner]);
  }
}

TEST(TrackContent, MalformedFilesGiveAClearError) {
  namespace fs = std::filesystem;
  const fs::path src = TrackContentDir();
  const fs::path dir = fs::temp_directory_path() / ("velgrim-track-" + std::to_string(::getpid()));
  struct Case {
    const char* file;
    std::string from, to;
    const char* message;
  };
  // Each case makes one edit to a copy of the shipped files; message is a piece of the expected
  // error text. from has to match the shipped file to the letter, spaces included.
  const Case cases[] = {
      {"downtown.json", "\"barrier\": \"barrierHigh\"", "\"barrier\": \"nope\"", "unknown barrier kind"},
      {"downtown.json", "\"lane\": 1,", "\"lane\": 4,", "lanes are -1, 0 and 1"},
      {"park.json", "\"P11\"]", "\"P99\"]", "has no segment"},
      {"barriers.json", "\"clearance\": 1.6,", "\"clearance\": 9,", "clearance"},
      {"rules.json", "\"normalScenes\": [0, 1, 2]", "\"normalScenes\": [3]", "normalScenes"},
      {"harbour.json", "{", "[", "harbour.json"},
  };
  for (const Case& cs : cases) {
    // Clears the edit of the case before; the copy would also fail on files that already exist, as
    // no overwrite option is given.
    fs::remove_all(dir);
    fs::copy(src, dir, fs::copy_options::recursive);
    std::ifstream in(dir / cs.file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    size_t at = text.find(cs.from);
    ASSERT_NE(at, std::string::npos) << cs.from;
    text.replace(at, cs.from.size(), cs.to);
    // The unnamed stream is closed at the end of the statement, so the text is written out before
    // LoadTrackContent reads it.
    std::ofstream(dir / cs.file) << text;
    try {
      LoadTrackContent(dir.string());
      // Reached only when the load did not throw; an error of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << cs.message << ": no error";
    } catch (const TrackContentError& e) {
      EXPECT_NE(std::string(e.what()).find(cs.message), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velgrim
