// Renderer, platform and mesh tests. The drawing tests run headless on Mesa's llvmpipe
// (EGL surfaceless) and look at the pixels that come back.
#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/platform.h"
#include "engine/render/draw2d.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/overlay.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/textures.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"

using namespace vg;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb At(const Image& img, int x, int y) {
  const uint8_t* p = img.Row(y) + x * img.channels;
  return {p[0], p[1], p[2]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tol) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ") +-" << tol;
}

// Centre of the pixels that differ from the background colour; count 0 when none.
struct Blob {
  float x = 0, y = 0;
  int count = 0;
};
Blob FindBlob(const Image& img, Rgb background) {
  Blob b;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      Rgb p = At(img, x, y);
      if (std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 30) {
        b.x += static_cast<float>(x) + 0.5f;
        b.y += static_cast<float>(y) + 0.5f;
        ++b.count;
      }
    }
  if (b.count) {
    b.x /= static_cast<float>(b.count);
    b.y /= static_cast<float>(b.count);
  }
  return b;
}

std::shared_ptr<Material> Unlit(Color c) {
  auto m = Material::Create(c);
  m->lit = false;
  return m;
}

// A world with a headless platform and a camera at the origin looking along +z into a
// 64 x 64 render target over a black background.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderSettings::Get() = RenderSettings{};
    PlatformOptions o;
    o.headless = true;
    o.width = 120;
    o.height = 200;
    o.headlessGraphics = HeadlessGraphics::Always;
    o.drawEveryFrame = true;
    std::string error;
    platform = Platform::Create(o, &error);
    ASSERT_TRUE(platform) << error;
    renderer = &platform->Attach(world);
    ASSERT_TRUE(renderer->hasGraphics());
    Object* co = world.CreateObject("camera");
    camera = co->AddComponent<Camera>();
    camera->clearMode = ClearMode::SolidColor;
    camera->backgroundColor = Color::Black();
    target = std::make_shared<RenderTarget>(64, 64);
    camera->target = target;
  }

  Object* AddMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vec3 pos, const char* name = "m") {
    Object* o = world.CreateObject(name);
    o->transform.localPosition = pos;
    o->AddComponent<MeshRenderer>(std::move(mesh), std::move(mat));
    return o;
  }

  Image Frame() {
    world.Step(1.0f / 60);
    Image img;
    EXPECT_TRUE(target->Read(img));
    return img;
  }

  // The final screen picture (3D and overlay) of the next frame.
  Image ScreenFrame() {
    Image shot;
    renderer->RequestCapture([&](const Image& img) { shot = img; });
    world.Step(1.0f / 60);
    return shot;
  }

  World world;
  std::unique_ptr<Platform> platform;
  Renderer* renderer = nullptr;
  Camera* camera = nullptr;
  std::shared_ptr<RenderTarget> target;
};

TEST_F(RenderTest, LitRedBoxInFrontIsFullRedAtTheCentre) {
  // The light shines along +z onto the face towards the camera: full red only if that face,
  // and not the inside of the back face, is what gets drawn (winding, culling, normals).
  world.CreateObject("sun")->AddComponent<Light>();
  AddMesh(Mesh::Box(), Material::Create(Color::Red()), {0, 0, 5});
  Image img = Frame();
  EXPECT_TRUE(Near(At(img, 32, 32), {255, 0, 0}, 3));
  EXPECT_TRUE(Near(At(img, 2, 2), {0, 0, 0}, 0));
  // Shading follows the light: turned away from it, only ambient light remains.
  world.Find("sun")->transform.SetEulerAngles({0, 180, 0});
  img = Frame();
  const Color amb = RenderSettings::Get().ambient;
  EXPECT_TRUE(Near(At(img, 32, 32), {static_cast<int>(amb.r * 255 + 0.5f), 0, 0}, 3));
}

TEST_F(RenderTest, WhatIsNotShownIsNotDrawn) {
  struct Case {
    const char* name;
    void (*hide)(Object*, Camera*);
  };
  const Case cases[] = {
      {"inactive object", [](Object* o, Camera*) { o->SetActive(false); }},
      {"inactive parent",
       [](Object* o, Camera*) {
         Object* p = o->world().CreateObject("parent");
         o->SetParent(p);
         p->SetActive(false);
       }},
      {"disabled renderer", [](Object* o, Camera*) { o->GetComponent<MeshRenderer>()->SetEnabled(false); }},
      {"layer outside the mask", [](Object* o, Camera* c) { o->layer = 5; c->cullingMask = ~(1u << 5); }},
      {"behind the camera", [](Object* o, Camera*) { o->transform.localPosition = {0, 0, -5}; }},
      {"beyond the far plane", [](Object*, Camera* c) { c->farClip = 3; }},
  };
  Object* box = AddMesh(Mesh::Box(), Unlit(Color::White()), {0, 0, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetActive(true);
    box->SetParent(nullptr);
    box->layer = 0;
    box->transform.localPosition = {0, 0, 5};
    box->GetComponent<MeshRenderer>()->SetEnabled(true);
    camera->cullingMask = ~0u;
    camera->farClip = 1000;
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {255, 255, 255}, 0));
    c.hide(box, camera);
    EXPECT_EQ(FindBlob(Frame(), {0, 0, 0}).count, 0);
  }
}

