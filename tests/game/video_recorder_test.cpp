// The gameplay video on the desktop, headless with real frames: the Recorder refuses until
// the service is ready, a paused stretch leaves no gap in the file, the file lands in the
// user's videos folder with the game's name and score, "play" hands it to the system, and a
// share finished means no video waits any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/scene3d/scene3d.h"
#include "engine/store_test_util.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/services/desktop_video_recorder.h"
#include "game/social/recorder.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "support/ffprobe.h"

namespace velgrim {
namespace {

namespace fs = std::filesystem;

// Drives a real DesktopVideoRecorder from a world stepped by hand, then reads the finished files
// back with a probe. SetUp builds a 120 by 200 headless platform, a world and its renderer; a test
// then calls Use, which installs the service and adds the Recorder component, and Run(1), whose
// Pump brings the ready signal. Time is simulated, so the lengths checked follow from the number
// of steps. Files are probed after a Close, which waits until they are written, and the service
// has to go before the world whose renderer it was built on.
class VideoRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AllLanguages::EnsureBuilt();
    Modules::ResetToInitialValues();
    vg::Device::SetHeadless(true);
    // The default file name is built from this clock, so a fixed time makes it predictable: 1 June
    // 2024, 18:05:09 becomes 20240601-180509.
    vg::Device::SetFixedLocalTime({2024, 6, 1, 18, 5, 9});
    vg::PlatformOptions o;
    o.headless = true;
    o.width = 120;
    o.height = 200;
    std::string error;
    platform = vg::Platform::Create(o, &error);
    ASSERT_TRUE(platform) << error;
    world = std::make_unique<vg::World>();
    world->MakeCurrent();
    renderer = &platform->Attach(*world);
    auto* cam = world->CreateObject("cam")->AddComponent<vg::Camera>();
    cam->clearMode = vg::ClearMode::SolidColor;
    cam->backgroundColor = {0.2f, 0.4f, 0.8f, 1};
  }
  void TearDown() override {
    // The pointer is null if SetUp failed or the test never called Use. Close has to come before
    // the next line, which takes the service out of its place and may leave this pointer dangling.
    if (service) service->Close();
    InstallVideoRecorder(nullptr);
    world.reset();
    vg::Device::UseSystemClock();
  }
  void Use(DesktopVideoOptions o) {
    o.waitForEncoder = true;  // simulated time, as headless
    auto s = std::make_unique<DesktopVideoRecorder>(*renderer, o);
    // Ownership moves to InstallVideoRecorder on the next line, so the plain pointer is taken
    // first; the tests need it to call Close.
    service = s.get();
    InstallVideoRecorder(std::move(s));
    recorder = world->CreateObject("Recorder")->AddComponent<Recorder>();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      world->Step(1.0f / 60);
      VideoRecorder().Pump();  // as the service pump does at each frame's start
    }
  }
  void WaitForFile() {
    // Close finishes the file, and the Pump after it lets the service report that to its
    // listeners; without the Pump the Recorder would not have heard of the finished video.
    service->Close();
    VideoRecorder().Pump();
  }

  vgtest::TempDir dir;
  std::unique_ptr<vg::Platform> platform;
  std::unique_ptr<vg::World> world;
  vg::Renderer* renderer = nullptr;
  DesktopVideoRecorder* service = nullptr;
  Recorder* recorder = nullptr;
};

