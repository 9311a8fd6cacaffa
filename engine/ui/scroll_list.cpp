/*
 * Stacks rows in a content rect pinned to the top of the viewport and scrolls by moving that rect,
 * whose anchored y is itself the scroll offset. Row changes lead to RelayoutRows, which sets the
 * content height and clamps the offset again. Drags and glides go through SetScrollOffset, which
 * keeps the offset between 0 and maxScroll. Update measures a velocity while dragging and spends
 * it after the release.
 */
#include "engine/ui/scroll_list.h"

#include <cmath>

#include "engine/core/world.h"

namespace vg::ui {

void ScrollList::Awake() {
  if (content) return;
  Object* c = object().Find("Content");
  if (!c) c = world().CreateObject("Content", gameObject());
  content = RectOf(c);
  if (!content) content = c->AddComponent<RectTransform>();
  // Pinned to the top, full width; its height is the content height.
  content->anchorMin = {0, 1};
  content->anchorMax = {1, 1};
  content->pivot = {0.5f, 1};
  content->sizeDelta = {0, 0};
  content->SetAnchoredPosition({0, 0});
}

Object* ScrollList::AddRow() {
  // Lets rows be added before Awake has run; the later Awake returns early because content is set.
  if (!content) Awake();
  const int index = static_cast<int>(rows_.size());
  Object* row = nullptr;
  if (!rowTemplate.empty()) row = world().Instantiate(rowTemplate, content->gameObject());
  else if (rowBuilder) row = rowBuilder(world(), index);
  if (!row) return nullptr;
  if (row->parent() != content->gameObject()) row->SetParent(content->gameObject(), false);
  if (!RectOf(row)) row->AddComponent<RectTransform>();
  rows_.push_back(row);
  RelayoutRows();
  return row;
}

void ScrollList::SetRowCount(int count) {
  count = std::max(0, count);
  while (static_cast<int>(rows_.size()) > count) {
    Object* row = rows_.back();
    // Removed from the list before it is destroyed, so rows_ does not keep a pointer to a dying
    // row.
    rows_.pop_back();
    row->SetActive(false);  // gone from view and input now; freed at the end of the frame
    world().Destroy(row);
  }
  // Stops when no row can be made, since the count would never be reached.
  while (static_cast<int>(rows_.size()) < count)
    if (!AddRow()) break;
  RelayoutRows();
}

void ScrollList::ClearRows() { SetRowCount(0); }

void ScrollList::RelayoutRows() {
  if (!content) return;
  float y = paddingTop;
  for (size_t i = 0; i < rows_.size(); ++i) {
    RectTransform* rt = RectOf(rows_[i]);
    if (!rt) continue;
    float h = rowHeight > 0 ? rowHeight : rt->sizeDelta.y;
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    // The anchors span the full width, so a negative delta insets the row: sides of 10 in a
    // content 300 wide leave 280.
    rt->sizeDelta = {-2 * paddingSides, h};
    rt->SetAnchoredPosition({0, -y});
    // Spacing goes between rows and not after the last. Three rows of 80 with spacing 10 and no
    // padding sit at 0, 90 and 180, for a height of 260.
    y += h + (i + 1 < rows_.size() ? spacing : 0);
  }
  SetContentHeight(y + paddingBottom);
}

float ScrollList::contentHeight() const { return content ? content->sizeDelta.y : 0; }

void ScrollList::SetContentHeight(float h) {
  if (!content) return;
  content->sizeDelta.y = std::max(0.0f, h);
  // Setting the same offset again clamps it to the new range, so shrunken content does not stay
  // scrolled past its end.
  SetScrollOffset(scrollOffset());
}

float ScrollList::viewportHeight() const {
  const RectTransform* rt = RectOf(gameObject());
  return rt ? rt->size().y : 0;
}

float ScrollList::maxScroll() const { return std::max(0.0f, contentHeight() - viewportHeight()); }

float ScrollList::scrollOffset() const { return content ? content->anchoredPosition().y : 0; }

void ScrollList::SetScrollOffset(float offset) {
  if (!content) return;
  // std::clamp would let a NaN through, and it would then stay in the content's position.
  if (!std::isfinite(offset)) offset = 0;
  content->SetAnchoredPosition({content->anchoredPosition().x, std::clamp(offset, 0.0f, maxScroll())});
}

float ScrollList::normalizedPosition() const {
  float m = maxScroll();
  return m > 0 ? scrollOffset() / m : 0.0f;
}

void ScrollList::SetNormalizedPosition(float t) { SetScrollOffset(Clamp01(t) * maxScroll()); }

void ScrollList::OnBeginDrag(const PointerEventData&) {
  dragging_ = true;
  velocity_ = 0;
  // Starts the speed measurement here, so movement from before the drag is not counted.
  lastOffset_ = scrollOffset();
}

void ScrollList::OnDrag(const PointerEventData& ev) {
  // Finger up (positive delta) pulls the content up, showing rows further down.
  SetScrollOffset(scrollOffset() + ev.delta.y);
}

void ScrollList::OnEndDrag(const PointerEventData&) { dragging_ = false; }

void ScrollList::OnDisable() {
  dragging_ = false;
  velocity_ = 0;
}

void ScrollList::Update() {
  // Real time: lists keep gliding while the game clock is stopped behind a dialog.
  float dt = std::min(world().time.unscaledDeltaTime, world().time.maximumDeltaTime);
  // Also guards the division by dt below.
  if (dt <= 0) return;
  float offset = scrollOffset();
  if (dragging_) {
    float v = (offset - lastOffset_) / dt;
    // Smooths the measured speed: a 0.02 s frame moves it 20% of the way, one of 0.1 s or more all
    // the way. Holding still before letting go therefore drains the glide.
    velocity_ = Lerp(velocity_, v, std::min(1.0f, dt * 10));
  } else if (inertia && velocity_ != 0) {
    float before = offset;
    SetScrollOffset(offset + velocity_ * dt);
    offset = scrollOffset();
    // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a speed of
    // 1000 is 135 after one second, however it is divided.
    velocity_ *= std::pow(decelerationRate, dt);
    if (std::fabs(velocity_) < 1 || offset == before) velocity_ = 0;  // stopped, or at an end
  } else {
    SetScrollOffset(offset);  // the content may have shrunk
    offset = scrollOffset();
  }
  lastOffset_ = offset;
}

}  // namespace vg::ui