TEST_F(RenderTest, FogTurnsDistantObjectsTowardsTheFogColour) {
  RenderSettings::Get().fog = {true, Color{0, 0, 1, 1}, 10, 30};
  Object* box = AddMesh(Mesh::Box({2, 2, 1}), Unlit(Color::White()), {0, 0, 5});
  struct Case {
    float z;      // box centre; its front face is 0.5 nearer
    float clear;  // expected share of the object's own colour
  };
  for (Case c : {Case{5, 1}, Case{20.5f, 0.5f}, Case{25.5f, 0.25f}, Case{40, 0}}) {
    SCOPED_TRACE(c.z);
    box->transform.localPosition = {0, 0, c.z};
    const int v = static_cast<int>(255 * c.clear + 0.5f);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {v, v, 255}, 2));
  }
  // A material can opt out.
  box->GetComponent<MeshRenderer>()->material->fog = false;
  EXPECT_TRUE(Near(At(Frame(), 32, 32), {255, 255, 255}, 0));
}

TEST_F(RenderTest, BendingMovesDistantObjectsWhereTheCameraPredicts) {
  Object* box = AddMesh(Mesh::Box({2, 2, 2}), Unlit(Color::White()), {0, 0, 60});
  const Vec2 size{64, 64};
  const Blob straight = FindBlob(Frame(), {0, 0, 0});
  ASSERT_GT(straight.count, 0);
  EXPECT_NEAR(straight.x, 32, 0.6);
  EXPECT_NEAR(straight.y, 32, 0.6);
  struct Case {
    BendParams bend;
    float dx, dy;  // sign of the expected move on screen (y down); 0: stays
  };
  const Case cases[] = {
      {{5, 0, 0, 0}, 1, 0},    // to the right
      {{-5, 0, 0, 0}, -1, 0},  // to the left
      {{0, 5, 0, 0}, 0, 1},    // over the horizon: down
      {{0, 5, 0, 10}, 0, 1},   // bias nearer than the object: still bent, less
      {{5, 5, 80, 80}, 0, 0},  // bias beyond the object: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bend.horizontal << " " << c.bend.vertical << " " << c.bend.horizontalBias
                                    << " " << c.bend.verticalBias);
    Renderer::SetBend(c.bend);
    const Blob bent = FindBlob(Frame(), {0, 0, 0});
    ASSERT_GT(bent.count, 0);
    const Vec3 predicted = camera->WorldToScreenPoint(box->transform.position(), size);
    EXPECT_NEAR(bent.x, predicted.x, 1.0);
    EXPECT_NEAR(bent.y, predicted.y, 1.0);
    auto moved = [](float d, float sign) { return sign == 0 ? std::fabs(d) < 0.6f : d * sign > 5; };
    EXPECT_TRUE(moved(bent.x - straight.x, c.dx)) << bent.x;
    EXPECT_TRUE(moved(bent.y - straight.y, c.dy)) << bent.y;
  }
  // Materials that opt out stay put.
  box->GetComponent<MeshRenderer>()->material->bend = false;
  Renderer::SetBend(5, 5, 0, 0);
  const Blob fixed = FindBlob(Frame(), {0, 0, 0});
  EXPECT_NEAR(fixed.x, straight.x, 0.6);
  EXPECT_NEAR(fixed.y, straight.y, 0.6);
}

// The panorama turns with the view: whichever way the camera looks (the texture's seam behind
// it included) the middle of the picture shows the panorama's column for that heading, and looking straight
// up still shows the panorama, not a broken lookup.
TEST_F(RenderTest, SkyPanoramaFollowsTheHeading) {
  const Rgb back{255, 0, 0}, left{0, 255, 0}, front{0, 0, 255}, right{255, 255, 0};
  const Rgb columns[8] = {back, left, left, front, front, right, right, back};
  Image pano(8, 2, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = pano.Row(y) + x * 4;
      p[0] = static_cast<uint8_t>(columns[x].r);
      p[1] = static_cast<uint8_t>(columns[x].g);
      p[2] = static_cast<uint8_t>(columns[x].b);
      p[3] = 255;
    }
  RenderSettings::Get().sky.texture = TextureRegistry::Get().Create(std::move(pano), true, true);
  camera->clearMode = ClearMode::Sky;
  struct Case {
    Vec3 euler;
    const char* name;
  };
  for (const Case& c : {Case{{0, 0, 0}, "ahead"}, Case{{0, 90, 0}, "quarter turn"}, Case{{0, 180, 0}, "behind"},
                        Case{{0, -90, 0}, "other quarter"}, Case{{-20, 160, 10}, "up, rolled, near the seam"}}) {
    camera->transform().SetEulerAngles(c.euler);
    const Vec3 f = camera->transform().forward();
    const float u = std::atan2(f.x, f.z) / (2 * kPi) + 0.5f;
    const Rgb want = columns[static_cast<int>(std::floor(u * 8)) % 8];
    const Image img = Frame();
    for (int x : {27, 32, 37}) EXPECT_TRUE(Near(At(img, x, 32), want, 40)) << c.name << " at x " << x;
  }
  camera->transform().SetEulerAngles({-90, 0, 0});
  const Rgb up = At(Frame(), 32, 32);
  bool known = false;
  for (const Rgb& k : {back, left, front, right}) known = known || Near(up, k, 40);
  EXPECT_TRUE(known) << "straight up: " << up.r << " " << up.g << " " << up.b;
  TextureRegistry::Get().Release(RenderSettings::Get().sky.texture);
}

