// The main page's record and share-video buttons and the game's own share screen on the
// desktop video service: record, pause and resume from the button; sharing opens the screen
// with the saved file's path (also on the clipboard); closing it ends the share.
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
#include "game/flow/page_main_game.h"
#include "game/services/desktop_video_recorder.h"
#include "game/social/message_video_share.h"
#include "game/social/recorder.h"
#include "game/social/video_buttons.h"
#include "game/ui/helpers/widget_helpers.h"

namespace velgrim {
namespace {

// Plays the main page's record button and the share screen against a real DesktopVideoRecorder
// inside the flow fixture's world. SetUp installs the service, builds the page, adds the Recorder
// and runs one empty step and a Pump, after which the Recorder must be enabled. A click then goes
// from ButtonRecord through the Recorder to the service, and ResetGame ends the recording. Sharing
// needs a finished file, so that test waits in UntilComplete first, and the end of a share reaches
// the Recorder with the next Pump.
class VideoShareTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    auto* renderer = world->AddSubsystem<vg::Renderer>();
    DesktopVideoOptions o;
    o.path = videos.path() + "/run.mp4";
    o.waitForEncoder = true;
    auto service = std::make_unique<DesktopVideoRecorder>(*renderer, o);
    desktop = service.get();
    InstallVideoRecorder(std::move(service));
    page = BuildMainPage(*world);
    recorder = world->CreateObject("Recorder")->AddComponent<Recorder>();
    // A step of zero length lets the new objects start without any game time passing; the Pump
    // after it delivers the service's ready signal, which the assertion below relies on.
    world->Step(0);
    VideoRecorder().Pump();
    button = world->Find("ButtonRecord")->GetComponent<ButtonRecord>();
    share = ScreenStack::Current()->Find<MessageVideoShare>("VideoShare");
    ASSERT_TRUE(button && share && recorder->isEnable);
  }
  void TearDown() override {
    // The service was built on a renderer that belongs to the world, so it is closed and removed
    // before the base class tears its part down.
    desktop->Close();
    InstallVideoRecorder(nullptr);
    FlowTest::TearDown();
  }
  // Until the encoder has written the file.
  void UntilComplete() {
    // The encoder works in real time, so each round sleeps 2 ms as well as stepping the world. 500
    // rounds give it at least one second before the wait is given up.
    for (int i = 0; i < 500 && !VideoRecorder().lastVideoComplete(); ++i) {
      Run(1);
      VideoRecorder().Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed ASSERT leaves only this helper; the calling test carries on and fails further down.
    ASSERT_TRUE(VideoRecorder().lastVideoComplete());
  }
  vg::Color Dot() const { return button->record.imgRecordIcon->color; }

  vgtest::TempDir videos;
  // Not owned: the installed service is held by InstallVideoRecorder's side, and this pointer is
  // used to close it.
  DesktopVideoRecorder* desktop = nullptr;
  PageMainGame* page = nullptr;
  Recorder* recorder = nullptr;
  ButtonRecord* button = nullptr;
  MessageVideoShare* share = nullptr;
};

TEST_F(VideoShareTest, RecordPausesResumesAndTheResetStopsIt) {
  struct Step { int status; RecordingState state; bool red; };
  const Step presses[] = {{1, RecordingState::Recording, true}, {2, RecordingState::Paused, false},
                          {1, RecordingState::Recording, true}};
  for (const Step& s : presses) {
    button->Click();
    EXPECT_EQ(button->record.statusRecord, s.status);
    EXPECT_EQ(VideoRecorder().state(), s.state);
    // Compares two truth values, so the paused step also checks that the icon does not have the
    // start colour.
    EXPECT_EQ(Dot() == button->record.colorRecordStart, s.red);
  }
  // Back on the main page the recording ends and the share button comes alive.
  page->ResetGame();
  EXPECT_EQ(button->record.statusRecord, 0);
  EXPECT_EQ(VideoRecorder().state(), RecordingState::Idle);
  EXPECT_TRUE(Dot() == button->record.colorRecordStop);
  auto* upload = button->butUploadVideo->GetComponent<vg::ui::Image>();
  EXPECT_TRUE(upload->color == flowui::kGreen) << "enabled look";
}

TEST_F(VideoShareTest, SharingShowsThePathCopiesItPlaysTheFileAndClosingEndsTheShare) {
  // Nothing recorded: the share button only greys itself.
  button->ClickUpload();
  EXPECT_FALSE(IsShown("VideoShare"));

  button->Click();
  Run(30);
  // Resetting the game is what stops the recording here; the file is then still being written,
  // hence the wait that follows.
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
  // Closing the screen only tells the service; the Recorder's flag clears when the Pump passes the
  // news on.
  VideoRecorder().Pump();
  EXPECT_FALSE(recorder->isAvailableVideo) << "the service reports the share done";
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(VideoShareTest, OpenedWithoutAVideoItSaysSoAndOffersNothingToPlay) {
  // Opened directly on the stack, because the upload button would refuse to open it without a
  // video.
  ASSERT_TRUE(ScreenStack::Current()->Open("VideoShare"));
  EXPECT_TRUE(share->videoPath().empty());
  EXPECT_FALSE(share->buttonPlay->activeSelf());
  EXPECT_EQ(share->textSaved->text(), AllLanguages::menuVideoNone[0]);
  share->ButtonCloseClick();
  EXPECT_FALSE(share->isOpen());
}

}  // namespace
}  // namespace velgrim
