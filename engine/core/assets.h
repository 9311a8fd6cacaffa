#pragma once
// Where the game's data files live: $VELGRIM_ASSETS when it is set and not empty, else the
// build's own assets folder. Every data file is found through here, so one variable moves
// all of them.
#include <string>
#include <string_view>

namespace vg {

std::string AssetDir();
// AssetDir() + "/" + relative.
std::string AssetPath(std::string_view relative);

}  // namespace vg