TEST_F(RenderTest, SkyShadowsAndParticles) {
  // Looking straight up at a sky cleared camera gives the zenith colour, level the horizon.
  RenderSettings::Get().sky.top = {0, 0, 1, 1};
  RenderSettings::Get().sky.horizon = {1, 1, 0, 1};
  camera->clearMode = ClearMode::Sky;
  EXPECT_TRUE(Near(At(Frame(), 32, 32), {255, 255, 0}, 3));
  camera->transform().SetEulerAngles({-90, 0, 0});
  EXPECT_TRUE(Near(At(Frame(), 32, 32), {0, 0, 255}, 3));

  // Looking down on a white ground: a blob shadow darkens it under the hero, and fades out
  // as the hero rises.
  camera->clearMode = ClearMode::SolidColor;
  camera->transform().localPosition = {0, 6, 0};
  camera->transform().SetEulerAngles({90, 0, 0});
  AddMesh(Mesh::Plane(20, 20), Unlit(Color::White()), {0, 0, 0}, "ground");
  Object* hero = world.CreateObject("hero");
  BlobShadow* shadow = world.CreateObject("shadow", hero)->AddComponent<BlobShadow>();
  shadow->caster = hero;  // an ancestor: followed
  shadow->width = shadow->length = 2;
  shadow->opacity = 0.6f;
  shadow->fadeHeight = 4;
  const Rgb lit{255, 255, 255};
  Image img = Frame();
  EXPECT_TRUE(Near(At(img, 32, 32), {102, 102, 102}, 6));  // 40 % of white under the centre
  EXPECT_TRUE(Near(At(img, 2, 2), lit, 0));
  hero->transform.localPosition = {0, 2, 0};  // half way: half as dark, smaller
  EXPECT_TRUE(Near(At(Frame(), 32, 32), {179, 179, 179}, 8));
  hero->transform.localPosition = {0, 4, 0};
  EXPECT_TRUE(Near(At(Frame(), 32, 32), lit, 0));
  // A caster that is not an ancestor could be destroyed first: it is not followed, and the
  // shadow lies where its own object is.
  Object* stranger = world.CreateObject("stranger");
  stranger->transform.localPosition = {0, 4, 0};
  shadow->caster = stranger;
  shadow->object().SetParent(nullptr);
  shadow->transform().localPosition = {0, 0, 0};
  EXPECT_TRUE(Near(At(Frame(), 32, 32), {102, 102, 102}, 6));

  // Additive red particles in front of the ground add red where they are.
  Object* fx = world.CreateObject("fx");
  fx->transform.localPosition = {0, 3, 0};
  ParticleSystem* ps = fx->AddComponent<ParticleSystem>();
  ps->speed = {0, 0};
  ps->size = {1.5f, 1.5f};
  ps->lifetime = {5, 5};
  ps->emissionRate = 0;
  ps->bursts = {{0, 3}};
  ps->startColor = Color::Red();
  ps->colorOverLife = {};
  ps->additive = true;
  camera->backgroundColor = Color::Black();
  world.Find("ground")->SetActive(false);
  img = Frame();
  EXPECT_EQ(ps->particleCount(), 3);
  const Rgb c = At(img, 32, 32);
  EXPECT_GT(c.r, 200);
  EXPECT_LT(c.g, 10);
  EXPECT_TRUE(Near(At(img, 2, 2), {0, 0, 0}, 0));
}

struct QuadsOverlay : Overlay2D {
  std::function<void(DrawList2D&, Vec2)> fn;
  void Draw2D(DrawList2D& out, Vec2 size) override { fn(out, size); }
};

