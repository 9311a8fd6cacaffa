// The Recorder follows the run as the main scene plays it: with --record the first run is
// recorded from its start, the pause dialog pauses and resumes the recording, a crash stops
// it, and the run's dialogs show their video button only while a video waits.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/renderer.h"
#include "engine/store_test_util.h"
#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_save_me.h"
#include "game/flow/page_main_game.h"
#include "game/services/desktop_video_recorder.h"
#include "game/social/recorder.h"

namespace velgrim {
namespace {

class VideoRunEventsTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // No graphics: the recording's state is what is looked at here, not its pictures.
    auto* renderer = world->AddSubsystem<vg::Renderer>();
    DesktopVideoOptions o;
    o.path = videos.path() + "/run.mp4";
    o.waitForEncoder = true;
    auto service = std::make_unique<DesktopVideoRecorder>(*renderer, o);
    desktop = service.get();
    InstallVideoRecorder(std::move(service));
    page = BuildMainPage(*world);
    recorder = world->CreateObject("Recorder")->AddComponent<Recorder>();
    world->Step(0);
    Pump();
    pause = ScreenStack::Current()->Find<MessagePauseGame>("Pause");
    save = ScreenStack::Current()->Find<MessageSaveMe>("SaveMe");
  }
  void TearDown() override {
    Recorder::recordRuns = false;
    desktop->Close();
    InstallVideoRecorder(nullptr);
    FlowTest::TearDown();
  }
  void Pump() { VideoRecorder().Pump(); }
  void StartRun() {
    page->ClickPlayGame(true);
    RunSeconds(1.6f);
    ASSERT_EQ(Modules::statusGame, StatusGame::play);
  }
  void Crash() {
    Modules::statusGame = StatusGame::over;
    Publish(events::CrashSettled{});
  }
  RecordingState State() const { return VideoRecorder().state(); }

  vgtest::TempDir videos;
  DesktopVideoRecorder* desktop = nullptr;
  PageMainGame* page = nullptr;
  Recorder* recorder = nullptr;
  MessagePauseGame* pause = nullptr;
  MessageSaveMe* save = nullptr;
};

TEST_F(VideoRunEventsTest, TheFirstRunIsRecordedPausedWithThePauseDialogAndStoppedByTheCrash) {
  ASSERT_TRUE(recorder->isEnable);
  Recorder::recordRuns = true;
  StartRun();
  EXPECT_EQ(State(), RecordingState::Recording);

  page->ButtonPauseClick();
  ASSERT_TRUE(IsShown("Pause"));
  EXPECT_EQ(State(), RecordingState::Paused);
  EXPECT_TRUE(pause->butShareVideo->activeSelf()) << "a video waits: its button shows";
  pause->ButtonCloseClick();
  EXPECT_EQ(State(), RecordingState::Recording);

  Crash();
  EXPECT_EQ(State(), RecordingState::Idle);
  EXPECT_TRUE(IsShown("SaveMe"));
  EXPECT_TRUE(save->butShareVideo->activeSelf());
  desktop->Close();
  EXPECT_TRUE(std::filesystem::exists(videos.path() + "/run.mp4"));
}

TEST_F(VideoRunEventsTest, WithoutARecordingNothingRecordsAndNoVideoButtonShows) {
  StartRun();
  EXPECT_EQ(State(), RecordingState::Idle);
  page->ButtonPauseClick();
  ASSERT_TRUE(IsShown("Pause"));
  EXPECT_FALSE(pause->butShareVideo->activeSelf());
  EXPECT_FALSE(recorder->ResumeRecord());
  pause->ButtonCloseClick();
  Crash();
  EXPECT_FALSE(save->butShareVideo->activeSelf());
}

}  // namespace
}  // namespace velgrim
