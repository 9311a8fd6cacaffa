#pragma once
// The main page with the daily goals as the main scene puts them together: the run's counting,
// the goals controller, the dialogs and the run panels, asking a server of the test's choice.
// The record knows five mission token kinds and the letters A-Z, as the loader registers them.
#include <chrono>
#include <string>
#include <thread>

#include "engine/net/web_request.h"
#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"
#include "game/goals/goals_controller.h"
#include "game/goals/run_goals.h"
#include "game/scores/score_service_client.h"

namespace velgrim {

class GoalsTest : public FlowTest {
 protected:
  static constexpr int kTokenKinds = 5;

  void SetUp() override {
    FlowTest::SetUp();
    world->AddSubsystem<vg::WebClientPump>();
    for (int i = 0; i < kTokenKinds; ++i) Modules::listMissions.push_back({vg::kNoTexture, nullptr, ""});
    for (char c = 'A'; c <= 'Z'; ++c) Modules::listChallenge.push_back({vg::kNoTexture, nullptr, std::string(1, c)});
  }
  void TearDown() override {
    SetScoreServerBase("");
    FlowTest::TearDown();
  }

  // The game starts against the server at base: the main page's first reset asks for both goals.
  void StartGame(const std::string& base) {
    SetScoreServerBase(base);
    vg::Object* parts = world->CreateObject("Goals");
    parts->AddComponent<RunGoals>();
    goals = parts->AddComponent<GoalsController>();
    page = BuildMainPage(*world);
    world->Step(0);
  }

  // Frames of dt game seconds, a little real time each, until no request is out (false when
  // the real-time budget runs out first).
  bool WaitForReplies(double realSeconds = 10, float dt = 1.0f / 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (goals->state(Goal::missions).waiting || goals->state(Goal::challenge).waiting) {
      if (std::chrono::steady_clock::now() > until) return false;
      world->Step(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    world->Step(dt);
    return true;
  }

  GoalsController::Shown ShownOf(Goal g) const { return goals->state(g).shown; }

  GoalsController* goals = nullptr;
  PageMainGame* page = nullptr;
};

}  // namespace velgrim
