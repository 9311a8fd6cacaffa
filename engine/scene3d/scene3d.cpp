/*
 * Keeps mesh renderers, lights, shadows and cameras listed in their registries while enabled, and
 * does the camera arithmetic. A world point goes through the view matrix, is shifted by the global
 * bend according to its depth, then is projected and scaled to pixels. Destructors also unlist,
 * which does nothing when OnDisable already has.
 */
#include "engine/scene3d/scene3d.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render_settings.h"

namespace vg {

MeshRenderer::~MeshRenderer() { ComponentRegistry<MeshRenderer>::Remove(this); }
void MeshRenderer::OnEnable() { ComponentRegistry<MeshRenderer>::Add(this); }
void MeshRenderer::OnDisable() { ComponentRegistry<MeshRenderer>::Remove(this); }

Light::~Light() { ComponentRegistry<Light>::Remove(this); }
void Light::OnEnable() { ComponentRegistry<Light>::Add(this); }
void Light::OnDisable() { ComponentRegistry<Light>::Remove(this); }

BlobShadow::~BlobShadow() { ComponentRegistry<BlobShadow>::Remove(this); }

const Object* BlobShadow::CasterInLine() const {
  if (!caster) return nullptr;
  // Pointers are only compared until one matches: a caster elsewhere is never touched.
  for (const Object* o = &object(); o; o = o->parent())
    if (o == caster) return o;
  static bool warned = false;
  if (!warned) {
    warned = true;
    LogWarn("render", "a blob shadow's caster must be its own object or an ancestor; ignored");
  }
  return nullptr;
}
void BlobShadow::OnEnable() { ComponentRegistry<BlobShadow>::Add(this); }
void BlobShadow::OnDisable() { ComponentRegistry<BlobShadow>::Remove(this); }

Camera::~Camera() { ComponentRegistry<Camera>::Remove(this); }
void Camera::OnEnable() { ComponentRegistry<Camera>::Add(this); }
void Camera::OnDisable() { ComponentRegistry<Camera>::Remove(this); }

// The object's scale is left out, so scaling a camera's object does not scale the view.
Mat4 Camera::ViewMatrix() const {
  // The world is x right, y up, z forward; GL's camera space looks down -z, so mirror z.
  Mat4 inv = Mat4::TRS(transform().position(), transform().rotation(), Vec3::One()).Inverse();
  // Elements are stored column by column, so this negates the third row: a point 5 ahead gets z =
  // -5.
  for (int c = 0; c < 4; ++c) inv.m[c * 4 + 2] = -inv.m[c * 4 + 2];
  return inv;
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  float fov = std::clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
  float n = std::max(1e-4f, nearClip);
  // Far stays just beyond near, so the depth range cannot collapse to zero.
  float f = std::max(n * 1.001f, farClip);
  return Mat4::Perspective(fov, aspect > 0 ? aspect : 1.0f, n, f);
}

Camera::ScreenProjector Camera::Projector(Vec2 screen) const {
  return {ViewMatrix(), ProjectionMatrix(screen.y > 0 ? screen.x / screen.y : 1.0f), screen};
}

Vec3 Camera::ScreenProjector::operator()(Vec3 world) const {
  Vec3 v = view.TransformPoint(world);
  float depth = -v.z;
  Vec2 off = BendOffset(RenderSettings::Get().bend, depth);
  v.x += off.x;
  v.y += off.y;
  float cx = proj.m[0] * v.x + proj.m[8] * v.z + proj.m[12];
  float cy = proj.m[5] * v.y + proj.m[9] * v.z + proj.m[13];
  float cw = -v.z;
  if (std::fabs(cw) < 1e-9f) cw = 1e-9f;
  float nx = cx / cw, ny = cy / cw;
  // y is flipped for a top-left origin: a centred point on 480x800 gives (240, 400). Behind the
  // camera the divisor is negative and x and y come out mirrored, so callers must check z first.
  return {(nx * 0.5f + 0.5f) * screen.x, (0.5f - ny * 0.5f) * screen.y, depth};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world, Vec2 screen) const { return Projector(screen)(world); }

Camera* Camera::Main(World& world) {
  Camera* best = nullptr;
  for (Camera* c : ComponentRegistry<Camera>::All()) {
    if (&c->world() != &world || c->target) continue;
    // On equal depth the camera listed earlier wins; removing a camera moves the last one into its
    // slot, so the winner of a tie can change.
    if (!best || c->depth < best->depth) best = c;
  }
  return best;
}

}  // namespace vg
