/*
 * Draws the world's cameras with their meshes, sky, shadows and particles, then the 2D overlays,
 * through OpenGL. Render decides whether a picture is needed, draws target cameras into their own
 * framebuffers, then the remaining cameras and the overlays, and finally serves the frame stream,
 * captures and screenshot before presenting. For each camera, DrawCamera culls and sorts into the
 * work lists of Impl, fills ring buffers and issues the batches. The bound texture, the current
 * program and the pass number are cached in Impl, so code that goes round Bind or UseSurface has
 * to reset those caches.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/screen.h"
#include "engine/render/builtin_textures.h"
#include "engine/render/frame_readback.h"
#include "engine/render/gl_resources.h"
#include "engine/render/overlay.h"
#include "engine/render/render_math.h"
#include "engine/render/textures.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"

namespace vg {
namespace {

// ---- Shaders -------------------------------------------------------------------
// Written once for GLSL ES 3.00 and GLSL 3.30; only the first lines differ.

const char* kBendGlsl = R"(
uniform vec4 uBend;  // horizontal, vertical (already scaled), horizontal bias, vertical bias
vec3 BendView(vec3 v) {
  float d = -v.z;
  float dx = max(d - uBend.z, 0.0);
  float dy = max(d - uBend.w, 0.0);
  return vec3(v.x + uBend.x * dx * dx, v.y - uBend.y * dy * dy, v.z);
}
)";

// Lighting is worked out per vertex: uLit blends from plain white at 0 to ambient plus one
// directional light at 1. Attributes 4 to 10 hold the columns of the model and normal matrices and
// advance per instance. The normal is normalised because NormalMatrix gives a result that is right
// only up to a positive factor.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec3 iN0;
layout(location = 9) in vec3 iN1;
layout(location = 10) in vec3 iN2;
uniform mat4 uView;
uniform mat4 uProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;
uniform vec4 uColor;
uniform vec4 uUvST;
out vec2 vUv;
out vec4 vColor;  // lighting already applied
out float vDist;
void main() {
  vec4 world = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
  vec3 view = (uView * world).xyz;
  vDist = length(view);
  gl_Position = uProj * vec4(BendView(view), 1.0);
  vec3 n = normalize(mat3(iN0, iN1, iN2) * aNormal);
  vec3 light = mix(vec3(1.0), uAmbient + uLightColor * max(dot(n, uLightDir), 0.0), uLit);
  vColor = aColor * uColor * vec4(light, 1.0);
  vUv = aUv * uUvST.xy + uUvST.zw;
}
)";

// Corners arrive in world space, so there is no model matrix and no lighting here. Uniforms such
// as uLightDir do not exist in this program; their locations are -1, and GL ignores writes to
// those.
const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uView;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
out float vDist;
void main() {
  vec3 view = (uView * vec4(aPos, 1.0)).xyz;
  vDist = length(view);
  gl_Position = uProj * vec4(BendView(view), 1.0);
  vColor = aColor;
  vUv = aUv;
}
)";

// Shared by meshes and sprites. Fog runs on the distance from the camera interpolated
// between vertices (unbent): exact along faces that are far away, where fog shows.
const char* kSurfaceFs = R"(
in vec2 vUv;
in vec4 vColor;
in float vDist;
uniform sampler2D uTex;
uniform vec3 uEmission;
uniform vec4 uFog;  // start, end, 1 / (end - start), on
uniform vec3 uFogColor;
uniform float uOpaque;
out vec4 oColor;
void main() {
#ifdef TEXTURED
  vec4 c = texture(uTex, vUv) * vColor;
#else
  vec4 c = vColor;
#endif
  c.rgb += uEmission;
  float f = uFog.w > 0.5 ? clamp((uFog.y - vDist) * uFog.z, 0.0, 1.0) : 1.0;
  c.rgb = mix(uFogColor, c.rgb, f);
  c.a = max(c.a, uOpaque);
  oColor = c;
}
)";

// The sky is a screen-filling grid at the far plane (kSkyColumns x kSkyRows quads, made
// from the vertex number alone). The gradient and the panorama's coordinates are worked out
// per vertex, which a grid this fine shows smoothly (under a pixel's difference across a
// cell) and spares every pixel a normalize, an atan and an asin.
constexpr int kSkyColumns = 6, kSkyRows = 24;
// Builds each corner from gl_VertexID: with 6 columns, quad 7 is column 1 of row 1, and k picks
// its corner. The constants cols and rows must match kSkyColumns and kSkyRows, which set the
// vertex count in DrawSky. Measuring longitude as a turn from the view's heading puts the wrap of
// the angle behind the camera, so u does not jump by 1 inside a quad in view. The factors
// 0.15915494 and 0.31830989 are 1 / (2 pi) and 1 / pi.
const char* kSkyVs = R"(
uniform vec3 uRight;    // camera axes in the world, scaled by the half-view tangents
uniform vec3 uUp;
uniform vec3 uForward;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform float uExponent;
uniform float uRotation;  // turns
out vec2 vUv;
out vec3 vColor;
void main() {
  const int cols = 6;
  const int rows = 24;
  int quad = gl_VertexID / 6;
  int k = gl_VertexID - quad * 6;
  int cx = quad - (quad / cols) * cols + ((k == 1 || k == 2 || k == 4) ? 1 : 0);
  int cy = quad / cols + ((k == 2 || k == 4 || k == 5) ? 1 : 0);
  vec2 p = vec2(float(cx) / float(cols), float(cy) / float(rows)) * 2.0 - 1.0;
  vec3 dir = normalize(uForward + uRight * p.x + uUp * p.y);
  vColor = mix(uHorizon, dir.y >= 0.0 ? uTop : uBottom, pow(abs(dir.y), uExponent));
  // Longitude: a heading that never vanishes (the view's, leaning on the up axis when looking
  // up or down) plus the exact angle from it to this vertex's direction.
  vec2 ref = uForward.xz - sign(uForward.y) * uUp.xz;
  float ahead = atan(ref.x, ref.y);
  float across = dir.x * ref.y - dir.z * ref.x, along = dir.x * ref.x + dir.z * ref.y;
  float turn = atan(across, across == 0.0 && along == 0.0 ? 1.0 : along);  // straight up or down: any
  vUv = vec2((ahead + turn) * 0.15915494 + 0.5 + uRotation, 0.5 - asin(clamp(dir.y, -1.0, 1.0)) * 0.31830989);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Without TEXTURED the sampler is not read, so DrawSky binds no texture for that variant.
const char* kSkyFs = R"(
in vec2 vUv;
in vec3 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
  vec3 c = vColor;
#ifdef TEXTURED
  vec4 t = texture(uTex, vUv);
  c = mix(c, t.rgb, t.a);
#endif
  oColor = vec4(c, 1.0);
}
)";

// Turns pixels with y down into clip space: on a 480 x 800 screen (0, 0) becomes (-1, 1) and (480,
// 800) becomes (1, -1).
const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";

// MODE is fixed when the program is compiled, and DrawOverlay picks the program per command. In
// modes 1 and 2 the texture gives coverage alone: opaque white at coverage 0.5 comes out as 0.5 in
// all four channels.
const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
// Output is premultiplied (blended with ONE, ONE_MINUS_SRC_ALPHA): the same picture as
// straight alpha, and the form llvmpipe's fast 2D paths take.
#if MODE == 0
  vec4 c = texture(uTex, vUv) * vColor;
  oColor = vec4(c.rgb * c.a, c.a);
#elif MODE == 1
  oColor = vec4(vColor.rgb * vColor.a, vColor.a) * texture(uTex, vUv).r;  // one-channel atlas: coverage
#else
  oColor = vec4(vColor.rgb * vColor.a, vColor.a) * texture(uTex, vUv).a;
#endif
}
)";

// Variants are separate programs, not branches: llvmpipe runs both sides of a branch on a
// uniform, so a skipped texture fetch would still be paid for on every pixel.
GLuint Compile(GLenum type, bool gles, const std::string& defines, std::initializer_list<const char*> parts,
               std::string* log) {
  // GLSL wants the #version line first, so the defines follow it and the shader parts come after
  // them. On failure the compiler's message is added to log and 0 is returned, which Link takes as
  // a failure too.
  std::string src = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  src += defines;
  for (const char* p : parts) src += p;
  GLuint s = glCreateShader(type);
  const char* c = src.c_str();
  glShaderSource(s, 1, &c, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    *log += buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns 0 when a shader failed to compile or the program does not link, with the messages
// gathered in log. Shaders deleted while attached live on until their program is deleted, so
// nothing else has to keep track of them.
GLuint Link(GLuint vs, GLuint fs, std::string* log) {
  if (!vs || !fs) return 0;
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    *log += buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// A mesh or sprite program with its uniform locations. Names that a program does not use come back
// as -1 from Locate, which lets both kinds share the same setup code.
struct SurfaceProgram {
  GLuint id = 0;
  // UseSurface compares it with Impl::passId. That counter is raised before a camera draws, so -1
  // matches no pass and the first use sets the uniforms.
  int passSet = -1;  // the camera pass whose uniforms it holds
  GLint view, proj, bend, lightDir, lightColor, ambient, lit, color, uvST, tex, emission, fog, fogColor, opaque;
  void Locate() {
    view = glGetUniformLocation(id, "uView");
    proj = glGetUniformLocation(id, "uProj");
    bend = glGetUniformLocation(id, "uBend");
    lightDir = glGetUniformLocation(id, "uLightDir");
    lightColor = glGetUniformLocation(id, "uLightColor");
    ambient = glGetUniformLocation(id, "uAmbient");
    lit = glGetUniformLocation(id, "uLit");
    color = glGetUniformLocation(id, "uColor");
    uvST = glGetUniformLocation(id, "uUvST");
    tex = glGetUniformLocation(id, "uTex");
    emission = glGetUniformLocation(id, "uEmission");
    fog = glGetUniformLocation(id, "uFog");
    fogColor = glGetUniformLocation(id, "uFogColor");
    opaque = glGetUniformLocation(id, "uOpaque");
  }
};

// Interleaved vertex as Upload describes it to GL: position at byte 0, normal at 12, uv at 24,
// colour at 32.
struct GpuVertex {
  float px, py, pz, nx, ny, nz, u, v;
  uint32_t rgba;
};
// The byte offsets in Upload rely on there being no padding: 8 floats and a packed colour make 8 *
// 4 + 4 = 36.
static_assert(sizeof(GpuVertex) == 36);

// Position at byte 0, uv at 12, colour at 20; DrawCamera passes these offsets to GL.
struct SpriteVertex {
  float x, y, z, u, v;
  uint32_t rgba;
};
static_assert(sizeof(SpriteVertex) == 24);
// DrawOverlay uploads these vertices unconverted and expects uv at byte 8 and colour at byte 16.
static_assert(sizeof(Vertex2D) == 20);

// 16 floats of model matrix and 9 of normal matrix: the stride is 25 * 4 = 100 bytes and the
// normal columns start at byte 64.
constexpr int kInstanceFloats = 25;  // model matrix + normal matrix columns
constexpr GLsizei kInstanceStride = kInstanceFloats * sizeof(float);

// What GL holds for one registry texture, kept so that Texture can tell which of pixels, shape or
// sampling has changed. Version 0 marks a texture whose storage or parameters still have to be
// set.
struct GpuTexture {
  GLuint name = 0;
  uint32_t version = 0;
  int width = 0, height = 0, channels = 0;
  bool linear = true, repeat = false, mipmaps = false;
};

// One visible mesh of the camera being drawn. The pointers are borrowed for the length of
// DrawCamera. The depth is that of the centre of the bounds, and textured is filled in after
// sorting to choose the program.
struct DrawItem {
  const Material* material;
  Mesh* mesh;
  Mat4 model;
  float depth;
  bool textured;
};

// A run of items drawn by one instanced call. The field first indexes items and the instance data
// alike, so those two must keep the same order. An opaque run is sorted near to far, which makes
// the depth of its first item the nearest one.
struct Batch {
  uint32_t first, count;
  float nearest;
};

// A stretch of spriteIdx with one texture and blend mode, hence one draw call. The count stays 0
// until EndRun fills it in.
struct SpriteRun {
  TextureId texture;
  bool additive;
  uint32_t firstIndex, indexCount;
};

// A single shared object, so renderers without a material compare equal by address and can land in
// the same batch.
const Material& DefaultMaterial() {
  static Material m;
  return m;
}

// Buffers refilled every frame, from a ring: llvmpipe rasterises a frame or so behind the
// caller, and writing a buffer its queued draws still read would wait for them. Each slot
// keeps its storage, so steady frames neither wait nor allocate.
struct StreamRing {
  static constexpr int kSlots = 4;  // a frame in flight, with a render target camera too
  GLuint names[kSlots] = {};
  size_t capacity[kSlots] = {};
  int slot = 0;
  void Create() { glGenBuffers(kSlots, names); }
  void Destroy() { glDeleteBuffers(kSlots, names); }
  GLuint current() const { return names[slot]; }
  // Binds the next slot to target and fills it.
  GLuint Upload(GLenum target, size_t bytes, const void* data) {
    // Steps before filling, so current() keeps naming the slot just written until the next Upload.
    // DrawBatch relies on that when it points attributes into the instance buffer.
    slot = (slot + 1) % kSlots;
    glBindBuffer(target, names[slot]);
    if (bytes > capacity[slot]) {
      // Adds half again as headroom: a need of 1000 bytes allocates 1500, so a size that creeps up
      // does not reallocate on each upload.
      capacity[slot] = bytes + bytes / 2;
      glBufferData(target, static_cast<GLsizeiptr>(capacity[slot]), nullptr, GL_DYNAMIC_DRAW);
    }
    // With 0 bytes, as when a camera sees no meshes, the slot is still advanced and bound but its
    // contents stay.
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    return names[slot];
  }
};

}  // namespace

// Holds the device, the GL objects, the caches of bound state and the work lists. The lists are
// cleared rather than freed, so they keep their capacity from camera to camera. InitGl has to
// succeed before a drawing method runs.
struct Renderer::Impl {
  std::shared_ptr<GraphicsDevice> device;
  DeviceFactory onDemand;
  bool drawEveryFrame = false;
  // Set when onDemand gives no device or the shaders fail. EnsureDevice then stops trying, so the
  // failure is logged once and not on each frame.
  bool deviceFailed = false;
  int fallbackW = 480, fallbackH = 800;
  bool glReady = false;

  SurfaceProgram mesh[2], sprite;  // mesh: [0] untextured, [1] textured
  struct SkyProgram {
    GLuint id = 0;
    GLint right, up, forward, top, horizon, bottom, exponent, rotation;
  } sky[2];
  struct UiProgram {
    GLuint id = 0;
    GLint screen;
  } ui[3];  // by mode: 0 texture colour, 1 coverage in red (one-channel), 2 coverage in alpha
  // The program last chosen by UseSurface. The sky and the overlay bind other programs and set
  // this to null, so that the next UseSurface binds again.
  const SurfaceProgram* currentSurface = nullptr;
  // Counts DrawCamera calls; a program whose passSet differs still holds the uniforms of an
  // earlier camera.
  int passId = 0;
  StreamRing instances, spriteVbo, spriteIbo, uiVbo, uiIbo;
  GLuint spriteVao = 0, uiVao = 0, skyVao = 0;

  std::unordered_map<TextureId, GpuTexture> textures;
  // The name bound on the 2D target of texture unit 0. At 0 the next Bind of a real name goes
  // through to GL.
  GLuint boundTexture = 0;
  int64_t frameCounter = 0;

  // Per-frame work lists, reused.
  std::vector<Camera*> cameras;
  std::vector<DrawItem> items;
  std::vector<Batch> batches;
  std::vector<float> instanceData;
  std::vector<SpriteVertex> spriteVerts;
  std::vector<uint32_t> spriteIdx;
  std::vector<SpriteRun> spriteRuns;
  // BeginRun does not extend a run whose index lies below this.
  size_t runFloor = 0;
  std::vector<std::pair<float, ParticleSystem*>> systems;
  std::vector<GpuVertex> uploadScratch;
  DrawList2D drawList;
  std::vector<Overlay2D*> overlays;
  Image capture;
  // Callbacks are swapped into capturesRunning before they are called. One that calls
  // RequestCapture therefore adds to captures, for a later frame, without disturbing the loop.
  std::vector<std::function<void(const Image&)>> captures, capturesRunning;
  std::string screenshotPath;
  int64_t screenshotFrame = 0;
  bool screenshotPending = false;
  bool screenshotDone = false;
  bool glErrorReported = false;
  RenderStats stats;
  // Borrowed, not owned: whoever set it must call SetFrameStream again before destroying it.
  FrameStream* stream = nullptr;
  FrameReadback readback;

  // The body runs before the members are destroyed, so the device is still held while the GL
  // objects are deleted.
  ~Impl() { ReleaseGl(); }

  // Render calls this when a picture is wanted, so a headless run that nobody looks at does not
  // create a device.
  bool EnsureDevice() {
    if (device) return true;
    if (!onDemand || deviceFailed) return false;
    device = onDemand();
    if (!device) {
      deviceFailed = true;
      LogError("render", "no offscreen graphics: pictures cannot be drawn");
      return false;
    }
    return true;
  }

  // Builds the eight programs, the ring buffers and the vertex arrays once; later calls return at
  // glReady. If a shader fails, the device is dropped and deviceFailed is set, and Render goes on
  // as it does without graphics.
  bool InitGl() {
    if (glReady) return true;
    device->MakeCurrent();
    std::string log;
    const bool es = device->gles();
    auto link = [&](const std::string& defs, std::initializer_list<const char*> vs, std::initializer_list<const char*> fs) {
      return Link(Compile(GL_VERTEX_SHADER, es, defs, vs, &log), Compile(GL_FRAGMENT_SHADER, es, defs, fs, &log), &log);
    };
    bool ok = true;
    for (int t = 0; t < 2; ++t) {
      const std::string defs = t ? "#define TEXTURED 1\n" : "";
      mesh[t].id = link(defs, {kBendGlsl, kMeshVs}, {kSurfaceFs});
      sky[t].id = link(defs, {kSkyVs}, {kSkyFs});
      ok = ok && mesh[t].id && sky[t].id;
    }
    sprite.id = link("#define TEXTURED 1\n", {kBendGlsl, kSpriteVs}, {kSurfaceFs});
    for (int m = 0; m < 3; ++m) {
      ui[m].id = link("#define MODE " + std::to_string(m) + "\n", {kUiVs}, {kUiFs});
      ok = ok && ui[m].id;
    }
    if (!ok || !sprite.id) {
      LogError("render", "shaders failed: " + log);
      deviceFailed = true;
      device.reset();
      return false;
    }
    for (SurfaceProgram* p : {&mesh[0], &mesh[1], &sprite}) {
      p->Locate();
      // glUniform1i writes to the program in use, so each one is made current first. The samplers
      // read unit 0, which Render makes active.
      glUseProgram(p->id);
      glUniform1i(p->tex, 0);
    }
    for (SkyProgram& k : sky) {
      k.right = glGetUniformLocation(k.id, "uRight");
      k.up = glGetUniformLocation(k.id, "uUp");
      k.forward = glGetUniformLocation(k.id, "uForward");
      k.top = glGetUniformLocation(k.id, "uTop");
      k.horizon = glGetUniformLocation(k.id, "uHorizon");
      k.bottom = glGetUniformLocation(k.id, "uBottom");
      k.exponent = glGetUniformLocation(k.id, "uExponent");
      k.rotation = glGetUniformLocation(k.id, "uRotation");
      glUseProgram(k.id);
      glUniform1i(glGetUniformLocation(k.id, "uTex"), 0);
    }
    for (UiProgram& u : ui) {
      u.screen = glGetUniformLocation(u.id, "uScreen");
      glUseProgram(u.id);
      glUniform1i(glGetUniformLocation(u.id, "uTex"), 0);
    }

    // The sky needs no attributes, as its shader works from gl_VertexID, but a core profile still
    // wants a vertex array bound for a draw.
    for (StreamRing* r : {&instances, &spriteVbo, &spriteIbo, &uiVbo, &uiIbo}) r->Create();
    glGenVertexArrays(1, &skyVao);
    glGenVertexArrays(1, &spriteVao);
    glGenVertexArrays(1, &uiVao);
    // Just the enables are stored here. The pointers are set at each upload, because the ring
    // moves on to another buffer.
    glBindVertexArray(spriteVao);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glBindVertexArray(uiVao);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glBindVertexArray(0);
    glReady = true;
    LogInfo("render", device->description());
    return true;
  }

  // Does nothing without a device or before InitGl has succeeded. Buffers of meshes and render
  // targets are not freed here, as they belong to their Mesh or RenderTarget.
  void ReleaseGl() {
    if (!device || !glReady) return;
    device->MakeCurrent();
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
    textures.clear();
    for (GLuint p : {mesh[0].id, mesh[1].id, sprite.id, sky[0].id, sky[1].id, ui[0].id, ui[1].id, ui[2].id})
      glDeleteProgram(p);
    for (StreamRing* r : {&instances, &spriteVbo, &spriteIbo, &uiVbo, &uiIbo}) r->Destroy();
    for (GLuint v : {spriteVao, uiVao, skyVao}) glDeleteVertexArrays(1, &v);
    readback.Release();
    glReady = false;
  }

  // ---- Textures ----

  const GpuTexture& Texture(TextureId id) {
    // Returns the GL texture for a registry id, brought up to date first. New pixels are uploaded
    // when the versions differ; changed filter, wrap or mipmap settings are applied even when the
    // pixels are the same. Nothing is bound when all is current, so callers bind the returned name
    // themselves.
    TextureRegistry& reg = TextureRegistry::Get();
    const TextureEntry* e = reg.Find(id);
    // A missing, empty or too short image, or one with neither 1 nor 4 channels, is replaced by
    // the white texture, and the draw goes on in plain colour. A 64 x 64 image with 4 channels
    // needs at least 16384 bytes. The registry must hold kWhiteTexture, as its entry is then used
    // directly.
    if (!e || e->image.empty() || (e->image.channels != 1 && e->image.channels != 4) ||
        e->image.pixels.size() < static_cast<size_t>(e->image.width) * e->image.height * e->image.channels) {
      id = kWhiteTexture;
      e = reg.Find(id);
    }
    auto it = textures.find(id);
    if (it == textures.end()) {
      it = textures.emplace(id, GpuTexture{}).first;
      glGenTextures(1, &it->second.name);
    }
    GpuTexture& t = it->second;
    const Image& img = e->image;
    const bool wantMips = e->repeat;  // tiling textures are the ones seen at a distance
    if (t.version != e->version) {
      Bind(t.name);
      // Image rows are tightly packed. With GL's default alignment of 4, a one-channel image 5
      // pixels wide would be read as if its rows took 8 bytes.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      const GLenum fmt = img.channels == 1 ? GL_RED : GL_RGBA;
      // A partial update needs storage of the same size and channel count; otherwise the whole
      // image is sent.
      const bool sameShape = t.version != 0 && t.width == img.width && t.height == img.height &&
                             t.channels == img.channels;
      // An empty rectangle also leads to a full upload.
      const bool dirty = e->dirtyX1 > e->dirtyX0 && e->dirtyY1 > e->dirtyY0;
      if (sameShape && dirty) {
        // Clamped to the image, with the far edge not below the near one: dirty x from 60 to 70 in
        // an image 64 wide uploads 60 to 64, and the size cannot turn negative.
        const int x0 = std::clamp(e->dirtyX0, 0, img.width), y0 = std::clamp(e->dirtyY0, 0, img.height);
        const int x1 = std::clamp(e->dirtyX1, x0, img.width), y1 = std::clamp(e->dirtyY1, y0, img.height);
        // GL picks the rectangle out of the full image: rows are img.width pixels apart, and the
        // skips move the start to (x0, y0).
        glPixelStorei(GL_UNPACK_ROW_LENGTH, img.width);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, y0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, fmt, GL_UNSIGNED_BYTE, img.pixels.data());
        // Back to the defaults, or the next full upload would start from this rectangle's offset.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, img.channels == 1 ? GL_R8 : GL_RGBA8, img.width, img.height, 0, fmt,
                     GL_UNSIGNED_BYTE, img.pixels.data());
        if (img.channels == 1) {
          // One channel reads as grey (r, r, r, 1); the 2D path takes coverage from red.
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        t.width = img.width;
        t.height = img.height;
        t.channels = img.channels;
        t.version = 0;  // parameters below
      }
      // Either kind of upload changes level 0 alone, so the smaller levels are made again from it.
      if (wantMips) glGenerateMipmap(GL_TEXTURE_2D);
      const bool first = t.version == 0;
      t.version = e->version;
      // The rectangle has been uploaded, so the next change starts collecting a new one.
      reg.ClearDirty(id);
      ++stats.textureUploads;
      if (first || t.linear != e->linearFilter || t.repeat != e->repeat || t.mipmaps != wantMips) SetParams(t, *e, wantMips);
    } else if (t.linear != e->linearFilter || t.repeat != e->repeat || t.mipmaps != wantMips) {
      // Same pixels, new sampling. Mip levels are generated just when the texture had none in use
      // before.
      Bind(t.name);
      if (wantMips && !t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
      SetParams(t, *e, wantMips);
    }
    return t;
  }

  // Works on the bound texture, so the caller binds t.name first. Without mips the minifying
  // filter must not name a mip level, because a texture with level 0 alone would count as
  // incomplete. The settings are stored in t for the next comparison in Texture.
  void SetParams(GpuTexture& t, const TextureEntry& e, bool mips) {
    const GLint mag = e.linearFilter ? GL_LINEAR : GL_NEAREST;
    // Bilinear within the nearest mip level: trilinear costs llvmpipe twice the fetches.
    const GLint min = mips ? (e.linearFilter ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST) : mag;
    const GLint wrap = e.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    t.linear = e.linearFilter;
    t.repeat = e.repeat;
    t.mipmaps = mips;
  }

  // The 2D texture binds in this struct go through here; a direct glBindTexture would leave
  // boundTexture wrong and make a later Bind skip a needed call.
  void Bind(GLuint name) {
    if (boundTexture == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    boundTexture = name;
  }
  void BindTexture(TextureId id) { Bind(Texture(id).name); }

  // Textures released from the registry give back their GL names now and then.
  void SweepTextures() {
    TextureRegistry& reg = TextureRegistry::Get();
    for (auto it = textures.begin(); it != textures.end();) {
      if (!reg.Find(it->first)) {
        // GL may hand out a deleted name again. If boundTexture still held it, Bind would take the
        // new texture for one already bound.
        if (boundTexture == it->second.name) boundTexture = 0;
        glDeleteTextures(1, &it->second.name);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- Meshes ----

  MeshGpu* Upload(Mesh& m) {
    // Gives the mesh's GL buffers, creating or refilling them when needed. Buffers from another or
    // a vanished device are replaced, while a new mesh version just refills the ones there are.
    MeshGpu* g = m.gpu();
    // The owner pointer alone does not prove a match, since a new device can sit at the address of
    // a freed one; the expired weak pointer shows that case.
    if (g && g->owner == device.get() && !g->device.expired() && g->version == m.version()) return g;
    if (!g || g->owner != device.get() || g->device.expired()) {
      auto fresh = std::make_unique<MeshGpu>();
      fresh->device = device;
      fresh->owner = device.get();
      glGenVertexArrays(1, &fresh->vao);
      glGenBuffers(1, &fresh->vbo);
      glGenBuffers(1, &fresh->ibo);
      glBindVertexArray(fresh->vao);
      glBindBuffer(GL_ARRAY_BUFFER, fresh->vbo);
      // The index buffer binding is recorded in the vertex array, so DrawBatch does not have to
      // bind it again.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->ibo);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(12));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(24));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), reinterpret_cast<void*>(32));
      // Slots 4 to 10 take the instance matrices. Divisor 1 advances them once per instance rather
      // than per vertex, and DrawBatch sets their pointers for its batch.
      for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
      }
      glBindVertexArray(0);
      m.SetGpu(std::move(fresh));
      g = m.gpu();
    }
    const size_t n = m.positions.size();
    uploadScratch.resize(n);
    // The other arrays may be shorter than positions: a missing normal becomes straight up, a
    // missing uv (0, 0) and a missing colour white.
    for (size_t i = 0; i < n; ++i) {
      const Vec3& p = m.positions[i];
      const Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3{0, 1, 0};
      const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
      uploadScratch[i] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, i < m.colors.size() ? m.colors[i] : 0xFFFFFFFFu};
    }
    // Indices that point past the vertices would read out of bounds: drop those triangles.
    size_t valid = 0;
    bool clean = true;
    // An incomplete last triangle is not looked at: with 8 indices the loop visits 0 and 3.
    // Writing i + 2 < size, not i < size - 2, avoids wrapping the unsigned size when the array is
    // empty.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
      if (m.indices[i] >= n || m.indices[i + 1] >= n || m.indices[i + 2] >= n) clean = false;
    // Binding an element buffer changes the vertex array in use, so none may be bound while the
    // buffers are filled.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(GpuVertex)), uploadScratch.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
    if (clean) {
      // Rounds down to whole triangles: 8 / 3 * 3 = 6.
      valid = m.indices.size() / 3 * 3;
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(valid * 4), m.indices.data(), GL_STATIC_DRAW);
    } else {
      std::vector<uint32_t> ok;
      for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        if (m.indices[i] < n && m.indices[i + 1] < n && m.indices[i + 2] < n)
          ok.insert(ok.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
      valid = ok.size();
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(valid * 4), ok.data(), GL_STATIC_DRAW);
      LogWarn("render", "mesh has indices past its vertices; those triangles are skipped");
    }
    g->indexCount = static_cast<GLsizei>(valid);
    // Recording the version makes the early return above take effect, and keeps the warning to
    // once per upload.
    g->version = m.version();
    return g;
  }

  // ---- Render targets ----

  RenderTargetGpu* TargetGpu(RenderTarget& rt) {
    // Returns the target's framebuffer, making it on first use or when the old one belongs to
    // another or a vanished device. A target's size is fixed at construction, so an existing
    // framebuffer does not have to be checked against it.
    RenderTargetGpu* g = rt.gpu();
    if (g && g->owner == device.get() && !g->device.expired()) return g;
    auto fresh = std::make_unique<RenderTargetGpu>();
    // Held weakly, so a target does not keep the device alive; its destructor locks the pointer
    // before deleting.
    fresh->device = device;
    fresh->owner = device.get();
    fresh->width = rt.width();
    fresh->height = rt.height();
    glGenTextures(1, &fresh->color);
    Bind(fresh->color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mip levels, which this texture does not have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &fresh->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, fresh->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rt.width(), rt.height());
    glGenFramebuffers(1, &fresh->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fresh->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh->color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fresh->depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      LogError("render", "render target framebuffer incomplete");
    rt.SetGpu(std::move(fresh));
    return rt.gpu();
  }

  // ---- One camera ----

  struct Pass {
    Mat4 view, proj;
    Vec3 lightDir, lightColor, ambient;
    Vec3 camRight, camUp, camForward, camPos;
    // Tangents of half the view angles, used by Visible and DrawSky. A vertical field of 90
    // degrees gives tanY = 1, and with aspect 0.6 tanX is 0.6.
    float tanX, tanY;
  };

  static void SetVec3(GLint loc, Vec3 v) { glUniform3f(loc, v.x, v.y, v.z); }
  static void SetColor3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }

  // Makes p current with this camera pass's uniforms.
  void UseSurface(SurfaceProgram& p, const Pass& pass) {
    // Two savings are kept apart: currentSurface spares switching to a program already in use, and
    // passSet spares setting its camera uniforms twice. GL stores uniforms per program, so they
    // survive a switch away and back within a pass.
    if (currentSurface != &p) {
      glUseProgram(p.id);
      currentSurface = &p;
    }
    if (p.passSet == passId) return;
    p.passSet = passId;
    const RenderSettings& rs = RenderSettings::Get();
    glUniformMatrix4fv(p.view, 1, GL_FALSE, pass.view.m);
    glUniformMatrix4fv(p.proj, 1, GL_FALSE, pass.proj.m);
    // The sprite program has no lighting, so its location is -1 and the three calls are skipped.
    if (p.lightDir >= 0) {
      SetVec3(p.lightDir, pass.lightDir);
      SetVec3(p.lightColor, pass.lightColor);
      SetVec3(p.ambient, pass.ambient);
    }
    const FogSettings& f = rs.fog;
    // With start 70 and end 130 the span is 60, and at distance 100 the shader's (130 - 100) / 60
    // keeps half of the surface colour. The floor prevents a division by zero when end is not past
    // start.
    const float span = std::max(1e-4f, f.end - f.start);
    glUniform4f(p.fog, f.start, f.end, 1.0f / span, f.enabled ? 1.0f : 0.0f);
  }

  // Sets the uniforms and the blend, depth and culling state of a material; p must be the program
  // in use. DrawBatch skips this while the material stays the same, so other draws that change
  // this state have to be followed by clearing its current pointer.
  void MaterialUniforms(const SurfaceProgram& p, const Material& m) {
    const RenderSettings& rs = RenderSettings::Get();
    // With all fields zero the shared shader leaves the vertices where they are, so an unbent
    // material needs no program of its own.
    const BendParams b = m.bend ? rs.bend : BendParams{};
    glUniform4f(p.bend, b.horizontal * kBendScale, b.vertical * kBendScale, b.horizontalBias, b.verticalBias);
    glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
    SetColor3(p.emission, m.emission);
    glUniform1f(p.lit, m.lit ? 1.0f : 0.0f);
    glUniform4f(p.uvST, m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
    // Lifts the output alpha to 1 for opaque materials, whatever their texture or colour holds.
    glUniform1f(p.opaque, m.blend == BlendMode::Opaque ? 1.0f : 0.0f);
    const bool additive = m.blend == BlendMode::Additive;
    // Additive output is added to what lies behind it. Fading to the fog colour would leave a
    // bright shape in the distance, while black adds nothing.
    SetColor3(p.fogColor, additive ? Color::Black() : rs.fog.color);
    // Both branches write the uniform, because an earlier material of the same pass may have
    // switched fog off in this program.
    if (!m.fog) glUniform4f(p.fog, 0, 0, 0, 0);
    else {
      const FogSettings& f = rs.fog;
      glUniform4f(p.fog, f.start, f.end, 1.0f / std::max(1e-4f, f.end - f.start), f.enabled ? 1.0f : 0.0f);
    }
    if (m.blend == BlendMode::Opaque) {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    } else {
      glEnable(GL_BLEND);
      // The alpha factors ZERO, ONE leave the alpha of the framebuffer as it was.
      if (additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Blended surfaces are tested against depth but do not write it, so they do not hide other
      // blended surfaces drawn after them.
      glDepthMask(GL_FALSE);
    }
    if (m.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    BindTexture(m.texture);
  }

  // Whether any of the mesh's box can show: the box's corners in view space against the near
  // and far planes and the four sides of the view, with the bend's sideways and downward shift
  // bounded over the box's depths (it only grows with depth). Long meshes (a side of a track
  // segment reaching behind the camera) are judged by their box, not by a sphere around it.
  bool Visible(const Pass& pass, const Camera& cam, const Bounds& b, const Mat4& model, bool bend, float& depthOut) {
    depthOut = -pass.view.TransformPoint(model.TransformPoint(b.center)).z;  // the sort key, as ever
    // A hair wider than the view, so rounding never drops what touches its edge.
    const float tx = pass.tanX * 1.001f, ty = pass.tanY * 1.001f;
    // The four sides keep the smallest excess over the corners. A side rejects the box when even
    // that is above 0, meaning that all eight corners lie beyond it. With tx = 1, a corner at x =
    // 12 and depth 10 is 2 units too far right.
    float dMin = INFINITY, dMax = -INFINITY, right = INFINITY, left = INFINITY, top = INFINITY, bottom = INFINITY;
    // The bits of i choose the sign on each axis: i = 5 takes +x, -y and +z.
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner{b.center.x + ((i & 1) ? b.extents.x : -b.extents.x),
                        b.center.y + ((i & 2) ? b.extents.y : -b.extents.y),
                        b.center.z + ((i & 4) ? b.extents.z : -b.extents.z)};
      const Vec3 v = pass.view.TransformPoint(model.TransformPoint(corner));
      // The camera looks along -z in view space, so depth in front of it is -z; corners behind the
      // camera come out negative.
      const float d = -v.z;
      dMin = std::min(dMin, d);
      dMax = std::max(dMax, d);
      right = std::min(right, v.x - d * tx);   // > 0: right of the view
      left = std::min(left, -v.x - d * tx);    // > 0: left of it
      top = std::min(top, v.y - d * ty);       // > 0: above it
      bottom = std::min(bottom, -v.y - d * ty);
    }
    // Tested with the unbent depths, which is enough because the bend moves x and y and leaves z
    // alone.
    if (dMax < cam.nearClip || dMin > cam.farClip) return false;
    Vec2 lo{}, hi{};
    if (bend) {
      const BendParams& bp = RenderSettings::Get().bend;
      const Vec2 o0 = BendOffset(bp, dMin), o1 = BendOffset(bp, dMax);
      lo = {std::min(o0.x, o1.x), std::min(o0.y, o1.y)};
      hi = {std::max(o0.x, o1.x), std::max(o0.y, o1.y)};
    }
    // Each side uses the shift that would most help the box into view. A box 2 units right of the
    // view stays if the bend can pull it 3 units left: 2 - 3 <= 0. This may keep a box that turns
    // out hidden, but does not drop one that the bend brings in.
    return right + lo.x <= 0 && left - hi.x <= 0 && top + lo.y <= 0 && bottom - hi.y <= 0;
  }

  // Here ax and ay are half the width and half the height as vectors, so the corners are c plus or
  // minus each. The corner at -ax + ay gets uv (0, 0), the top left of the image. Both triangles
  // share the diagonal from corner 0 to corner 2; winding does not matter, as DrawSpriteRuns turns
  // culling off.
  void AddSpriteQuad(Vec3 c, Vec3 ax, Vec3 ay, uint32_t rgba) {
    const uint32_t base = static_cast<uint32_t>(spriteVerts.size());
    spriteVerts.push_back({c.x - ax.x + ay.x, c.y - ax.y + ay.y, c.z - ax.z + ay.z, 0, 0, rgba});
    spriteVerts.push_back({c.x + ax.x + ay.x, c.y + ax.y + ay.y, c.z + ax.z + ay.z, 1, 0, rgba});
    spriteVerts.push_back({c.x + ax.x - ay.x, c.y + ax.y - ay.y, c.z + ax.z - ay.z, 1, 1, rgba});
    spriteVerts.push_back({c.x - ax.x - ay.x, c.y - ax.y - ay.y, c.z - ax.z - ay.z, 0, 1, rgba});
    const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    spriteIdx.insert(spriteIdx.end(), q, q + 6);
  }

  // Call before adding quads, since the run starts at the present end of spriteIdx. The last run
  // is carried on when texture and blend mode match, so two neighbouring particle systems with the
  // same look share a draw call.
  void BeginRun(TextureId tex, bool additive) {
    if (spriteRuns.size() > runFloor && spriteRuns.back().texture == tex && spriteRuns.back().additive == additive) return;
    spriteRuns.push_back({tex, additive, static_cast<uint32_t>(spriteIdx.size()), 0});
  }
  void EndRun() {
    // Counts from the start of the run, not from the last call, so it can be repeated when a run
    // is carried on.
    if (!spriteRuns.empty()) spriteRuns.back().indexCount = static_cast<uint32_t>(spriteIdx.size()) - spriteRuns.back().firstIndex;
  }

  // Draws runs [from, to) of the shared sprite buffers in their order. Shadows and particles are
  // separate ranges because the transparent meshes are drawn between them.
  void DrawSpriteRuns(size_t from, size_t to, const Pass& pass) {
    if (from >= to) return;
    const RenderSettings& rs = RenderSettings::Get();
    UseSurface(sprite, pass);
    // Sprites have no Material, so they take the global bend without a way to opt out.
    glUniform4f(sprite.bend, rs.bend.horizontal * kBendScale, rs.bend.vertical * kBendScale, rs.bend.horizontalBias,
                rs.bend.verticalBias);
    glUniform4f(sprite.color, 1, 1, 1, 1);
    SetVec3(sprite.emission, {});
    glUniform1f(sprite.opaque, 0);
    glBindVertexArray(spriteVao);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    for (size_t i = from; i < to; ++i) {
      const SpriteRun& r = spriteRuns[i];
      if (!r.indexCount) continue;
      if (r.additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      SetColor3(sprite.fogColor, r.additive ? Color::Black() : rs.fog.color);
      BindTexture(r.texture);
      // The start is given in bytes: index 6 begins at byte 24.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(r.firstIndex) * 4));
      ++stats.drawCalls;
      stats.triangles += static_cast<int>(r.indexCount / 3);
    }
  }

  // Chooses the program without a texture fetch when the result would be plain colour anyway, that
  // is for the white texture, no texture, or an id the registry does not know.
  static bool Textured(const Material& m) {
    return m.texture != kWhiteTexture && m.texture != kNoTexture && TextureRegistry::Get().Find(m.texture);
  }

  // Items [first, first + count) share material and mesh: one instanced draw.
  void DrawBatch(const Batch& b, const Pass& pass, const Material*& current) {
    const DrawItem& it = items[b.first];
    // Program and material state are set when the material changes. The caller keeps current and
    // sets it to null after other draws have altered the GL state.
    if (it.material != current) {
      SurfaceProgram& p = mesh[it.textured ? 1 : 0];
      UseSurface(p, pass);
      MaterialUniforms(p, *it.material);
      current = it.material;
    }
    // DrawCamera has called Upload for the mesh of each item before the first batch, so the
    // buffers exist and match the mesh.
    MeshGpu* g = it.mesh->gpu();
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instances.current());
    // Instead of a base instance, the attribute pointers are moved to the batch's first item: item
    // 3 starts at byte 3 * 100 = 300.
    const uintptr_t off = static_cast<uintptr_t>(b.first) * kInstanceStride;
    for (GLuint k = 0; k < 4; ++k)
      glVertexAttribPointer(4 + k, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(off + k * 16));
    for (GLuint k = 0; k < 3; ++k)
      glVertexAttribPointer(8 + k, 3, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(off + 64 + k * 12));
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
    stats.meshesDrawn += static_cast<int>(b.count);
    stats.triangles += g->indexCount / 3 * static_cast<int>(b.count);
  }

  // Draws one camera into the framebuffer that the caller has bound, fbW x fbH pixels in size.
  // Visible meshes are gathered, sorted and uploaded first, then the sprites, and the draw calls
  // come last. A camera that does not clear draws over what earlier ones left.
  void DrawCamera(World& world, Camera& cam, int fbW, int fbH) {
    const RenderSettings& rs = RenderSettings::Get();
    const float aspect = static_cast<float>(fbW) / static_cast<float>(std::max(1, fbH));
    Pass pass;
    pass.view = cam.ViewMatrix();
    pass.proj = cam.ProjectionMatrix(aspect);
    // The limits keep the half angle between 0.5 and 89.5 degrees, where the tangent is positive
    // and finite.
    pass.tanY = std::tan(std::clamp(cam.fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
    pass.tanX = pass.tanY * aspect;
    const Transform& ct = cam.transform();
    const Quat cr = ct.rotation();
    pass.camRight = cr * Vec3::Right();
    pass.camUp = cr * Vec3::Up();
    pass.camForward = cr * Vec3::Forward();
    pass.camPos = ct.position();
    pass.ambient = {rs.ambient.r, rs.ambient.g, rs.ambient.b};
    pass.lightDir = {0, 1, 0};
    // Stays black when the world has no light, which leaves just the ambient part on lit meshes.
    pass.lightColor = {};
    // The first light of this world in the registry is used and the rest are passed over. The
    // shader wants the direction towards the light, hence the minus sign.
    for (Light* l : ComponentRegistry<Light>::All()) {
      if (&l->world() != &world) continue;
      pass.lightDir = -(l->transform().forward().Normalized());
      pass.lightColor = Vec3{l->color.r, l->color.g, l->color.b} * l->intensity;
      break;
    }

    // Makes the camera uniforms held by the surface programs out of date, so each is set again at
    // its first use in this pass.
    ++passId;
    glViewport(0, 0, fbW, fbH);
    // glClear obeys both the scissor box and the depth mask, so these are set before the clear
    // below.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the mirror from z-forward world to GL's camera space flips windings
    glCullFace(GL_BACK);
    switch (cam.clearMode) {
      case ClearMode::Sky:
        // DrawSky later covers the pixels that no opaque mesh has reached; it depends on the depth
        // being cleared here.
        glClearColor(rs.sky.horizon.r, rs.sky.horizon.g, rs.sky.horizon.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case ClearMode::SolidColor:
        glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case ClearMode::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
      case ClearMode::Nothing: break;
    }

    // Visible meshes.
    items.clear();
    for (MeshRenderer* mr : ComponentRegistry<MeshRenderer>::All()) {
      // The registry may hold components of other worlds. Meshes without triangles are left out
      // here and do not count as culled.
      if (&mr->world() != &world || !mr->mesh || mr->mesh->indices.empty()) continue;
      if (!cam.DrawsLayer(mr->object().layer)) {
        ++stats.meshesCulled;
        continue;
      }
      const Material* mat = mr->material ? mr->material.get() : &DefaultMaterial();
      DrawItem it{mat, mr->mesh.get(), mr->transform().LocalToWorld(), 0, false};
      if (!Visible(pass, cam, mr->mesh->bounds(), it.model, mat->bend, it.depth)) {
        ++stats.meshesCulled;
        continue;
      }
      items.push_back(it);
    }
    // Splits off the blended items, since the two groups need opposite depth orders. The partition
    // may shuffle items, which is harmless as both parts are sorted next.
    auto opaqueEnd = std::partition(items.begin(), items.end(),
                                    [](const DrawItem& a) { return a.material->blend == BlendMode::Opaque; });
    // Opaque: grouped by material and mesh for instancing, near instances first, and the
    // groups by their nearest instance, so the depth test spares hidden pixels their shading.
    std::sort(items.begin(), opaqueEnd, [](const DrawItem& a, const DrawItem& b) {
      // std::less gives a total order even for pointers to unrelated objects, which a plain < does
      // not promise.
      if (a.material != b.material) return std::less<const Material*>()(a.material, b.material);
      if (a.mesh != b.mesh) return a.mesh->id() < b.mesh->id();
      return a.depth < b.depth;
    });
    // Blended items go by sortOrder, then far to near, so that nearer surfaces blend over farther
    // ones. The mesh id settles equal depths.
    std::sort(opaqueEnd, items.end(), [](const DrawItem& a, const DrawItem& b) {
      if (a.material->sortOrder != b.material->sortOrder) return a.material->sortOrder < b.material->sortOrder;
      if (a.depth != b.depth) return a.depth > b.depth;
      return a.mesh->id() < b.mesh->id();
    });
    const size_t nOpaque = static_cast<size_t>(opaqueEnd - items.begin());
    batches.clear();
    // Opaque neighbours with the same material and mesh are merged; blended items get a batch each
    // and so keep their order. Opaque items A, A, B give the batches (first 0, count 2) and (first
    // 2, count 1).
    for (size_t i = 0; i < items.size();) {
      size_t j = i + 1;
      if (i < nOpaque)
        while (j < nOpaque && items[j].material == items[i].material && items[j].mesh == items[i].mesh) ++j;
      batches.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j - i), items[i].depth});
      i = j;
    }
    // Batches are still in item order here, so the opaque ones form the front of the list.
    size_t nOpaqueBatches = 0;
    while (nOpaqueBatches < batches.size() && batches[nOpaqueBatches].first < nOpaque) ++nOpaqueBatches;
    // Moves just the batches. Their first index still points at the right items and instance data,
    // which stay in place.
    std::sort(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(nOpaqueBatches),
              [this](const Batch& a, const Batch& b) {
                // Equal depths (parts of one model) by mesh, so what else is on screen never
                // swaps which of two coincident faces wins.
                if (a.nearest != b.nearest) return a.nearest < b.nearest;
                return items[a.first].mesh->id() < items[b.first].mesh->id();
              });

    instanceData.resize(items.size() * kInstanceFloats);
    // Fills the instance data in item order and brings the mesh buffers up to date. This belongs
    // after sorting, because Batch::first is used as the offset into the instance buffer.
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].textured = Textured(*items[i].material);
      Upload(*items[i].mesh);
      float* d = instanceData.data() + i * kInstanceFloats;
      std::memcpy(d, items[i].model.m, 16 * sizeof(float));
      float nm[9];
      NormalMatrix(items[i].model, nm);
      // Columns of the cofactor matrix.
      const float cols[9] = {nm[0], nm[3], nm[6], nm[1], nm[4], nm[7], nm[2], nm[5], nm[8]};
      std::memcpy(d + 16, cols, sizeof cols);
    }
    instances.Upload(GL_ARRAY_BUFFER, instanceData.size() * sizeof(float), instanceData.data());

    // Blob shadows and particles become one buffer of camera-facing or flat quads.
    spriteVerts.clear();
    spriteIdx.clear();
    spriteRuns.clear();
    runFloor = 0;
    // Room for every particle the systems may hold: the buffers grow when a system is
    // added, not while its particle count rises.
    size_t quads = ComponentRegistry<BlobShadow>::All().size();
    for (ParticleSystem* ps : ComponentRegistry<ParticleSystem>::All())
      if (&ps->world() == &world) quads += static_cast<size_t>(std::max(ps->maxParticles, ps->particleCount()));
    // Four vertices and six indices per quad; 100 quads reserve 400 and 600.
    if (spriteVerts.capacity() < quads * 4) spriteVerts.reserve(quads * 4);
    if (spriteIdx.capacity() < quads * 6) spriteIdx.reserve(quads * 6);
    for (BlobShadow* s : ComponentRegistry<BlobShadow>::All()) {
      if (&s->world() != &world || !cam.DrawsLayer(s->object().layer)) continue;
      const Transform& t = s->transform();
      Vec3 pos = t.position();
      float fade = 1;
      // With a caster in line, the shadow lies below it at groundHeight and weakens with height.
      // With fadeHeight 4 and the caster 1 above the ground, fade is 0.75 and scale 0.5 + 0.375 =
      // 0.875. Without one, it stays at its own position at full strength.
      if (const Object* caster = s->CasterInLine()) {
        pos = caster->transform.position();
        const float h = pos.y - s->groundHeight;
        fade = s->fadeHeight > 0 ? Clamp01(1.0f - h / s->fadeHeight) : 1.0f;
        pos.y = s->groundHeight;
      }
      if (fade <= 0 || s->opacity <= 0) continue;
      // Keeps just the heading, so the quad lies flat however the object is tilted. When the right
      // axis is vertical nothing is left to normalise, and the world's right axis takes its place.
      Vec3 right = t.right();
      right.y = 0;
      right = right.LengthSq() > 1e-8f ? right.Normalized() : Vec3::Right();
      const Vec3 fwd = Cross(right, Vec3::Up()) * -1.0f;
      const float scale = 0.5f + 0.5f * fade;
      pos.y += 0.02f;  // just above the ground it lies on
      BeginRun(SoftDiscTexture(), false);
      AddSpriteQuad(pos, right * (s->width * 0.5f * scale), fwd * (s->length * 0.5f * scale),
                    PackColor({0, 0, 0, s->opacity * fade}));
      ++stats.shadows;
    }
    EndRun();
    // Runs below this index are shadows and the later ones particles; the two draw calls further
    // down split the list here.
    const size_t shadowRuns = spriteRuns.size();
    runFloor = shadowRuns;  // particles never join the shadows' run

    systems.clear();
    for (ParticleSystem* ps : ComponentRegistry<ParticleSystem>::All()) {
      if (&ps->world() != &world || ps->particles().empty() || !cam.DrawsLayer(ps->object().layer)) continue;
      // The sort key is the distance along the view direction, not the straight distance to the
      // camera.
      systems.push_back({Dot(ps->transform().position() - pass.camPos, pass.camForward), ps});
    }
    // Far systems first, so nearer ones blend over them. Systems are ordered as wholes, and the
    // particles inside one keep the order they are stored in.
    std::sort(systems.begin(), systems.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, ps] : systems) {
      (void)depth;
      BeginRun(ps->texture != kNoTexture ? ps->texture : SoftDiscTexture(), ps->additive);
      const bool local = !ps->worldSpace;
      // Local particles follow the present transform of their system, while the positions of
      // world-space ones are used as they are.
      const Mat4 m = local ? ps->transform().LocalToWorld() : Mat4{};
      for (const ParticleSystem::Particle& p : ps->particles()) {
        // Runs from 0 for a new particle towards 1 at the end of its life. With size 2, endSize
        // 0.5 and t = 0.5 the factor is 0.75, and half comes to 2 * 0.75 * 0.5 = 0.75.
        const float t = p.age / p.lifetime;
        const float half = p.size * Lerp(1.0f, ps->endSize, t) * 0.5f;
        const Vec3 c = local ? m.TransformPoint(p.position) : p.position;
        // Spanning the quad with the camera's own axes turns it to face the view.
        AddSpriteQuad(c, pass.camRight * half, pass.camUp * half, PackColor(ps->ColorAt(t)));
        ++stats.particles;
      }
      EndRun();
    }
    if (!spriteVerts.empty()) {
      // Sprites: position, uv, colour.
      glBindVertexArray(spriteVao);
      // glVertexAttribPointer captures the array buffer bound at that moment, so the upload has to
      // come before the pointers.
      spriteVbo.Upload(GL_ARRAY_BUFFER, spriteVerts.size() * sizeof(SpriteVertex), spriteVerts.data());
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(0));
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(12));
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex), reinterpret_cast<void*>(20));
      // Done while spriteVao is bound, so the vertex array records this slot as its index buffer.
      spriteIbo.Upload(GL_ELEMENT_ARRAY_BUFFER, spriteIdx.size() * 4, spriteIdx.data());
      glBindVertexArray(0);
    }

    // Opaque, sky, shadows, transparent, particles.
    const Material* current = nullptr;
    for (size_t b = 0; b < nOpaqueBatches; ++b) DrawBatch(batches[b], pass, current);
    // Drawn after the opaque meshes, so the depth test spares the sky the pixels they cover.
    if (cam.clearMode == ClearMode::Sky) DrawSky(pass, rs.sky);
    // Pulls the shadows slightly towards the camera in depth, so they win against the ground they
    // almost touch.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    DrawSpriteRuns(0, shadowRuns, pass);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // The sky and the shadows may have changed program, blending and culling. Clearing the pointer
    // makes DrawBatch set the material state again.
    current = nullptr;
    for (size_t b = nOpaqueBatches; b < batches.size(); ++b) DrawBatch(batches[b], pass, current);
    DrawSpriteRuns(shadowRuns, spriteRuns.size(), pass);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  // The vertices lie at the far plane, where GL_LEQUAL lets them through as long as a pixel still
  // has its cleared depth.
  void DrawSky(const Pass& pass, const SkySettings& sky) {
    const bool textured = sky.texture != kNoTexture && TextureRegistry::Get().Find(sky.texture);
    const SkyProgram& k = this->sky[textured ? 1 : 0];
    glUseProgram(k.id);
    currentSurface = nullptr;
    // Scaled so that -1 and 1 in the shader's p fall on the edges of the view.
    SetVec3(k.right, pass.camRight * pass.tanX);
    SetVec3(k.up, pass.camUp * pass.tanY);
    SetVec3(k.forward, pass.camForward);
    SetColor3(k.top, sky.top);
    SetColor3(k.horizon, sky.horizon);
    SetColor3(k.bottom, sky.bottom);
    // At the horizon the shader takes pow(0, exponent), which GLSL leaves undefined unless the
    // exponent is positive.
    glUniform1f(k.exponent, std::max(0.01f, sky.exponent));
    // From degrees to turns: 90 becomes 0.25, a quarter of the panorama's width.
    glUniform1f(k.rotation, sky.rotation / 360.0f);
    if (textured) BindTexture(sky.texture);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glBindVertexArray(skyVao);
    // 6 * 24 quads of 6 vertices, 864 in all, with no vertex buffer behind them.
    glDrawArrays(GL_TRIANGLES, 0, kSkyColumns * kSkyRows * 6);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
  }

  // Gathers the overlays' commands and draws them in list order over the picture, without depth.
  // An empty list returns before GL state is touched; otherwise depth testing and depth writes are
  // switched back on at the end.
  void DrawOverlay(int fbW, int fbH) {
    drawList.Clear();
    const Vec2 size{static_cast<float>(fbW), static_cast<float>(fbH)};
    for (size_t i = 0; i < overlays.size(); ++i)
      if (overlays[i]) overlays[i]->Draw2D(drawList, size);
    if (drawList.cmds.empty() || drawList.indices.empty()) return;
    glViewport(0, 0, fbW, fbH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    currentSurface = nullptr;
    // The size goes to all three programs up front, because a command may switch to a different
    // one.
    for (const UiProgram& u : ui) {
      glUseProgram(u.id);
      glUniform2f(u.screen, size.x, size.y);
    }
    glBindVertexArray(uiVao);
    // The DrawList2D vertices as they are.
    uiVbo.Upload(GL_ARRAY_BUFFER, drawList.vertices.size() * sizeof(Vertex2D), drawList.vertices.data());
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), reinterpret_cast<void*>(16));
    uiIbo.Upload(GL_ELEMENT_ARRAY_BUFFER, drawList.indices.size() * 4, drawList.indices.data());
    const size_t nIdx = drawList.indices.size();
    // No real mode is -1, so the first command drawn selects its own program instead of keeping
    // the last one from the loop above.
    int mode = -1;
    bool scissor = false;
    for (const DrawCmd2D& c : drawList.cmds) {
      // Skips empty commands and those that run past the index array: with 12 indices, a start of
      // 6 and a count of 9 would end at 15.
      if (c.indexCount == 0 || c.firstIndex + c.indexCount > nIdx) continue;
      // A width of 0 or less means the command is not clipped.
      if (c.clip.w > 0) {
        if (c.clip.h <= 0) continue;  // clipped away entirely
        // Rounded outwards, so pixels covered in part are kept. The scissor box counts from the
        // bottom: at height 800, a clip from y 10 to 50 has its lower edge at 750 and a height of
        // 40.
        const int x0 = static_cast<int>(std::floor(c.clip.x)), y0 = static_cast<int>(std::floor(c.clip.y));
        const int x1 = static_cast<int>(std::ceil(c.clip.xMax())), y1 = static_cast<int>(std::ceil(c.clip.yMax()));
        if (!scissor) glEnable(GL_SCISSOR_TEST);
        scissor = true;
        glScissor(x0, fbH - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
      } else if (scissor) {
        glDisable(GL_SCISSOR_TEST);
        scissor = false;
      }
      // Plain colour goes through the textured shader with the white texture too: llvmpipe's
      // fast path (Mesa 22.3) drops the alpha of a shader that only passes its colour on.
      const GpuTexture& t = Texture(c.texture);
      Bind(t.name);
      // The channel count is that of the texture really bound, which can be the white fallback and
      // not the one the command named.
      const int m = c.alphaOnly ? (t.channels == 1 ? 1 : 2) : 0;
      if (m != mode) {
        glUseProgram(ui[m].id);
        mode = m;
      }
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * 4));
      ++stats.drawCalls;
      stats.triangles += static_cast<int>(c.indexCount / 3);
      ++stats.overlayCommands;
    }
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
  }
};

// ---- Renderer ---------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// A null device is allowed: onDemand is then asked for one when Render first needs a picture. A
// device given here is set up at once, so a shader failure shows up during construction.
Renderer::Renderer(std::shared_ptr<GraphicsDevice> device, DeviceFactory onDemand, bool drawEveryFrame,
                   int fallbackWidth, int fallbackHeight)
    : impl_(std::make_unique<Impl>()) {
  impl_->device = std::move(device);
  impl_->onDemand = std::move(onDemand);
  impl_->drawEveryFrame = drawEveryFrame;
  impl_->fallbackW = fallbackWidth;
  impl_->fallbackH = fallbackHeight;
  if (impl_->device) impl_->InitGl();
}

// Defined here because deleting the Impl needs its complete type.
Renderer::~Renderer() = default;

// Writes the global RenderSettings, so the change reaches the cameras of all renderers when they
// next draw.
void Renderer::SetBend(float h, float v, float hb, float vb) { RenderSettings::Get().bend = {h, v, hb, vb}; }
void Renderer::SetBend(const BendParams& b) { RenderSettings::Get().bend = b; }
const BendParams& Renderer::GetBend() { return RenderSettings::Get().bend; }

// Null and repeated pointers are ignored. The renderer does not own the overlay, so it must be
// removed before it is destroyed.
void Renderer::AddOverlay(Overlay2D* o) {
  if (o && std::find(impl_->overlays.begin(), impl_->overlays.end(), o) == impl_->overlays.end())
    impl_->overlays.push_back(o);
}
void Renderer::RemoveOverlay(Overlay2D* o) {
  auto& v = impl_->overlays;
  v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

// Replaces an earlier request, and an empty path cancels it. The picture is taken at the first
// Render whose frame count has reached frame.
void Renderer::RequestScreenshot(std::string path, int64_t frame) {
  impl_->screenshotPending = !path.empty();
  impl_->screenshotPath = std::move(path);
  impl_->screenshotFrame = frame;
  impl_->screenshotDone = false;
}
// True once the PNG has been written; it stays false after a failed write.
bool Renderer::screenshotDone() const { return impl_->screenshotDone; }

// The callback runs once, with the next main picture or, when there are no graphics, with an empty
// Image. The Image is reused between frames, so a callback that needs it later has to copy it.
void Renderer::RequestCapture(std::function<void(const Image&)> done) {
  if (done) impl_->captures.push_back(std::move(done));
}

void Renderer::SetFrameStream(FrameStream* stream) {
  Impl& d = *impl_;
  // Readbacks still under way were asked for by the old stream, so they are handed to it before
  // the pointer changes.
  if (d.stream && d.stream != stream && d.readback.pending() && d.device && d.glReady) {
    d.device->MakeCurrent();
    d.readback.DeliverAll(*d.stream);
  }
  d.stream = stream;
}

bool Renderer::hasGraphics() const { return impl_->device && impl_->glReady; }
GraphicsDevice* Renderer::device() const { return impl_->device.get(); }
const RenderStats& Renderer::stats() const { return impl_->stats; }

Vec2 Renderer::screenSize() const {
  if (impl_->device) return {static_cast<float>(impl_->device->width()), static_cast<float>(impl_->device->height())};
  return {static_cast<float>(impl_->fallbackW), static_cast<float>(impl_->fallbackH)};
}

// Moves the particles on separately from drawing, so they advance on frames that draw nothing and
// move once per update however many cameras show them.
void Renderer::AfterUpdate(World& world) {
  for (ParticleSystem* ps : ComponentRegistry<ParticleSystem>::All()) {
    if (&ps->world() != &world) continue;
    ps->Simulate(ps->unscaledTime ? world.time.unscaledDeltaTime : world.time.deltaTime);
  }
}

void Renderer::Render(World& world) {
  Impl& d = *impl_;
  const Vec2 size = screenSize();
  // Set before the early return below, so the size is known without graphics too.
  Screen::SetSize(static_cast<int>(size.x), static_cast<int>(size.y));
  const int64_t frame = world.time.frameCount;
  const bool screenshotDue = d.screenshotPending && frame >= d.screenshotFrame;
  // A negative tag means the stream wants nothing from this frame; other values are passed on with
  // the readback.
  const int64_t streamTag = d.stream ? d.stream->FrameWanted(world) : -1;

  d.cameras.clear();
  bool targetWanted = false;
  for (Camera* c : ComponentRegistry<Camera>::All()) {
    if (&c->world() != &world) continue;
    d.cameras.push_back(c);
    if (c->target) {
      targetWanted |= c->target->wanted();
      // RenderTarget::Read fills its image with this colour until a picture has been drawn.
      c->target->SetFallbackColor(c->clearMode == ClearMode::Sky ? RenderSettings::Get().sky.horizon
                                                                 : c->backgroundColor);
    }
  }
  // Decides whether a device is worth creating. Wanted targets count here but not in drawMain
  // below, since they can be drawn without the main picture.
  const bool pictureWanted = screenshotDue || !d.captures.empty() || targetWanted || streamTag >= 0;
  if (!d.device && pictureWanted) d.EnsureDevice();
  if (!d.device || !d.InitGl()) {
    if (screenshotDue) {
      LogError("render", "no graphics for the screenshot " + d.screenshotPath);
      d.screenshotPending = false;
    }
    // Nothing can be drawn: answer captures with an empty picture rather than keep them.
    if (!d.captures.empty()) {
      const Image none;
      d.capturesRunning.swap(d.captures);
      for (auto& fn : d.capturesRunning) fn(none);
      d.capturesRunning.clear();
    }
    return;
  }
  const bool windowed = d.device->hasWindow();
  const bool drawMain = windowed || d.drawEveryFrame || screenshotDue || !d.captures.empty() || streamTag >= 0;
  d.device->MakeCurrent();
  d.stats.drawCalls = d.stats.meshesDrawn = d.stats.meshesCulled = d.stats.particles = d.stats.shadows = 0;
  d.stats.triangles = 0;
  d.stats.overlayCommands = d.stats.textureUploads = 0;
  // Other code may have used the context since the last frame, so both caches start out unknown.
  d.boundTexture = 0;
  d.currentSurface = nullptr;
  glActiveTexture(GL_TEXTURE0);
  // By depth (insertion sort: a handful of cameras, and no allocation).
  for (size_t i = 1; i < d.cameras.size(); ++i)
    for (size_t j = i; j > 0 && d.cameras[j]->depth < d.cameras[j - 1]->depth; --j) std::swap(d.cameras[j], d.cameras[j - 1]);

  for (Camera* c : d.cameras) {
    // Without a window or drawEveryFrame, a target is drawn once something has called Read on it.
    // Its wanted flag is not cleared afterwards, so it is drawn on later frames as well.
    if (!c->target || (!windowed && !d.drawEveryFrame && !c->target->wanted())) continue;
    RenderTargetGpu* g = d.TargetGpu(*c->target);
    glBindFramebuffer(GL_FRAMEBUFFER, g->fbo);
    d.DrawCamera(world, *c, g->width, g->height);
    // From now on RenderTarget::Read returns real pixels instead of the fallback colour.
    g->drawn = true;
  }

  if (drawMain) {
    const int w = d.device->width(), h = d.device->height();
    glBindFramebuffer(GL_FRAMEBUFFER, d.device->frameBuffer());
    bool any = false;
    for (Camera* c : d.cameras) {
      if (c->target) continue;
      d.DrawCamera(world, *c, w, h);
      any = true;
    }
    // With no main camera the framebuffer is cleared to black, so the overlay does not land on an
    // old picture.
    if (!any) {
      glViewport(0, 0, w, h);
      glDisable(GL_SCISSOR_TEST);
      glDepthMask(GL_TRUE);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The draw binding may now differ from the picture's framebuffer, so the reads below bind
    // frameBuffer() themselves.
    if (d.device->overlayFrameBuffer() != d.device->frameBuffer())
      glBindFramebuffer(GL_FRAMEBUFFER, d.device->overlayFrameBuffer());
    d.DrawOverlay(w, h);
    ++d.stats.framesDrawn;
    if (d.stream) {
      // Earlier readbacks move on even in frames for which the stream asks nothing.
      d.readback.DeliverAged(*d.stream);
      if (streamTag >= 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.device->frameBuffer());
        d.readback.Read(w, h, streamTag, *d.stream);
      }
    }

    if (screenshotDue || !d.captures.empty()) {
      // Reallocated when the size changes; otherwise captures reuse one image.
      if (d.capture.width != w || d.capture.height != h || d.capture.channels != 4) d.capture = Image(w, h, 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, d.device->frameBuffer());
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, d.capture.pixels.data());
      FlipRowsAndMakeOpaque(d.capture);
      d.capturesRunning.swap(d.captures);
      for (auto& fn : d.capturesRunning) fn(d.capture);
      d.capturesRunning.clear();
      if (screenshotDue) {
        // Cleared whether or not the write succeeds, so a bad path is not tried again on each
        // frame.
        d.screenshotPending = false;
        d.screenshotDone = SavePng(d.screenshotPath, d.capture);
        if (d.screenshotDone) LogInfo("render", "screenshot of frame " + std::to_string(frame) + " written to " + d.screenshotPath);
        else LogError("render", "cannot write the screenshot " + d.screenshotPath);
      }
    }
    d.device->Present();
  }

  // Looks for released textures once in 300 frames that get this far, as the sweep walks the whole
  // cache.
  if (++d.frameCounter % 300 == 0) d.SweepTextures();
  if (!d.glErrorReported) {
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
      // Later errors are no longer reported, so one that repeats does not flood the log.
      d.glErrorReported = true;
      LogWarn("render", "GL error " + std::to_string(e));
    }
  }
}

}  // namespace vg