TEST_F(RenderTest, OverlayQuadsAreClippedAndBlendedInEveryTextureMode) {
  camera->target = nullptr;  // draw the screen: 120 x 200, cleared to black
  TextureRegistry& reg = TextureRegistry::Get();
  Image mask(4, 4, 1);  // one-channel coverage, as a text atlas
  std::fill(mask.pixels.begin(), mask.pixels.end(), 128);
  Image half(4, 4, 4);  // white at half alpha
  for (size_t i = 0; i < half.pixels.size(); i += 4) half.pixels[i] = half.pixels[i + 1] = half.pixels[i + 2] = 255, half.pixels[i + 3] = 128;
  const TextureId ids[] = {reg.Create(mask, false), reg.Create(mask, true), reg.Create(half, false), reg.Create(half, true)};
  struct Case {
    const char* name;
    TextureId tex;
    bool alphaOnly;
    Color top, bottom;
    Rgb wantTop, wantBottom;  // over black
  };
  const Case cases[] = {
      {"plain colour", kWhiteTexture, false, {0, 0, 1, 0.25f}, {0, 0, 1, 0.25f}, {0, 0, 64}, {0, 0, 64}},
      // Sampled on the first and last row: 0.5 / 21 and 20.5 / 21 of the way down.
      {"gradient", kWhiteTexture, false, {1, 0, 0, 1}, {0, 1, 0, 0.5f}, {246, 6, 0}, {3, 127, 0}},
      {"one-channel coverage", ids[0], true, {1, 0, 0, 1}, {1, 0, 0, 1}, {128, 0, 0}, {128, 0, 0}},
      {"one-channel coverage, filtered", ids[1], true, {0, 1, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 64, 0}, {0, 64, 0}},
      {"rgba texture", ids[2], false, {1, 1, 0, 1}, {1, 1, 0, 1}, {128, 128, 0}, {128, 128, 0}},
      {"rgba texture as coverage", ids[3], true, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 128, 128}, {0, 128, 128}},
  };
  QuadsOverlay ov;
  Vec2 seen;
  ov.fn = [&](DrawList2D& dl, Vec2 size) {
    seen = size;
    dl.PushClip({10, 20, 30, 40});
    dl.AddQuad({0, 0, 120, 200}, {0, 0, 1, 1}, Color::White());
    dl.PushClip({60, 0, 10, 10});  // disjoint with the outer clip: nothing shows
    dl.AddQuad({0, 0, 120, 200}, {0, 0, 1, 1}, Color::Green());
    dl.PopClip();
    dl.PopClip();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      dl.AddQuadGradient({60, 10 + 30.0f * static_cast<float>(i), 40, 21}, {0, 0, 1, 1}, c.top, c.bottom, c.tex,
                         c.alphaOnly);
    }
  };
  renderer->AddOverlay(&ov);
  Image img = ScreenFrame();
  ASSERT_EQ(img.width, 120);
  ASSERT_EQ(img.height, 200);
  EXPECT_EQ(seen, (Vec2{120, 200}));
  EXPECT_TRUE(Near(At(img, 10, 20), {255, 255, 255}, 0));  // clip's top-left pixel
  EXPECT_TRUE(Near(At(img, 39, 59), {255, 255, 255}, 0));  // and bottom-right
  for (auto [x, y] : {std::pair{9, 30}, {40, 30}, {20, 19}, {20, 60}, {65, 5}})
    EXPECT_TRUE(Near(At(img, x, y), {0, 0, 0}, 0)) << x << "," << y;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int y0 = 10 + 30 * static_cast<int>(i);
    EXPECT_TRUE(Near(At(img, 80, y0), cases[i].wantTop, 3));
    EXPECT_TRUE(Near(At(img, 80, y0 + 20), cases[i].wantBottom, 3));
  }
  renderer->RemoveOverlay(&ov);
  EXPECT_EQ(FindBlob(ScreenFrame(), {0, 0, 0}).count, 0);
  for (TextureId id : ids) reg.Release(id);
}

// Panels between lines of text draw in the text's call when the atlas has full coverage in
// its top-right texel, as the glyph atlas keeps it: one command instead of one per change, and the
// very same pixels as drawing them apart.
TEST_F(RenderTest, PlainQuadsJoinTheTextOfAnAtlasWithoutChangingThePicture) {
  camera->target = nullptr;
  TextureRegistry& reg = TextureRegistry::Get();
  auto atlasWith = [&](uint8_t corner) {
    Image img(16, 16, 1);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) img.Row(y)[x] = static_cast<uint8_t>(x < 12 && y >= 4 ? (x * 37 + y * 11) % 256 : 0);
    img.Row(0)[14] = img.Row(0)[15] = img.Row(1)[14] = img.Row(1)[15] = corner;
    return reg.Create(img, true);
  };
  const TextureId solid = atlasWith(255), plain = atlasWith(0);
  DrawList2D used;
  QuadsOverlay ov;
  TextureId atlas = solid;
  ov.fn = [&](DrawList2D& dl, Vec2) {
    for (int row = 0; row < 6; ++row) {
      const float y = 8 + 30.0f * static_cast<float>(row);
      dl.AddQuad({4, y, 112, 26}, {0, 0, 1, 1}, {0.1f, 0.2f, 0.6f, 0.7f});               // a panel
      dl.AddQuad({8, y + 4, 40, 18}, {4 / 16.0f, 4 / 16.0f, 10 / 16.0f, 10 / 16.0f}, {1, 1, 0.8f, 1}, atlas, true);
      dl.AddQuadGradient({52, y + 2, 30, 10}, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, {0, 1, 0, 1}, kWhiteTexture, false);
      const Vec2 corners[4] = {{90, y}, {112, y + 4}, {108, y + 24}, {86, y + 20}};
      dl.AddQuadCorners(corners, {0, 0, 1, 1}, {0.9f, 0.5f, 0.1f, 0.8f});             // a turned badge
      dl.AddQuad({60, y + 14, 20, 10}, {6 / 16.0f, 5 / 16.0f, 8 / 16.0f, 9 / 16.0f}, {0.6f, 1, 1, 0.9f}, atlas, true);
    }
    used = dl;
  };
  renderer->AddOverlay(&ov);
  const Image together = ScreenFrame();
  EXPECT_EQ(used.cmds.size(), 1u);
  atlas = plain;  // no full coverage at the corner: the panels and the text take turns
  const Image apart = ScreenFrame();
  EXPECT_GT(used.cmds.size(), 20u);
  ASSERT_EQ(together.pixels.size(), apart.pixels.size());
  EXPECT_TRUE(together.pixels == apart.pixels) << "the same picture either way";
  EXPECT_GT(FindBlob(together, {0, 0, 0}).count, 5000);
  renderer->RemoveOverlay(&ov);
  reg.Release(solid);
  reg.Release(plain);
}

