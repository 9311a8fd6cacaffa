#pragma once
// The picture the game puts on its shares: drawn in code at start-up, served as a PNG.
#include <cstdint>
#include <vector>

#include "engine/render/image.h"

namespace velgrim::server {

vg::Image DrawShareIcon(int size = 256);
std::vector<uint8_t> ShareIconPng(int size = 256);

}  // namespace velgrim::server
