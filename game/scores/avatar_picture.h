#pragma once
// Avatar pictures of board rows: downloaded, checked, cut to the part a row shows and kept as a
// texture for as long as a board's picture list holds it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "engine/render/image.h"
#include "engine/render/textures.h"

namespace vg {
class Component;
}

namespace velgrim {

// A texture in the registry, released when the last holder lets go.
class AvatarTexture {
 public:
  explicit AvatarTexture(vg::Image picture);
  ~AvatarTexture();
  AvatarTexture(const AvatarTexture&) = delete;
  AvatarTexture& operator=(const AvatarTexture&) = delete;

  vg::TextureId id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  vg::TextureId id_ = vg::kNoTexture;
  int width_ = 0;
  int height_ = 0;
};

using AvatarPicture = std::shared_ptr<const AvatarTexture>;
// One slot per board row; null until that row's picture arrives.
using AvatarList = std::vector<AvatarPicture>;
// Shows a picture on a row's image widget.
using ShowAvatar = std::function<void(const AvatarPicture&)>;

// A row shows at most this many pixels each way of its avatar.
constexpr int kAvatarCropSize = 128;
// Pictures claiming more than this many pixels either way are refused before decoding, so a
// tiny file cannot unpack into gigabytes.
constexpr int kMaxAvatarSide = 2048;

// Width and height from a PNG or JPEG header; nullopt for anything else or a broken header.
std::optional<std::pair<int, int>> PictureSize(const uint8_t* data, size_t size);
// The picture of a download body: PNG or JPEG within kMaxAvatarSide; empty otherwise.
vg::Image DecodeAvatar(const std::string& body);
// The lower-left part of at most kAvatarCropSize x kAvatarCropSize pixels (rows run top to
// bottom, so these are the last rows).
vg::Image CropLowerLeft(const vg::Image& picture, int maxSide = kAvatarCropSize);

// Downloads the picture at url and, when it arrives whole, stores its shown part in
// (*list)[index] (the list grows to reach index) and passes it to show. Started on the row's
// image widget: if the widget goes away first, the routine ends with it and nothing is stored.
// An address "Null", a failed download or something that is no picture changes nothing.
void StartAvatarDownload(vg::Component& avatarWidget, std::string url, int index, std::shared_ptr<AvatarList> list,
                         ShowAvatar show);
vg::Routine DownloadAvatar(std::string url, int index, std::shared_ptr<AvatarList> list, ShowAvatar show);

}  // namespace velgrim
