/*
 * Joins a root folder, looked up afresh on each call, with a relative name; whether the path
 * exists is not checked.
 */
#include "engine/core/assets.h"

#include <cstdlib>

#ifndef VELGRIM_ASSETS_DIR
#error "VELGRIM_ASSETS_DIR must name the asset folder (engine/CMakeLists.txt sets it)"
#endif

namespace vg {

std::string AssetDir() {
  const char* env = std::getenv("VELGRIM_ASSETS");
  std::string dir = env != nullptr && *env != '\0' ? env : VELGRIM_ASSETS_DIR;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // By now "/data//" has become "/data", while a lone "/" stays whole.
  return dir;
}

std::string AssetPath(std::string_view relative) {
  std::string path = AssetDir();
  path.push_back('/');
  path.append(relative);
  return path;
}

}  // namespace vg
