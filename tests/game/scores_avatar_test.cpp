// Avatar pictures: header checks, the lower-left crop, and the download into a board's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/image.h"
#include "engine/ui/graphic.h"
#include "game/scores/avatar_picture.h"
#include "game/scores/score_service_client.h"
#include "scores_fixture.h"

namespace velgrim {
namespace {

using scorestest::FrameLoop;
using scorestest::HttpReply;
using scorestest::Responder;

// Each pixel says where it is: red = x, green = y (rows top to bottom), blue = 7.
vg::Image Gradient(int w, int h) {
  vg::Image img(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Row(y) + x * 4;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  return img;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(ScoresAvatarTest, CropKeepsTheLowerLeftPartOfAtMost128Pixels) {
  struct Case { int w, h, cw, ch; };
  const Case cases[] = {{200, 150, 128, 128}, {64, 300, 64, 128}, {40, 30, 40, 30}, {128, 128, 128, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    vg::Image crop = CropLowerLeft(Gradient(c.w, c.h));
    ASSERT_EQ(crop.width, c.cw);
    ASSERT_EQ(crop.height, c.ch);
    // Top-left of the crop is column 0 of the row ch above the bottom; bottom-right is the
    // picture's last row at column cw - 1.
    EXPECT_EQ(crop.Row(0)[0], 0);
    EXPECT_EQ(crop.Row(0)[1], static_cast<uint8_t>(c.h - c.ch));
    const uint8_t* last = crop.Row(c.ch - 1) + (c.cw - 1) * 4;
    EXPECT_EQ(last[0], static_cast<uint8_t>(c.cw - 1));
    EXPECT_EQ(last[1], static_cast<uint8_t>(c.h - 1));
  }
  EXPECT_TRUE(CropLowerLeft(vg::Image{}).empty());
}

TEST(ScoresAvatarTest, OnlyPngAndJpegOfSaneSizeDecode) {
  const std::string png = Bytes(vg::EncodePng(Gradient(300, 20)));
  const std::string jpeg = Bytes(vg::EncodeJpeg(Gradient(33, 250)));
  auto size = [](const std::string& s) { return PictureSize(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  EXPECT_EQ(size(png), (std::pair<int, int>{300, 20}));
  EXPECT_EQ(size(jpeg), (std::pair<int, int>{33, 250}));
  EXPECT_EQ(DecodeAvatar(png).width, 300);
  EXPECT_EQ(DecodeAvatar(jpeg).height, 250);

  // A header claiming a huge picture is refused before anything is unpacked.
  std::string bomb = png;
  bomb[16] = 0, bomb[17] = 1, bomb[18] = 0, bomb[19] = 0;  // width 65536
  EXPECT_TRUE(DecodeAvatar(bomb).empty());
  for (const std::string& junk : {std::string(), std::string("GIF89a...."), png.substr(0, 20), jpeg.substr(0, 3),
                                  std::string("\xff\xd8\xff\xda\x00\x02", 6), std::string("Refused: no such address")}) {
    EXPECT_FALSE(size(junk).has_value());
    EXPECT_TRUE(DecodeAvatar(junk).empty());
  }
  // A truncated body with a good header is not a picture either.
  EXPECT_TRUE(DecodeAvatar(png.substr(0, png.size() / 2)).empty());
}

class ScoresAvatarDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { scores.listAvatarCountry->resize(3); }  // the caller's empty slots
  // A row's "Avatar" image, showing the list template's default picture.
  vg::ui::Image* MakeRow(const char* name) {
    auto* image = loop.world.CreateObject(name)->AddComponent<vg::ui::Image>();
    image->texture = kDefault;
    return image;
  }
  void Download(vg::ui::Image* row, const std::string& url, int index) { scores.LoadImageCountry(url, index, row); }
  static constexpr vg::TextureId kDefault = vg::kWhiteTexture;
  FrameLoop loop;
  ScoreServiceClient scores;
  std::shared_ptr<AvatarList> list = scores.listAvatarCountry;
};

TEST_F(ScoresAvatarDownloadTest, PicturesFillTheirSlotsAndFailuresKeepTheDefault) {
  Responder pictures({{HttpReply(200, Bytes(vg::EncodePng(Gradient(200, 160))), "image/png")},
                      {HttpReply(404, "Refused: no such address")},
                      {HttpReply(200, "not a picture")}});
  vg::ui::Image* a = MakeRow("a");
  vg::ui::Image* b = MakeRow("b");
  vg::ui::Image* c = MakeRow("c");
  vg::ui::Image* d = MakeRow("d");
  Download(a, pictures.base() + "a.png", 0);
  ASSERT_TRUE(loop.RunUntil([&] { return pictures.count() == 1 && loop.world.routineCount() == 0; }));
  Download(b, pictures.base() + "b.png", 1);
  ASSERT_TRUE(loop.RunUntil([&] { return pictures.count() == 2 && loop.world.routineCount() == 0; }));
  Download(c, pictures.base() + "c.png", 2);
  Download(d, "Null", 2);
  ASSERT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
  EXPECT_EQ(pictures.count(), 3u);  // "Null" is not fetched

  ASSERT_TRUE((*list)[0]);
  EXPECT_EQ(a->texture, (*list)[0]->id());
  EXPECT_EQ(a->uv, (vg::Rect{0, 0, 1, 1}));
  const vg::TextureEntry* shown = vg::TextureRegistry::Get().Find(a->texture);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->image.width, 128);
  EXPECT_EQ(shown->image.height, 128);
  EXPECT_EQ(shown->image.Row(0)[1], 160 - 128);  // the lower part
  for (vg::ui::Image* r : {b, c, d}) EXPECT_EQ(r->texture, kDefault);
  EXPECT_FALSE((*list)[1]);
  EXPECT_FALSE((*list)[2]);

  // The list owns the texture: clearing the slot releases it.
  const vg::TextureId id = a->texture;
  (*list)[0].reset();
  EXPECT_EQ(vg::TextureRegistry::Get().Find(id), nullptr);
}

TEST_F(ScoresAvatarDownloadTest, RowGoneBeforeThePictureArrivesGetsNothing) {
  Responder slow({{HttpReply(200, Bytes(vg::EncodePng(Gradient(8, 8))), "image/png"), 300}});
  vg::ui::Image* row = MakeRow("row");
  Download(row, slow.base() + "a.png", 1);
  loop.world.Destroy(&row->object());
  ASSERT_TRUE(loop.RunUntil([&] { return slow.count() == 1; }));
  // The reply comes 0.3 s later; frames go on well past it.
  loop.RunUntil([] { return false; }, 0.8);
  EXPECT_FALSE((*list)[1]);
}

}  // namespace
}  // namespace velgrim
