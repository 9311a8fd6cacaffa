/*
 * Builds the visible models of the track in code: items, barriers, track beds, city blocks, tokens
 * and pickup bursts. Shapes are put together part by part in a Model, which bakes a flat colour
 * into each part so that a whole object becomes one mesh under a shared material. Most meshes are
 * stored under a text key and built once; a segment's buildings, props and set pieces are built
 * afresh on each call from a generator seeded by the segment, so the order of random draws decides
 * how they look. The attach functions then hang the finished meshes on scene objects. Object names
 * and template names act as links between functions, since fading and token creation look things
 * up by them.
 */
#include "game/track/track_look.h"

#include <cmath>
#include <map>

#include "engine/core/random.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"
#include "game/state/loading/game_sounds.h"
#include "game/track/track_ambience.h"
#include "game/track/track_effects.h"

namespace velgrim {

using vg::Color;
using vg::Mat4;
using vg::Mesh;
using vg::Object;
using vg::Quat;
using vg::Vec2;
using vg::Vec3;
using vg::World;

namespace {

// ---- building blocks -------------------------------------------------------------------------

Color Shade(Color c, float f) { return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a}; }

// Parts appended into one mesh, each with its own flat colour.
class Model {
 public:
  // Each helper makes a temporary primitive of its final size and hands it to Add. Angles are in
  // degrees, so callers that compute in radians convert with kRad2Deg first.
  void Box(Vec3 c, Vec3 s, Color col, Vec3 euler = {}) { Add(*Mesh::Box(s), c, euler, col); }
  void Bevel(Vec3 c, Vec3 s, float bevel, Color col, Vec3 euler = {}) { Add(*Mesh::BevelBox(s, bevel), c, euler, col); }
  void Cyl(Vec3 c, float r, float h, Color col, Vec3 euler = {}, int seg = 12) { Add(*Mesh::Cylinder(r, h, seg), c, euler, col); }
  // The second count is cut to a whole number: the default 10 segments give 7, and 8 give 6.
  void Ball(Vec3 c, float r, Color col, int seg = 10) { Add(*Mesh::Sphere(r, seg, seg * 3 / 4), c, {}, col); }
  void Prism(const std::vector<Vec2>& profile, float depth, Vec3 c, Color col, Vec3 euler = {}) {
    Add(*Mesh::Extrude(profile, depth), c, euler, col);
  }
  // A flat rectangle facing `normal` (an axis, +-x or +-z), `size` wide and `height` tall: a
  // window seen only from the front needs two triangles, not a box's twelve.
  void Panel(Vec3 c, float size, float height, Vec3 normal, Color col) {
    // A normal along x makes the rectangle span z, and one along z makes it span x. The choice
    // looks at x alone, so a slanted normal would get an axis-aligned rectangle that doesn't match
    // it.
    const Vec3 across = std::abs(normal.x) > 0.5f ? Vec3{0, 0, size * 0.5f} : Vec3{size * 0.5f, 0, 0};
    const Vec3 up{0, height * 0.5f, 0};
    const Vec3 corners[4] = {c - across - up, c + across - up, c + across + up, c - across + up};
    mesh_.AddPolygon(corners, 4, normal, col);
  }
  // The scale is fixed at one, so a part's size must already be in its mesh. Rotation turns the
  // part about its own centre before it is moved to `c`.
  void Add(const Mesh& part, Vec3 c, Vec3 euler, Color col) { mesh_.Append(part, Mat4::TRS(c, Quat::Euler(euler), {1, 1, 1}), col); }
  bool empty() const { return mesh_.positions.empty(); }
  // Returns a copy, marked as changed once the parts are in. The renderer and the cache can then
  // share it after the Model itself is gone.
  std::shared_ptr<Mesh> Done() {
    auto m = std::make_shared<Mesh>(mesh_);
    m->Changed();
    return m;
  }

