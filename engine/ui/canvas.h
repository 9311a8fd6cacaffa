#pragma once
// The canvas: the root of an interface tree, scaled from the reference size to the screen,
// drawing its widgets into the renderer's 2D list and routing pointers to them.
//
// Scaling ("expand", the default) keeps the whole 480 x 800 reference on screen: it matches
// the WIDTH on screens taller than 480:800 (every phone: the extra height goes to anchored
// pages, top bars stay at the top, bottom bars at the bottom) and the HEIGHT on wider ones
// (tablets, landscape windows: extra width at the sides). With expand off, matchWidthOrHeight
// picks the axis: 0 width, 1 height, values between blend the two logarithmically.
//
// Draw order is hierarchy order: parents under children, later siblings on top. Inactive
// objects and disabled graphics are neither drawn nor hit; canvas groups multiply alpha and
// can switch off input for a subtree. Canvases stack by sortingOrder (higher on top; equal
// ones in root order).
#include <string_view>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/overlay.h"
#include "engine/ui/element.h"
#include "engine/ui/pointer.h"

namespace vg::ui {

class Graphic;

class Canvas : public UiComponent, public Overlay2D {
 public:
  int sortingOrder = 0;
  Vec2 referenceSize{480, 800};
  bool expand = true;
  float matchWidthOrHeight = 0;

  Canvas() : UiComponent(0) {}

  float scale() const;   // pixels per canvas unit
  Vec2 size() const;     // canvas units
  Vec2 ScreenToCanvas(Vec2 screen) const;   // origin bottom-left, y up
  Vec2 CanvasToScreen(Vec2 units) const;

  // Lays out every widget for the current screen size (done before each draw and event).
  void UpdateLayout();
  void Draw2D(DrawList2D& out, Vec2 screenSizePixels) override;
  // Top-most raycast graphic of this canvas under a screen point, or null.
  Graphic* Raycast(Vec2 screen);

  void OnEnable() override;
  void OnDisable() override;

  // ---- process-wide --------------------------------------------------------------------
  // The screen in pixels (480 x 800 until the platform says otherwise; Draw2D updates it).
  static void SetScreenSize(Vec2 pixels);
  static Vec2 ScreenSize();
  // Active canvases of a world, bottom to top. `out` is reused.
  static void Collect(World& world, std::vector<Canvas*>& out);
  // Draws every active canvas of a world in order (what the renderer calls once a frame).
  static void DrawAll(World& world, DrawList2D& out, Vec2 screenSizePixels);
  static Graphic* RaycastAll(World& world, Vec2 screen);

  // Pointer input from the platform layer, in screen pixels. True when an interface element
  // took the press. The World overloads route to that world; the others to World::Current().
  static bool PointerDown(World& world, Vec2 screenPos, int pointerId = 0);
  static void PointerMove(World& world, Vec2 screenPos, int pointerId = 0);
  static void PointerUp(World& world, Vec2 screenPos, int pointerId = 0);
  static bool PointerDown(Vec2 screenPos, int pointerId = 0);
  static void PointerMove(Vec2 screenPos, int pointerId = 0);
  static void PointerUp(Vec2 screenPos, int pointerId = 0);
  // Drops every press in progress without clicks (focus loss, scene switch).
  static void CancelPointers();
  static bool IsPointerDown(int pointerId);
  // Movement (canvas units) after which a press becomes a drag.
  static float dragThreshold;

 private:
  Vec2 screen_{480, 800};  // the size the last layout used
};

// The one overlay a program registers with the renderer: every active canvas of a world,
// bottom to top (Canvas::DrawAll).
class CanvasOverlay : public Overlay2D {
 public:
  explicit CanvasOverlay(World& world) : world_(world) {}
  void Draw2D(DrawList2D& out, Vec2 screenSizePixels) override { Canvas::DrawAll(world_, out, screenSizePixels); }

 private:
  World& world_;
};

// Forgets a handler that is going away (called by PointerHandler's destructor).
void ForgetPointerHandler(PointerHandler* h);

// Presses the button (or flips the toggle) at an object path, as a click would: it must be
// active, interactable and in an interactable group. Paths are root paths "Canvas/Panel/Ok"
// or an active object's name. False when there is no such element or it can't be pressed.
bool ClickByPath(World& world, std::string_view path);

}  // namespace vg::ui
