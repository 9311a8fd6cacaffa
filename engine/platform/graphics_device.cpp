/*
 * Opens an OpenGL context either through SDL, with a visible or offscreen window, or through a
 * surfaceless EGL display that draws into its own framebuffer object. GraphicsDevice::Create picks
 * the backend and calls its Open; when Open fails, the object is dropped and its destructor
 * releases whatever had been acquired by then. Both backends share g_currentDevice, the record of
 * whose context is bound, so MakeCurrent can skip a needless switch. Code that binds or destroys a
 * context must keep that record in step, or later GL calls would go to the wrong context.
 */
#include "engine/platform/graphics_device.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"

namespace vg {
namespace {

const GraphicsDevice* g_currentDevice = nullptr;

// Needs a current context, because glGetString answers for the bound one; a null answer becomes
// "?" instead of reaching std::string.
std::string GlDescription(const char* how) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(how) + ": " + (renderer ? renderer : "?") + ", " + (version ? version : "?");
}

// ---- SDL window (also SDL's offscreen driver) --------------------------------

class SdlDevice final : public GraphicsDevice {
 public:
  // Releases in reverse order of creation: context, then window, then the video subsystem. Each
  // step is guarded, so this also cleans up after an Open that stopped halfway. Clearing the
  // record first keeps a later device allocated at the same address from being taken for the
  // current one.
  ~SdlDevice() override {
    if (g_currentDevice == this) g_currentDevice = nullptr;
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(const DeviceOptions& o, bool offscreen, std::string* error) {
    // The hint is read when video starts, so it has to be set before SDL_InitSubSystem.
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot start SDL video: ") + SDL_GetError();
      return false;
    }
    // Set only after a successful start, because SDL counts subsystem starts and the destructor
    // must give back exactly one.
    videoInit_ = true;
    // OpenGL ES 3.0 first (what phones run); desktop GL 3.3 core where ES is missing.
    for (int attempt = o.desktopGl ? 1 : 0; attempt < 2 && !context_; ++attempt) {
      bool es = attempt == 0;
      // Attributes are global to SDL and persist, so each attempt starts from the defaults rather
      // than from what the previous one left.
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
      if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
      if (offscreen) flags |= SDL_WINDOW_HIDDEN;
      window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                 flags);
      if (!window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        continue;
      }
      context_ = SDL_GL_CreateContext(window_);
      // The window was created with this attempt's GL attributes, so it goes too and the next
      // attempt builds a new one. The error text stays set even if that attempt succeeds; the
      // return value decides.
      if (!context_) {
        *error = std::string("cannot create a GL context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        continue;
      }
      gles_ = es;
    }
    if (!context_) return false;
    // Binds directly instead of through MakeCurrent, since creating the context may already have
    // changed the binding without the record knowing.
    SDL_GL_MakeCurrent(window_, context_);
    g_currentDevice = this;
    // The swap interval belongs to the current context, so this must follow the binding. Offscreen
    // uses 0, so Present does not wait for a display refresh.
    SDL_GL_SetSwapInterval(o.vsync && !offscreen ? 1 : 0);
    offscreen_ = offscreen;
    description_ = GlDescription(offscreen ? "SDL offscreen" : "SDL window");
    return true;
  }

  void MakeCurrent() override {
    if (g_currentDevice == this) return;
    SDL_GL_MakeCurrent(window_, context_);
    g_currentDevice = this;
  }
  int width() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
  }
  int height() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
  }
  // Zero is the window's default framebuffer.
  uint32_t frameBuffer() const override { return 0; }
  void Present() override { SDL_GL_SwapWindow(window_); }
  bool hasWindow() const override { return !offscreen_; }
  void* nativeWindow() const override { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool videoInit_ = false;
  bool offscreen_ = false;
};

// ---- Mesa EGL surfaceless + framebuffer object ----------------------------------

