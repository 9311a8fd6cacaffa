// The Recorder follows the run as the main scene plays it: with --record the first run is
// recorded from its start, the pause dialog pauses and resumes the recording, a crash stops
// it, and the run's dialogs show their video button only while a video waits. The main page's
// record button starts, pauses and resumes; sharing opens the game's share screen with the
// saved file's path (also on the clipboard), and closing it ends the share.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/device/device.h"
#include "engine/render/renderer.h"
#include "engine/store_test_util.h"
#include "flow_fixture.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_save_me.h"
#include "game/flow/page_main_game.h"
#include "game/services/desktop_video_recorder.h"
#include "game/social/message_video_share.h"
#include "game/social/recorder.h"
#include "game/social/video_buttons.h"
#include "game/ui/helpers/widget_helpers.h"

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
  // Until the encoder has written the file.
  void UntilComplete() {
    for (int i = 0; i < 500 && !VideoRecorder().lastVideoComplete(); ++i) {
      Run(1);
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(VideoRecorder().lastVideoComplete());
  }
  ButtonRecord* RecordButtonOfMenu() const { return world->Find("ButtonRecord")->GetComponent<ButtonRecord>(); }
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

TEST_F(VideoRunEventsTest, RecordPausesResumesAndTheResetStopsIt) {
  ButtonRecord* button = RecordButtonOfMenu();
  struct Step { int status; RecordingState state; bool red; };
  const Step presses[] = {{1, RecordingState::Recording, true}, {2, RecordingState::Paused, false},
                          {1, RecordingState::Recording, true}};
  for (const Step& s : presses) {
    button->Click();
    EXPECT_EQ(button->record.statusRecord, s.status);
    EXPECT_EQ(VideoRecorder().state(), s.state);
    EXPECT_EQ(button->record.imgRecordIcon->color == button->record.colorRecordStart, s.red);
  }
  // Back on the main page the recording ends and the share button comes alive.
  page->ResetGame();
  EXPECT_EQ(button->record.statusRecord, 0);
  EXPECT_EQ(VideoRecorder().state(), RecordingState::Idle);
  EXPECT_TRUE(button->record.imgRecordIcon->color == button->record.colorRecordStop);
  auto* upload = button->butUploadVideo->GetComponent<vg::ui::Image>();
  EXPECT_TRUE(upload->color == flowui::kGreen) << "enabled look";
}

TEST_F(VideoRunEventsTest, SharingShowsThePathCopiesItPlaysTheFileAndClosingEndsTheShare) {
  ButtonRecord* button = RecordButtonOfMenu();
  auto* share = ScreenStack::Current()->Find<MessageVideoShare>("VideoShare");
  // Nothing recorded: the share button only greys itself.
  button->ClickUpload();
  EXPECT_FALSE(IsShown("VideoShare"));

  button->Click();
  Run(30);
  page->ResetGame();
  UntilComplete();
  button->ClickUpload();
  ASSERT_TRUE(IsShown("VideoShare"));
  const std::string path = videos.path() + "/run.mp4";
  EXPECT_EQ(share->videoPath(), path);
  EXPECT_EQ(share->textPath->text(), path);
  EXPECT_EQ(vg::Device::ClipboardText(), path);
  EXPECT_TRUE(share->buttonPlay->activeSelf());

  share->ButtonPlayClick();
  EXPECT_EQ(vg::Device::LastOpenedFile(), path);

  EXPECT_TRUE(recorder->isAvailableVideo);
  share->ButtonCloseClick();
  Pump();
  EXPECT_FALSE(recorder->isAvailableVideo) << "the service reports the share done";
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(VideoRunEventsTest, OpenedWithoutAVideoItSaysSoAndOffersNothingToPlay) {
  auto* share = ScreenStack::Current()->Find<MessageVideoShare>("VideoShare");
  ASSERT_TRUE(ScreenStack::Current()->Open("VideoShare"));
  EXPECT_TRUE(share->videoPath().empty());
  EXPECT_FALSE(share->buttonPlay->activeSelf());
  EXPECT_EQ(share->textSaved->text(), AllLanguages::menuVideoNone[0]);
  share->ButtonCloseClick();
  EXPECT_FALSE(share->isOpen());
}

}  // namespace
}  // namespace velgrim
