#pragma once
// A fresh device and a world for the run flow: the record at its initial values on an empty
// store, a world with input, animation and an offline mixer, a pool of effect sources, short
// clips in the record's sound slots, and a cast of plain objects for the hero and the chaser.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/text.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/run_cast.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_stack.h"
#include "state_fixture.h"

namespace velgrim {

// The text an object shows.
inline std::string TextOfObject(vg::Object* o) {
  vg::ui::Text* t = TextOf(o);
  return t ? t->text() : std::string("<no text>");
}

// The hero and the chaser as plain objects the page moves, and a log of what the flow asked
// of them ("track", "hero 003", "hero runs", "chaser runs", "continue: ...").
class FakeCast : public vg::Component, public RunCast {
 public:
  std::vector<std::string> calls;
  vg::Vec3 showPoint{0, 0, -6};
  float surpriseSeconds = 0.8f;
  vg::Vec3 chaserTarget{0, 0, -4};
  vg::Object* hero = nullptr;
  vg::Object* chaser = nullptr;

  void Awake() override { SetCurrent(this); }
  void OnDestroy() override { ClearCurrent(this); }
  void ResetTrack() override { calls.push_back("track"); }
  void RestartCamera() override {}
  vg::Object* CreateHero(vg::Object* parent, vg::Vec3 at) override {
    calls.push_back("hero " + Modules::codeHeroUse);
    hero = world().CreateObject("Hero", parent);
    hero->transform.SetPosition(at);
    return hero;
  }
  void DestroyHero(vg::Object* h) override { world().Destroy(h); }
  vg::Object* CreateChaser(vg::Object* parent, vg::Vec3 at) override {
    chaser = world().CreateObject("Chaser", parent);
    chaser->transform.SetPosition(at);
    return chaser;
  }
  float StartHeroSurprise(vg::Object* h) override {
    h->transform.SetPosition({showPoint.x, Modules::pointHeroTerrain, showPoint.z});
    return surpriseSeconds;
  }
  vg::Vec3 StartChaserRunning(vg::Object*) override { return chaserTarget; }
  void StartRun(vg::Object*, vg::Object*) override {
    calls.push_back("hero runs");
    calls.push_back("chaser runs");
  }
  void EndHeroPowerUps() override { calls.push_back("continue: power-ups off"); }
  void RestartHero() override { calls.push_back("continue: hero restarted"); }
  void RestartChaserAndRun() override { calls.push_back("continue: chaser restarted"); }
};

// Takes the consumables used from their buttons, as the playing hero does.
class ConsumableTaker : public vg::Component {
 public:
  std::vector<TypeItems> used;
  void Awake() override {
    Listen<events::ConsumableUsed>([this](const events::ConsumableUsed& e) { used.push_back(e.kind); });
  }
};

class FlowTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vg::Device::SetHeadless(true);  // addresses are only logged
    RunStartupLoad();  // a fresh install's first start: the store's cipher key is the device's
    AllLanguages::EnsureBuilt();
    world = std::make_unique<vg::World>();
    world->MakeCurrent();
    input = world->AddSubsystem<vg::Input>(480, 800);
    world->AddSubsystem<vg::ui::InputBridge>(*world, *input);  // and the animation system
    vg::AudioOptions audio;
    audio.backend = vg::AudioBackend::Offline;
    world->AddSubsystem<vg::Audio>(audio);
    vg::ui::Canvas::SetScreenSize({480, 800});

    vg::Object* pool = world->CreateObject("AudioPool");
    for (int i = 0; i < 3; ++i) Modules::audioSource.push_back(pool->AddComponent<vg::AudioSource>());
    for (auto* slot : {&Modules::audioButton, &Modules::audioTapPlay, &Modules::audioParReborn, &Modules::audioBackgrond,
                       &Modules::audioSurprise, &Modules::audioPoStart})
      *slot = &clip;
    clip.sampleRate = 8000;
    clip.samples.assign(8000, 0.1f);  // one second: still playing when the next sound comes
    cast = world->CreateObject("Cast")->AddComponent<FakeCast>();
    world->Step(0);                   // starts what was made
  }

  void TearDown() override {
    world.reset();
    StateTest::TearDown();
  }

  // The scene's pages and dialogs by registered name.
  Screen* ScreenNamed(const char* name) const {
    ScreenStack* screens = ScreenStack::Current();
    return screens ? screens->Find(name) : nullptr;
  }
  bool IsShown(const char* name) const {
    Screen* s = ScreenNamed(name);
    return s && s->gameObject()->activeInHierarchy();
  }

  // Frames of dt seconds of real time.
  void Run(int frames, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) world->Step(dt);
  }
  // Physics steps of 0.02 s, one per frame.
  void Steps(int n) { Run(n, world->time.fixedDeltaTime); }
  void RunSeconds(float seconds) { Run(static_cast<int>(seconds * 60 + 0.5f)); }

  int Playing() const {
    int n = 0;
    for (auto* s : Modules::audioSource) n += s->isPlaying() ? 1 : 0;
    return n;
  }

  vg::AudioClip clip;
  std::unique_ptr<vg::World> world;
  vg::Input* input = nullptr;
  FakeCast* cast = nullptr;
};

}  // namespace velgrim
