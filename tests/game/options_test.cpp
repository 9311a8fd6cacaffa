/*
 * Feeds argument lists to ParseOptions and checks both the options it returns and the error text
 * it leaves. An accepted list gives a result whose fields are read back; a refused one gives an
 * empty result and a single-line message in the caller's string. The error pointer may be null, as
 * it is here for some lists that parse.
 */
#include <gtest/gtest.h>

#include "game/app/options.h"

using velgrim::ParseOptions;

TEST(OptionsTest, ParsesTheDocumentedCommandLine) {
  std::string err;
  auto o = ParseOptions({"--headless", "--data-dir", "/tmp/d", "--seed", "7", "--frames", "120", "--dump-state",
                         "s.json", "--screenshot", "g.png", "--at-frame", "5", "--scene", "Gallery", "--autoplay",
                         "--score-server", "http://127.0.0.1:9/", "--rooms", "127.0.0.1:5055", "--size", "720x1280",
                         "--record", "run.mp4", "--unpaced", "--frame-times", "t.txt"},
                        &err);
  ASSERT_TRUE(o) << err;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->dataDir, "/tmp/d");
  EXPECT_EQ(o->seed, 7u);
  EXPECT_EQ(o->frames, 120);
  EXPECT_EQ(o->atFrame, 5);
  EXPECT_EQ(o->scene, "Gallery");
  EXPECT_TRUE(o->autoplay);
  EXPECT_EQ(o->width, 720);
  EXPECT_EQ(o->height, 1280);
  EXPECT_EQ(o->recordFile, "run.mp4");
  EXPECT_TRUE(o->unpaced);
  EXPECT_EQ(o->frameTimesFile, "t.txt");
}

TEST(OptionsTest, RefusesBadArgumentsWithOneLine) {
  // Covers missing values, numbers out of range (0 frames, port 0), trailing text (1x is not read
  // as 1), a size without a height, and --at-frame without a --screenshot.
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "0"}, {"--frames", "1x"}, {"--seed", "-1"}, {"--bogus"},
      {"--at-frame", "3"}, {"--size", "480"}, {"--score-server", "ftp://x"}, {"--rooms", "nohost"},
      {"--rooms", "127.0.0.1:port"}, {"--rooms", "127.0.0.1:0"}, {"--rooms", ":5055"},
      {"--data-dir", ""}, {"--record"}, {"--record", ""}, {"--frame-times"},
  };
  for (const auto& args : bad) {
    // A fresh string per case, so a message left by the case before cannot satisfy the checks.
    std::string err;
    EXPECT_FALSE(ParseOptions(args, &err)) << args[0];
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

TEST(OptionsTest, ScreenshotDefaultsToFirstFrame) {
  auto o = ParseOptions({"--screenshot", "a.png"}, nullptr);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->atFrame, 1);
}

TEST(OptionsTest, OpenTakesARegisteredPageOrDialogAndHelpListsThem) {
  auto o = ParseOptions({"--open", "Pause"}, nullptr);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->open, "Pause");
  std::string err;
  EXPECT_FALSE(ParseOptions({"--open", "Shopp"}, &err));
  // The message must repeat the unknown name, so a typing error can be spotted from that one line.
  EXPECT_NE(err.find("Shopp"), std::string::npos);
  EXPECT_EQ(err.find('\n'), std::string::npos);
  EXPECT_FALSE(ParseOptions({"--open"}, &err));
  const std::string help = velgrim::UsageText();
  for (const char* name : {"SaveMe", "Pause", "Rate", "NewBest", "Leaderboards"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}
