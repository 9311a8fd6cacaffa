/*
 * Builds triangle meshes on the CPU, keeps their bounds and version up to date and frees the GL
 * buffers behind them. The shape builders pass flat faces to AddPolygon and round ones as rows to
 * Revolve; neither helper touches bounds or version, so builders that add faces finish with
 * Changed. Triangles a, b, c are wound so that (b - a) x (c - a) points out of the surface, and
 * new shapes have to keep to that.
 */
#include "engine/render/mesh.h"

#include <atomic>
#include <cmath>

#include "engine/render/draw2d.h"
#include "engine/render/gl_resources.h"
#include "engine/render/render_math.h"

namespace vg {
namespace {

// Atomic, so meshes created on different threads still get distinct ids.
std::atomic<uint64_t> g_nextMeshId{1};

// Newell's method sums over all edges, so a few collinear corners do not spoil the direction. The
// length is twice the area: a counter-clockwise unit square in x/y gives (0, 0, 2).
Vec3 NewellNormal(const Vec3* p, int n) {
  Vec3 s{};
  for (int i = 0; i < n; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[(i + 1) % n];
    s.x += (a.y - b.y) * (a.z + b.z);
    s.y += (a.z - b.z) * (a.x + b.x);
    s.z += (a.x - b.x) * (a.y + b.y);
  }
  return s;
}

// Two axes in the plane of a face: right and up as seen from in front of it.
void FaceAxes(Vec3 n, Vec3& right, Vec3& up) {
  // For a nearly vertical normal the cross product with y would almost vanish, so z serves as the
  // reference instead.
  Vec3 ref = std::fabs(n.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  right = Cross(n, ref).Normalized();
  up = Cross(right, n);
}

// Scales each packed channel in place: 200 times a tint of 1.5 stops at 255 instead of spilling
// into the next channel.
uint32_t Modulate(uint32_t rgba, Color tint) {
  auto ch = [&](int shift, float t) {
    float v = static_cast<float>((rgba >> shift) & 0xFF) * t;
    return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << shift;
  };
  return ch(0, tint.r) | ch(8, tint.g) | ch(16, tint.b) | ch(24, tint.a);
}

Vec3 ApplyNormal(const float nm[9], Vec3 n) {
  // nm is the cofactor matrix (row-major), which is the inverse transpose times the determinant.
  return Vec3{nm[0] * n.x + nm[1] * n.y + nm[2] * n.z, nm[3] * n.x + nm[4] * n.y + nm[5] * n.z,
              nm[6] * n.x + nm[7] * n.y + nm[8] * n.z}
      .Normalized();
}

}  // namespace

MeshGpu::~MeshGpu() {
  if (auto d = device.lock()) {
    // The names belong to this device's context, which has to be current when they are deleted.
    d->MakeCurrent();
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
  }
}

Mesh::Mesh() : id_(g_nextMeshId++) {}
// The copy takes the data and bounds but gets its own id and no GPU buffers, so the two meshes can
// change and die independently.
Mesh::Mesh(const Mesh& o)
    : positions(o.positions), normals(o.normals), uvs(o.uvs), colors(o.colors), indices(o.indices),
      bounds_(o.bounds_), lo_(o.lo_), hi_(o.hi_), boundedCount_(o.boundedCount_), id_(g_nextMeshId++) {}
// Unlike the copy constructor, assignment keeps this mesh's id and GPU buffers; the version raised
// by Changed tells the new data from the old.
Mesh& Mesh::operator=(const Mesh& o) {
  if (this != &o) {
    positions = o.positions;
    normals = o.normals;
    uvs = o.uvs;
    colors = o.colors;
    indices = o.indices;
    Changed();
  }
  return *this;
}
// Defined here because deleting the MeshGpu needs its complete type.
Mesh::~Mesh() = default;

void Mesh::SetGpu(std::unique_ptr<MeshGpu> gpu) { gpu_ = std::move(gpu); }

namespace {
void Widen(Vec3& lo, Vec3& hi, const Vec3& p) {
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}
}  // namespace

void Mesh::SetBounds(Vec3 lo, Vec3 hi) {
  lo_ = lo;
  hi_ = hi;
  // Append compares this count with positions.size() to tell whether the stored box covers the
  // whole mesh.
  boundedCount_ = positions.size();
  bounds_.center = (lo + hi) * 0.5f;
  bounds_.extents = (hi - lo) * 0.5f;
}

// Call this after editing the arrays directly. Append notices only a different number of
// positions, so moved ones need this rescan before the box can be relied on.
void Mesh::Changed() {
  ++version_;
  if (positions.empty()) {
    bounds_ = {};
    lo_ = hi_ = {};
    boundedCount_ = 0;
    return;
  }
  Vec3 lo = positions[0], hi = positions[0];
  for (const Vec3& p : positions) Widen(lo, hi, p);
  SetBounds(lo, hi);
}

void Mesh::Append(const Mesh& part, const Mat4& m, Color tint) {
  const uint32_t base = static_cast<uint32_t>(positions.size());
  // An empty colors array stands for all white. As soon as this mesh, the part or the tint brings
  // colour, earlier vertices are filled with white to keep colors parallel to positions.
  const bool wantColors = !colors.empty() || !part.colors.empty() || !(tint == Color::White());
  if (wantColors) colors.resize(positions.size(), 0xFFFFFFFFu);
  float nm[9];
  NormalMatrix(m, nm);
  for (size_t i = 0; i < part.positions.size(); ++i) {
    positions.push_back(m.TransformPoint(part.positions[i]));
    normals.push_back(i < part.normals.size() ? ApplyNormal(nm, part.normals[i]) : Vec3{0, 1, 0});
    uvs.push_back(i < part.uvs.size() ? part.uvs[i] : Vec2{});
    if (wantColors) colors.push_back(Modulate(i < part.colors.size() ? part.colors[i] : 0xFFFFFFFFu, tint));
  }
  // A mirroring transform turns the winding inside out; restore it.
  const float det = Determinant3(m);
  for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    // Part indices shift past the vertices already here: with base 24, index 3 becomes 27.
    uint32_t a = base + part.indices[i], b = base + part.indices[i + 1], c = base + part.indices[i + 2];
    if (det < 0) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
  // Only the new positions widen the box; a mesh edited since its last bounds is scanned whole.
  if (boundedCount_ != base || base == 0) {
    // With base 0 the stored box may be the zero box of an empty mesh, and widening that would
    // pull the origin into the bounds.
    Changed();
    return;
  }
  ++version_;
  Vec3 lo = lo_, hi = hi_;
  for (size_t i = base; i < positions.size(); ++i) Widen(lo, hi, positions[i]);
  SetBounds(lo, hi);
}

// Adds one flat face with vertices of its own, so its edges stay sharp. The corners must be
// convex, as they are fanned from p[0], but may run either way round: the normal decides the
// winding.
void Mesh::AddPolygon(const Vec3* p, int n, Vec3 normal, Color tint) {
  if (n < 3) return;
  Vec3 newell = NewellNormal(p, n);
  // The length is squared here, so the limit is 1e-8 for twice the area.
  if (newell.LengthSq() < 1e-16f) return;  // degenerate
  const bool reversed = Dot(newell, normal) < 0;
  normal = normal.Normalized();
  Vec3 right, up;
  FaceAxes(normal, right, up);
  float r0 = 1e30f, r1 = -1e30f, u0 = 1e30f, u1 = -1e30f;
  for (int i = 0; i < n; ++i) {
    float r = Dot(p[i], right), u = Dot(p[i], up);
    r0 = std::min(r0, r); r1 = std::max(r1, r);
    u0 = std::min(u0, u); u1 = std::max(u1, u);
  }
  // A side without extent divides by 1 instead of 0.
  const float rw = r1 - r0 > 1e-12f ? r1 - r0 : 1.0f, uh = u1 - u0 > 1e-12f ? u1 - u0 : 1.0f;
  const uint32_t base = static_cast<uint32_t>(positions.size());
  const bool wantColors = !colors.empty() || !(tint == Color::White());
  if (wantColors) colors.resize(positions.size(), 0xFFFFFFFFu);
  for (int i = 0; i < n; ++i) {
    positions.push_back(p[i]);
    normals.push_back(normal);
    // The texture spans the face exactly, with v running down from the top edge. On a face 2 wide,
    // a corner 0.5 from the left gets u 0.25.
    uvs.push_back({(Dot(p[i], right) - r0) / rw, (u1 - Dot(p[i], up)) / uh});
    if (wantColors) colors.push_back(PackColor(tint));
  }
  // Four corners give the triangles 0 1 2 and 0 2 3.
  for (int i = 1; i + 1 < n; ++i) {
    uint32_t a = base, b = base + static_cast<uint32_t>(i), c = base + static_cast<uint32_t>(i + 1);
    if (reversed) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
}

std::shared_ptr<Mesh> Mesh::Box(Vec3 size) { return BevelBox(size, 0); }

std::shared_ptr<Mesh> Mesh::BevelBox(Vec3 size, float bevel) {
  auto mesh = std::make_shared<Mesh>();
  const float h[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
  // Staying below the smallest half size keeps the inset faces from collapsing: a 2 x 2 x 2 box
  // asked for bevel 5 gets 0.999.
  const float b = std::clamp(bevel, 0.0f, std::min({h[0], h[1], h[2]}) * 0.999f);
  const bool bevelled = b > 1e-6f;
  // Where the corner (sx, sy, sz) touches the face across axis `axis`.
  auto corner = [&](const int s[3], int axis) {
    float c[3];
    // Only the face's own axis keeps the full half size. For size 2 and bevel 0.25, corner (1, 1,
    // 1) on axis 0 is (1, 0.75, 0.75).
    for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(s[k]) * (k == axis ? h[k] : h[k] - b);
    return Vec3{c[0], c[1], c[2]};
  };
  auto axisVec = [](int a, float s) { return Vec3{a == 0 ? s : 0, a == 1 ? s : 0, a == 2 ? s : 0}; };
  // Signs in order around a face, so that consecutive points share an edge.
  const int cyc[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int a = 0; a < 3; ++a) {
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    for (int s = -1; s <= 1; s += 2) {
      Vec3 pts[4];
      for (int k = 0; k < 4; ++k) {
        int sg[3];
        sg[a] = s; sg[u] = cyc[k][0]; sg[v] = cyc[k][1];
        pts[k] = corner(sg, a);
      }
      // Both sides use the same corner order; AddPolygon flips the winding where it disagrees with
      // the normal.
      mesh->AddPolygon(pts, 4, axisVec(a, static_cast<float>(s)));
    }
  }
  if (bevelled) {
    // Chamfers along each edge.
    for (int a = 0; a < 3; ++a) {
      const int u = (a + 1) % 3, v = (a + 2) % 3;
      for (int k = 0; k < 4; ++k) {
        int lo[3], hi[3];
        lo[a] = -1; hi[a] = 1;
        lo[u] = hi[u] = cyc[k][0];
        lo[v] = hi[v] = cyc[k][1];
        // Two points lie on the face across u and two on the face across v. Both are inset by the
        // same b, so the strip slopes at 45 degrees and the sum of the two axes is its exact
        // normal.
        Vec3 pts[4] = {corner(lo, u), corner(hi, u), corner(hi, v), corner(lo, v)};
        Vec3 n = (axisVec(u, static_cast<float>(cyc[k][0])) + axisVec(v, static_cast<float>(cyc[k][1]))).Normalized();
        mesh->AddPolygon(pts, 4, n);
      }
    }
    // Corner triangles.
    for (int c = 0; c < 8; ++c) {
      // The bits of c pick the signs: c = 5 gives (1, -1, 1).
      int s[3] = {(c & 1) ? 1 : -1, (c & 2) ? 1 : -1, (c & 4) ? 1 : -1};
      Vec3 pts[3] = {corner(s, 0), corner(s, 1), corner(s, 2)};
      mesh->AddPolygon(pts, 3, Vec3{static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])});
    }
  }
  mesh->Changed();
  return mesh;
}

namespace {

// Rows of a surface of revolution around y, each row a ring: y, ring radius, normal (radial, y).
struct Row {
  float y, radius, nRadial, nY, v;
};

// Rows must come from top to bottom, or the winding turns inside out. Neighbouring quads share
// vertices, which gives smooth shading.
void Revolve(Mesh& mesh, const std::vector<Row>& rows, int segments) {
  segments = std::max(3, segments);
  const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
  const uint32_t cols = static_cast<uint32_t>(segments) + 1;  // seam duplicated for the uv wrap
  for (const Row& r : rows) {
    // The last column repeats the first position with t = 1: 8 segments make 9 columns, so the
    // texture does not run backwards across the closing strip.
    for (uint32_t j = 0; j < cols; ++j) {
      float t = static_cast<float>(j) / static_cast<float>(segments);
      float th = t * 2.0f * kPi;
      float cx = std::cos(th), sz = std::sin(th);
      mesh.positions.push_back({r.radius * cx, r.y, r.radius * sz});
      mesh.normals.push_back(Vec3{r.nRadial * cx, r.nY, r.nRadial * sz}.Normalized());
      mesh.uvs.push_back({t, r.v});
    }
  }
  if (!mesh.colors.empty()) mesh.colors.resize(mesh.positions.size(), 0xFFFFFFFFu);
  for (uint32_t i = 0; i + 1 < rows.size(); ++i) {
    for (uint32_t j = 0; j < static_cast<uint32_t>(segments); ++j) {
      // b and d lie one row below a and c. A row of radius 0 is a pole whose points coincide, so
      // the triangle with two corners on it has no area and is left out.
      uint32_t a = base + i * cols + j, c = a + 1, b = a + cols, d = b + 1;
      // Rows go from top to bottom and columns counter-clockwise seen from above.
      if (rows[i].radius > 1e-6f) mesh.indices.insert(mesh.indices.end(), {a, c, b});
      if (rows[i + 1].radius > 1e-6f) mesh.indices.insert(mesh.indices.end(), {c, d, b});
    }
  }
}

void Cap(Mesh& mesh, float y, float radius, int segments, bool top) {
  // Same minimum and angles as Revolve, so the rim meets the wall exactly.
  std::vector<Vec3> ring(static_cast<size_t>(std::max(3, segments)));
  for (size_t j = 0; j < ring.size(); ++j) {
    float th = static_cast<float>(j) / static_cast<float>(ring.size()) * 2.0f * kPi;
    ring[j] = {radius * std::cos(th), y, radius * std::sin(th)};
  }
  mesh.AddPolygon(ring.data(), static_cast<int>(ring.size()), {0, top ? 1.0f : -1.0f, 0});
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
  auto mesh = std::make_shared<Mesh>();
  const float hh = height * 0.5f;
  Revolve(*mesh, {{hh, radius, 1, 0, 0}, {-hh, radius, 1, 0, 1}}, segments);
  Cap(*mesh, hh, radius, segments, true);
  Cap(*mesh, -hh, radius, segments, false);
  mesh->Changed();
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
  auto mesh = std::make_shared<Mesh>();
  rings = std::max(2, rings);
  std::vector<Row> rows;
  for (int i = 0; i <= rings; ++i) {
    float lat = kPi * 0.5f - kPi * static_cast<float>(i) / static_cast<float>(rings);
    // The cosine of a rounded pi / 2 is not exactly 0, and a large radius could lift it over
    // Revolve's pole limit, so the poles are set to 0 outright.
    float c = i == 0 || i == rings ? 0.0f : std::cos(lat);
    rows.push_back({radius * std::sin(lat), radius * c, c, std::sin(lat), static_cast<float>(i) / static_cast<float>(rings)});
  }
  Revolve(*mesh, rows, segments);
  mesh->Changed();
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
  auto mesh = std::make_shared<Mesh>();
  rings = std::max(1, rings);
  // The height includes both round ends: radius 0.5 and height 2 leave half = 0.5. A height below
  // the diameter gives a plain sphere.
  const float half = std::max(0.0f, height * 0.5f - radius);
  const float total = 2 * half + 2 * radius;
  std::vector<Row> rows;
  auto add = [&](float lat, float yc) {
    float c = std::fabs(std::fabs(lat) - kPi * 0.5f) < 1e-6f ? 0.0f : std::cos(lat);
    float y = yc + radius * std::sin(lat);
    // v follows the height, from 0 at the top pole to 1 at the bottom, so the texture is spread
    // evenly over caps and wall.
    rows.push_back({y, radius * c, c, std::sin(lat), (half + radius - y) / total});
  };
  for (int i = 0; i <= rings; ++i) add(kPi * 0.5f * (1.0f - static_cast<float>(i) / static_cast<float>(rings)), half);
  // The equator comes twice, at +half and -half; Revolve joins these two rows into the straight
  // wall.
  for (int i = 0; i <= rings; ++i) add(-kPi * 0.5f * static_cast<float>(i) / static_cast<float>(rings), -half);
  Revolve(*mesh, rows, segments);
  mesh->Changed();
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Quad(float w, float h) {
  auto mesh = std::make_shared<Mesh>();
  Vec3 p[4] = {{-w / 2, h / 2, 0}, {w / 2, h / 2, 0}, {w / 2, -h / 2, 0}, {-w / 2, -h / 2, 0}};
  // Facing -z, FaceAxes yields right = +x and up = +y, so corner (-w/2, h/2) gets uv (0, 0).
  mesh->AddPolygon(p, 4, {0, 0, -1});
  mesh->Changed();
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Plane(float w, float l) {
  auto mesh = std::make_shared<Mesh>();
  Vec3 p[4] = {{-w / 2, 0, l / 2}, {w / 2, 0, l / 2}, {w / 2, 0, -l / 2}, {-w / 2, 0, -l / 2}};
  // For this normal FaceAxes takes +z as up, so v is 0 along the edge at z = l/2.
  mesh->AddPolygon(p, 4, {0, 1, 0});
  mesh->Changed();
  return mesh;
}

namespace {

// Twice the signed area of o, a, b, positive for a counter-clockwise turn: (0, 0), (1, 0), (0, 1)
// gives 1.
float Cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Expects a, b, c counter-clockwise. Points on the border count as inside, so a corner touching a
// candidate ear blocks it.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon into index triples.
void Triangulate(const std::vector<Vec2>& poly, std::vector<uint32_t>& out) {
  std::vector<uint32_t> idx(poly.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint32_t>(i);
  size_t guard = idx.size() * idx.size() + 8;
  while (idx.size() > 3 && guard-- > 0) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      uint32_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
      Vec2 a = poly[ia], b = poly[ib], c = poly[ic];
      if (Cross2(a, b, c) <= 1e-12f) continue;  // reflex or flat corner
      bool empty = true;
      for (uint32_t k : idx) {
        if (k == ia || k == ib || k == ic) continue;
        if (InTriangle(poly[k], a, b, c)) { empty = false; break; }
      }
      if (!empty) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      // The erase shifted the positions in idx, so the search starts again from the first corner.
      break;
    }
    if (!clipped) break;  // not simple: fan what is left
  }
  // Normally three corners remain and this adds the last triangle: a 6-corner outline gives 3 ears
  // and 1 triangle here.
  for (size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Extrude(const std::vector<Vec2>& profileIn, float depth) {
  auto mesh = std::make_shared<Mesh>();
  // Too few points give an empty mesh, not null.
  if (profileIn.size() < 3) return mesh;
  std::vector<Vec2> prof = profileIn;
  float area2 = 0;
  for (size_t i = 0; i < prof.size(); ++i) {
    const Vec2& a = prof[i];
    const Vec2& b = prof[(i + 1) % prof.size()];
    area2 += a.x * b.y - b.x * a.y;
  }
  // area2 is twice the signed area, negative for a clockwise outline. Both the side normals and
  // Triangulate need counter-clockwise order.
  if (area2 < 0) std::reverse(prof.begin(), prof.end());
  const float z0 = -depth * 0.5f, z1 = depth * 0.5f;
  // Sides: counter-clockwise, so the outside of edge a->b is on its right.
  for (size_t i = 0; i < prof.size(); ++i) {
    Vec2 a = prof[i], b = prof[(i + 1) % prof.size()];
    Vec2 e = b - a;
    // A repeated point, such as a closing copy of the first, makes an edge with no direction to
    // take a normal from.
    if (e.Length() < 1e-9f) continue;
    Vec3 pts[4] = {{a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1}};
    // Turning the edge clockwise by 90 degrees points outward: a bottom edge e = (1, 0) gets the
    // normal (0, -1, 0).
    mesh->AddPolygon(pts, 4, Vec3{e.y, -e.x, 0}.Normalized());
  }
  // Caps.
  std::vector<uint32_t> tris;
  Triangulate(prof, tris);
  float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
  for (const Vec2& p : prof) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  const float w = std::max(1e-9f, x1 - x0), hgt = std::max(1e-9f, y1 - y0);
  for (int side = 0; side < 2; ++side) {
    const float z = side == 0 ? z0 : z1;
    const Vec3 n{0, 0, side == 0 ? -1.0f : 1.0f};
    // The caps are written directly because the outline may be concave, which AddPolygon's fan
    // cannot fill.
    const uint32_t base = static_cast<uint32_t>(mesh->positions.size());
    for (const Vec2& p : prof) {
      mesh->positions.push_back({p.x, p.y, z});
      mesh->normals.push_back(n);
      float u = (p.x - x0) / w;
      // Seen from behind, x runs the other way, so u is mirrored there to keep the picture
      // readable on both caps.
      mesh->uvs.push_back({side == 0 ? u : 1.0f - u, (y1 - p.y) / hgt});
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      // Counter-clockwise in x/y faces +z; the front cap (facing -z) takes them reversed.
      uint32_t a = base + tris[t], b = base + tris[t + 1], c = base + tris[t + 2];
      if (side == 0) mesh->indices.insert(mesh->indices.end(), {a, c, b});
      else mesh->indices.insert(mesh->indices.end(), {a, b, c});
    }
  }
  mesh->Changed();
  return mesh;
}

}  // namespace vg
