#include "game/track/track_builder.h"

#include "engine/core/log.h"
#include "game/runner/camera_tuning.h"
#include "game/runner/move_to_magnet.h"
#include "game/state/loading/game_sounds.h"
#include "game/track/barrier_controller.h"
#include "game/track/bonus_road_down.h"
#include "game/track/barrier_information.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/high_items_controller.h"
#include "game/track/item_kinds.h"
#include "game/track/terrain_information.h"
#include "game/track/track_ambience.h"
#include "game/track/track_effects.h"
#include "game/track/track_layout.h"
#include "game/track/track_colliders.h"
#include "game/track/track_look.h"

namespace velgrim {

using vg::Object;
using vg::Vec3;
using vg::World;

namespace {

constexpr float kFenceX = 8.6f;
constexpr float kFenceHeight = 12.0f;  // taller than any jump: nobody leaves the track over it

float SpinSpeed(TypeItems kind) {
  switch (kind) {
    case TypeItems::coin: return 150;
    case TypeItems::nextGate:
    case TypeItems::startTunner:
    case TypeItems::endTunner: return 0;
    case TypeItems::roadBonus: return 40;
    case TypeItems::challenge: return 0;  // a letter faces the runner, so it reads
    default: return 90;
  }
}

struct SegmentBuild {
  World& w;
  const TrackContent& c;
  const SegmentDef& s;
  TerrainInformation* info;
  int groups = 0;
};

Object* BuildNode(SegmentBuild& b, const PlacedNode& n, bool standBy);

// The coin sparkles are parented to the coin they play on and stay there until another coin
// takes them: room for all of them, so showing one never allocates.
void ReserveSparkleRoom(Object* coin, const TrackContent& c) {
  coin->ReserveChildren(coin->children().size() + static_cast<size_t>(c.sky.sparkles));
}

Object* BuildCoins(SegmentBuild& b, const PlacedNode& n, Object* container) {
  Object* group = b.w.CreateObject("Coins " + std::to_string(b.groups++), container);
  for (Vec3 p : CoinPositions(n)) {
    Object* coin = BuildItem(b.w, group, TypeItems::coin, b.s.theme);
    coin->transform.localPosition = p;
    ReserveSparkleRoom(coin, b.c);
  }
  return group;
}

// Builds a node under its container; a stand-by of it goes under the insteads.
Object* BuildNode(SegmentBuild& b, const PlacedNode& n, bool standBy) {
  Object* built = nullptr;
  switch (n.kind) {
    case PlacedNode::Kind::coins:
      built = BuildCoins(b, n, standBy ? b.info->coinInsteads : b.info->coinDisplays);
      break;
    case PlacedNode::Kind::barrier:
      built = BuildBarrier(b.w, standBy ? b.info->containInsteads : b.info->containDisplays, b.c, n, b.s.theme);
      built->GetComponent<BarrierController>()->percentShow = n.percentShow;
      break;
    case PlacedNode::Kind::item: {
      built = BuildItem(b.w, standBy ? b.info->containInsteads : b.info->containDisplays, n.item, b.s.theme);
      built->transform.localPosition = ItemPosition(n);
      built->GetComponent<ItemInformation>()->percentShow = n.percentShow;
      break;
    }
  }
  if (!n.other.empty()) {
    Object* other = BuildNode(b, n.other.front(), true);
    if (auto* bc = built->GetComponent<BarrierController>()) bc->objectOther = other;
    if (auto* it = built->GetComponent<ItemInformation>()) it->objectOther = other;
  }
  return built;
}

}  // namespace

std::string TerrainTemplateName(const std::string& code) { return "Terrain/" + code; }

Object* BuildItem(World& w, Object* parent, TypeItems kind, const std::string& theme) {
  World::BuildScope scope(w);  // the magnet's pull below is made disabled, never enabled
  Object* root = w.CreateObject(std::string("Item ") + ItemKindName(kind), parent);
  auto* info = root->AddComponent<ItemInformation>();
  info->typeItem = kind;
  info->speedRotate = SpinSpeed(kind);
  const bool marker = IsMarkerItem(kind);
  if (kind == TypeItems::nextGate) {
    Object* follow = w.CreateObject("PointFollow", root);
    follow->transform.localPosition = GameCameraTuning().gatePoint;
    info->pointFllow = follow;
  }
  // Tokens show one of the registered models, the one their goal needs when they start. The
  // copies are kept under the token, so each is made once: a full set for every token would
  // double the cost of a frame in play for models most tokens never show.
  if (kind == TypeItems::missions || kind == TypeItems::challenge) {
    w.CreateObject(kTokenModels, root);
  } else if (!marker) {
    Object* mesh = w.CreateObject("Mesh", root);
    info->meshShow = mesh;
    AttachItemLook(w, mesh, kind, theme);
  }
  AttachItemTrigger(root, kind);
  // The magnet's pull comes with the coin, idle, rather than being added when it is caught.
  if (kind == TypeItems::coin) root->AddComponent<MoveToMagnet>()->SetEnabled(false);
  return root;
}

Object* BuildBarrier(World& w, Object* parent, const TrackContent& c, const PlacedNode& n, const std::string& theme) {
  const BarrierKindDef& k = *c.Barrier(n.barrier);
  const BarrierLayout lay = LayoutBarrier(k, n.cars, n.ramp);
  Object* root = w.CreateObject("Barrier " + k.name, parent);
  root->transform.localPosition = BarrierPosition(n);
  auto* bc = root->AddComponent<BarrierController>();
  bc->lengthBarrier = lay.lengthBarrier;
  bc->speedMove = k.speedMove;
  bc->farMoreHide = k.farMoreHide;
  bc->percentPlay = k.percentPlay;
  if (k.horn) bc->audioHorn = GameClip("Horn");
  Object* parts = w.CreateObject("Parts", root);
  for (const ColliderPart& p : lay.parts) {
    Object* o = w.CreateObject("Part", parts);
    o->transform.localPosition = p.center;
    // A unit box scaled: its y plus half its scale is its top, as the hero's contact test reads it.
    if (p.role != ColliderPart::Role::ramp) o->transform.localScale = p.size;
    auto* bi = o->AddComponent<BarrierInformation>();
    bi->typeBarrier = p.typeBarrier;
    bi->typeFalling = p.typeFalling;
    bi->supportSkis = p.supportSkis;
    bi->neverDestroy = p.neverDestroy;
    bi->parentBarrier = root;
    AttachBarrierCollider(o, p);
  }
  Object* model = w.CreateObject("Model", root);
  if (k.lights) {
    bc->listLights = w.CreateObject("Lights", root);
    bc->listLights->SetActive(false);
  }
  AttachBarrierLook(w, model, bc->listLights, k, lay, n.cars, n.ramp, *c.Theme(theme));
  return root;
}

Object* BuildSegment(World& w, const TrackContent& c, const SegmentDef& s) {
  Object* root = w.CreateObject("Terrain " + s.code);
  auto* info = root->AddComponent<TerrainInformation>();
  info->codeTerrain = s.code;
  info->lengthTerrain = s.length;
  info->listTerrainRan = s.alternatives;
  info->percentRan = s.percentRan;
  info->supportMenu = s.supportMenu;
  info->handelPerTime = c.chain.handelPerTime;
  const ThemeDef& theme = *c.Theme(s.theme);

  Object* ground = w.CreateObject("Ground", root);
  // The road surface: ground under the whole segment, less the holes trap plates fill.
  for (const GroundPiece& g : GroundPieces(s, kFenceX + 1)) {
    Object* slab = w.CreateObject("Surface", ground);
    slab->transform.localPosition = {(g.x0 + g.x1) * 0.5f, -0.5f, (g.z0 + g.z1) * 0.5f};
    slab->transform.localScale = {g.x1 - g.x0, 1, g.z1 - g.z0};
    AttachGroundCollider(slab);
  }
  // Fences beside the outer lanes: a sideways run into them is a knock, never a way out.
  for (int side : {-1, 1}) {
    Object* fence = w.CreateObject(side < 0 ? "FenceLeft" : "FenceRight", ground);
    fence->transform.localPosition = {static_cast<float>(side) * kFenceX, kFenceHeight * 0.5f, 0};
    fence->transform.localScale = {0.4f, kFenceHeight, s.length};
    auto* bi = fence->AddComponent<BarrierInformation>();
    bi->isWallLeft = side < 0;
    bi->isWallRight = side > 0;
    bi->neverDestroy = true;
    bi->typeFalling = TypeFalling::back;
    AttachFenceCollider(fence);
  }
  // The set pieces are solid where they are drawn over the track: the hero's ceiling check
  // finds them, and so does the camera, which keeps under them.
  auto solid = [&](const char* name, vg::Vec3 at, vg::Vec3 size) {
    Object* piece = w.CreateObject(name, ground);
    piece->transform.localPosition = at;
    piece->transform.localScale = size;
    AttachSpanCollider(piece);
  };
  for (const std::string& d : s.decor) {
    if (d == "tunnel") {
      const TunnelShape t = TunnelShapeFor(s.length);
      solid("Ceiling", {0, t.roofY, 0}, {t.width, t.roofHeight, t.length});
      solid("Block", {0, t.blockY, 0}, {t.width, t.blockHeight, t.length - 2});
    }
    if (d == "bridge") {
      const BridgeShape b;
      solid("Deck", {0, b.deckY, 0}, {b.width, b.deckHeight, b.depth});
    }
  }
  // Fence lamps blink through red, green and yellow, each segment on its own beat.
  {
    Object* lamps = AttachFenceLamps(w, ground, s.length, kFenceX);
    auto* lights = lamps->AddComponent<ChangeLightFence>();
    lights->lightRed = FenceLights().red;
    lights->lightGreen = FenceLights().green;
    lights->lightYellow = FenceLights().yellow;
  }
  Object* props = w.CreateObject("Props", root);
  info->objectTwoSide = props;
  AttachSegmentLook(w, ground, props, theme, s, kFenceX);

  info->containDisplays = w.CreateObject("Displays", root);
  info->containInsteads = w.CreateObject("Insteads", root);
  info->coinDisplays = w.CreateObject("CoinDisplays", root);
  info->coinInsteads = w.CreateObject("CoinInsteads", root);
  SegmentBuild b{w, c, s, info};
  for (const PlacedNode& n : s.nodes) BuildNode(b, n, false);
  // Trap plates are displays: the segment's restart puts a fallen plate back in its hole.
  for (const TrapPlateDef& t : s.traps) {
    const vg::Vec2 strip = LaneStrip(t.lane, kFenceX + 1);
    Object* plate = w.CreateObject("TrapPlate", info->containDisplays);
    plate->transform.localPosition = {(strip.x + strip.y) * 0.5f, 0, t.z};
    Object* slab = w.CreateObject("Slab", plate);
    slab->transform.localPosition = {0, -0.5f, 0};
    slab->transform.localScale = {strip.y - strip.x, 1, t.length};
    AttachGroundCollider(slab);
    auto* trap = slab->AddComponent<BonusRoadDown>();
    trap->parentTran = plate;
    trap->percentPlay = t.percentPlay;
    AttachTrapPlateLook(w, plate, theme, {strip.y - strip.x, t.length}, LaneX(t.lane) - plate->transform.localPosition.x);
  }
  // The sky lane's coins and items ride on the newest segment.
  root->ReserveChildren(root->children().size() + static_cast<size_t>(c.sky.coins) + c.sky.items.size());
  return root;
}

void RegisterTrackTemplates(const TrackContent& content) {
  // The hero carries a copy named as the balloon pickup it took.
  vg::Templates::Register(std::string("Item ") + ItemKindName(TypeItems::balloon), [](World& w) {
    Object* balloon = w.CreateObject(std::string("Item ") + ItemKindName(TypeItems::balloon));
    AttachCarriedBalloonLook(w, balloon);
    return balloon;
  });
  for (const auto& [code, seg] : content.segments) {
    const TrackContent* c = &content;
    const SegmentDef* s = &seg;
    vg::Templates::Register(TerrainTemplateName(code), [c, s](World& w) { return BuildSegment(w, *c, *s); });
  }
}

Object* CreatePoolTerrainsObject(World& w, const TrackContent& content) {
  RegisterTrackTemplates(content);
  Object* o = w.CreateObject("PoolTerrains");
  auto* pool = o->AddComponent<CreatePoolTerrains>();
  for (const auto& [code, seg] : content.segments) pool->listTypeTerrain.push_back({code, TerrainTemplateName(code)});
  for (const SceneDef& sc : content.scenes) pool->listSceneTerrain.push_back({sc.codes});
  return o;
}

Object* CreatePoolOthersObject(World& w, const TrackContent& content) {
  Object* o = w.CreateObject("PoolOthers");
  auto* high = o->AddComponent<HighItemsController>();
  const SkyLaneTuning& t = content.sky;
  high->heighItems = t.heighItems;
  high->farMaxItems = t.farMaxItems;
  high->rangeChange = t.rangeChange;
  high->percentItems = t.percentItems;
  high->distance = t.distance;
  const std::string theme = content.scenes.front().theme;
  Object* coins = w.CreateObject("SkyCoins", o);
  for (int i = 0; i < t.coins; ++i) {
    Object* coin = BuildItem(w, coins, TypeItems::coin, theme);
    coin->GetComponent<ItemInformation>()->heightItem = true;
    ReserveSparkleRoom(coin, content);
    high->listCoins.push_back(coin);
  }
  Object* items = w.CreateObject("SkyItems", o);
  for (TypeItems kind : t.items) {
    Object* item = BuildItem(w, items, kind, theme);
    item->GetComponent<ItemInformation>()->heightItem = true;
    ReserveSparkleRoom(item, content);  // sky items sparkle as they show, like coins
    high->listItems.push_back(item);
  }
  auto effects = [&](const char* name, int count, EffectKind kind, std::vector<Object*>& out) {
    Object* holder = w.CreateObject(name, o);
    for (int i = 0; i < count; ++i) {
      Object* fx = w.CreateObject(std::string(name) + " " + std::to_string(i), holder);
      BuildEffect(w, fx, kind);
      fx->SetActive(false);
      out.push_back(fx);
    }
  };
  effects("ParCoins", t.sparkles, EffectKind::sparkle, high->listParCoins);
  effects("ParEatCoins", t.eatCoinEffects, EffectKind::eatCoin, high->listParEatCoins);
  effects("ParEatItems", t.eatItemEffects, EffectKind::eatItem, high->listParEatItems);
  // Sky coins and items come back here when a flight ends.
  o->ReserveChildren(o->children().size() + high->listCoins.size() + high->listItems.size());
  return o;
}

}  // namespace velgrim
