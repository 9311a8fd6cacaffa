#pragma once
// A vertical scroll view: its rect is the viewport (children are clipped to it and can't be
// hit outside it); the child "Content" holds the rows and is dragged up and down, keeps
// gliding after a release (inertia) and never scrolls past either end.
//
// Rows are made from a template name (World::Instantiate) or, when no name is set, by
// rowBuilder, and stacked from the top: row i sits paddingTop + i * (rowHeight + spacing)
// below the top, full width minus paddingSides. rowHeight <= 0 keeps each row's own height.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"

namespace vg::ui {

class ScrollList : public UiComponent, public PointerHandler {
 public:
  RectTransform* content = nullptr;  // child "Content"; made in Awake when missing
  std::string rowTemplate;
  std::function<Object*(World&, int index)> rowBuilder;
  float rowHeight = 80;
  float spacing = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  float paddingSides = 0;
  bool inertia = true;
  float decelerationRate = 0.135f;  // share of the glide speed left after one second

  ScrollList() : UiComponent(kClip) {}

  // Rows.
  Object* AddRow();                 // made at the end; null when nothing could be made
  void SetRowCount(int count);      // keeps the first rows, makes or removes the rest
  void ClearRows();
  const std::vector<Object*>& rows() const { return rows_; }
  void RelayoutRows();              // after changing row sizes, spacing or padding

  // Scrolling, in canvas units: 0 shows the top, maxScroll() the bottom.
  float contentHeight() const;
  void SetContentHeight(float h);   // for content laid out by the page itself
  float viewportHeight() const;
  float maxScroll() const;
  float scrollOffset() const;
  void SetScrollOffset(float offset);
  float normalizedPosition() const;  // 0 top .. 1 bottom
  void SetNormalizedPosition(float t);
  float velocity() const { return velocity_; }
  bool dragging() const { return dragging_; }
  void StopMovement() { velocity_ = 0; }

  bool TakesPress() const override { return false; }
  bool TakesDrag() const override { return true; }
  void OnBeginDrag(const PointerEventData& ev) override;
  void OnDrag(const PointerEventData& ev) override;
  void OnEndDrag(const PointerEventData& ev) override;

  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  std::vector<Object*> rows_;
  float velocity_ = 0;  // units per second, positive moves the content up
  float lastOffset_ = 0;
  bool dragging_ = false;
};

}  // namespace vg::ui
