#pragma once
// Pointer events as widgets receive them, and the interface of components that take them.
//
// Routing (Canvas::PointerDown/Move/Up): a press goes to the top-most raycast graphic under
// the pointer (highest canvas sorting order first; within a canvas, later siblings and
// children over earlier ones and parents). From that graphic's object upwards, the first
// handler that takes presses gets the press, and the first that takes drags is remembered.
// Moving past the drag threshold hands the pointer to the drag handler (a scroll list under
// a row's button): the press handler is cancelled and will not click. A handler that draws
// the drag itself (a slider) gets it from the press on. Releases go to the handler that got
// the press, telling whether the pointer is still over it.
#include "engine/core/math.h"

namespace vg::ui {

class Canvas;

struct PointerEventData {
  int pointerId = 0;
  Vec2 screenPosition;   // pixels, origin top-left, y down
  Vec2 position;         // canvas units, origin bottom-left, y up
  Vec2 delta;            // canvas units since the previous event of this pointer
  Vec2 pressPosition;    // canvas units, where the press began
  double time = 0;       // real time (unscaled seconds since start)
  double pressTime = 0;
  Canvas* canvas = nullptr;
};

class PointerHandler {
 public:
  virtual ~PointerHandler();

  virtual bool TakesPress() const { return true; }
  virtual bool TakesDrag() const { return false; }
  virtual bool DragsFromPress() const { return false; }

  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerMove(const PointerEventData&, bool /*over*/) {}
  virtual void OnPointerUp(const PointerEventData&, bool /*over*/) {}
  virtual void OnPointerCancel() {}  // the press went to a drag instead
  virtual void OnBeginDrag(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}
  virtual void OnEndDrag(const PointerEventData&) {}
};

}  // namespace vg::ui