TEST_F(RenderTest, ChangedTexturesUploadTheirDirtyRectangle) {
  camera->target = nullptr;
  auto solid = [](Rgb c) {
    Image img(8, 8, 4);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
      img.pixels[i] = static_cast<uint8_t>(c.r);
      img.pixels[i + 1] = static_cast<uint8_t>(c.g);
      img.pixels[i + 2] = static_cast<uint8_t>(c.b);
      img.pixels[i + 3] = 255;
    }
    return img;
  };
  TextureRegistry& reg = TextureRegistry::Get();
  const TextureId tex = reg.Create(solid({0, 255, 0}), false);
  QuadsOverlay ov;  // texel (x, y) lands on the 10 x 10 block at (10x, 10y)
  ov.fn = [&](DrawList2D& dl, Vec2) { dl.AddQuad({0, 0, 80, 80}, {0, 0, 1, 1}, Color::White(), tex); };
  renderer->AddOverlay(&ov);
  auto texel = [](const Image& img, int x, int y) { return At(img, x * 10 + 5, y * 10 + 5); };
  EXPECT_TRUE(Near(texel(ScreenFrame(), 4, 4), {0, 255, 0}, 0));

  // A region off the corner: rows and columns outside it keep their old texels.
  const Image red = solid({255, 0, 0});
  reg.UpdateRegion(tex, 2, 3, 3, 2, red.pixels.data());
  Image img = ScreenFrame();
  EXPECT_EQ(renderer->stats().textureUploads, 1);
  EXPECT_TRUE(Near(texel(img, 2, 3), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 4, 4), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 1, 3), {0, 255, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 5, 3), {0, 255, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 2, 2), {0, 255, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 2, 5), {0, 255, 0}, 0));
  ScreenFrame();
  EXPECT_EQ(renderer->stats().textureUploads, 0);  // unchanged: not uploaded again

  // A whole new image and then a small region before the next upload: all of it shows.
  reg.Update(tex, solid({0, 0, 255}));
  reg.UpdateRegion(tex, 0, 0, 1, 1, red.pixels.data());
  img = ScreenFrame();
  EXPECT_TRUE(Near(texel(img, 0, 0), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(texel(img, 6, 6), {0, 0, 255}, 0));
  renderer->RemoveOverlay(&ov);
  reg.Release(tex);
}

TEST(TextureRegistryDirty, WholeUpdateStaysWholeWhenARegionFollows) {
  TextureRegistry& reg = TextureRegistry::Get();
  const TextureId id = reg.Create(Image(16, 8, 4));
  reg.ClearDirty(id);
  reg.Update(id, Image(16, 8, 4));
  const uint8_t px[4] = {1, 2, 3, 4};
  reg.UpdateRegion(id, 5, 5, 1, 1, px);
  const TextureEntry* e = reg.Find(id);
  EXPECT_EQ(e->dirtyX0, 0);
  EXPECT_EQ(e->dirtyY0, 0);
  EXPECT_EQ(e->dirtyX1, 16);
  EXPECT_EQ(e->dirtyY1, 8);
  reg.Release(id);
}

TEST(DrawList2DClip, QuadsInsideAnEmptyClipAddNothing) {
  DrawList2D dl;
  dl.PushClip({0, 0, 10, 10});
  dl.PushClip({20, 20, 5, 5});
  dl.AddQuad({0, 0, 100, 100}, {0, 0, 1, 1}, Color::White());
  const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  dl.AddQuadCorners(corners, {0, 0, 1, 1}, Color::White());
  EXPECT_TRUE(dl.indices.empty());
  dl.PopClip();
  dl.AddQuad({0, 0, 100, 100}, {0, 0, 1, 1}, Color::White());
  ASSERT_EQ(dl.cmds.size(), 1u);
  EXPECT_EQ(dl.cmds[0].clip, (Rect{0, 0, 10, 10}));
}

// ---- Platform ------------------------------------------------------------------------

