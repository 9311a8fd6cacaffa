#pragma once
// The track's content as designers write it: terrain scenes, their segments with barriers,
// coins and items, the barrier kinds, the themes' looks and the chain's tuning. Read once
// at start-up from assets/track/*.json; nothing of it is in code.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"

namespace velgrim {

class TrackContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr float kLaneWidth = 5.0f;  // lanes -1, 0, 1 at x = -5, 0, 5
constexpr float LaneX(int lane) { return kLaneWidth * static_cast<float>(lane); }

// How a barrier kind is shaped; decides its model and its collider parts.
enum class BarrierShape {
  lowBarrier,   // striped bar on legs: jump over it
  highBarrier,  // striped beam on posts: duck under it
  train,        // standing train of 1..n cars; optional ramp car up onto its roof
  wall,         // long hoarding in a lane; the hoverboard rides up its side
  cones,        // roadworks: a slowing stumble, never the end of the run
};

struct BarrierKindDef {
  std::string name;
  BarrierShape shape = BarrierShape::lowBarrier;
  float width = 4.2f;   // across the lane
  float height = 1.2f;  // top (train: roof height)
  float length = 1.0f;  // along z; per car for trains
  float clearance = 0;  // highBarrier: underside of the beam
  float rampLength = 10;
  float speedMove = 0;  // per physics step, times the game speed; < 0 oncoming
  float farMoreHide = 0;
  int percentPlay = 100;
  bool horn = false;
  bool lights = false;
  bool supportSkis = false;
  TypeBarrier typeBarrier = TypeBarrier::normal;
  TypeFalling typeFalling = TypeFalling::back;
  std::string palette;  // "train", "barrier", ... colour set of the theme to paint it with
};

enum class CoinPattern { line, arc };

// One thing laid out on a segment. z is along the segment, its centre at 0.
struct PlacedNode {
  enum class Kind { barrier, item, coins };
  Kind kind = Kind::coins;
  int lane = 0;
  float z = 0;           // barriers: centre of their length; coin lines: first coin
  float from = kNoFrom;  // barriers may give their near end instead of "z"
  static constexpr float kNoFrom = -1e9f;
  float y = 0;  // surface under an item or coin line (a train roof for example)
  int percentShow = 100;
  // barrier
  std::string barrier;
  int cars = 1;
  bool ramp = false;
  // item
  TypeItems item = TypeItems::coin;
  // coins
  CoinPattern pattern = CoinPattern::line;
  int count = 1;
  float spacing = 4;
  int toLane = 0;       // line: lane at its last coin (a lane-change hint)
  float toY = 0;        // line: surface at its last coin (coins up a ramp)
  float height = 3.5f;  // arc: peak above the surface
  // stand-by shown in this node's place when it is not shown (0 or 1 entries)
  std::vector<PlacedNode> other;
};

// A trap plate of the bonus road: it fills a hole in one lane's ground and drops away once the
// hero has stood on it (game/track/bonus_road_down.h).
struct TrapPlateDef {
  int lane = 0;
  float z = 0;        // centre
  float length = 8;   // along z
  int percentPlay = 100;
};

struct SegmentDef {
  std::string code;
  std::string theme;
  float length = 60;
  bool supportMenu = true;
  int percentRan = 0;
  std::vector<std::string> alternatives;
  std::vector<PlacedNode> nodes;
  std::vector<std::string> decor;  // extra set pieces: "tunnel", "bridge"
  int buildingSeed = 0;            // varies the city blocks beside the track
  std::vector<TrapPlateDef> traps;
};

struct ThemeDef {
  std::string name;
  vg::Color ground, ballast, sleeper, rail, fence, sidewalk;
  vg::Color sky, fog;
  std::vector<vg::Color> buildings;
  vg::Color windowLit, windowDark, roofTrim;
  float buildingMin = 8, buildingMax = 30;
  std::vector<std::string> props;  // decorations beside the track
  std::map<std::string, std::vector<vg::Color>> palettes;  // barrier paint sets
};

struct SceneDef {
  std::string name;
  std::string theme;
  bool bonus = false;
  std::vector<std::string> codes;  // chain order
};

struct ChainTuning {
  float numEditSpeed = 0.75f;
  float pointBySpeed = 1;
  float destanShowMore = 15;
  int maxShowTerrainFront = 4;
  int maxShowTerrainBack = 4;
  float distanEffect = 3;
  float speedEffect = 0.25f;
  int handelPerTime = 10;
};

struct SkyLaneTuning {
  float heighItems = 27;
  float farMaxItems = 50;
  vg::Vec2 rangeChange{15, 30};
  int percentItems = 5;
  float distance = 5;
  int coins = 40;                 // sky coin pool
  std::vector<TypeItems> items;   // sky item pool
  int sparkles = 12;              // coin pop-in sparkles
  int eatCoinEffects = 8;
  int eatItemEffects = 4;
};

// What the passability check assumes of the hero (track units and seconds). The speeds it
// checks at are the run tuning's start and top speed.
struct PassModel {
  float jumpTime = 0.7f;        // take-off to landing
  float jumpClearFrom = 0.15f;  // part of the jump from which the feet clear a low barrier
  float jumpClearTo = 0.85f;
  float lowMax = 1.5f;          // highest top a plain jump clears
  float duckTime = 0.7f;
  float duckHeight = 1.2f;      // ducking hero fits below this
  float heroHeight = 2.2f;      // standing hero
  float laneChangeTime = 0.25f;
  float tailFree = 12;          // every segment ends with this much barrier-free track
  float slice = 0.5f;
  int maxCombinations = 4096;
};

struct TrackContent {
  ChainTuning chain;
  SkyLaneTuning sky;
  PassModel pass;
  std::vector<int> normalScenes;
  std::vector<int> bonusScenes;
  std::vector<SceneDef> scenes;                   // index = terrain scene index
  std::map<std::string, SegmentDef> segments;     // by code
  std::map<std::string, BarrierKindDef> barriers; // by name
  std::map<std::string, ThemeDef> themes;         // by name

  const SegmentDef* Segment(const std::string& code) const;
  const BarrierKindDef* Barrier(const std::string& name) const;
  const ThemeDef* Theme(const std::string& name) const;
};

// assets/track under $VELGRIM_ASSETS when set, else the build's asset folder.
std::string TrackContentDir();
// Reads rules.json and everything it names. Throws TrackContentError, one line naming the file
// and the entry, for anything missing, unreadable, malformed or out of range.
TrackContent LoadTrackContent(const std::string& dir);
// The same from files given by name ("rules.json", "barriers.json", ...); nullopt for a file
// that cannot be read. dir only names the files in messages.
using TrackFileReader = std::function<std::optional<std::string>(const std::string& name)>;
TrackContent LoadTrackContent(const TrackFileReader& read, const std::string& dir);
// The content of the game, read on first use from TrackContentDir().
const TrackContent& GameTrackContent();

TypeItems ItemKindFromName(const std::string& name);  // throws TrackContentError
const char* ItemKindName(TypeItems kind);

}  // namespace velgrim
