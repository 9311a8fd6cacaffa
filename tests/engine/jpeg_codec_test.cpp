// JPEG files in memory: a picture comes back from its file at its size and close to its
// colours, and bytes from outside that are no whole JPEG of an allowed size are refused before
// anything is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/media/jpeg_codec.h"
#include "engine/render/image.h"

namespace {

// Soft colour ramps (JPEG keeps those well) with a bright block in one corner.
vg::Image Picture(int w, int h) {
  vg::Image img(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Row(y) + static_cast<size_t>(x) * 4;
      const bool block = x < w / 3 && y < h / 3;
      p[0] = block ? 250 : static_cast<uint8_t>(40 + 150 * x / w);
      p[1] = block ? 240 : static_cast<uint8_t>(60 + 120 * y / h);
      p[2] = block ? 20 : 120;
      p[3] = 255;
    }
  return img;
}

int LargestDifference(const vg::Image& a, const vg::Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return worst;
}

TEST(JpegCodec, APictureComesBackAtItsSizeAndCloseToItsColours) {
  vg::JpegCodec jpeg;
  const vg::Image live = Picture(60, 80);
  std::vector<uint8_t> file;
  ASSERT_TRUE(jpeg.Encode(live, 75, file));
  ASSERT_GT(file.size(), 100u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);  // a JPEG file's start marker

  int w = 0, h = 0;
  ASSERT_TRUE(jpeg.ReadSize(file.data(), file.size(), &w, &h));
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 80);
  vg::Image back;
  ASSERT_TRUE(jpeg.Decode(file.data(), file.size(), 60, 80, back));
  ASSERT_EQ(back.width, 60);
  ASSERT_EQ(back.height, 80);
  ASSERT_EQ(back.channels, 4);
  // Away from the block's edge the colours are kept to a few steps.
  EXPECT_LT(std::abs(int(back.Row(70)[50 * 4]) - int(live.Row(70)[50 * 4])), 12);
  EXPECT_LT(std::abs(int(back.Row(5)[5 * 4 + 1]) - 240), 12);
  EXPECT_EQ(back.Row(40)[30 * 4 + 3], 255);

  // A lower quality makes a smaller file of the same picture; the buffer is reused for it.
  std::vector<uint8_t> small;
  ASSERT_TRUE(jpeg.Encode(live, 20, small));
  EXPECT_LT(small.size(), file.size());
  ASSERT_TRUE(jpeg.Encode(live, 75, small));
  EXPECT_EQ(small, file);

  // Decoding into a picture of another size takes the file's size.
  vg::Image other(128, 128, 4);
  ASSERT_TRUE(jpeg.Decode(file.data(), file.size(), 128, 128, other));
  EXPECT_EQ(other.width, 60);
  EXPECT_EQ(other.height, 80);
  EXPECT_LT(LargestDifference(other, back), 1);
}

TEST(JpegCodec, BytesThatAreNoWholeJpegOfAnAllowedSizeAreRefused) {
  vg::JpegCodec jpeg;
  std::vector<uint8_t> good;
  ASSERT_TRUE(jpeg.Encode(Picture(60, 80), 75, good));
  std::vector<uint8_t> big;
  ASSERT_TRUE(jpeg.Encode(Picture(300, 200), 75, big));

  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // The frame header (SOF0: FF C0, length, precision, height, width) claiming no width.
  std::vector<uint8_t> noWidth = good;
  for (size_t i = 0; i + 8 < noWidth.size(); ++i)
    if (noWidth[i] == 0xFF && noWidth[i + 1] == 0xC0) {
      noWidth[i + 7] = noWidth[i + 8] = 0;
      break;
    }
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 2);  // the end marker gone
  const std::vector<uint8_t> png = vg::EncodePng(Picture(8, 8));
  const std::string text = "SendSyncAvatar";

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int maxW, maxH;
  };
  const Case cases[] = {
      {"nothing", {}, 128, 128},
      {"a text", std::vector<uint8_t>(text.begin(), text.end()), 128, 128},
      {"a PNG file", png, 128, 128},
      {"the first half of a JPEG file", cut, 128, 128},
      {"a JPEG file of no width", noWidth, 128, 128},
      {"a JPEG file wider than allowed", big, 256, 256},
      {"a JPEG file just larger than allowed", good, 59, 80},
      {"a JPEG file without its end", noEnd, 128, 128},
  };
  for (const Case& c : cases) {
    vg::Image out;
    EXPECT_FALSE(jpeg.Decode(c.bytes.data(), c.bytes.size(), c.maxW, c.maxH, out)) << c.what;
    // The codec is still good for the next picture.
    EXPECT_TRUE(jpeg.Decode(good.data(), good.size(), 60, 80, out)) << "after " << c.what;
  }
  EXPECT_FALSE(jpeg.Encode(vg::Image(), 75, good));
}

}  // namespace