TEST_F(VideoRecorderTest, RefusedUntilReadyThenAPausedStretchLeavesNoGap) {
  // The braces fill the first option, the output path, so the file name does not depend on the
  // clock here.
  Use({dir.path() + "/run.mp4"});
  EXPECT_FALSE(recorder->StartRecord()) << "the service has not said it is ready";
  EXPECT_FALSE(recorder->isAvailableVideo);
  // One frame is enough: its Pump delivers the ready signal that sets isEnable.
  Run(1);
  ASSERT_TRUE(recorder->isEnable);
  EXPECT_FALSE(recorder->PauseRecord()) << "nothing is recording";
  EXPECT_FALSE(recorder->StopRecord());

  ASSERT_TRUE(recorder->StartRecord());
  EXPECT_TRUE(recorder->isAvailableVideo);
  Run(60);
  EXPECT_FALSE(recorder->ResumeRecord()) << "not paused";
  ASSERT_TRUE(recorder->PauseRecord());
  EXPECT_FALSE(recorder->PauseRecord());
  Run(90);  // a second and a half in the pause dialog
  ASSERT_TRUE(recorder->ResumeRecord());
  Run(60);
  ASSERT_TRUE(recorder->PauseRecord());
  EXPECT_TRUE(recorder->StopRecord()) << "a crash while paused still stops";
  EXPECT_EQ(VideoRecorder().state(), RecordingState::Idle);
  WaitForFile();

  const auto v = testsupport::ProbeVideo(dir.path() + "/run.mp4");
  ASSERT_TRUE(v.read);
  EXPECT_EQ(v.codec, "h264");
  EXPECT_EQ(v.width, 120);
  EXPECT_EQ(v.height, 200);
  // Recorded steps are 60 + 60 = 120, at 1/60 s each 2.0 s. Had the 90 paused steps leaked in, it
  // would be 3.5 s, far outside the tolerance.
  EXPECT_NEAR(v.duration, 2.0, 0.1) << "two seconds recorded; the pause is not in the video";
  // The world steps 60 times a second and the file holds 30 frames a second, so 120 recorded steps
  // give about 60 frames.
  EXPECT_NEAR(v.frames, 60, 2) << "30 frames a second, none from the pause";
  EXPECT_TRUE(fs::exists(dir.path() + "/run.png"));
}