TEST(PlatformHeadless, ScreenshotWrittenAfterTheRequestedFrameWithGraphicsOnDemand) {
  RenderSettings::Get() = RenderSettings{};
  const std::string path = (std::filesystem::temp_directory_path() / "velgrim_render_shot.png").string();
  std::filesystem::remove(path);
  PlatformOptions o;
  o.headless = true;
  o.width = 90;
  o.height = 150;
  o.screenshotPath = path;
  o.screenshotFrame = 3;
  std::string error;
  auto platform = Platform::Create(o, &error);
  ASSERT_TRUE(platform) << error;
  World world;
  Renderer& r = platform->Attach(world);
  Camera* cam = world.CreateObject("cam")->AddComponent<Camera>();
  cam->clearMode = ClearMode::SolidColor;
  cam->backgroundColor = {0, 0, 1, 1};
  Object* box = world.CreateObject("box");
  box->transform.localPosition = {0, 0, 4};
  box->AddComponent<MeshRenderer>(Mesh::Box(), Unlit(Color::Red()));
  world.Step(1.0f / 60);
  world.Step(1.0f / 60);
  EXPECT_FALSE(platform->hasGraphics());  // nothing wanted a picture yet
  EXPECT_FALSE(std::filesystem::exists(path));
  world.Step(1.0f / 60);
  EXPECT_TRUE(r.screenshotDone());
  const Image img = LoadImageFile(path);
  ASSERT_EQ(img.width, 90);
  ASSERT_EQ(img.height, 150);
  EXPECT_TRUE(Near(At(img, 45, 75), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(At(img, 2, 2), {0, 0, 255}, 0));
  EXPECT_EQ(r.stats().framesDrawn, 1);  // only the frame that was asked for
  std::filesystem::remove(path);
}

TEST(PlatformHeadless, WithoutGraphicsNothingIsDrawnButEffectsStillRun) {
  PlatformOptions o;
  o.headless = true;
  o.headlessGraphics = HeadlessGraphics::Never;
  std::string error;
  auto platform = Platform::Create(o, &error);
  ASSERT_TRUE(platform) << error;
  World world;
  Renderer& r = platform->Attach(world);
  Camera* cam = world.CreateObject("cam")->AddComponent<Camera>();
  cam->clearMode = ClearMode::SolidColor;
  cam->backgroundColor = {1, 0.5f, 0, 1};
  cam->target = std::make_shared<RenderTarget>(60, 80);
  ParticleSystem* ps = world.CreateObject("fx")->AddComponent<ParticleSystem>();
  ps->emissionRate = 60;
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 60);
  EXPECT_FALSE(r.hasGraphics());
  EXPECT_EQ(r.stats().framesDrawn, 0);
  EXPECT_GT(ps->particleCount(), 20);
  Image img;
  EXPECT_FALSE(cam->target->Read(img));  // a picture of the right size in the clear colour
  ASSERT_EQ(img.width, 60);
  ASSERT_EQ(img.height, 80);
  EXPECT_TRUE(Near(At(img, 30, 40), {255, 128, 0}, 0));
  int answered = 0;
  r.RequestCapture([&](const Image& shot) { answered += shot.empty() ? 1 : 100; });
  world.Step(1.0f / 60);
  EXPECT_FALSE(r.hasGraphics());
  EXPECT_EQ(answered, 1);  // answered, with nothing, instead of waiting for ever
}

TEST(PlatformEvents, ListenersGetEventsAndCloseRequestsQuit) {
  PlatformOptions o;
  o.headless = true;
  o.headlessGraphics = HeadlessGraphics::Never;
  auto platform = Platform::Create(o);
  ASSERT_TRUE(platform);
  World world;
  platform->Attach(world);
  std::vector<std::pair<char, int>> log;  // listener, event code
  int second = 0;
  const int first = platform->AddEventListener([&](const SDL_Event& e) {
    if (e.type != SDL_USEREVENT) return;
    log.push_back({'a', e.user.code});
    if (e.user.code == 1) platform->RemoveEventListener(first);  // removing itself mid-dispatch
  });
  second = platform->AddEventListener([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) log.push_back({'b', e.user.code});
  });
  (void)second;
  for (int code : {1, 2}) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  world.Step(1.0f / 60);  // the pump runs in the input phase
  EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 1}, {'b', 2}}));
  EXPECT_FALSE(world.quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  world.Step(1.0f / 60);
  EXPECT_TRUE(world.quitRequested());
}

TEST(PlatformLifetime, WorldAndPlatformMayGoInEitherOrder) {
  PlatformOptions o;
  o.headless = true;
  o.headlessGraphics = HeadlessGraphics::Always;
  auto shared = Mesh::Box();  // outlives both, its GL buffers made by the first platform
  {
    auto platform = Platform::Create(o);
    ASSERT_TRUE(platform);
    {
      World world;
      platform->Attach(world);
      world.CreateObject("cam")->AddComponent<Camera>();
      world.CreateObject("box")->AddComponent<MeshRenderer>(shared, nullptr);
      world.Step(1.0f / 60);
      EXPECT_NE(platform->renderer(), nullptr);
    }
    EXPECT_EQ(platform->renderer(), nullptr);
    platform->RequestScreenshot("/nonexistent/shot.png", 1);  // no world: nothing to do
  }
  {
    World world;
    auto platform = Platform::Create(o);
    ASSERT_TRUE(platform);
    platform->Attach(world);
    auto target = std::make_shared<RenderTarget>(8, 8);
    world.CreateObject("cam")->AddComponent<Camera>()->target = target;
    world.CreateObject("box")->AddComponent<MeshRenderer>(shared, nullptr);
    Image img;
    EXPECT_FALSE(target->Read(img));  // headless, a target is drawn once it is read
    world.Step(1.0f / 60);
    platform.reset();  // the world's renderer keeps drawing with the device
    world.Step(1.0f / 60);
    EXPECT_TRUE(target->Read(img));
  }
}

