// The run camera keeping the hero in sight: the framing that holds a lagging follow through a
// lane change or a long fall, the view audit that counts a hero off the view, and the
// camera's tuning file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/camera_controller.h"
#include "game/runner/camera_tuning.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/runner/hero_controller.h"
#include "game/runner/view_audit.h"
#include "game/state/modules.h"

namespace velgrim {
namespace {

constexpr float kFrame = 1.0f / 60;

// A hero whose body is one drawn box, followed by the real controller and lens.
struct CameraView : ::testing::Test {
  vg::World world;
  vg::Object* hero = nullptr;
  CameraController* follow = nullptr;
  vg::Camera* lens = nullptr;
  void SetUp() override {
    Modules::ResetToInitialValues();
    Modules::statusGame = StatusGame::play;
    hero = world.CreateObject("Hero");
    vg::Object* body = world.CreateObject("Model", hero);
    body->transform.localPosition = {0, 1, 0};
    body->transform.localScale = {0.9f, 2, 0.6f};
    body->AddComponent<vg::MeshRenderer>(vg::Mesh::Box({1, 1, 1}), nullptr);
    Modules::mainCharacter = hero;
    vg::Object* cam = world.CreateObject("Main Camera");
    // Where the menu pose would have left it: behind the hero.
    cam->transform.localPosition = GameCameraTuning().followOffset;
    cam->transform.SetLocalEulerAngles(GameCameraTuning().followAngle);
    vg::World::BuildScope scope(world);
    lens = cam->AddComponent<vg::Camera>();
    const CameraTuning& t = GameCameraTuning();
    ApplyCameraLens(cam, t);
    follow = cam->AddComponent<CameraController>();
    ApplyCameraFollow(*follow, t, 480, 800);
  }
  float Reach() { return ViewAudit::BodyReach(*lens, *hero->Find("Model"), {480, 800}); }
};

TEST_F(CameraView, ALaneChangeOrAFallStaysInTheMiddleWhateverTheFollowTime) {
  for (int i = 0; i < 60; ++i) world.Step(kFrame);
  ASSERT_TRUE(follow->following());
  const float resting = Reach();
  EXPECT_LT(resting, 0.6f);
  // A lane change at the hero's pace right after a jump started (follow time 1).
  follow->timeFollow = 1;
  float worst = 0;
  for (int i = 0; i < 30; ++i) {
    hero->transform.SetPosition({std::min(5.0f, 22.0f * kFrame * static_cast<float>(i + 1)), 0, 0});
    world.Step(kFrame);
    worst = std::max(worst, Reach());
  }
  EXPECT_LT(worst, follow->frameSide + 0.1f);
  // A long fall after a flight: the camera is held over the body, never left above it.
  follow->ResetTimeFollow();
  hero->transform.SetPosition({5, 27, 0});
  for (int i = 0; i < 120; ++i) world.Step(kFrame);
  for (int i = 0; i < 60; ++i) {
    hero->transform.SetPosition({5, std::max(0.0f, 27 - 30.0f * kFrame * static_cast<float>(i + 1)), 0});
    world.Step(kFrame);
    worst = std::max(worst, Reach());
  }
  EXPECT_LT(worst, follow->frameBottom + 0.1f);
}

TEST_F(CameraView, TheAuditCountsAHeroOffTheView) {
  world.AddSubsystem<ViewAudit>();
  ViewAudit::ResetCounts();
  for (int i = 0; i < 60; ++i) world.Step(kFrame);
  EXPECT_EQ(ViewAudit::Counts().framesHeroOutOfView, 0);
  EXPECT_EQ(ViewAudit::Counts().framesCameraInScenery, 0);
  EXPECT_GT(ViewAudit::Counts().framesAudited, 0);
  // Held still far off to the side (a fixed pose), the hero is out of the view.
  follow->SetPointAngle({30, 6, -9}, {17, 0, 0}, 10, 1);
  world.Step(kFrame);
  world.Step(kFrame);
  EXPECT_GE(ViewAudit::Counts().framesHeroOutOfView, 2);
  EXPECT_GT(ViewAudit::Counts().firstHeroOutOfView, 0);
  const std::string dump = WithViewAuditFacts("{\"statusGame\": 2}");
  EXPECT_NE(dump.find("\"framesHeroOutOfView\""), std::string::npos);
  EXPECT_NE(dump.find("\"framesCameraInScenery\""), std::string::npos);
  EXPECT_EQ(WithViewAuditFacts("not json"), "not json");
}

// Where the drawn meshes under `o` reach, lowest and highest, in the world.
void HeightRange(const vg::Object& o, float& lo, float& hi) {
  if (!o.activeInHierarchy()) return;
  if (const auto* r = o.GetComponent<vg::MeshRenderer>(); r && r->mesh && !r->mesh->positions.empty()) {
    const vg::Mat4 m = o.transform.LocalToWorld();
    for (const vg::Vec3& p : r->mesh->positions) {
      const float y = m.TransformPoint(p).y;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
  }
  for (const vg::Object* c : o.children()) HeightRange(*c, lo, hi);
}

// Every crash ends with the body on the track's surface, neither sunk into it nor floating,
// and standing out of it enough to be seen (the save-me offer shows it).
TEST(CrashPose, EveryCrashEndsOnTheSurfaceForEveryCharacter) {
  vg::World world;
  vg::AnimationSystem::Install(world);
  RegisterRunnerTemplates(world);
  const CharacterCatalog& cat = GameCharacters();
  for (const CharacterData& who : cat.characters) {
    HeroController* hero = BuildHero(world, who, cat.boards.front());
    hero->SetupShowMenu(2);  // a display copy: no body, no physics
    for (const ClipSlot* clip : {&hero->aniDieFront, &hero->aniDieBack, &hero->aniDieBackScene, &hero->aniDieCatch}) {
      SCOPED_TRACE(who.name + " " + (*clip)->name);
      hero->CallAniMenu(*clip, 1, false);
      for (int i = 0; i < 300; ++i) world.Step(kFrame);  // longer than every crash
      float lo = 1e9f, hi = -1e9f;
      HeightRange(*hero->gameObject()->Find("Model"), lo, hi);
      EXPECT_GT(lo, -0.08f) << "sunk into the track";
      EXPECT_LT(lo, 0.12f) << "floating over it";
      EXPECT_GT(hi - lo, 0.3f);
    }
    world.DestroyImmediate(hero->gameObject());
  }
}

TEST(CameraTuningTest, EveryValueIsReadAndABrokenOneIsNamed) {
  const std::string good = R"({"fieldOfView": 70, "nearClip": 0.4, "farClip": 300, "followOffset": [0, 7, -10],
      "followAngle": [15, 0, 0], "timeFollow": 0.3, "timeFollowSide": 0.2, "clearance": 0.5, "focusHeight": 1,
      "gatePoint": [0, 2, -8]})";
  const CameraTuning t = ParseCameraTuning(good, "camera.json");
  EXPECT_EQ(t.fieldOfView, 70);
  EXPECT_EQ(t.followOffset, (vg::Vec3{0, 7, -10}));
  EXPECT_FLOAT_EQ(t.timeFollowSide, 0.2f);
  EXPECT_EQ(t.gatePoint, (vg::Vec3{0, 2, -8}));
  struct Case {
    std::string from, to, named;
  };
  const Case broken[] = {
      {"\"nearClip\": 0.4", "\"nearClip\": -1", "\"nearClip\""},
      {"\"gatePoint\": [0, 2, -8]", "\"gatePoint\": [0, \"x\", -8]", "\"gatePoint\""},
      {"\"timeFollowSide\": 0.2, ", "", "\"timeFollowSide\": is missing"},
      {"{", "[", "not a JSON object"},
  };
  for (const Case& c : broken) {
    std::string text = good;
    text.replace(text.find(c.from), c.from.size(), c.to);
    try {
      ParseCameraTuning(text, "camera.json");
      ADD_FAILURE() << c.named << " accepted";
    } catch (const TuningError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("camera.json"), std::string::npos) << e.what();
    }
  }
  // The room kept from scenery is never less than the near plane reaches.
  CameraController follow;
  CameraTuning tight = t;
  tight.clearance = 0.01f;
  ApplyCameraFollow(follow, tight, 1920, 1080);
  EXPECT_GT(follow.clearance, tight.nearClip);
}

}  // namespace
}  // namespace velgrim
