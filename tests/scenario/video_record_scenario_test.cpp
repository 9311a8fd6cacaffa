// The real game, headless, with --record: a run paused in the middle becomes a video that
// ffprobe reads at the picture size asked for, as long as the run was played less the pause.
#include <gtest/gtest.h>

#include <regex>

#include "flow_scenario.h"
#include "support/ffprobe.h"

namespace {

using velgrim::Modules;

TEST(VideoRecordScenario, APausedRunBecomesAVideoOfItsPlayedTimeAtThePictureSize) {
  scenario::TempDir data, out;
  // The game is a separate process and sees just what is saved in the folder, so both values are
  // stored before it starts. A new folder would have gameGuide as YES.
  scenario::PrepareData(data, [] {
    Modules::gameGuide = "NO";
    velgrim::SaveProfile(Modules::gameGuide);
    Modules::clickRate = 1;
    velgrim::SaveProfile(Modules::clickRate);
  });
  const int tap = scenario::kMenuFrame;
  // Counted in frames from the tap, the pause lasts from 140 to 230, which is 90 frames or 1.5
  // seconds at 60 a second, and the run is cut off at 330.
  const int pause = tap + 140, resume = tap + 230, end = tap + 330;
  const std::string script = scenario::WriteScript(
      out, "record.txt",
      std::to_string(tap) + " tap 240 560\n" + std::to_string(pause) + " click ButtonPause\n" +
          std::to_string(resume) + " click ButtonResume\n");
  const std::string video = out.file("run.mp4");
  auto r = scenario::RunProgram("velgrim", {"--headless", "--seed", "7", "--data-dir", data.str(), "--script", script,
                                            "--frames", std::to_string(end), "--size", "240x400", "--record", video});
  ASSERT_EQ(r.exitCode, 0) << r.out;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("recording .*run\\.mp4 from frame ([0-9]+)"))) << r.out;
  // The first recorded frame is known only from the game's own output. It must lie between tap and
  // pause, or the sum below would subtract a pause that was not wholly inside the recording.
  const int start = std::stoi(m[1]);
  ASSERT_GT(start, tap);
  ASSERT_LT(start, pause) << "the run was under way before the pause";
  // With a start 20 frames after the tap this is (330 - 20 - 90) / 60, about 3.67 seconds, or 110
  // video frames.
  const double played = (end - start - (resume - pause)) / 60.0;

  const auto v = testsupport::ProbeVideo(video);
  ASSERT_TRUE(v.read) << r.out;
  EXPECT_EQ(v.codec, "h264");
  EXPECT_EQ(v.width, 240);
  EXPECT_EQ(v.height, 400);
  // The tolerance is far below the 1.5 seconds of the pause, so a video that kept the pause would
  // fail.
  EXPECT_NEAR(v.duration, played, 0.2) << "the pause leaves no gap and the run is all there";
  EXPECT_NEAR(v.frames, played * 30, 3) << "30 frames a second";
  EXPECT_EQ(v.tags.value("name", ""), "Velgrim - Multiplayer Runner");
  // A picture with the video's base name is expected beside it.
  EXPECT_TRUE(std::filesystem::exists(out.file("run.png")));
}

TEST(VideoRecordScenario, NoRunNoVideoIsAClearFailure) {
  scenario::TempDir data, out;
  auto r = scenario::RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "5", "--record",
                                            out.file("none.mp4")});
  // Without a tap no run begins in these five frames; the program has to report that with its own
  // exit code and leave no empty video behind.
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("nothing recorded to"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(out.file("none.mp4")));
}

}  // namespace