TEST_F(VideoRecorderTest, VideoGoesToTheVideosFolderWithNameAndScoreAndPlaysInTheSystemPlayer) {
  // Both variables point into the temporary directory, so the folder lookup cannot pick up the
  // real user's settings.
  vgtest::EnvVar home("HOME", dir.path().c_str());
  vgtest::EnvVar config("XDG_CONFIG_HOME", (dir.path() + "/config").c_str());
  EXPECT_EQ(DesktopVideoRecorder::VideosFolder(), dir.path() + "/Videos") << "no folder configured";
  fs::create_directories(dir.path() + "/config");
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // next line reads it. $HOME is written literally; the lookup has to expand it.
  std::ofstream(dir.path() + "/config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
  ASSERT_EQ(DesktopVideoRecorder::VideosFolder(), dir.path() + "/Films");

  // With no path given the service chooses folder and name itself, which is what this test checks.
  Use({});
  Run(1);
  Modules::totalScore = 4321;
  ASSERT_TRUE(recorder->StartRecord());
  Run(30);
  EXPECT_FALSE(recorder->PlayRecord()) << "the file is not complete yet";
  ASSERT_TRUE(recorder->StopRecord());
  WaitForFile();
  const std::string path = dir.path() + "/Films/velgrim-20240601-180509.mp4";
  EXPECT_EQ(VideoRecorder().lastVideoPath(), path);
  EXPECT_EQ(VideoRecorder().lastThumbnailPath(), dir.path() + "/Films/velgrim-20240601-180509.png");
  const auto v = testsupport::ProbeVideo(path);
  ASSERT_TRUE(v.read);
  EXPECT_EQ(v.tags.value("name", ""), AllLanguages::Text(AllLanguages::notifiTitle, Modules::indexLanguage));
  EXPECT_EQ(v.tags.value("score", ""), "4321");

  ASSERT_TRUE(recorder->PlayRecord());
  EXPECT_EQ(vg::Device::LastOpenedFile(), path);
}

TEST_F(VideoRecorderTest, SharingWritesTheBestScoreAndAFinishedShareLeavesNoVideoWaiting) {
  Use({dir.path() + "/share.mp4"});
  Run(1);
  vg::Image thumbnail;
  // The picture is handed over before recording and is filled once the file is finished, so its
  // size is checked only after WaitForFile.
  recorder->SetThumbnail(&thumbnail);
  ASSERT_TRUE(recorder->StartRecord());
  Run(20);
  ASSERT_TRUE(recorder->StopRecord());
  WaitForFile();
  EXPECT_EQ(thumbnail.width, 120) << "the share screen's picture gets the thumbnail";
  EXPECT_EQ(thumbnail.height, 200);
  EXPECT_FALSE(recorder->ShareRecord()) << "no share screen in this scene";

  int opened = 0;
  // The callback's result says whether a screen opened; ++opened > 0 is true on the first call,
  // and the counter shows it ran once.
  VideoRecorder().SetShareScreen([&] { return ++opened > 0; });
  // Changed after the recording stopped, so the 987 found in the file below can only come from the
  // rewrite that sharing starts.
  Modules::totalScore = 987;
  ASSERT_TRUE(recorder->ShareRecord());
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(recorder->isAvailableVideo) << "waiting until the share is done";
  VideoRecorder().ShareFinished("share.mp4");
  // The end of the share reaches the Recorder through the service's Pump, so one frame has to pass
  // before the flag clears.
  Run(1);
  EXPECT_FALSE(recorder->isAvailableVideo);

  service->Close();  // the rewrite with the new score has finished
  const auto v = testsupport::ProbeVideo(dir.path() + "/share.mp4");
  ASSERT_TRUE(v.read);
  EXPECT_EQ(v.tags.value("score", ""), "987");
  EXPECT_NEAR(v.duration, 20 / 60.0, 0.05);
}

TEST_F(VideoRecorderTest, RecordButtonStartsPausesResumesAndStopsWithItsIconColours) {
  Use({dir.path() + "/button.mp4"});
  auto* icon = world->CreateObject("Icon")->AddComponent<vg::ui::Image>();
  RecordButton button;
  button.imgRecordIcon = icon;
  button.colorRecordStart = {1, 0, 0, 1};
  button.colorRecordStop = {0, 0, 1, 1};
  icon->color = button.colorRecordStop;
  button.Press();
  EXPECT_EQ(button.statusRecord, 0) << "before the service is ready nothing happens";
  Run(1);
  struct Step {
    int status;
    vg::Color icon;
  };
  // Presses alternate between recording (1) and paused (2); the icon has the start colour only
  // while recording. The expected states therefore run 1, 2, 1.
  for (const Step& want : {Step{1, button.colorRecordStart}, Step{2, button.colorRecordStop}, Step{1, button.colorRecordStart}}) {
    button.Press();
    Run(10);
    EXPECT_EQ(button.statusRecord, want.status);
    EXPECT_EQ(icon->color, want.icon);
  }
  button.Press();  // paused again: a crash now still stops
  button.Stop();
  EXPECT_EQ(button.statusRecord, 0);
  EXPECT_EQ(icon->color, button.colorRecordStop);
  EXPECT_EQ(VideoRecorder().state(), RecordingState::Idle);
  button.Stop();  // nothing to stop: nothing changes
  EXPECT_EQ(button.statusRecord, 0);

  // Uploading with no share screen is refused and keeps the video waiting; with none
  // waiting the upload button is disabled.
  auto* upload = world->CreateObject("Upload")->AddComponent<vg::ui::Button>();
  WaitForFile();
  button.Upload(upload->gameObject());
  EXPECT_TRUE(recorder->isAvailableVideo);
  EXPECT_TRUE(upload->interactable);
  VideoRecorder().ShareFinished("button.mp4");
  Run(1);
  // No video waits after the finished share, so the same call that left the button usable above
  // now disables it.
  button.Upload(upload->gameObject());
  EXPECT_FALSE(upload->interactable);
}

}  // namespace
}  // namespace velgrim
