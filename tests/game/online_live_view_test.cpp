// The live picture: the race camera's view captured every 0.1 s as a 60 x 80 JPEG file while
// the race runs and the ping is at most 500 ms, only the newest one written to the stream,
// and on the other side each file shown, or dropped when it is no picture of that size.
#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "engine/core/world.h"
#include "engine/media/jpeg_codec.h"
#include "engine/platform/platform.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/textures.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui.h"
#include "game/online/send_view_enemy_new.h"
#include "game/services/multiplayer_service.h"
#include "game/state/modules.h"

namespace velgrim {
namespace {

// The service as far as the live view asks it: a ping the test sets.
class PingOnly : public OfflineMultiplayer {
 public:
  int ping = 40;
  int Ping() const override { return ping; }
};

class LiveViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Modules::ResetToInitialValues();
    auto service = std::make_unique<PingOnly>();
    ping = service.get();
    InstallMultiplayer(std::move(service));
    vg::PlatformOptions o;
    o.headless = true;
    o.width = 64;
    o.height = 64;
    std::string error;
    platform = vg::Platform::Create(o, &error);
    ASSERT_TRUE(platform) << error;
    world = std::make_unique<vg::World>();
    world->MakeCurrent();
    platform->Attach(*world);
    // The race camera sees a red sky, so its pictures are known.
    auto* cam = world->CreateObject("CameraRender")->AddComponent<vg::Camera>();
    cam->clearMode = vg::ClearMode::SolidColor;
    cam->backgroundColor = {0.9f, 0.1f, 0.1f, 1};
    cam->target = std::make_shared<vg::RenderTarget>(60, 80);
    vg::Object* o2 = world->CreateObject("Writer");
    writer = o2->AddComponent<SendViewEnemyNew>();
    writer->myRender = cam->target;
    writer->isWriting = true;
    vg::ui::Canvas* canvas = vg::ui::CreateCanvas(*world, "Canvas");
    shown = vg::ui::CreateImage(canvas->gameObject(), "Live", vg::ui::Layout::Fill());
    reader = world->CreateObject("Reader")->AddComponent<SendViewEnemyNew>();
    reader->myImage = shown;
    reader->isWriting = false;
    world->Step(0);
    writer->CallStart();
    reader->CallStart();
    Modules::startViewOnline = true;
  }
  void TearDown() override {
    world.reset();
    platform.reset();
    InstallMultiplayer(nullptr);
    Modules::ResetToInitialValues();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(1.0f / 60);
  }
  // What the writer gives the stream now.
  ObservedStream Write() {
    ObservedStream s;
    s.isWriting = true;
    writer->SerializeView(s);
    return s;
  }
  void Read(const RpcArg& value) {
    ObservedStream s;
    s.isWriting = false;
    s.SendNext(value);
    reader->SerializeView(s);
  }

  std::unique_ptr<vg::Platform> platform;
  std::unique_ptr<vg::World> world;
  PingOnly* ping = nullptr;
  SendViewEnemyNew* writer = nullptr;
  SendViewEnemyNew* reader = nullptr;
  vg::ui::Image* shown = nullptr;
};

TEST_F(LiveViewTest, APictureGoesOutOnlyWhileTheRaceRunsAndThePingAllowsIt) {
  const LivePictureCounts before = LivePictureTotals();
  Frames(60);  // a second: ten captures
  const int captured = LivePictureTotals().captured - before.captured;
  EXPECT_GE(captured, 8);
  EXPECT_LE(captured, 10);

  // Only the newest waits; once written, nothing more goes until the next capture.
  ObservedStream first = Write();
  ASSERT_EQ(first.values().size(), 1u);
  const auto& bytes = std::get<std::vector<uint8_t>>(first.values()[0]);
  vg::Image picture;
  ASSERT_TRUE(vg::JpegCodec().Decode(bytes.data(), bytes.size(), 60, 80, picture));
  EXPECT_EQ(picture.width, 60);
  EXPECT_EQ(picture.height, 80);
  EXPECT_GT(picture.Row(40)[30 * 4], 200);  // the race camera's red
  EXPECT_LT(picture.Row(40)[30 * 4 + 1], 60);
  EXPECT_TRUE(Write().values().empty());

  // A ping of 600 ms: no capture and nothing written; at 500 the next 0.1 s step captures.
  ping->ping = 600;
  Frames(7);
  const int atHighPing = LivePictureTotals().captured;
  Frames(30);
  EXPECT_EQ(LivePictureTotals().captured, atHighPing);
  EXPECT_TRUE(Write().values().empty());
  ping->ping = 500;
  Frames(6);
  EXPECT_EQ(LivePictureTotals().captured, atHighPing + 1);
  EXPECT_EQ(Write().values().size(), 1u);

  // Outside a race nothing is captured or written.
  Modules::startViewOnline = false;
  const int stopped = LivePictureTotals().captured;
  Frames(30);
  EXPECT_EQ(LivePictureTotals().captured, stopped);
  EXPECT_TRUE(Write().values().empty());
}

TEST_F(LiveViewTest, AReceivedPictureIsShownAndOneThatIsNoLiveViewIsDropped) {
  Frames(12);
  ObservedStream out = Write();
  ASSERT_EQ(out.values().size(), 1u);
  const RpcArg good = out.values()[0];

  const LivePictureCounts before = LivePictureTotals();
  Read(good);
  EXPECT_EQ(LivePictureTotals().received, before.received + 1);
  ASSERT_NE(shown->texture, vg::kNoTexture);
  const vg::TextureId texture = shown->texture;
  const vg::TextureEntry* entry = vg::TextureRegistry::Get().Find(texture);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->image.width, 60);
  EXPECT_GT(entry->image.Row(10)[10 * 4], 200);

  std::vector<uint8_t> wrongSize;
  ASSERT_TRUE(vg::JpegCodec().Encode(vg::Image(80, 60, 4), 75, wrongSize));
  std::vector<uint8_t> cut = std::get<std::vector<uint8_t>>(good);
  cut.resize(cut.size() - 40);
  const RpcArg bad[] = {RpcArg{std::string("picture")}, RpcArg{std::vector<uint8_t>{0xFF, 0xD8, 0xFF}},
                        RpcArg{wrongSize}, RpcArg{cut},
                        RpcArg{std::vector<uint8_t>(SendViewEnemyNew::kLargestPictureBytes + 1, 0)}};
  for (const RpcArg& b : bad) Read(b);
  EXPECT_EQ(LivePictureTotals().dropped, before.dropped + 5);
  EXPECT_EQ(LivePictureTotals().received, before.received + 1);
  // The last good picture stays, unchanged.
  EXPECT_EQ(shown->texture, texture);
  EXPECT_GT(vg::TextureRegistry::Get().Find(texture)->image.Row(10)[10 * 4], 200);

  Read(good);
  EXPECT_EQ(LivePictureTotals().received, before.received + 2);
  EXPECT_EQ(shown->texture, texture);  // the same picture, updated in place
}

}  // namespace
}  // namespace velgrim