 private:
  Mesh mesh_;
};

// The map holds strong references and nothing removes entries, so a cached mesh stays alive until
// the program ends. Being a local static, it is created on first use. Access takes no lock, so the
// builders must not run on several threads at once.
std::map<std::string, std::shared_ptr<Mesh>>& Cache() {
  static std::map<std::string, std::shared_ptr<Mesh>> cache;
  return cache;
}

// `make` runs only when the key is new. Whatever changes the shape or the colours must therefore
// be part of the key, or a later caller gets the first caller's mesh. The returned mesh is shared,
// so editing it would alter each object that shows it.
template <class Make>
std::shared_ptr<Mesh> Cached(const std::string& key, Make make) {
  auto& c = Cache();
  auto it = c.find(key);
  if (it != c.end()) return it->second;
  Model m;
  make(m);
  auto mesh = m.Done();
  c[key] = mesh;
  return mesh;
}

// A null parent is allowed, and the backdrop city uses it to stand outside any segment. The name
// matters for set pieces, which SetSpanFaded finds by name.
Object* Show(World& w, Object* parent, const char* name, std::shared_ptr<Mesh> mesh,
             const std::shared_ptr<vg::Material>& mat = LitMaterial()) {
  Object* o = w.CreateObject(name, parent);
  o->AddComponent<vg::MeshRenderer>(std::move(mesh), mat);
  return o;
}

// An index past the end takes the last colour: asking a two-colour palette for entry 2 gives entry
// 1. The empty check must come first, because size() - 1 on an empty list would wrap round to a
// huge index.
Color Pal(const ThemeDef& t, const std::string& palette, size_t i, Color fallback) {
  auto it = t.palettes.find(palette);
  if (it == t.palettes.end() || it->second.empty()) return fallback;
  return it->second[std::min(i, it->second.size() - 1)];
}

// Goes round the star from straight up, with tips at radius r1 on even steps and notches at r0 on
// odd ones. Five points give 10 corners, 36 degrees apart.
std::vector<Vec2> StarProfile(float r0, float r1, int points) {
  std::vector<Vec2> p;
  for (int i = 0; i < points * 2; ++i) {
    const float a = vg::kPi * 0.5f + vg::kPi * static_cast<float>(i) / static_cast<float>(points);
    const float r = (i % 2 == 0) ? r1 : r0;
    p.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return p;
}

const Color kGold{1.0f, 0.76f, 0.12f, 1};
const Color kGoldLight{1.0f, 0.9f, 0.45f, 1};
const Color kWhite{0.95f, 0.95f, 0.95f, 1};
const Color kDark{0.14f, 0.15f, 0.18f, 1};
const Color kGreyC{0.62f, 0.65f, 0.7f, 1};

// ---- items -------------------------------------------------------------------------------------

void CoinModel(Model& m) {
  // Cylinders stand along y, so 90 degrees about x turns the coin's flat face towards z. The inner
  // disc and the bar are each a little thicker (0.14, 0.2, 0.24), so they stand out from the layer
  // beneath on both faces.
  m.Cyl({0, 0, 0}, 0.55f, 0.14f, kGold, {90, 0, 0}, 16);
  m.Cyl({0, 0, 0}, 0.38f, 0.2f, kGoldLight, {90, 0, 0}, 16);
  m.Box({0, 0, 0}, {0.12f, 0.42f, 0.24f}, kGold);
}

// Models are built around the origin, with the side the hero sees towards -z, where details such
// as the chest's lock sit. A kind without a case leaves the model empty.
void ItemModel(Model& m, TypeItems kind) {
  switch (kind) {
    case TypeItems::coin: CoinModel(m); break;
    case TypeItems::key: {
      const Color blue{0.3f, 0.65f, 1, 1};
      // Ten short boxes, each turned by its own angle, make the ring of the key. At radius 0.32
      // the ring is about 2.0 long, which ten boxes of 0.2 just close.
      for (int i = 0; i < 10; ++i) {
        const float a = 2 * vg::kPi * static_cast<float>(i) / 10.0f;
        m.Box({-0.4f + 0.32f * std::cos(a), 0.32f * std::sin(a), 0}, {0.16f, 0.2f, 0.12f}, blue, {0, 0, a * vg::kRad2Deg});
      }
      m.Box({0.3f, 0, 0}, {0.9f, 0.13f, 0.12f}, blue);
      m.Box({0.58f, -0.14f, 0}, {0.1f, 0.24f, 0.12f}, blue);
      m.Box({0.74f, -0.12f, 0}, {0.1f, 0.2f, 0.12f}, blue);
      break;
    }
    case TypeItems::sneaker: {
      const Color green{0.25f, 0.78f, 0.38f, 1};
      m.Box({0, -0.3f, 0}, {0.5f, 0.14f, 1.0f}, kWhite);
      m.Bevel({0, 0.02f, -0.15f}, {0.46f, 0.52f, 0.62f}, 0.08f, green);
      m.Bevel({0, -0.12f, 0.3f}, {0.46f, 0.26f, 0.42f}, 0.08f, green);
      for (float s : {-1.0f, 1.0f}) m.Box({s * 0.32f, 0.22f, -0.3f}, {0.05f, 0.28f, 0.5f}, kWhite, {0, 0, s * 25});
      break;
    }
    case TypeItems::magnet: {
      const Color red{0.9f, 0.18f, 0.18f, 1};
      // Seven blocks, 30 degrees apart, form the upper half ring. The first and last lie at x =
      // 0.42 and -0.42 at height 0.1, exactly where the tops of the two legs end (-0.15 + 0.25).
      for (int i = 0; i <= 6; ++i) {
        const float a = vg::kPi * static_cast<float>(i) / 6.0f;
        m.Box({0.42f * std::cos(a), 0.1f + 0.42f * std::sin(a), 0}, {0.24f, 0.24f, 0.24f}, red, {0, 0, a * vg::kRad2Deg});
      }
      for (float s : {-1.0f, 1.0f}) {
        m.Box({s * 0.42f, -0.15f, 0}, {0.24f, 0.5f, 0.24f}, red);
        m.Box({s * 0.42f, -0.48f, 0}, {0.25f, 0.18f, 0.25f}, kGreyC);
      }
      break;
    }
    case TypeItems::jetpack:
      for (float s : {-1.0f, 1.0f}) {
        m.Cyl({s * 0.25f, 0.05f, 0}, 0.22f, 0.9f, kGreyC);
        m.Ball({s * 0.25f, 0.5f, 0}, 0.22f, kGreyC);
        m.Cyl({s * 0.25f, -0.55f, 0}, 0.13f, 0.25f, {1, 0.55f, 0.1f, 1});
      }
      m.Box({0, 0.05f, 0.1f}, {0.3f, 0.6f, 0.25f}, kDark);
      break;
    case TypeItems::trampoline:
      m.Cyl({0, -0.9f, 0}, 1.2f, 0.22f, {0.2f, 0.45f, 0.95f, 1}, {}, 20);
      // The dark pad is narrower but reaches 0.06 higher than the blue disc (-0.73 against -0.79),
      // so the blue shows as a rim around it.
      m.Cyl({0, -0.85f, 0}, 1.0f, 0.24f, kDark, {}, 20);
      for (int i = 0; i < 4; ++i) {
        const float a = vg::kPi * 0.5f * static_cast<float>(i) + 0.78f;
        m.Box({std::cos(a) * 0.95f, -1.05f, std::sin(a) * 0.95f}, {0.12f, 0.3f, 0.12f}, kGreyC);
      }
      break;
    case TypeItems::xpoint:
      m.Prism(StarProfile(0.3f, 0.65f, 5), 0.22f, {0, 0, 0}, {0.62f, 0.3f, 0.95f, 1});
      m.Box({0, 0, -0.13f}, {0.42f, 0.1f, 0.05f}, kWhite, {0, 0, 45});
      m.Box({0, 0, -0.13f}, {0.42f, 0.1f, 0.05f}, kWhite, {0, 0, -45});
      break;
    case TypeItems::hoverboard:
      m.Bevel({0, 0, 0}, {0.62f, 0.12f, 1.6f}, 0.05f, {0.93f, 0.25f, 0.63f, 1}, {-20, 0, 0});
      m.Box({0, 0.02f, 0}, {0.14f, 0.13f, 1.5f}, kWhite, {-20, 0, 0});
      break;
    case TypeItems::scoreBooster:
      m.Prism({{0, 0.65f}, {0.5f, 0.1f}, {0.2f, 0.1f}, {0.2f, -0.6f}, {-0.2f, -0.6f}, {-0.2f, 0.1f}, {-0.5f, 0.1f}}, 0.25f,
              {0, 0, 0}, {0.16f, 0.75f, 0.43f, 1});
      break;
    case TypeItems::headStart:
      m.Cyl({0, 0, 0}, 0.24f, 0.8f, kWhite);
      m.Ball({0, 0.42f, 0}, 0.24f, {0.9f, 0.2f, 0.2f, 1});
      for (float a : {0.0f, 120.0f, 240.0f})
        m.Box({0.26f * std::cos(a * vg::kDeg2Rad), -0.35f, 0.26f * std::sin(a * vg::kDeg2Rad)}, {0.06f, 0.3f, 0.22f},
              {0.9f, 0.2f, 0.2f, 1}, {0, -a, 0});
      m.Cyl({0, -0.52f, 0}, 0.14f, 0.22f, {1, 0.6f, 0.1f, 1});
      break;
    case TypeItems::mysteryBox:
      m.Bevel({0, 0, 0}, {0.9f, 0.9f, 0.9f}, 0.06f, {0.5f, 0.25f, 0.85f, 1});
      // The ribbons are 0.94 across on a 0.9 box, so they stand 0.02 outside its faces. At equal
      // size the surfaces would coincide and flicker.
      m.Box({0, 0, 0}, {0.94f, 0.94f, 0.18f}, kGold);
      m.Box({0, 0, 0}, {0.18f, 0.94f, 0.94f}, kGold);
      m.Ball({0, 0.5f, 0}, 0.14f, kGold);
      break;
    case TypeItems::hoverbike:
      m.Bevel({0, 0, 0}, {0.55f, 0.36f, 1.4f}, 0.1f, {0.2f, 0.48f, 0.9f, 1});
      m.Box({0, 0.26f, -0.2f}, {0.4f, 0.2f, 0.5f}, {0.6f, 0.8f, 1, 1});
      for (float z : {-0.55f, 0.55f}) {
        // A turn of 90 degrees about z lays the axle across x, so the wheels roll along z.
        m.Cyl({0, -0.22f, z}, 0.3f, 0.2f, kDark, {0, 0, 90});
        m.Cyl({0, -0.22f, z}, 0.18f, 0.24f, {0.4f, 0.9f, 1, 1}, {0, 0, 90});
      }
      break;
    case TypeItems::balloon:
      m.Ball({0, 1.5f, 0}, 1.2f, {0.92f, 0.22f, 0.22f, 1}, 14);
      // The band's radius is 0.02 larger than the ball's, which keeps it visible around the widest
      // part.
      m.Cyl({0, 1.5f, 0}, 1.22f, 0.35f, {1, 0.85f, 0.2f, 1}, {}, 16);
      m.Box({0, -0.55f, 0}, {0.7f, 0.5f, 0.7f}, {0.55f, 0.35f, 0.18f, 1});
      for (float sx : {-0.3f, 0.3f})
        for (float sz : {-0.3f, 0.3f}) m.Box({sx, 0.1f, sz}, {0.03f, 0.9f, 0.03f}, kDark);
      break;
    case TypeItems::roadBonus:
      for (float s : {-1.0f, 1.0f}) m.Box({s * 1.9f, 0.4f, 0}, {0.4f, 3.2f, 0.4f}, kGold);
      m.Box({0, 2.1f, 0}, {4.2f, 0.4f, 0.4f}, kGold);
      m.Prism(StarProfile(0.25f, 0.55f, 5), 0.2f, {0, 2.8f, 0}, kGoldLight);
      break;
    case TypeItems::boxBonus:
      m.Box({0, -0.2f, 0}, {1.2f, 0.7f, 0.8f}, {0.55f, 0.32f, 0.14f, 1});
      m.Bevel({0, 0.3f, 0}, {1.2f, 0.32f, 0.8f}, 0.1f, {0.45f, 0.25f, 0.1f, 1});
      for (float x : {-0.4f, 0.4f}) m.Box({x, 0.05f, 0}, {0.12f, 1.1f, 0.84f}, kGold);
      m.Box({0, 0.1f, -0.42f}, {0.2f, 0.25f, 0.06f}, kGold);
      break;
    default:
      break;  // markers and tokens have no model of their own
  }
}

// ---- letters for challenge tokens: 5 x 7 dots per letter, top row first ------------------------

const uint8_t kFont[26][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31}};

// Takes capitals A to Z. Any other character, small letters included, leaves the model empty: 'a'
// gives index 32 and returns.
void LetterModel(Model& m, char letter) {
  const int i = letter - 'A';
  if (i < 0 || i >= 26) return;
  const float cell = 0.28f;
  const Color orange{1, 0.55f, 0.1f, 1};
  // Bit 16 is the leftmost column and bit 1 the rightmost. Subtracting column 2 and row 3 centres
  // the letter on the origin, so cell centres run from -0.56 to 0.56 across and from 0.84 down to
  // -0.84.
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      if (kFont[i][row] & (16 >> col))
        m.Bevel({(static_cast<float>(col) - 2) * cell, (3 - static_cast<float>(row)) * cell, 0}, {cell, cell, 0.3f}, 0.03f,
                orange);
}

// The remainder picks one of six shapes, five by case and the sixth by default. MissionTokenCount
// must agree with this number, or shapes would repeat or go unused.
void MissionTokenModel(Model& m, int index) {
  const Color c = kGold;
  switch (index % 6) {
    case 0: m.Prism(StarProfile(0.32f, 0.7f, 5), 0.25f, {}, c); break;
    case 1:
      m.Prism({{0, -0.65f}, {0.62f, 0.05f}, {0.55f, 0.4f}, {0.3f, 0.55f}, {0, 0.32f}, {-0.3f, 0.55f}, {-0.55f, 0.4f}, {-0.62f, 0.05f}},
              0.25f, {}, {0.92f, 0.2f, 0.3f, 1});
      break;
    case 2: m.Prism({{0, 0.7f}, {0.5f, 0.15f}, {0, -0.7f}, {-0.5f, 0.15f}}, 0.25f, {}, {0.4f, 0.85f, 1, 1}); break;
    case 3:
      // Three discs of radius 0.3, centred 0.3 from the middle. Neighbouring centres are about
      // 0.52 apart, less than two radii, so the leaves overlap into one clover.
      for (float a : {90.0f, 210.0f, 330.0f})
        m.Cyl({0.3f * std::cos(a * vg::kDeg2Rad), 0.3f * std::sin(a * vg::kDeg2Rad), 0}, 0.3f, 0.25f, {0.2f, 0.7f, 0.3f, 1}, {90, 0, 0});
      break;
    case 4:
      m.Prism({{0, 0.65f}, {0.35f, 0.4f}, {0.5f, -0.35f}, {-0.5f, -0.35f}, {-0.35f, 0.4f}}, 0.3f, {}, c);
      m.Ball({0, -0.5f, 0}, 0.14f, c);
      break;
    default:
      m.Prism({{-0.6f, -0.45f}, {-0.6f, 0.4f}, {-0.3f, 0.05f}, {0, 0.55f}, {0.3f, 0.05f}, {0.6f, 0.4f}, {0.6f, -0.45f}}, 0.25f, {}, c);
      break;
  }
}

// ---- barriers ----------------------------------------------------------------------------------

void Stripes(Model& m, Vec3 c, Vec3 s, Color a, Color b, int count) {
  // The stripes share the width evenly, so `count` must be above zero. A width of 2.8 with 7
  // stripes gives 0.4 each, the first centred 1.2 left of `c`. Colour `a` comes first, so an odd
  // count ends in `a` too.
  const float w = s.x / static_cast<float>(count);
  for (int i = 0; i < count; ++i)
    m.Box({c.x - s.x * 0.5f + w * (static_cast<float>(i) + 0.5f), c.y, c.z}, {w, s.y, s.z}, i % 2 ? b : a);
}

// Cars stand in a row from lay.trainStart towards +z, with the cab at the near end and the
// optional ramp in front of it. Sizes come from the barrier kind, colours from its palette in the
// theme.
void TrainModel(Model& m, const BarrierKindDef& k, const BarrierLayout& lay, int cars, bool ramp, const ThemeDef& t,
                bool oncoming) {
  const Color body = Pal(t, k.palette, 0, kGreyC), stripe = Pal(t, k.palette, 1, {0.2f, 0.4f, 0.9f, 1}),
              dark = Pal(t, k.palette, 2, kDark);
  // With a height of 4, the body runs from 0.35 to 3.7 and the roof slab from 3.6 to 4.0. The two
  // overlap by 0.1, so no slit shows, and the roof's top lies exactly at k.height.
  const float bodyH = k.height - 0.3f;
  for (int i = 0; i < cars; ++i) {
    // Each car takes k.length, but its body is 0.5 shorter, which leaves a gap to the next one.
    // With a length of 10, the second car is centred 15 beyond trainStart.
    const float zc = lay.trainStart + k.length * (static_cast<float>(i) + 0.5f);
    const float len = k.length - 0.5f;
    m.Bevel({0, 0.35f + (bodyH - 0.35f) * 0.5f, zc}, {k.width, bodyH - 0.35f, len}, 0.18f, body);
    m.Box({0, k.height - 0.2f, zc}, {k.width - 0.5f, 0.4f, len - 0.6f}, Shade(body, 0.85f));
    // Roof: a walkway, ribs and vents, so a roof seen from close above still reads as one.
    m.Box({0, k.height + 0.02f, zc}, {0.9f, 0.06f, len - 1.2f}, Shade(dark, 1.6f));
    // The ribs top out 0.035 above the roof and the walkway 0.05, so the walkway passes over them
    // unbroken.
    for (float rz = -len * 0.5f + 1.0f; rz < len * 0.5f - 0.6f; rz += 2.0f)
      m.Box({0, k.height + 0.01f, zc + rz}, {k.width - 0.7f, 0.05f, 0.18f}, Shade(body, 0.7f));
    // The vents reach from x = 0.6 to 1.6, clear of the walkway, which ends at 0.45.
    for (float vz : {-len * 0.25f, len * 0.25f}) {
      m.Bevel({1.1f, k.height + 0.25f, zc + vz}, {1.0f, 0.5f, 1.8f}, 0.1f, Shade(body, 0.6f));
      m.Box({1.1f, k.height + 0.52f, zc + vz}, {0.7f, 0.06f, 1.4f}, dark);
    }
    // Stripe and windows are boxes right through the car, slightly wider than the body. Only their
    // outer edge shows, 0.02 to 0.03 on each side, so one box serves both walls.
    m.Box({0, 1.5f, zc}, {k.width + 0.04f, 0.4f, len - 0.2f}, stripe);
    m.Box({0, 0.3f, zc}, {k.width - 0.4f, 0.5f, len - 1.0f}, dark);
    // Windows are 1.6 long and repeat every 2.6, leaving 1.0 of wall between them. The 0.6 added
    // to the centre moves them in from the car's end.
    for (float wz = -len * 0.5f + 1.6f; wz < len * 0.5f - 1.2f; wz += 2.6f)
      m.Box({0, 3.0f, zc + wz + 0.6f}, {k.width + 0.06f, 1.1f, 1.6f}, dark);
    for (float dz : {-len * 0.5f + 2.5f, len * 0.5f - 2.5f})
      for (float side : {-1.0f, 1.0f}) m.Cyl({side * (k.width * 0.5f - 0.35f), 0.38f, zc + dz}, 0.38f, 0.3f, kDark, {0, 0, 90});
    // The coupling sits on the border with the previous car, so the first car has none. At 0.8
    // long it bridges the 0.5 gap and reaches into both bodies.
    if (i > 0) m.Box({0, 1.2f, zc - k.length * 0.5f}, {1.2f, 1.6f, 0.8f}, kDark);
  }
  // The cab faces the hero (-z).
  const float front = lay.trainStart + 0.05f;
  m.Box({0, 3.1f, front}, {k.width - 0.6f, 1.3f, 0.2f}, {0.1f, 0.14f, 0.22f, 1});
  m.Box({0, 1.5f, front}, {k.width - 0.3f, 0.42f, 0.2f}, stripe);
  // An oncoming train leaves out these dull lamps. AttachBarrierLook can put glowing ones at the
  // same x and height on its separate lights object.
  if (!oncoming)
    for (float side : {-1.0f, 1.0f}) m.Box({side * 1.3f, 1.0f, front - 0.06f}, {0.45f, 0.3f, 0.1f}, {0.95f, 0.9f, 0.7f, 1});
  if (ramp) {
    // The ramp starts at the barrier's near edge and climbs to roof height over rampLength. With
    // lengthBarrier 30 and rampLength 8, it runs from z = -15 to -7.
    const float rl = k.rampLength, h = k.height, z0 = -lay.lengthBarrier * 0.5f;
    // A wedge: its profile (z, y) extruded across the lane.
    m.Prism({{0, 0}, {rl, 0}, {rl, h}}, k.width, {0, 0, z0}, dark, {0, -90, 0});
    // The slats are tilted by this angle so that they lie flat on the wedge. A rise of 4 over 8
    // gives about 26.6 degrees.
    const float slope = std::atan2(h, rl) * vg::kRad2Deg;
    // Counting from 1 to 5 out of 6 keeps slats off both ends of the ramp. `f` moves each one
    // along and up together, which holds it on the slope.
    for (int i = 1; i < 6; ++i) {
      const float f = static_cast<float>(i) / 6.0f;
      m.Box({0, h * f + 0.06f, z0 + rl * f}, {k.width + 0.02f, 0.06f, 0.5f}, i % 2 ? stripe : Pal(t, "gate", 0, kGold),
            {-slope, 0, 0});
    }
  }
}

// Parts are placed from the kind's own width, height, length and clearance, so a change to the
// definition reshapes the model. `cars` and `ramp` matter to trains alone.
void BarrierModel(Model& m, const BarrierKindDef& k, const BarrierLayout& lay, int cars, bool ramp, const ThemeDef& t) {
  const Color a = Pal(t, k.palette, 0, kWhite), b = Pal(t, k.palette, 1, {0.9f, 0.2f, 0.2f, 1});
  switch (k.shape) {
    case BarrierShape::lowBarrier:
      // Low barriers are told apart by name. A kind that is neither "crate" nor "hedge" gets the
      // striped boards, so renaming one in the data also changes its look.
      if (k.name == "crate") {
        m.Box({0, k.height * 0.5f, 0}, {k.width, k.height, k.length}, a);
        for (float y : {0.08f, k.height - 0.08f})
          for (float z : {-k.length * 0.5f, k.length * 0.5f}) m.Box({0, y, z}, {k.width + 0.04f, 0.16f, 0.12f}, b);
        m.Box({0, k.height * 0.5f, -k.length * 0.5f}, {k.width * 0.9f, 0.14f, 0.12f}, b, {0, 0, 18});
      } else if (k.name == "hedge") {
        m.Bevel({0, k.height * 0.45f, 0}, {k.width, k.height * 0.9f, k.length}, 0.25f, a);
        // Balls every 0.8 make the bumpy top. A width of 3.2 places four, at -1.2, -0.4, 0.4 and
        // 1.2.
        for (float x = -k.width * 0.5f + 0.4f; x < k.width * 0.5f; x += 0.8f) m.Ball({x, k.height * 0.85f, 0}, 0.38f, b, 8);
      } else {
        for (float s : {-1.0f, 1.0f}) {
          m.Box({s * (k.width * 0.5f - 0.25f), k.height * 0.45f, 0}, {0.14f, k.height * 0.9f, 0.14f}, kGreyC);
          m.Box({s * (k.width * 0.5f - 0.25f), 0.04f, 0}, {0.5f, 0.08f, k.length}, kGreyC);
        }
        Stripes(m, {0, k.height - 0.24f, 0}, {k.width, 0.44f, 0.12f}, a, b, 7);
        Stripes(m, {0, k.height - 0.74f, 0}, {k.width * 0.9f, 0.2f, 0.1f}, a, b, 6);
      }
      break;
    case BarrierShape::highBarrier:
      for (float s : {-1.0f, 1.0f}) m.Box({s * (k.width * 0.5f - 0.15f), k.height * 0.5f, 0}, {0.3f, k.height, 0.3f}, kGreyC);
      // The board fills the space from clearance to height and leaves the way beneath open. With
      // clearance 1 and height 3, it is 2 tall and centred at 2.
      Stripes(m, {0, (k.clearance + k.height) * 0.5f, 0}, {k.width, k.height - k.clearance, k.length * 0.6f}, a, b, 8);
      m.Box({0, k.height + 0.25f, 0}, {1.1f, 0.5f, 0.08f}, {1, 0.85f, 0.1f, 1});
      break;
    case BarrierShape::wall:
      m.Box({0, k.height * 0.5f, 0}, {k.width, k.height, k.length}, a);
      m.Box({0, 1.0f, 0}, {k.width + 0.04f, 0.5f, k.length + 0.02f}, b);
      m.Box({0, k.height - 0.2f, 0}, {k.width + 0.06f, 0.4f, k.length + 0.04f}, Shade(a, 0.7f));
      // The band, the coping and these ribs are each a little wider than the last (0.04, 0.06,
      // 0.08 over the wall), so no two side faces share a plane where they cross.
      for (float z = -k.length * 0.5f + 2; z < k.length * 0.5f; z += 4)
        m.Box({0, k.height * 0.5f, z}, {k.width + 0.08f, k.height, 0.25f}, Shade(a, 0.75f));
      break;
    case BarrierShape::cones:
      m.Box({0, 0.04f, 0}, {k.width, 0.08f, 0.4f}, kDark);
      for (float x : {-k.width * 0.36f, 0.0f, k.width * 0.36f}) {
        m.Box({x, 0.05f, 0}, {0.6f, 0.1f, 0.6f}, a);
        m.Cyl({x, 0.25f, 0}, 0.28f, 0.3f, a);
        m.Cyl({x, 0.52f, 0}, 0.2f, 0.26f, b);
        m.Cyl({x, 0.75f, 0}, 0.12f, 0.24f, a);
      }
      break;
    case BarrierShape::train:
      // Negative speed marks a train as oncoming, which decides whether the dull lamps are drawn.
      TrainModel(m, k, lay, cars, ramp, t, k.speedMove < 0);
      break;
  }
}

// ---- the segment -------------------------------------------------------------------------------

// One lane's ballast, sleepers and rails from z0 to z1, centred on x.
void LaneTrackAt(Model& m, const ThemeDef& t, float x, float z0, float z1) {
  const float len = z1 - z0, mid = (z0 + z1) * 0.5f;
  m.Box({x, 0.02f, mid}, {4.2f, 0.08f, len}, t.ballast);
  // The spacing starts anew at z0, so each piece of a broken lane has its first sleeper 0.6 from
  // its edge.
  for (float z = z0 + 0.6f; z < z1; z += 1.5f) m.Box({x, 0.08f, z}, {3.2f, 0.1f, 0.35f}, t.sleeper);
  // The rails start at 0.11 and the sleepers end at 0.13, so the rails are sunk in slightly and
  // never seem to float.
  for (float s : {-0.75f, 0.75f}) m.Box({x + s, 0.17f, mid}, {0.14f, 0.12f, len}, t.rail);
}
void LaneTrack(Model& m, const ThemeDef& t, int lane, float z0, float z1) { LaneTrackAt(m, t, LaneX(lane), z0, z1); }

void TrackBed(Model& m, const ThemeDef& t, const SegmentDef& seg, float fenceX) {
  const float length = seg.length;
  // Without traps, one slab and three unbroken lanes cover the segment, which takes far fewer
  // boxes than laying it in pieces.
  if (seg.traps.empty()) {
    m.Box({0, -0.05f, 0}, {2 * fenceX, 0.1f, length}, t.ground);
    for (int lane = -1; lane <= 1; ++lane) LaneTrack(m, t, lane, -length * 0.5f, length * 0.5f);
  } else {
    // Holes where the trap plates lie: the ground and the lane's track stop at their edges.
    for (const GroundPiece& g : GroundPieces(seg, fenceX)) {
      // The top of the slab lies at y = 0, as in the unbroken bed, so both kinds of segment meet
      // level.
      m.Box({(g.x0 + g.x1) * 0.5f, -0.05f, (g.z0 + g.z1) * 0.5f}, {g.x1 - g.x0, 0.1f, g.z1 - g.z0}, t.ground);
      LaneTrack(m, t, g.lane, g.z0, g.z1);
    }
  }
  for (int side : {-1, 1}) {
    const float x = static_cast<float>(side) * fenceX;
    m.Box({x, 0.7f, 0}, {0.4f, 1.4f, length}, t.fence);
    m.Box({x, 3.5f, 0}, {0.12f, 0.12f, length}, Shade(t.fence, 0.8f));
    m.Box({x, 2.3f, 0}, {0.08f, 0.08f, length}, Shade(t.fence, 0.8f));
    // Posts stand every 3 from 1.5 inside the segment's end. AttachFenceLamps starts at the same
    // offset and steps by 6, so a change here must be made there too, or the lamps leave their
    // posts.
    for (float z = -length * 0.5f + 1.5f; z < length * 0.5f; z += 3.0f) m.Box({x, 1.8f, z}, {0.16f, 3.6f, 0.16f}, Shade(t.fence, 0.7f));
    // The pavement begins at fenceX + 0.2, the outer face of the 0.4 thick fence wall, and is 6
    // wide.
    m.Box({static_cast<float>(side) * (fenceX + 3.2f), 0.1f, 0}, {6.0f, 0.2f, length}, t.sidewalk);
    // The outer ground runs from fenceX + 6 to fenceX + 74. It starts 0.2 under the pavement's
    // edge, so no gap opens between them.
    m.Box({static_cast<float>(side) * (fenceX + 40.0f), -0.02f, 0}, {68.0f, 0.04f, length}, Shade(t.ground, 1.15f));
  }
}

// City blocks along one side, from x0 outwards; lit windows go into `glow`.
void Buildings(Model& m, Model& glow, const ThemeDef& t, float length, float side, vg::Pcg32& rng) {
  // The walls facing the track stand at this distance on either side. Depth varies outwards only,
  // which lets the windows on that face share one x.
  const float x0 = 15.5f;
  float z = -length * 0.5f;
  // Fills the side block by block from the near end. The last block is cut to the room left: with
  // 5 remaining, it is 5 wide. A remainder under 3 stays empty.
  while (z < length * 0.5f - 2) {
    const float w = std::min(rng.Range(8.0f, 15.0f), length * 0.5f - z);
    if (w < 3) break;
    const float d = rng.Range(8.0f, 14.0f);
    // Heights are rounded to whole storeys of 3, the same step as the window rows: 13.7 becomes
    // 15.
    const float h = std::round(rng.Range(t.buildingMin, t.buildingMax) / 3.0f) * 3.0f;
    // The theme needs at least one building colour, since the draw is used directly as an index.
    const Color col = t.buildings[static_cast<size_t>(rng.Range(0, static_cast<int>(t.buildings.size())))];
    const float cx = side * (x0 + d * 0.5f), cz = z + w * 0.5f;
    m.Box({cx, h * 0.5f, cz}, {d, h, w - 0.6f}, col);
    m.Box({cx, h + 0.25f, cz}, {d + 0.3f, 0.5f, w - 0.3f}, t.roofTrim);
    // The second draw happens for low houses only. Draws are shared by the whole segment, so
    // adding, removing or moving one changes each building and prop that follows.
    if (h <= 12 && rng.Range(0, 3) == 0)  // a pitched roof on low houses
      m.Prism({{-d * 0.5f, 0}, {d * 0.5f, 0}, {0, 3.0f}}, w - 0.6f, {cx, h + 0.5f, cz}, t.roofTrim);
    // Windows on the face toward the track and the face toward the camera, as panels just
    // off the wall (the city's triangles are mostly windows, and only their fronts are seen).
    const float fx = side * x0 - side * 0.12f;
    // Rows stop 1 below the roof, so a block of height 12 gets three, at 2.2, 5.2 and 8.2.
    for (float y = 2.2f; y < h - 1.0f; y += 3.0f) {
      for (float wz = z + 1.2f; wz < z + w - 1.4f; wz += 2.2f) {
        // About a third of the windows are lit. Those go into the separate glow mesh because it is
        // drawn with the unlit material; the position is the same either way.
        const bool lit = rng.Range(0, 100) < 35;
        (lit ? glow : m).Panel({fx, y, wz + 0.6f}, 1.1f, 1.4f, {-side, 0, 0}, lit ? t.windowLit : t.windowDark);
      }
      // The wall towards the camera starts at z + 0.3, as the block is 0.6 shorter than its plot.
      // The panels at z + 0.2 sit 0.1 in front of it.
      for (float wx = 1.2f; wx < d - 1.2f; wx += 2.2f) {
        const bool lit = rng.Range(0, 100) < 35;
        (lit ? glow : m).Panel({side * (x0 + wx + 0.5f), y, z + 0.2f}, 1.1f, 1.4f, {0, 0, -1}, lit ? t.windowLit : t.windowDark);
      }
    }
    z += w;
  }
}

// Adds one street object at p.x and p.z; heights are fixed by kind and p.y is not read. `side` is
// -1 or 1 and mirrors parts that must face or avoid the track. An unknown kind adds nothing. Some
// kinds draw random numbers, so swapping a kind also shifts what comes after it.
void Prop(Model& m, Model& glow, const std::string& kind, Vec3 p, float side, const ThemeDef& t, vg::Pcg32& rng) {
  if (kind == "lamp") {
    m.Cyl({p.x, 3.0f, p.z}, 0.12f, 6.0f, kDark, {}, 8);
    m.Box({p.x - side * 0.8f, 6.0f, p.z}, {1.6f, 0.15f, 0.2f}, kDark);
    // The lamp head hangs under the inner end of the arm, on the track's side of the post, and
    // goes into `glow` so that it shines without scene light.
    glow.Box({p.x - side * 1.5f, 5.85f, p.z}, {0.6f, 0.2f, 0.4f}, {1, 0.95f, 0.75f, 1});
  } else if (kind == "hydrant") {
    m.Cyl({p.x, 0.45f, p.z}, 0.22f, 0.9f, {0.85f, 0.15f, 0.12f, 1}, {}, 8);
    m.Ball({p.x, 0.95f, p.z}, 0.22f, {0.85f, 0.15f, 0.12f, 1}, 8);
  } else if (kind == "sign") {
    m.Cyl({p.x, 1.5f, p.z}, 0.07f, 3.0f, kGreyC, {}, 6);
    m.Box({p.x, 3.2f, p.z}, {0.08f, 0.9f, 0.9f}, {0.15f, 0.45f, 0.85f, 1});
  } else if (kind == "container") {
    const Color c = t.buildings[static_cast<size_t>(rng.Range(0, static_cast<int>(t.buildings.size())))];
    const int stack = rng.Range(1, 4);
    // Containers are 2.5 high and stacked every 2.6, which leaves a thin dark line between them.
    // Every second one is darker, so a stack doesn't merge into one block.
    for (int i = 0; i < stack; ++i) {
      const Color ci = i % 2 ? Shade(c, 0.8f) : c;
      m.Box({p.x + side * 4.0f, 1.3f + 2.6f * static_cast<float>(i), p.z}, {2.5f, 2.5f, 6.0f}, ci);
      for (float dz = -2.5f; dz <= 2.5f; dz += 0.8f)
        m.Box({p.x + side * 4.0f - side * 1.27f, 1.3f + 2.6f * static_cast<float>(i), p.z + dz}, {0.05f, 2.3f, 0.2f}, Shade(ci, 0.7f));
    }
  } else if (kind == "crane") {
    const Color y{0.95f, 0.75f, 0.1f, 1};
    // The tower stands 22 further out than the other props. Its jib then reaches from 3 inside the
    // tower to 19 beyond it.
    const float x = p.x + side * 22.0f;
    for (float dx : {-1.2f, 1.2f})
      for (float dz : {-1.2f, 1.2f}) m.Box({x + dx, 11.0f, p.z + dz}, {0.3f, 22.0f, 0.3f}, y);
    for (float h = 3; h < 22; h += 3) m.Box({x, h, p.z}, {2.6f, 0.2f, 2.6f}, y);
    // The jib reaches out over the quay, away from the track.
    m.Box({x + side * 8.0f, 22.5f, p.z}, {22.0f, 0.8f, 1.0f}, y);
    m.Box({x - side * 2.0f, 21.5f, p.z}, {3.0f, 2.5f, 2.5f}, kDark);
    m.Box({x + side * 14.0f, 17.0f, p.z}, {0.08f, 11.0f, 0.08f}, kDark);
  } else if (kind == "bollard") {
    m.Cyl({p.x, 0.4f, p.z}, 0.25f, 0.8f, kDark, {}, 8);
  } else if (kind == "tree") {
    // One scale applies to trunk and crown alike, sizes and heights together, so they stay joined:
    // the trunk ends at 2.4 * s and the crown begins at 1.7 * s.
    const float s = rng.Range(0.8f, 1.3f);
    m.Cyl({p.x, 1.2f * s, p.z}, 0.22f * s, 2.4f * s, {0.45f, 0.3f, 0.18f, 1}, {}, 8);
    // Values in braces are evaluated from left to right, so red is drawn before green with any
    // compiler and the tree keeps its colour.
    const Color leaf{0.22f + rng.Range(0.0f, 0.12f), 0.55f + rng.Range(0.0f, 0.15f), 0.2f, 1};
    m.Ball({p.x, 3.2f * s, p.z}, 1.5f * s, leaf, 9);
    m.Ball({p.x + 0.7f * s, 2.7f * s, p.z + 0.4f * s}, 1.0f * s, Shade(leaf, 0.9f), 8);
  } else if (kind == "bench") {
    m.Box({p.x, 0.5f, p.z}, {0.6f, 0.1f, 1.8f}, {0.55f, 0.35f, 0.2f, 1});
    m.Box({p.x + side * 0.28f, 0.85f, p.z}, {0.08f, 0.5f, 1.8f}, {0.55f, 0.35f, 0.2f, 1});
    for (float dz : {-0.7f, 0.7f}) m.Box({p.x, 0.25f, p.z + dz}, {0.5f, 0.5f, 0.08f}, kDark);
  } else if (kind == "bush") {
    m.Ball({p.x, 0.6f, p.z}, 0.9f, {0.25f, 0.6f, 0.25f, 1}, 8);
  } else if (kind == "star") {
    glow.Prism(StarProfile(0.4f, 0.9f, 5), 0.2f, {p.x + side * 6.0f, rng.Range(4.0f, 14.0f), p.z}, {1, 0.85f, 0.3f, 1},
               {0, rng.Range(0.0f, 90.0f), 0});
  }
}

void Tunnel(Model& m, Model& glow, const ThemeDef& t, float length) {
  const TunnelShape s = TunnelShapeFor(length);
  const float half = s.length * 0.5f;
  const float roofBottom = s.roofY - s.roofHeight * 0.5f;
  const float blockBottom = s.blockY - s.blockHeight * 0.5f, blockTop = s.blockY + s.blockHeight * 0.5f;
  const Color wall = Shade(t.fence, 0.75f);
  // The side walls rise from the ground to the underside of the building on top, so they close the
  // space beside the roof slab as well.
  for (float side : {-1.0f, 1.0f})
    m.Box({side * 10.0f, blockBottom * 0.5f, 0}, {1.6f, blockBottom, 2 * half}, wall);
  m.Box({0, s.roofY, 0}, {s.width, s.roofHeight, 2 * half}, wall);
  m.Box({0, roofBottom, -half}, {s.width, 0.5f, 0.6f}, t.roofTrim);
  // A building stands on the tunnel: its front faces the hero.
  m.Box({0, s.blockY, 0}, {s.width, s.blockHeight, 2 * half - 2}, t.buildings.front());
  // The building's front wall is at -half + 1, because it is 2 shorter than the tunnel. The
  // windows stand 0.15 before it, in seven columns from x = -9 to 9.
  for (float x = -9; x <= 9; x += 3)
    for (float y = blockBottom + 2; y < blockTop - 1; y += 3) glow.Panel({x, y, -half + 0.85f}, 1.6f, 1.4f, {0, 0, -1}, t.windowLit);
  // Light strips hang just under the roof slab every 6 units, starting 4 inside the mouth.
  for (float z = -half + 4; z < half; z += 6) glow.Box({0, roofBottom - 0.1f, z}, {6.0f, 0.1f, 0.5f}, {1, 0.97f, 0.85f, 1});
}

// Uses the fixed default BridgeShape and stands across the middle of the segment, whatever the
// segment's length. The pillars end at the underside of the deck.
void Bridge(Model& m, const ThemeDef& t) {
  const BridgeShape b;
  const float bottom = b.deckY - b.deckHeight * 0.5f;
  const Color c = Shade(t.fence, 0.85f);
  for (float side : {-1.0f, 1.0f}) m.Box({side * 11.5f, bottom * 0.5f, 0}, {1.4f, bottom, 1.4f}, c);
  m.Box({0, b.deckY, 0}, {b.width, b.deckHeight, b.depth}, c);
  // The trim lies on the -z face alone, the one the hero runs towards, and 0.05 of clearance keeps
  // its centre off the deck.
  m.Box({0, bottom + 0.1f, -(b.depth * 0.5f + 0.05f)}, {b.width, 0.5f, 0.1f}, t.roofTrim);
  for (float z : {-3.3f, 3.3f}) m.Box({0, b.deckY + b.deckHeight * 0.5f + 0.6f, z}, {b.width, 0.15f, 0.15f}, t.roofTrim);
}

}  // namespace