// Everything the renderer draws, once with OpenGL ES 3.0 and once with the desktop GL 3.3
// fallback: the two must give the same picture.
Image DrawEverything(bool desktopGl, std::string* description) {
  RenderSettings::Get() = RenderSettings{};
  RenderSettings::Get().fog = {true, {0.5f, 0.6f, 0.7f, 1}, 5, 40};
  Renderer::SetBend(2, 2, 5, 5);
  PlatformOptions o;
  o.headless = true;
  o.width = 96;
  o.height = 160;
  o.headlessGraphics = HeadlessGraphics::Always;
  o.desktopGl = desktopGl;
  std::string error;
  auto platform = Platform::Create(o, &error);
  if (!platform) {
    ADD_FAILURE() << error;
    return {};
  }
  World world;
  Renderer& r = platform->Attach(world);
  *description = r.device()->description();
  Object* cam = world.CreateObject("cam");
  cam->transform.localPosition = {0, 3, -4};
  cam->transform.SetLocalEulerAngles({15, 0, 0});
  cam->AddComponent<Camera>();
  world.CreateObject("sun")->transform.SetLocalEulerAngles({50, 30, 0});
  world.Find("sun")->AddComponent<Light>();
  Image checker(8, 8, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = checker.Row(y) + x * 4;
      p[0] = p[1] = p[2] = ((x + y) % 2) ? 230 : 60;
      p[3] = 255;
    }
  const TextureId tex = TextureRegistry::Get().Create(checker, false, true);
  auto ground = world.CreateObject("ground");
  ground->AddComponent<MeshRenderer>(Mesh::Plane(12, 60), Material::Create(Color::White(), tex));
  ground->transform.localPosition = {0, 0, 25};
  auto box = world.CreateObject("box");
  box->transform.localPosition = {1, 1, 8};
  box->transform.SetLocalEulerAngles({0, 30, 0});
  box->AddComponent<MeshRenderer>(Mesh::BevelBox({1.5f, 2, 1.5f}, 0.2f), Material::Create({0.9f, 0.3f, 0.2f, 1}));
  auto glass = world.CreateObject("glass");
  glass->transform.localPosition = {-1, 1, 6};
  auto glassMat = Material::Create({0.2f, 0.4f, 1, 0.5f});
  glassMat->blend = BlendMode::Transparent;
  glass->AddComponent<MeshRenderer>(Mesh::Sphere(0.8f), glassMat);
  box->AddComponent<BlobShadow>()->caster = box;
  ParticleSystem* ps = world.CreateObject("fx")->AddComponent<ParticleSystem>();
  ps->transform().localPosition = {0, 1, 5};
  ps->speed = {0, 0};
  ps->radius = 1;
  ps->shape = ParticleShape::Sphere;
  ps->emissionRate = 0;
  ps->bursts = {{0, 20}};
  ps->lifetime = {10, 10};
  QuadsOverlay ov;
  ov.fn = [](DrawList2D& dl, Vec2) {
    dl.AddQuadGradient({4, 4, 40, 12}, {0, 0, 1, 1}, {1, 1, 1, 0.8f}, {0, 0, 0, 0.3f}, kWhiteTexture, false);
  };
  r.AddOverlay(&ov);
  Random::Seed(3);  // same particles both times
  Image shot;
  r.RequestCapture([&](const Image& img) { shot = img; });
  world.Step(1.0f / 60);
  r.RemoveOverlay(&ov);
  TextureRegistry::Get().Release(tex);
  return shot;
}

TEST(RenderApis, DesktopGlFallbackDrawsTheSamePicture) {
  std::string es, desktop;
  const Image a = DrawEverything(false, &es);
  const Image b = DrawEverything(true, &desktop);
  RenderSettings::Get() = RenderSettings{};
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_NE(es.find("OpenGL ES"), std::string::npos) << es;
  EXPECT_EQ(desktop.find("OpenGL ES"), std::string::npos) << desktop;
  int differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (std::abs(a.pixels[i] - b.pixels[i]) > 2) ++differ;
  EXPECT_EQ(differ, 0);
  // And the picture has the scene in it, not just a cleared background.
  EXPECT_GT(FindBlob(a, At(a, 48, 5)).count, 2000);
}

// ---- Particles (no graphics) ---------------------------------------------------------------

TEST(Particles, BurstsRateLifetimeGravityAndTheirOwnRandomStream) {
  Random::Seed(7);
  Pcg32 gameBefore = Random::Game();
  World world;
  world.AddSubsystem<Renderer>();  // simulation only
  Object* o = world.CreateObject("fx");
  o->transform.localPosition = {1, 2, 3};
  ParticleSystem* ps;
  {
    World::BuildScope scope(world);
    ps = o->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = 1;
    ps->bursts = {{0, 5}, {0.5f, 2}};
    ps->emissionRate = 10;
    ps->lifetime = {0.5f, 0.5f};
    ps->speed = {0, 0};
    ps->gravity = 1;
  }
  const float dt = 1.0f / 60;
  world.Step(dt);
  EXPECT_EQ(ps->particleCount(), 5);  // the burst at 0; the rate has not made a whole one yet
  for (const auto& p : ps->particles()) EXPECT_EQ(p.position.x, 1);
  for (int i = 1; i < 29; ++i) world.Step(dt);
  // Just before 0.5 s: the first burst is still alive and has fallen.
  EXPECT_EQ(ps->particleCount(), 5 + 4);
  const auto& first = ps->particles()[0];
  EXPECT_NEAR(first.position.y, 2 - 0.5f * 9.81f * first.age * first.age, 0.05f);
  for (int i = 29; i < 62; ++i) world.Step(dt);
  EXPECT_TRUE(ps->IsPlaying());  // the cycle is over but particles live on
  EXPECT_FALSE(ps->IsEmitting());
  for (int i = 0; i < 40; ++i) world.Step(dt);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_EQ(ps->particleCount(), 0);
  // Effects never touch the gameplay stream.
  EXPECT_EQ(Random::Game().Next(), gameBefore.Next());
}

