/*
 * Builds a small track world for tests: SetUp loads the saved state, fixes the globals and random
 * seed, and creates an empty world. BuildPool then registers the segment templates and steps
 * physics until the pool is complete, and MakeChain puts a started terrain controller on a camera.
 * ChainCodes and ChainZ read that controller, so they need MakeChain first. The raw pointers in
 * the fixture refer to objects of the world and must not be used after TearDown resets it.
 */
#pragma once
// A world with a segment pool and a chain on plain object trees: segments are templates made
// of a TerrainInformation and a few item displays, registered under test names.
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/state/modules.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/item_kinds.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "state_fixture.h"

namespace velgrim {

// The constructor's defaults let a test write {"A"} for a 20-unit segment with one key on it, or
// {"S1", 400} for a long one.
struct SegSpec {
  SegSpec(std::string c, float len = 20, bool menu = true, std::vector<std::string> alts = {}, int ran = 0,
          int disp = 1, int inst = 0)
      : code(std::move(c)), length(len), supportMenu(menu), alternatives(std::move(alts)), percentRan(ran),
        displays(disp), insteads(inst) {}
  std::string code;
  float length;
  bool supportMenu;
  std::vector<std::string> alternatives;
  int percentRan;
  int displays;
  int insteads;
};

class TrackTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    RunStartupLoad();  // as the loading scene does, before any track position is saved
    // Seeded after the startup load, so random numbers drawn there cannot shift the sequence a
    // test sees.
    vg::Random::Seed(1234);
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::play;
    world = std::make_unique<vg::World>();
  }
  void TearDown() override {
    // The world goes first, so its components are destroyed while the base fixture's state still
    // stands.
    world.reset();
    StateTest::TearDown();
  }

  static std::string TemplateName(const std::string& code) { return "test/segment/" + code; }

  static void RegisterSegment(const SegSpec& desc) {
    // The lambda runs when the template is instantiated, after the caller's SegSpec may be gone,
    // so it captures a copy.
    vg::Templates::Register(TemplateName(desc.code), [desc](vg::World& w) {
      vg::Object* root = w.CreateObject("Segment " + desc.code);
      auto* info = root->AddComponent<TerrainInformation>();
      info->codeTerrain = desc.code;
      info->lengthTerrain = desc.length;
      info->supportMenu = desc.supportMenu;
      info->listTerrainRan = desc.alternatives;
      info->percentRan = desc.percentRan;
      info->containDisplays = w.CreateObject("Displays", root);
      info->containInsteads = w.CreateObject("Insteads", root);
      for (int i = 0; i < desc.displays; ++i) {
        vg::Object* it = w.CreateObject("Item", info->containDisplays);
        // Items run forward from the segment's rear half: at length 20 the first sits at z -10,
        // the second at -9.5.
        it->transform.localPosition = {0, 1, -desc.length * 0.5f + static_cast<float>(i) * 0.5f};
        it->AddComponent<ItemInformation>()->typeItem = TypeItems::key;
      }
      for (int i = 0; i < desc.insteads; ++i) {
        vg::Object* it = w.CreateObject("Instead", info->containInsteads);
        it->transform.localPosition = {1, 1, static_cast<float>(i)};
      }
      return root;
    });
  }

  // Builds the pool for these scenes (each a list of codes) through physics steps.
  void BuildPool(const std::vector<SegSpec>& segments, const std::vector<std::vector<std::string>>& scenes) {
    poolObject = world->CreateObject("PoolTerrains");
    pool = poolObject->AddComponent<CreatePoolTerrains>();
    for (const SegSpec& s : segments) {
      RegisterSegment(s);
      pool->listTypeTerrain.push_back({s.code, TemplateName(s.code)});
    }
    for (const auto& codes : scenes) pool->listSceneTerrain.push_back({codes});
    Modules::poolTerrains = poolObject;
    pool->CallStart();
    // The guard ends the loop after 1000 steps without failing, so a test that depends on a
    // finished pool has to check Complete() itself.
    for (int guard = 0; !pool->Complete() && guard < 1000; ++guard) world->Step(0.02f);
  }

  // The chain on a camera, started.
  TerrainController* MakeChain(int front = 4, std::vector<int> normal = {0}, std::vector<int> bonus = {}) {
    camera = world->CreateObject("Main Camera");
    chain = camera->AddComponent<TerrainController>();
    // One number sets both directions, so the chain is allowed as many segments behind as in
    // front.
    chain->maxShowTerrainFront = front;
    chain->maxShowTerrainBack = front;
    chain->numEditSpeed = 30;
    chain->listIndexScenesNormal = std::move(normal);
    chain->listIndexScenesBonus = std::move(bonus);
    // A step of zero seconds runs Start without moving the track.
    world->Step(0.0f);  // Start
    return chain;
  }

  // The codes come in the order of listShowTerrain, the same order ChainZ uses, so entries of the
  // two lists match by index.
  std::vector<std::string> ChainCodes() const {
    std::vector<std::string> out;
    for (vg::Object* o : chain->listShowTerrain) out.push_back(o->GetComponent<TerrainInformation>()->codeTerrain);
    return out;
  }
  std::vector<float> ChainZ() const {
    std::vector<float> out;
    for (vg::Object* o : chain->listShowTerrain) out.push_back(o->transform.position().z);
    return out;
  }

  std::unique_ptr<vg::World> world;
  vg::Object* poolObject = nullptr;
  CreatePoolTerrains* pool = nullptr;
  vg::Object* camera = nullptr;
  TerrainController* chain = nullptr;
};

}  // namespace velgrim