// ---- materials -------------------------------------------------------------------------------------

const std::shared_ptr<vg::Material>& LitMaterial() {
  // One material serves the lit models, since their colours are in the meshes. Changing a setting
  // on it would change them all, so a special look needs a material of its own.
  static const std::shared_ptr<vg::Material> m = vg::Material::Create();
  return m;
}
const std::shared_ptr<vg::Material>& GlowMaterial() {
  // Turning lighting off keeps windows and lamps at their full colour however dark the scene is.
  static const std::shared_ptr<vg::Material> m = [] {
    auto g = vg::Material::Create();
    g->lit = false;
    return g;
  }();
  return m;
}
const std::shared_ptr<vg::Material>& CoinMaterial() {
  static const std::shared_ptr<vg::Material> m = [] {
    auto g = vg::Material::Create();
    // A weak yellow of its own keeps gold from going dull on the side away from the light.
    g->emission = {0.22f, 0.15f, 0.0f, 1};
    return g;
  }();
  return m;
}

namespace {

// The see-through forms of the set pieces' two materials.
const std::shared_ptr<vg::Material>& FadedMaterial(bool glow) {
  // Both forms keep 0.3 opacity. The lit and unlit versions are separate so that tunnel lights
  // still glow while the piece is see-through.
  static const std::shared_ptr<vg::Material> lit = [] {
    auto m = vg::Material::Create({1, 1, 1, 0.3f});
    m->blend = vg::BlendMode::Transparent;
    return m;
  }();
  static const std::shared_ptr<vg::Material> self = [] {
    auto m = vg::Material::Create({1, 1, 1, 0.3f});
    m->blend = vg::BlendMode::Transparent;
    m->lit = false;
    return m;
  }();
  return glow ? self : lit;
}

}  // namespace

