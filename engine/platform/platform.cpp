/*
 * Connects SDL events, a graphics device and a renderer to a World. Platform::Create starts SDL
 * events and, where the options ask for it, opens the device; Attach then adds the event pump and
 * the renderer to the world. The working state lives in a shared Impl held by both the Platform
 * and the pump, so events keep flowing if the Platform is destroyed first. Each pump drains SDL's
 * queue into the listeners and then copies the device's pixel size to Screen.
 */
#include "engine/platform/platform.h"

#include <SDL.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/screen.h"
#include "engine/render/renderer.h"

namespace vg {

struct Platform::Impl {
  PlatformOptions options;
  std::shared_ptr<GraphicsDevice> device;
  bool eventsInit = false;
  struct Listener {
    int handle;
    EventListener fn;
    // Set instead of erasing while a pump is running; the outermost pump erases the entry
    // afterwards.
    bool removed = false;
  };
  // Boxed so that a listener adding another does not move the one running.
  std::vector<std::unique_ptr<Listener>> listeners;
  int nextHandle = 1;
  // Counts nested pumps, since a listener may itself call PumpEvents.
  int dispatchDepth = 0;
  bool removedDuringDispatch = false;
  Renderer* renderer = nullptr;
  World* rendererWorld = nullptr;

  // Drops the device before SDL events shut down. This releases only one reference, so a device
  // shared elsewhere stays open.
  ~Impl() {
    device.reset();
    if (eventsInit) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }

  // Used both by Create and by the on-demand factory, so a device opened late gets the same
  // settings as one opened at start.
  std::shared_ptr<GraphicsDevice> OpenDevice(std::string* error) {
    DeviceOptions d;
    d.headless = options.headless;
    d.width = options.width;
    d.height = options.height;
    d.title = options.title;
    d.resizable = options.resizable;
    d.vsync = options.vsync;
    d.desktopGl = options.desktopGl;
    return GraphicsDevice::Create(d, error);
  }
};

namespace {

// The input phase: every frame, before any subsystem added later.
class EventPump final : public Subsystem {
 public:
  explicit EventPump(std::shared_ptr<Platform::Impl> impl) : impl_(std::move(impl)) {}
  void BeginFrame(World& world) override {
    // The platform object may be gone while its shared state lives on; pump through the state.
    Pump(*impl_, world);
  }
  static void Pump(Platform::Impl& p, World& world);

 private:
  std::shared_ptr<Platform::Impl> impl_;
};

void EventPump::Pump(Platform::Impl& p, World& world) {
  SDL_Event e;
  ++p.dispatchDepth;
  while (SDL_PollEvent(&e)) {
    // A quit or close event also goes on to the listeners below.
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) world.RequestQuit();
    // Listeners added during dispatch wait for the next event; removed ones are skipped.
    const size_t n = p.listeners.size();
    for (size_t i = 0; i < n; ++i) {
      Platform::Impl::Listener* l = p.listeners[i].get();
      if (!l->removed) l->fn(e);
    }
  }
  // Only the outermost pump erases. If a listener pumps again, depth goes from 1 to 2; the inner
  // pump ends at 1 and leaves the list alone, and the outer one reaches 0 and cleans up. Erasing
  // earlier would shift entries under the outer loop's index and could destroy the function still
  // running.
  if (--p.dispatchDepth == 0 && p.removedDuringDispatch) {
    std::erase_if(p.listeners, [](const auto& l) { return l->removed; });
    p.removedDuringDispatch = false;
  }
  // Read on every pump, so window resizes and a device opened on demand show up without handling
  // their events.
  if (p.device) Screen::SetSize(p.device->width(), p.device->height());
}

}  // namespace