class EglDevice final : public GraphicsDevice {
 public:
  // GL names belong to a context, so this one must be current before they are deleted; otherwise
  // the same numbers in another device's context could be hit. The context is then unbound,
  // because EGL puts off destroying one that is still current. The record ends up null, which
  // makes any other device bind again on its next MakeCurrent.
  ~EglDevice() override {
    if (context_ != EGL_NO_CONTEXT) {
      MakeCurrent();
      if (fbo_) glDeleteFramebuffers(1, &fbo_);
      if (overlayFbo_) glDeleteFramebuffers(1, &overlayFbo_);
      if (color_) glDeleteTextures(1, &color_);
      if (depth_) glDeleteRenderbuffers(1, &depth_);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    if (g_currentDevice == this) g_currentDevice = nullptr;
    // The display is shared by every device of the process; it stays initialised.
  }

  bool Open(const DeviceOptions& o, std::string* error) {
    // Client extensions are queried without a display; the result is null where EGL does not
    // support that query, hence the check before strstr.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExt || !std::strstr(clientExt, "EGL_MESA_platform_surfaceless")) {
      *error = "EGL has no surfaceless platform";
      return false;
    }
    display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      *error = "cannot initialise the EGL surfaceless display";
      return false;
    }
    const bool es = !o.desktopGl;
    // The bound API decides which kind of context eglCreateContext makes, so this has to come
    // first.
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
      *error = es ? "EGL has no OpenGL ES" : "EGL has no desktop OpenGL";
      return false;
    }
    const EGLint cfgAttr[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // No matching config is not fatal: drawing goes to a framebuffer object, so there is no EGL
    // surface whose format the context must match. If the driver refuses a context without a
    // config, the check after eglCreateContext reports it.
    if (!eglChooseConfig(display_, cfgAttr, &config, 1, &count) || count == 0) config = EGL_NO_CONFIG_KHR;
    const EGLint esAttr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLint glAttr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, es ? esAttr : glAttr);
    if (context_ == EGL_NO_CONTEXT) {
      *error = es ? "cannot create an OpenGL ES 3.0 context on EGL" : "cannot create a GL 3.3 core context on EGL";
      return false;
    }
    // With the record cleared, MakeCurrent cannot return early and really binds the new context,
    // which the GL calls below depend on.
    g_currentDevice = nullptr;
    MakeCurrent();
    // Texture and renderbuffer need at least one pixel to be attachable, so a width of 0 or -5
    // becomes 1.
    width_ = std::max(1, o.width);
    height_ = std::max(1, o.height);
    // BGRA is llvmpipe's own layout (ES: an extension; desktop GL: RGBA8 stored as BGRA).
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    if (es) glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width_, height_, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    // Desktop GL skips the first allocation and comes straight here; ES arrives only if the BGRA
    // one raised an error. If no allocation worked, the texture has no storage and the
    // completeness check below fails.
    if (!es || glGetError() != GL_NO_ERROR)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, which this texture does not have; sampling it
    // would then count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      *error = "the offscreen framebuffer is incomplete";
      return false;
    }
    // A second framebuffer on the same colour texture but without depth, so overlay drawing lands
    // on the finished picture. Failure here is tolerated: the name goes back to 0 and
    // overlayFrameBuffer() returns fbo_.
    glGenFramebuffers(1, &overlayFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, overlayFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glDeleteFramebuffers(1, &overlayFbo_);
      overlayFbo_ = 0;
    }
    // Leaves the main framebuffer bound, since the setup above ended on the overlay one or on
    // none.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gles_ = es;
    description_ = GlDescription("EGL surfaceless");
    return true;
  }

  void MakeCurrent() override {
    if (g_currentDevice == this) return;
    // No surface is attached, so there is no usable default framebuffer; drawing must go to
    // frameBuffer() or overlayFrameBuffer().
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    g_currentDevice = this;
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  uint32_t frameBuffer() const override { return fbo_; }
  uint32_t overlayFrameBuffer() const override { return overlayFbo_ ? overlayFbo_ : fbo_; }
  // Nothing to show; flushing lets llvmpipe start on the frame while the next one is prepared.
  void Present() override { glFlush(); }
  bool hasWindow() const override { return false; }
  void* nativeWindow() const override { return nullptr; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, overlayFbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace

void GraphicsDevice::Finish() {
  // glFinish waits on the current context only, so this device's has to be bound first.
  MakeCurrent();
  glFinish();
}

std::shared_ptr<GraphicsDevice> GraphicsDevice::Create(const DeviceOptions& opts, std::string* error) {
  std::string local;
  // Gives Open a valid string to write to when the caller passed null.
  std::string& err = error ? *error : local;
  if (opts.headless) {
    auto egl = std::make_shared<EglDevice>();
    if (egl->Open(opts, &err)) return egl;
    // Copied because SDL's Open may overwrite err. Dropping the EGL device next frees its context
    // before SDL creates one. If both fail, the caller gets both reasons joined by "; ", EGL's
    // first.
    std::string eglError = err;
    egl.reset();
    auto sdl = std::make_shared<SdlDevice>();
    if (sdl->Open(opts, /*offscreen=*/true, &err)) {
      LogInfo("render", "EGL surfaceless unavailable (" + eglError + "); using SDL offscreen");
      return sdl;
    }
    err = eglError + "; " + err;
    return nullptr;
  }
  auto sdl = std::make_shared<SdlDevice>();
  if (sdl->Open(opts, /*offscreen=*/false, &err)) return sdl;
  return nullptr;
}

}  // namespace vg
