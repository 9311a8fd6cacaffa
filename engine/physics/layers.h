#pragma once
// Named layers: every object sits on one (Object::layer, 0 to 31). Physics uses
// them for its collision matrix and the layer masks of queries; rendering may
// use them for culling.
#include <initializer_list>
#include <string_view>

namespace vg {

class Layers {
 public:
  static constexpr int kCount = 32;
  // Layers every build knows. "Default" is 0.
  static constexpr int kDefault = 0;
  static constexpr int kTerrain = 8;   // "ZPL-Terrain"
  static constexpr int kBarrier = 9;   // "ZPL-Barrier"
  static constexpr int kHero = 10;     // "ZPL-Hero"
  static constexpr int kNight = 11;    // "ZPL-Night"

  // -1 when no layer has that name.
  static int NameToLayer(std::string_view name);
  // "" for an unnamed or out-of-range layer.
  static std::string_view LayerToName(int layer);
  // Names (or renames) a layer; an empty name clears it. Out-of-range layers are ignored.
  static void Define(int layer, std::string_view name);
  // Bit mask of the named layers; unknown names add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  static constexpr int Bit(int layer) { return layer >= 0 && layer < kCount ? int(1u << layer) : 0; }
};

}  // namespace vg