Platform::Platform(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Platform::~Platform() = default;

std::unique_ptr<Platform> Platform::Create(const PlatformOptions& options, std::string* error) {
  std::string local;
  std::string& err = error ? *error : local;
  auto impl = std::make_shared<Impl>();
  impl->options = options;
  if (options.width <= 0 || options.height <= 0) {
    err = "window size must be positive";
    return nullptr;
  }
  if (options.headless) {
    // Nothing may reach for X or Wayland (or a sound card) when there is no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    err = std::string("cannot start SDL events: ") + SDL_GetError();
    return nullptr;
  }
  impl->eventsInit = true;
  // A window always needs a device; headless opens one now only for Always. OnDemand is left to
  // the factory made in Attach.
  const bool wantDevice = !options.headless || options.headlessGraphics == HeadlessGraphics::Always;
  if (wantDevice) {
    impl->device = impl->OpenDevice(&err);
    // Returning drops impl, whose destructor shuts SDL events down again.
    if (!impl->device) return nullptr;
  }
  Screen::SetSize(options.width, options.height);
  // Replaces the requested size with real pixels: on a display scaled by 2, a 480x800 window can
  // have a 960x1600 drawable.
  if (impl->device) Screen::SetSize(impl->device->width(), impl->device->height());
  return std::unique_ptr<Platform>(new Platform(std::move(impl)));
}

Renderer& Platform::Attach(World& world) {
  world.AddSubsystem<EventPump>(impl_);
  Renderer::DeviceFactory onDemand;
  if (impl_->options.headless && impl_->options.headlessGraphics == HeadlessGraphics::OnDemand) {
    // Shared state, not the Platform: the renderer may outlive it.
    std::weak_ptr<Impl> weak = impl_;
    onDemand = [weak]() -> std::shared_ptr<GraphicsDevice> {
      auto p = weak.lock();
      if (!p) return nullptr;
      // The device is kept in the shared state, so later calls return the same one. After a
      // failure it stays null, and the next call tries and logs again.
      if (!p->device) {
        std::string error;
        p->device = p->OpenDevice(&error);
        if (!p->device) LogError("platform", "offscreen graphics unavailable: " + error);
      }
      return p->device;
    };
  }
  // The device may still be null here, with onDemand to supply it. The third argument is true for
  // a window, and headless only when drawEveryFrame is set.
  Renderer* r = world.AddSubsystem<Renderer>(impl_->device, std::move(onDemand),
                                             !impl_->options.headless || impl_->options.drawEveryFrame,
                                             impl_->options.width, impl_->options.height);
  if (!impl_->options.screenshotPath.empty()) r->RequestScreenshot(impl_->options.screenshotPath, impl_->options.screenshotFrame);
  impl_->renderer = r;
  impl_->rendererWorld = &world;
  return *r;
}

// An empty listener still uses up a handle but is not stored, so removing it later finds nothing.
int Platform::AddEventListener(EventListener listener) {
  const int h = impl_->nextHandle++;
  if (listener) impl_->listeners.push_back(std::make_unique<Impl::Listener>(Impl::Listener{h, std::move(listener)}));
  return h;
}

void Platform::RemoveEventListener(int handle) {
  auto& ls = impl_->listeners;
  for (auto& l : ls) {
    if (l->handle != handle || l->removed) continue;
    if (impl_->dispatchDepth > 0) {
      l->removed = true;  // its function may be the one running
      impl_->removedDuringDispatch = true;
    } else {
      std::erase_if(ls, [handle](const auto& x) { return x->handle == handle; });
    }
    // Must leave the loop here, because erasing invalidates its iterators.
    return;
  }
}

void Platform::PumpEvents(World& world) { EventPump::Pump(*impl_, world); }

// Stored in the options as well, so a request made before Attach is passed on when the renderer is
// created.
void Platform::RequestScreenshot(const std::string& path, int64_t frame) {
  impl_->options.screenshotPath = path;
  impl_->options.screenshotFrame = frame;
  if (impl_->renderer) impl_->renderer->RequestScreenshot(path, frame);
}

const PlatformOptions& Platform::options() const { return impl_->options; }
bool Platform::headless() const { return impl_->options.headless; }
// With OnDemand this stays false until the factory has opened a device.
bool Platform::hasGraphics() const { return impl_->device != nullptr; }
Renderer* Platform::renderer() const { return impl_->renderer; }

Vec2 Platform::screenSize() const {
  if (impl_->device) return {static_cast<float>(impl_->device->width()), static_cast<float>(impl_->device->height())};
  return {static_cast<float>(impl_->options.width), static_cast<float>(impl_->options.height)};
}

}  // namespace vg