// `span` is a child of the segment's ground, next to the set pieces, so the search goes up to its
// parent and through that object's children. A null span or one without a parent does nothing. A
// tunnel and a bridge on one segment share a mesh and fade together.
void SetSpanFaded(vg::Object* span, bool faded) {
  vg::Object* ground = span ? span->parent() : nullptr;
  if (!ground) return;
  for (vg::Object* part : ground->children()) {
    // These names must match the ones AttachSegmentLook gives the set pieces. A mismatch would
    // raise no error; the piece would just stay solid.
    const bool glow = part->name == "SetPieceLights";
    if (!glow && part->name != "SetPiece") continue;
    // The renderer is pointed at another material instead of having its own changed, because that
    // one is shared with other objects and they would fade as well.
    if (auto* r = part->GetComponent<vg::MeshRenderer>())
      r->material = faded ? FadedMaterial(glow) : (glow ? GlowMaterial() : LitMaterial());
  }
}

// ---- public builders ---------------------------------------------------------------------------------

void AttachItemLook(World& w, Object* mesh, TypeItems kind, const std::string& theme) {
  (void)theme;
  // Markers have nothing to show. Mission and challenge tokens get their meshes from the templates
  // made in RegisterTokenTemplates, so no renderer is added here.
  if (IsMarkerItem(kind) || kind == TypeItems::missions || kind == TypeItems::challenge) return;
  auto m = Cached(std::string("item/") + ItemKindName(kind), [&](Model& model) { ItemModel(model, kind); });
  const bool shiny = kind == TypeItems::coin || kind == TypeItems::roadBonus;
  mesh->AddComponent<vg::MeshRenderer>(m, shiny ? CoinMaterial() : LitMaterial());
  (void)w;
}

