// A canvas that does not change costs no heap allocation per frame: layout, drawing into a
// reused list, cached text and a looping animation all reuse their buffers.
//
// This test program counts allocations by replacing the global operator new; counting is
// switched on only inside the measured frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "engine/ui/ui.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

namespace {
void* Allocate(std::size_t n, std::size_t align) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
void* AllocateOrThrow(std::size_t n, std::size_t align) {
  if (void* p = Allocate(n, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form is replaced, so each allocation and its release meet in malloc and free.
void* operator new(std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a));
}
// Kept out of line: inlined into callers, the compiler would see free() meet new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

using namespace vg;
using namespace vg::ui;

namespace {

TEST(UiAllocations, SteadyFramesAllocateNothing) {
  Canvas::SetScreenSize({480, 800});
  TextEngine::Get().Init();  // with or without fonts: both must be allocation-free when steady
  World world;
  Canvas* canvas = CreateCanvas(world, "Canvas");
  Object* root = canvas->gameObject();
  CreateImage(root, "Background", Layout::Fill(), Color(0.1f, 0.1f, 0.2f));
  ui::Image* ring = CreateImage(root, "Ring", Layout::At({-100, 200}, {80, 80}));
  ring->fill = ui::Image::Fill::Radial360;
  ring->fillOrigin = ui::Image::Origin::Top;
  ring->fillAmount = 0.6f;
  CreateText(root, "Title", Layout::TopRow(10, 40), "Tap to <color=orange>play</color>");
  CreateButton(root, "Play", Layout::At({0, 0}, {200, 60}), "Play");
  CreateToggle(root, "Music", Layout::At({0, -80}, {200, 40}), "Music", true);
  CreateSlider(root, "Volume", Layout::At({0, -140}, {300, 40}), 0, 1, 0.5f);
  CreateInputField(root, "Name", Layout::At({0, -200}, {300, 50}), "Your name");
  ScrollList* list = CreateScrollList(root, "List", Layout::At({0, -320}, {300, 160}));
  list->rowHeight = 40;
  list->rowBuilder = [](World& w, int i) {
    Object* row = w.CreateObject("Row");
    row->AddComponent<RectTransform>();
    row->AddComponent<ui::Image>()->color = (i % 2) ? Color(0.2f, 0.2f, 0.3f) : Color(0.3f, 0.3f, 0.4f);
    return row;
  };
  list->SetRowCount(20);
  // A looping pulse keeps something moving every frame.
  ClipPtr pulse = MakeClip("Pulse");
  pulse->Fill("", 0, 0).Fill("", 1, 1);
  Animator* anim = ring->gameObject()->AddComponent<Animator>();
  anim->AddState("Pulse", pulse, true);

  DrawList2D out;
  auto frame = [&] {
    world.Step(1.0f / 60);
    out.Clear();
    Canvas::DrawAll(world, out, {480, 800});
  };
  for (int i = 0; i < 90; ++i) frame();  // warm up: buffers reach their size, text is laid out
  ASSERT_FALSE(out.cmds.empty());

  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 120; ++i) frame();
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
