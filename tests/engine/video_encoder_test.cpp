// Video files from frames: what ffprobe reads back (codec, size, duration, metadata), the
// thumbnail, frames dropped rather than waited for when the encoder is behind, and the
// metadata of a finished file rewritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/media/video_encoder.h"
#include "engine/render/image.h"
#include "support/ffprobe.h"

using namespace vg;

namespace {

namespace fs = std::filesystem;

fs::path TempFile(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / "velgrim-video-tests";
  fs::create_directories(dir);
  fs::path p = dir / name;
  fs::remove(p);
  return p;
}

// A picture whose top half is red and bottom half blue, stored bottom row first as GL
// reads it, with a band that moves with n so the encoder has something to do.
std::vector<uint8_t> GlFrame(int w, int h, int n) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int memRow = 0; memRow < h; ++memRow) {
    const int y = h - 1 - memRow;  // picture row, from the top
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(memRow) * w + x) * 4];
      const bool band = (x + n * 3) % w < 6;
      p[0] = y < h / 2 ? 220 : 20;
      p[1] = band ? 230 : 20;
      p[2] = y < h / 2 ? 20 : 220;
      p[3] = 255;
    }
  }
  return px;
}

VideoFrameView View(const std::vector<uint8_t>& px, int w, int h) {
  return {px.data(), w, h, w * 4, true};
}

struct CodecCase {
  VideoCodec codec;
  const char* file;
  const char* probeCodec;
  const char* formatPart;
};

class VideoEncoderCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(VideoEncoderCodecs, FileHasTheSizeDurationMetadataAndThumbnailAskedFor) {
  const CodecCase c = GetParam();
  const fs::path path = TempFile(c.file);
  const fs::path thumb = TempFile(std::string(c.file) + ".png");
  VideoEncoderOptions o;
  o.path = path.string();
  o.width = 97;  // odd sizes round down: 96 x 64
  o.height = 65;
  o.codec = c.codec;
  o.waitWhenFull = true;
  o.metadata = {{"name", "Velgrim"}};
  std::string error;
  auto enc = VideoEncoder::Open(o, &error);
  ASSERT_TRUE(enc) << error;
  // 30 slots of 1/30 s with every third one missing (as dropped frames leave them), the
  // frames at the window's size, which differs from the video's: they are scaled.
  for (int slot = 0; slot < 30; ++slot) {
    if (slot % 3 == 2) continue;
    const auto px = GlFrame(97, 65, slot);
    EXPECT_TRUE(enc->Submit(View(px, 97, 65), slot));
  }
  enc->RequestThumbnail(thumb.string());
  enc->Finish(45, {{"score", "1234"}});  // the recording went on to 1.5 s
  enc->Wait();
  ASSERT_TRUE(enc->done());
  EXPECT_EQ(enc->error(), "");
  EXPECT_FALSE(enc->Submit(View(GlFrame(97, 65, 0), 97, 65), 46)) << "a finished video takes no frames";

  const auto v = testsupport::ProbeVideo(path.string());
  ASSERT_TRUE(v.read);
  EXPECT_EQ(v.codec, c.probeCodec);
  EXPECT_NE(v.format.find(c.formatPart), std::string::npos) << v.format;
  EXPECT_EQ(v.width, 96);
  EXPECT_EQ(v.height, 64);
  EXPECT_NEAR(v.duration, 1.5, 0.05) << "the last picture is held to the end of the recording";
  EXPECT_EQ(v.tags.value("name", ""), "Velgrim");
  EXPECT_EQ(v.tags.value("score", ""), "1234");

  const Image t = LoadImageFile(thumb.string());
  ASSERT_EQ(t.width, 96);
  ASSERT_EQ(t.height, 64);
  // Rows came bottom first; the picture is upright: red on top, blue below.
  EXPECT_GT(t.Row(5)[0], 150);
  EXPECT_LT(t.Row(5)[2], 90);
  EXPECT_GT(t.Row(58)[2], 150);
  EXPECT_LT(t.Row(58)[0], 90);
}