void AttachBarrierLook(World& w, Object* model, Object* lights, const BarrierKindDef& k, const BarrierLayout& lay,
                       int cars, bool ramp, const ThemeDef& t) {
  // The theme is in the key because it supplies the palettes, and a trailing "r" marks a ramp:
  // three cars give "3r" with one and "3" without. The layout is not in the key, so it must follow
  // from the kind, the car count and the ramp.
  const std::string key = "barrier/" + k.name + "/" + t.name + "/" + std::to_string(cars) + (ramp ? "r" : "");
  model->AddComponent<vg::MeshRenderer>(Cached(key, [&](Model& m) { BarrierModel(m, k, lay, cars, ramp, t); }), LitMaterial());
  // `lights` may be null, and the barrier then gets neither lamps nor beams.
  if (lights) {
    // Headlights: bright lamps on the cab and a glow in front of them.
    auto lamps = Cached("lights/" + k.name, [&](Model& m) {
      for (float side : {-1.0f, 1.0f}) m.Box({side * 1.3f, 1.0f, lay.trainStart - 0.1f}, {0.5f, 0.35f, 0.12f}, {1, 1, 0.85f, 1});
      m.Box({0, 4.9f, lay.trainStart - 0.1f}, {0.6f, 0.3f, 0.12f}, {1, 1, 0.85f, 1});
    });
    Show(w, lights, "Lamps", lamps, GlowMaterial());
    // Additive blending brightens what lies behind the beam without hiding it. The sheet is very
    // thin, so both sides are drawn and it stays visible from above and below.
    static const std::shared_ptr<vg::Material> beam = [] {
      auto b = vg::Material::Create({1, 0.95f, 0.7f, 0.35f});
      b->blend = vg::BlendMode::Additive;
      b->lit = false;
      b->doubleSided = true;
      return b;
    }();
    // The sheets are 8.5 long and centred 4.5 before the cab, so they end about 0.25 short of it.
    // Their white leaves the tint to the beam material.
    auto cone = Cached("beam/" + k.name, [&](Model& m) {
      for (float side : {-1.0f, 1.0f})
        m.Box({side * 1.3f, 0.6f, lay.trainStart - 4.5f}, {1.6f, 0.05f, 8.5f}, {1, 1, 1, 1}, {-4, 0, 0});
    });
    Show(w, lights, "Beams", cone, beam);
  }
}

