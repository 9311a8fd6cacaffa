#pragma once
// The 3D components: what is drawn (MeshRenderer), from where (Camera), lit by what (Light),
// and blob shadows. Particles are in particles.h. An object that is inactive, or whose
// component is disabled, is not drawn.
#include <cstdint>
#include <memory>

#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_target.h"
#include "engine/scene3d/registry.h"

namespace vg {

class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat) : mesh(std::move(m)), material(std::move(mat)) {}
  ~MeshRenderer() override;

  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;  // null draws plain white

  void OnEnable() override;
  void OnDisable() override;
  int registrySlot_ = -1;
  RegistryRoom<MeshRenderer> registryRoom_;
};

enum class ClearMode {
  Sky,         // the sky gradient of RenderSettings
  SolidColor,  // backgroundColor
  DepthOnly,   // keep what earlier cameras drew
  Nothing,
};

// Looks along its object's forward (+z), up along its up. Cameras with a target draw into
// it; the others draw to the screen, lower depth first, before the 2D overlay.
class Camera : public Component {
 public:
  float fieldOfView = 60;   // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  ClearMode clearMode = ClearMode::Sky;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  uint32_t cullingMask = 0xFFFFFFFFu;  // bit n draws objects on layer n
  int depth = 0;
  std::shared_ptr<RenderTarget> target;

  ~Camera() override;
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  // Where a world point appears on a screen (or target) of the given pixel size: x right and
  // y down from the top-left, z the view depth (negative behind the camera). Includes the
  // world bending, so interface markers stay on bent objects.
  Vec3 WorldToScreenPoint(Vec3 world, Vec2 screenSize) const;
  // The same for many points of one frame: the matrices are made once.
  struct ScreenProjector {
    Mat4 view, proj;
    Vec2 screen;
    Vec3 operator()(Vec3 world) const;
  };
  ScreenProjector Projector(Vec2 screenSize) const;
  bool DrawsLayer(int layer) const { return layer >= 0 && layer < 32 && ((cullingMask >> layer) & 1u); }

  // The enabled screen camera (no target) of the world with the lowest depth, or null.
  static Camera* Main(World& world);

  void OnEnable() override;
  void OnDisable() override;
  int registrySlot_ = -1;
  RegistryRoom<Camera> registryRoom_;
};

// Directional light shining along its object's forward. The first enabled one counts.
class Light : public Component {
 public:
  Color color = Color::White();
  float intensity = 1;

  ~Light() override;
  void OnEnable() override;
  void OnDisable() override;
  int registrySlot_ = -1;
  RegistryRoom<Light> registryRoom_;
};

// A dark soft disc lying flat (in the x/z plane, turned with its object about y). Without a
// caster it lies at its own object's position (a shadow object placed on the ground). With a
// caster it lies under the caster at groundHeight, and fades and shrinks as the caster
// rises (gone at fadeHeight above the ground). The caster is the shadow's own object or one
// of its ancestors, so it cannot go before the shadow; any other object is ignored.
class BlobShadow : public Component {
 public:
  float width = 1;     // along the object's right
  float length = 1;    // along its forward
  float opacity = 0.5f;
  Object* caster = nullptr;
  float groundHeight = 0;
  float fadeHeight = 4;

  // The caster if it is this object or an ancestor, else null.
  const Object* CasterInLine() const;

  ~BlobShadow() override;
  void OnEnable() override;
  void OnDisable() override;
  int registrySlot_ = -1;
  RegistryRoom<BlobShadow> registryRoom_;
};

}  // namespace vg
