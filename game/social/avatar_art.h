#pragma once
// The profile pictures a player can pick at login: small portraits drawn in code, 128 x 128,
// each its own colours and hair.
#include "engine/render/image.h"

namespace velgrim {

constexpr int kGeneratedAvatarCount = 6;
constexpr int kProfilePictureSide = 128;

// Portrait i (0 .. kGeneratedAvatarCount - 1; others wrap), RGBA.
vg::Image GeneratedAvatar(int index);

// A picture made ready for upload: its central square scaled to kProfilePictureSide, RGBA.
// Empty when the picture is empty.
vg::Image SquareProfilePicture(const vg::Image& picture);

}  // namespace velgrim