// Fixed parts go under `ground` and the scenery under `props`, so the two can be handled apart.
// The bed comes from the cache, while the rest is built on each call, so this costs real work and
// is best done once per segment.
void AttachSegmentLook(World& w, Object* ground, Object* props, const ThemeDef& t, const SegmentDef& s, float fenceX) {
  // Beds with holes are their segment's own.
  const std::string bed = "bed/" + t.name + "/" + std::to_string(static_cast<int>(s.length)) + (s.traps.empty() ? "" : "/" + s.code);
  Show(w, ground, "TrackBed", Cached(bed, [&](Model& m) { TrackBed(m, t, s, fenceX); }));
  // Each segment has its own blocks, the same every run (own seed, not the game's).
  vg::Pcg32 rng(static_cast<uint64_t>(s.buildingSeed) * 7919u + 17u, 54u);
  // One mesh per side of the track: the renderer leaves out a side that is out of view (near
  // the camera, both sides are), where one box around both would always be in it.
  Model city[2], cityGlow[2], street[2], streetGlow[2];
  // The left side is drawn first, then the right, then the props, all from one generator. Swapping
  // these steps would give each segment a different city.
  for (int i = 0; i < 2; ++i) Buildings(city[i], cityGlow[i], t, s.length, i ? 1.0f : -1.0f, rng);
  if (!t.props.empty())
    for (int i = 0; i < 2; ++i) {
      const float side = i ? 1.0f : -1.0f;
      // The first prop stands 4 to 8 from the near end and the next ones 9 to 16 further on,
      // stopping 2 before the far end so that they stay inside their segment.
      for (float z = -s.length * 0.5f + 4 + rng.Range(0.0f, 4.0f); z < s.length * 0.5f - 2; z += rng.Range(9.0f, 16.0f)) {
        const std::string& kind = t.props[static_cast<size_t>(rng.Range(0, static_cast<int>(t.props.size())))];
        Prop(street[i], streetGlow[i], kind, {side * (fenceX + 1.6f), 0.2f, z}, side, t, rng);
      }
    }
  Model decor, decorGlow;
  // Other words in the list are passed over here. Both set pieces go into the same pair of models,
  // so a segment gets at most two set-piece objects.
  for (const std::string& d : s.decor) {
    if (d == "tunnel") Tunnel(decor, decorGlow, t, s.length);
    if (d == "bridge") Bridge(decor, t);
  }
  for (int i = 0; i < 2; ++i) {
    // Empty models get no object, which spares the scene useless renderers; a theme without props
    // has no street meshes at all.
    if (!city[i].empty()) Show(w, props, "City", city[i].Done());
    if (!cityGlow[i].empty()) Show(w, props, "CityLights", cityGlow[i].Done(), GlowMaterial());
    if (!street[i].empty()) Show(w, props, "Street", street[i].Done());
    if (!streetGlow[i].empty()) Show(w, props, "StreetLights", streetGlow[i].Done(), GlowMaterial());
  }
  // Set pieces must hang directly under `ground`, because SetSpanFaded looks through its children
  // for them.
  if (!decor.empty()) Show(w, ground, "SetPiece", decor.Done());
  if (!decorGlow.empty()) Show(w, ground, "SetPieceLights", decorGlow.Done(), GlowMaterial());
}