INSTANTIATE_TEST_SUITE_P(, VideoEncoderCodecs,
                         ::testing::Values(CodecCase{VideoCodec::H264, "codec.mp4", "h264", "mp4"},
                                           CodecCase{VideoCodec::Vp9, "codec.webm", "vp9", "webm"}),
                         [](const auto& info) { return info.param.codec == VideoCodec::H264 ? "H264Mp4" : "Vp9WebM"; });

TEST(VideoEncoder, FallingBehindDropsFramesInsteadOfWaitingAndKeepsTheRest) {
  const fs::path path = TempFile("behind.mp4");
  VideoEncoderOptions o;
  o.path = path.string();
  o.width = 640;
  o.height = 360;
  o.queueFrames = 2;
  std::string error;
  auto enc = VideoEncoder::Open(o, &error);
  ASSERT_TRUE(enc) << error;
  // Frames far faster than any encoder: submitting never waits for it, so most find the
  // two places taken and are dropped.
  const auto px = GlFrame(640, 360, 0);
  int accepted = 0;
  for (int slot = 0; slot < 150; ++slot) accepted += enc->Submit(View(px, 640, 360), slot);
  enc->Finish(150);
  enc->Wait();
  const VideoEncoderStats s = enc->stats();
  EXPECT_EQ(s.submitted, 150);
  EXPECT_GT(s.dropped, 0);
  EXPECT_EQ(s.submitted - s.dropped, accepted);
  EXPECT_EQ(enc->error(), "");
  const auto v = testsupport::ProbeVideo(path.string());
  ASSERT_TRUE(v.read);
  // Every accepted frame is in the file, plus the last one held to the end when it came early.
  EXPECT_GE(v.frames, accepted);
  EXPECT_LE(v.frames, accepted + 1);
  EXPECT_NEAR(v.duration, 5.0, 0.05) << "dropped frames do not shorten the video";
}

TEST(VideoEncoder, OpenRefusesWhatCannotBeWritten) {
  std::string error;
  VideoEncoderOptions o;
  o.path = "/nonexistent-folder/x.mp4";
  EXPECT_FALSE(VideoEncoder::Open(o, &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.mp4"), std::string::npos) << error;
  o.path = TempFile("tiny.mp4").string();
  o.width = 8;
  EXPECT_FALSE(VideoEncoder::Open(o, &error));
  EXPECT_FALSE(fs::exists(o.path));
}

TEST(VideoMetadataRewrite, AFinishedFileGetsNewValuesAndKeepsItsPictures) {
  const fs::path path = TempFile("rewrite.mp4");
  {
    VideoEncoderOptions o;
    o.path = path.string();
    o.width = 64;
    o.height = 48;
    o.waitWhenFull = true;
    o.metadata = {{"name", "old"}};
    std::string error;
    auto enc = VideoEncoder::Open(o, &error);
    ASSERT_TRUE(enc) << error;
    for (int slot = 0; slot < 15; ++slot) enc->Submit(View(GlFrame(64, 48, slot), 64, 48), slot);
  }  // the destructor ends the file
  std::string error;
  ASSERT_TRUE(RewriteVideoMetadata(path.string(), {{"name", "Velgrim"}, {"score", "77"}}, &error)) << error;
  const auto v = testsupport::ProbeVideo(path.string());
  ASSERT_TRUE(v.read);
  EXPECT_EQ(v.tags.value("name", ""), "Velgrim");
  EXPECT_EQ(v.tags.value("score", ""), "77");
  EXPECT_EQ(v.frames, 15);
  EXPECT_NEAR(v.duration, 0.5, 0.05);

  // Something that is not a video: a clear error, and the file is left as it was.
  const fs::path junk = TempFile("junk.mp4");
  { std::ofstream(junk) << "not a video"; }
  EXPECT_FALSE(RewriteVideoMetadata(junk.string(), {{"name", "x"}}, &error));
  EXPECT_NE(error.find("junk.mp4"), std::string::npos);
  EXPECT_EQ(fs::file_size(junk), 11u);
}

}  // namespace
