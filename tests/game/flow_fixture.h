#pragma once
// A fresh device and a world for the run flow: the record at its initial values on an empty
// store, a world with input, animation and an offline mixer, a pool of effect sources and
// short clips in the record's sound slots.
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
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "state_fixture.h"

namespace velgrim {

// The text an object shows.
inline std::string TextOfObject(vg::Object* o) {
  vg::ui::Text* t = TextOf(o);
  return t ? t->text() : std::string("<no text>");
}

class FlowTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vg::Device::SetHeadless(true);  // addresses are only logged
    RunStartupLoad();  // a fresh install's first start: the store's cipher key is the device's
    AllLanguages::EnsureBuilt();
    Links() = FlowLinks{};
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
    world->Step(0);                   // starts what was made
  }

  void TearDown() override {
    world.reset();
    Links() = FlowLinks{};
    StateTest::TearDown();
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
};

}  // namespace velgrim