// The mesh is cached but the material is not, so each call may show the same skyline in another
// one. The seed is fixed, which gives the same towers on every run.
Object* AttachBackdropCity(World& w, const std::shared_ptr<vg::Material>& material) {
  auto mesh = Cached("backdrop-city", [&](Model& m) {
    // A band of towers across the whole view at the horizon's distance, shaded only by height
    // so that it reads as haze-flattened silhouettes.
    vg::Pcg32 rng(1701, 3);
    // Each step is 0.6 to 1.05 of the tower's width, so towers mostly overlap and gaps stay
    // narrow: one 20 wide is followed by the next 12 to 21 further on. The last may reach past
    // 460.
    for (float x = -460; x < 460;) {
      const float width = rng.Range(14.0f, 38.0f);
      const float height = rng.Range(18.0f, 95.0f);
      const float shade = 0.86f + 0.14f * rng.Range(0.0f, 1.0f);
      m.Box({x + width * 0.5f, height * 0.5f, rng.Range(-20.0f, 20.0f)}, {width, height, 6}, {shade, shade, shade, 1});
      x += width * rng.Range(0.6f, 1.05f);
    }
  });
  return Show(w, nullptr, "BackdropCity", mesh, material);
}

// The lamps are one mesh per segment length, separate from the fence itself, so a single material
// change recolours the whole row. A length of 60 gives ten lamps on each side.
Object* AttachFenceLamps(World& w, Object* ground, float length, float fenceX) {
  auto mesh = Cached("fence-lamps/" + std::to_string(static_cast<int>(length)), [&](Model& m) {
    // A lamp on every other fence post, both sides.
    for (int side : {-1, 1})
      for (float z = -length * 0.5f + 1.5f; z < length * 0.5f; z += 6.0f) {
        m.Box({static_cast<float>(side) * fenceX, 3.78f, z}, {0.34f, 0.26f, 0.34f}, vg::Color::White());
        m.Box({static_cast<float>(side) * (fenceX - 0.2f), 3.78f, z}, {0.06f, 0.4f, 0.4f}, vg::Color::White());
      }
  });
  // The lamps start out with the red material. Their white mesh colour leaves the hue to whichever
  // material the returned object carries.
  return Show(w, ground, "FenceLights", mesh, FenceLights().red);
}

