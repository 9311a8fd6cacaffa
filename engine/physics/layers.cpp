/*
 * Keeps one process-wide table of layer names, which Define changes and the lookups read. Searches
 * run from layer 0 upwards, so the lowest layer wins when two share a name.
 */
#include "engine/physics/layers.h"

#include <array>
#include <string>

namespace vg {

namespace {

std::array<std::string, Layers::kCount>& Names() {
  static std::array<std::string, Layers::kCount> names = [] {
    std::array<std::string, Layers::kCount> n;
    n[Layers::kDefault] = "Default";
    n[Layers::kTerrain] = "ZPL-Terrain";
    n[Layers::kBarrier] = "ZPL-Barrier";
    n[Layers::kHero] = "ZPL-Hero";
    n[Layers::kNight] = "ZPL-Night";
    return n;
  }();
  return names;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  const auto& n = Names();
  for (int i = 0; i < kCount; ++i)
    if (n[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string_view Layers::LayerToName(int layer) {
  if (layer < 0 || layer >= kCount) return {};
  return Names()[static_cast<size_t>(layer)];
}

void Layers::Define(int layer, std::string_view name) {
  if (layer < 0 || layer >= kCount) return;
  Names()[static_cast<size_t>(layer)] = std::string(name);
}

int Layers::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  // An unknown name gives -1, which Bit turns into 0; "Default" with "ZPL-Hero" gives 1 | 1024 =
  // 1025.
  for (std::string_view n : names) mask |= Bit(NameToLayer(n));
  return mask;
}

}  // namespace vg
