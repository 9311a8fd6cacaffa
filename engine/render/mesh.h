#pragma once
// Triangle meshes built in code. Positions are in the object's local space (x right, y up,
// z forward); triangles are wound so that cross(b - a, c - a) points out of the surface.
// UV (0, 0) is the top-left of a texture image. A mesh is shared by the renderers that
// draw it (std::shared_ptr); after editing the arrays call Changed() so it is uploaded again.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace vg {

struct MeshGpu;  // GL buffers, made by the renderer

struct Bounds {
  Vec3 center{};
  Vec3 extents{};  // half size
  float radius() const { return extents.Length(); }
};

class Mesh {
 public:
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> colors;   // optional per-vertex RGBA (PackColor); empty means white
  std::vector<uint32_t> indices;  // triangles

  Mesh();
  Mesh(const Mesh& other);  // copies the geometry, not the GL buffers
  Mesh& operator=(const Mesh& other);
  ~Mesh();

  // Recomputes the bounds and marks the mesh for upload.
  void Changed();
  const Bounds& bounds() const { return bounds_; }
  uint32_t version() const { return version_; }
  size_t vertexCount() const { return positions.size(); }
  size_t triangleCount() const { return indices.size() / 3; }

  // Appends another mesh transformed by m (normals by its inverse transpose), tinted by
  // colour: many parts of a low-poly model become one mesh and one draw call.
  void Append(const Mesh& part, const Mat4& m = Mat4::Identity(), Color tint = Color::White());
  // Adds a flat polygon (convex, points in order around it) facing `normal`.
  void AddPolygon(const Vec3* points, int count, Vec3 normal, Color tint = Color::White());

  // Builders; every mesh is centred on the origin unless stated.
  static std::shared_ptr<Mesh> Box(Vec3 size = {1, 1, 1});
  // Box whose edges are cut by a 45-degree chamfer of width `bevel`.
  static std::shared_ptr<Mesh> BevelBox(Vec3 size, float bevel);
  // Axis along y.
  static std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments = 16);
  static std::shared_ptr<Mesh> Sphere(float radius, int segments = 16, int rings = 12);
  // Axis along y; height is the full height including both round ends.
  static std::shared_ptr<Mesh> Capsule(float radius, float height, int segments = 16, int rings = 8);
  // In the x/y plane facing -z (towards a camera looking along +z).
  static std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);
  // In the x/z plane facing up (ground, road pieces, shadows).
  static std::shared_ptr<Mesh> Plane(float width = 1, float length = 1);
  // A simple polygon in the x/y plane (any winding, concave allowed) extruded along z from
  // -depth/2 to +depth/2, with flat sides and both caps.
  static std::shared_ptr<Mesh> Extrude(const std::vector<Vec2>& profile, float depth);

  // Internal: GL buffers owned by the renderer.
  MeshGpu* gpu() const { return gpu_.get(); }
  void SetGpu(std::unique_ptr<MeshGpu> gpu);
  uint64_t id() const { return id_; }

 private:
  void SetBounds(Vec3 lo, Vec3 hi);
  Bounds bounds_;
  // The box of positions [0, boundedCount_): Append widens it by what it adds alone.
  Vec3 lo_{}, hi_{};
  size_t boundedCount_ = 0;
  uint32_t version_ = 1;
  uint64_t id_;
  std::unique_ptr<MeshGpu> gpu_;
};

}  // namespace vg
