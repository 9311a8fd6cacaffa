#include "game/scores/avatar_picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "game/services/social_network.h"

namespace velgrim {

AvatarTexture::AvatarTexture(vg::Image picture) : width_(picture.width), height_(picture.height) {
  id_ = vg::TextureRegistry::Get().Create(std::move(picture));
}

AvatarTexture::~AvatarTexture() { vg::TextureRegistry::Get().Release(id_); }

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
int Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

std::optional<std::pair<int, int>> PngSize(const uint8_t* d, size_t n) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return std::nullopt;
  uint32_t w = Be32(d + 16), h = Be32(d + 20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
  return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

bool IsStartOfFrame(uint8_t m) {
  // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

std::optional<std::pair<int, int>> JpegSize(const uint8_t* d, size_t n) {
  if (n < 4 || d[0] != 0xff || d[1] != 0xd8) return std::nullopt;
  size_t i = 2;
  while (i + 1 < n) {
    if (d[i] != 0xff) return std::nullopt;
    uint8_t marker = d[i + 1];
    if (marker == 0xff) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;          // image data before any frame
    if (i + 2 > n) return std::nullopt;
    int length = Be16(d + i);
    if (length < 2 || i + static_cast<size_t>(length) > n) return std::nullopt;
    if (IsStartOfFrame(marker)) {
      if (length < 7) return std::nullopt;
      int h = Be16(d + i + 3), w = Be16(d + i + 5);
      if (w == 0 || h == 0) return std::nullopt;
      return std::make_pair(w, h);
    }
    i += static_cast<size_t>(length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> PictureSize(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  if (auto png = PngSize(data, size)) return png;
  return JpegSize(data, size);
}

vg::Image DecodeAvatar(const std::string& body) {
  auto* data = reinterpret_cast<const uint8_t*>(body.data());
  auto size = PictureSize(data, body.size());
  if (!size || size->first > kMaxAvatarSide || size->second > kMaxAvatarSide) return {};
  vg::Image img = vg::DecodeImage(data, body.size());
  // The decoder must agree with the header we checked.
  if (img.width != size->first || img.height != size->second) return {};
  return img;
}

vg::Image CropLowerLeft(const vg::Image& picture, int maxSide) {
  if (picture.empty() || maxSide <= 0) return {};
  const int w = std::min(picture.width, maxSide);
  const int h = std::min(picture.height, maxSide);
  vg::Image out(w, h, picture.channels);
  const size_t rowBytes = static_cast<size_t>(w) * picture.channels;
  for (int y = 0; y < h; ++y) std::memcpy(out.Row(y), picture.Row(picture.height - h + y), rowBytes);
  return out;
}

namespace {

// A board's pictures tend to arrive together (their downloads are looked at every 0.1 s): a
// few are decoded a frame, so no frame of a board filling in grows long.
constexpr int kDecodesPerFrame = 2;

bool TakeDecodeTurn() {
  static int64_t frame = -1;
  static int used = 0;
  const vg::World* w = vg::World::CurrentOrNull();
  const int64_t now = w ? w->time.frameCount : 0;
  if (now != frame) {
    frame = now;
    used = 0;
  }
  if (used >= kDecodesPerFrame) return false;
  ++used;
  return true;
}

}  // namespace

vg::Routine DownloadAvatar(std::string url, int index, std::shared_ptr<AvatarList> list, ShowAvatar show) {
  // "Null" names no picture: the row keeps its default one.
  if (url == "Null" || url.empty() || index < 0 || !list) co_return;
  vg::Image picture;
  if (const std::string path = graph::PathUnderGraph(url); !path.empty()) {
    // A picture of the social network needs its login: the adapter fetches and decodes it.
    auto reply = std::make_shared<std::optional<GraphResult>>();
    SocialNetwork().GraphRequest(path, GraphMethod::Get, {}, [reply](const GraphResult& r) { *reply = r; });
    while (!reply->has_value()) co_await vg::WaitSeconds(0.1f);
    if (!(*reply)->ok() || !(*reply)->picture) co_return;
    picture = *(*reply)->picture;
  } else {
    auto request = vg::WebRequest::Get(url);
    while (!request->IsDone()) co_await vg::WaitSeconds(0.1f);
    if (!request->ok()) co_return;
    while (!TakeDecodeTurn()) co_await vg::NextFrame();
    picture = DecodeAvatar(request->text());
  }
  if (picture.empty()) co_return;
  auto shown = std::make_shared<const AvatarTexture>(CropLowerLeft(picture));
  // Rows are at most a board long; a wild index must not grow the list without bound.
  constexpr int kMaxSlots = 1024;
  if (index >= kMaxSlots) co_return;
  if (static_cast<size_t>(index) >= list->size()) list->resize(static_cast<size_t>(index) + 1);
  (*list)[static_cast<size_t>(index)] = shown;
  if (show) show(shown);
}

void StartAvatarDownload(vg::Component& avatarWidget, std::string url, int index, std::shared_ptr<AvatarList> list,
                         ShowAvatar show) {
  avatarWidget.StartRoutine(DownloadAvatar(std::move(url), index, std::move(list), std::move(show)));
}

}  // namespace velgrim