// ---- Mesh builders ---------------------------------------------------------------

// Volume by the divergence theorem: positive only for a closed surface wound outwards.
double SignedVolume(const Mesh& m) {
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
    v += Dot(a, Cross(b, c)) / 6.0;
  }
  return v;
}

TEST(MeshBuilders, ClosedOutwardAndNormalsAgreeWithFaces) {
  const std::vector<Vec2> ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};  // concave, area 4
  std::vector<Vec2> ellClockwise(ell.rbegin(), ell.rend());
  auto mirrored = std::make_shared<Mesh>();
  mirrored->Append(*Mesh::Box({1, 2, 3}), Mat4::TRS({1, 0, 0}, Quat::Euler(0, 30, 0), {-1, 1, 1}), Color::Red());
  const float b = 0.25f;
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    double volume, tolerance;
  };
  const Case cases[] = {
      {"box", Mesh::Box({1, 2, 3}), 6, 1e-4},
      {"bevel box", Mesh::BevelBox({1, 2, 3}, b), 6 - 2 * b * b * (6 - 6 * b) - 8 * 5.0 / 6 * b * b * b, 1e-4},
      {"cylinder", Mesh::Cylinder(1, 2, 32), kPi * 2, 0.02},
      {"sphere", Mesh::Sphere(1, 32, 24), 4.0 / 3 * kPi, 0.03},
      {"capsule", Mesh::Capsule(0.5f, 3, 32, 12), kPi * 0.25 * 2 + 4.0 / 3 * kPi * 0.125, 0.03},
      {"extruded L", Mesh::Extrude(ell, 2), 8, 1e-4},
      {"extruded L, clockwise", Mesh::Extrude(ellClockwise, 2), 8, 1e-4},
      {"mirrored box appended", mirrored, 6, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = *c.mesh;
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    EXPECT_NEAR(SignedVolume(m), c.volume, c.volume * c.tolerance);
    int disagree = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      Vec3 a = m.positions[m.indices[i]], bb = m.positions[m.indices[i + 1]], cc = m.positions[m.indices[i + 2]];
      Vec3 face = Cross(bb - a, cc - a);
      if (face.LengthSq() < 1e-14f) continue;
      for (int k = 0; k < 3; ++k)
        if (Dot(face, m.normals[m.indices[i + k]]) <= 0) ++disagree;
    }
    EXPECT_EQ(disagree, 0);
  }
  // Bounds follow the geometry.
  auto box = Mesh::Box({1, 2, 3});
  EXPECT_EQ(box->bounds().extents, (Vec3{0.5f, 1, 1.5f}));
  EXPECT_EQ(mirrored->colors.size(), mirrored->positions.size());
}

// Bounds widened part by part as a model is appended together are exactly those of a full
// scan, also after an edit announced by Changed() and after polygons added without one.
TEST(MeshBuilders, AppendedBoundsMatchAFullScan) {
  auto scanned = [](const Mesh& m) {
    Mesh copy;
    copy.positions = m.positions;
    copy.Changed();
    return copy.bounds();
  };
  auto same = [&](const Mesh& m) {
    const Bounds want = scanned(m), got = m.bounds();
    return want.center == got.center && want.extents == got.extents;
  };
  Mesh model;
  const uint32_t v0 = model.version();
  model.Append(*Mesh::Box({1, 1, 1}), Mat4::TRS({2, 0, 0}, {}, {1, 1, 1}));
  EXPECT_TRUE(same(model));
  model.Append(*Mesh::Sphere(0.5f, 8, 6), Mat4::TRS({-3, 1, 0.25f}, Quat::Euler(0, 45, 0), {2, 1, 1}));
  model.Append(*Mesh::Cylinder(0.2f, 4, 8), Mat4::TRS({0, 0, -5}, Quat::Euler(90, 0, 0), {1, 1, 1}));
  EXPECT_TRUE(same(model));
  EXPECT_GT(model.version(), v0 + 2) << "every append asks for an upload";
  model.positions[0] = {0, 9, 0};  // an edit, announced
  model.Changed();
  model.Append(*Mesh::Box({0.1f, 0.1f, 0.1f}), Mat4::TRS({0, -7, 0}, {}, {1, 1, 1}));
  EXPECT_TRUE(same(model));
  const Vec3 quad[4] = {{10, 0, 0}, {11, 0, 0}, {11, 0, 1}, {10, 0, 1}};
  model.AddPolygon(quad, 4, {0, 1, 0});  // no Changed(): the next append scans it all
  model.Append(*Mesh::Box({1, 1, 1}));
  EXPECT_TRUE(same(model));
  EXPECT_EQ(model.bounds().center.x + model.bounds().extents.x, 11);
}

}  // namespace