void AttachCarriedBalloonLook(World& w, Object* balloon) {
  auto mesh = Cached("carried-balloon", [&](Model& m) {
    // Envelope high over the hero, its basket just above the hero's raised hands.
    const Color red{0.92f, 0.22f, 0.22f, 1}, gold{1, 0.85f, 0.2f, 1};
    m.Ball({0, 5.2f, 0}, 2.0f, red, 16);
    m.Cyl({0, 5.2f, 0}, 2.03f, 0.5f, gold, {}, 20);
    m.Cyl({0, 3.8f, 0}, 1.3f, 0.3f, gold, {}, 16);
    m.Box({0, 2.2f, 0}, {1.0f, 0.5f, 1.0f}, {0.55f, 0.35f, 0.18f, 1});
    // The ropes span from about 2.4 to 3.8, from the rim of the basket to the lower gold ring.
    // Opposite signs in the tilt make the four corners lean symmetrically.
    for (float sx : {-0.45f, 0.45f})
      for (float sz : {-0.45f, 0.45f}) m.Box({sx * 1.6f, 3.1f, sz * 1.6f}, {0.04f, 1.4f, 0.04f}, kDark, {sz * 25, 0, -sx * 25});
  });
  Show(w, balloon, "Mesh", mesh);
}

void AttachTrapPlateLook(World& w, Object* plate, const ThemeDef& t, Vec2 size, float trackX) {
  // Sizes go into the key in tenths, so 3.5 becomes 35 and plates that differ by 0.1 are kept
  // apart. The track's offset belongs there too, as it moves the rails on the plate.
  const std::string key = "trap/" + t.name + "/" + std::to_string(static_cast<int>(size.x * 10)) + "x" +
                          std::to_string(static_cast<int>(size.y * 10)) + "/" + std::to_string(static_cast<int>(trackX * 10));
  auto mesh = Cached(key, [&](Model& m) {
    // A plate of the road's own colour, its rim in warning stripes; its lane's track runs on.
    m.Box({0, -0.2f, 0}, {size.x - 0.1f, 0.3f, size.y - 0.1f}, Shade(t.ground, 1.2f));
    // The rails are set by `trackX` in the plate's own space, since the middle of the plate need
    // not be the middle of the lane.
    LaneTrackAt(m, t, trackX, -size.y * 0.5f, size.y * 0.5f);
    for (float z = -size.y * 0.5f + 0.5f; z < size.y * 0.5f; z += 1.0f) {
      // Adding size.y keeps the number positive, so the remainder is 0 or 1 and the colours
      // alternate evenly. With a depth of 6, z = -2.5 gives 3 (dark) and z = -1.5 gives 4 (fence
      // colour).
      const Color c = static_cast<int>(std::floor(z + size.y)) % 2 == 0 ? t.fence : Shade(t.ground, 0.6f);
      m.Box({-size.x * 0.5f + 0.15f, 0.02f, z}, {0.3f, 0.1f, 1.0f}, c);
      m.Box({size.x * 0.5f - 0.15f, 0.02f, z}, {0.3f, 0.1f, 1.0f}, c);
    }
  });
  Show(w, plate, "Model", mesh);
}

// Puts the sound on `fx` itself and the particles on a child object. Settings common to the kinds
// come first, and the switch then sets size, speed, colour and count.
void BuildEffect(World& w, Object* fx, EffectKind kind) {
  auto* info = fx->AddComponent<TrackEffect>();
  Object* burst = w.CreateObject("Burst", fx);
  auto* ps = burst->AddComponent<vg::ParticleSystem>();
  // With no looping, no start on awake and a rate of zero, particles come from the burst alone,
  // and only after something plays the system.
  ps->loop = false;
  ps->playOnAwake = false;
  ps->emissionRate = 0;
  ps->shape = vg::ParticleShape::Sphere;
  ps->additive = true;
  ps->worldSpace = true;
  switch (kind) {
    case EffectKind::sparkle:
      ps->duration = 0.3f;
      ps->bursts = {{0, 6}};
      ps->lifetime = {0.25f, 0.4f};
      ps->speed = {0.5f, 1.5f};
      ps->size = {0.35f, 0.6f};
      ps->startColor = {1, 0.95f, 0.6f, 1};
      ps->endSize = 0.2f;
      break;
    case EffectKind::eatCoin:
      ps->duration = 0.35f;
      ps->bursts = {{0, 12}};
      ps->lifetime = {0.3f, 0.5f};
      ps->speed = {2, 4};
      ps->size = {0.25f, 0.45f};
      ps->startColor = {1, 0.8f, 0.2f, 1};
      ps->endSize = 0.3f;
      info->audioPlay = GameClip("EatCoin");
      break;
    case EffectKind::eatItem:
      ps->duration = 0.5f;
      ps->bursts = {{0, 24}};
      ps->lifetime = {0.4f, 0.7f};
      ps->speed = {3, 6};
      ps->size = {0.4f, 0.7f};
      ps->startColor = {0.7f, 0.9f, 1, 1};
      ps->endSize = 0.2f;
      info->audioPlay = GameClip("EatItem");
      break;
  }
  // The limit must cover the largest burst, 24 for an item, or some of its particles would be
  // missing. It is set before Reserve so that the reserved room can match it.
  ps->maxParticles = 32;
  ps->Reserve();  // the pools keep their effects hidden until a pickup shows one
}

// Must equal the number of shapes in MissionTokenModel.
int MissionTokenCount() { return 6; }
std::string MissionTokenTemplate(int index) { return "Token/Mission/" + std::to_string(index); }
// The text is made a std::string first, because adding a char to a plain literal would move the
// pointer instead of appending the letter.
std::string LetterTokenTemplate(char letter) { return std::string("Token/Letter/") + letter; }

// Builds the 32 token meshes up front, so creating a token later needs only an object and a
// renderer. Call it before anything asks for a token by its template name.
void RegisterTokenTemplates() {
  for (int i = 0; i < MissionTokenCount(); ++i) {
    auto mesh = Cached("token/mission/" + std::to_string(i), [&](Model& m) { MissionTokenModel(m, i); });
    const std::string name = MissionTokenTemplate(i);
    // The lambda runs long after this loop ends, so it copies the mesh pointer and the name.
    // Tokens made from one template share that mesh.
    vg::Templates::Register(name, [mesh, name](World& w) {
      Object* o = w.CreateObject(name);
      o->AddComponent<vg::MeshRenderer>(mesh, CoinMaterial());
      return o;
    });
  }
  // The range matches what LetterModel accepts, so each letter template has a real mesh behind it.
  for (char c = 'A'; c <= 'Z'; ++c) {
    auto mesh = Cached(std::string("token/letter/") + c, [&](Model& m) { LetterModel(m, c); });
    const std::string name = LetterTokenTemplate(c);
    vg::Templates::Register(name, [mesh, name](World& w) {
      Object* o = w.CreateObject(name);
      o->AddComponent<vg::MeshRenderer>(mesh, LitMaterial());
      return o;
    });
  }
}

}  // namespace velgrim
