/*
 * One recursive walk, Visit, serves layout, drawing and hit testing. It works out rects and maps
 * afresh on the way down, so a draw or raycast needs no layout pass before it. Enabled canvases
 * sit in g_canvases, from which Collect builds the ordered list that DrawAll runs bottom to top
 * and RaycastAll top to bottom. A pointer press raycasts, climbs from the hit graphic to its
 * handlers and keeps them in a slot of g_pointers until the pointer ends. Handler callbacks can
 * change those slots, so a slot is copied or looked up again around such calls.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/selectable.h"

namespace vg::ui {

struct LayoutWriter {
  static void Store(RectTransform& rt, const Rect& r, const Affine2& m, Canvas* c) {
    rt.rect_ = r;
    rt.toScreen_ = m;
    rt.canvas_ = c;
  }
};

namespace {

// Shared by all canvases. Each one copies it into screen_ at the start of a layout, draw or
// raycast, because scale() and size() read only that copy.
Vec2 g_screen{480, 800};
std::vector<Canvas*> g_canvases;  // every enabled canvas, of every world

// ---- the walk over a canvas tree ---------------------------------------------------------

enum class WalkMode { Layout, Draw, Hit };

struct Walk {
  Walk(WalkMode m, Canvas* c, float p, DrawList2D* o = nullptr) : mode(m), canvas(c), ppu(p), out(o) {}
  WalkMode mode;
  Canvas* canvas;
  float ppu;
  DrawList2D* out;
  Vec2 point;
  Graphic* hit = nullptr;
};

// Copied at each node, so what one child changes never reaches its siblings. The clip is in screen
// pixels and means something only while clipped is true.
struct NodeState {
  Affine2 m;
  Rect rect;
  float alpha = 1;
  bool interactable = true;
  bool blocks = true;
  bool clipped = false;
  Rect clip;
};

// Scale applies first, then rotation, then the move to pivotPos, and only x and y are kept. With
// scale 1, a 60 degree turn about y gives a = 0.5, so the widget looks half as wide.
Affine2 LocalMap(const Transform& t, Vec2 pivotPos) {
  Affine2 r;
  const Quat& q = t.localRotation;
  if (q == Quat::Identity()) {
    r.a = t.localScale.x;
    r.d = t.localScale.y;
  } else {
    // Orthographic view of the rotated axes: a z turn rotates, x/y turns flatten.
    Vec3 ax = q * Vec3{t.localScale.x, 0, 0};
    Vec3 ay = q * Vec3{0, t.localScale.y, 0};
    r.a = ax.x;
    r.b = ax.y;
    r.c = ay.x;
    r.d = ay.y;
  }
  r.tx = pivotPos.x;
  r.ty = pivotPos.y;
  return r;
}

// Fixed arrays spare the walk an allocation per node; a ninth graphic or selectable on one object
// is passed over.
constexpr int kMaxParts = 8;

void Visit(Walk& w, Object* o, const NodeState& parent) {
  if (!o->activeInHierarchy() || o->destroyed()) return;

  RectTransform* rt = nullptr;
  CanvasGroup* group = nullptr;
  bool clips = false;
  Graphic* graphics[kMaxParts];
  Selectable* selectables[kMaxParts];
  int ng = 0, ns = 0;
  for (const auto& c : o->components()) {
    if (c->destroyed()) continue;
    auto* u = dynamic_cast<UiComponent*>(c.get());
    if (!u) continue;
    uint8_t f = u->uiFlags();
    // Taken before the enabled test, so a disabled RectTransform still places its object and
    // children.
    if ((f & UiComponent::kRect) && !rt) rt = static_cast<RectTransform*>(u);
    if (!u->enabled()) continue;
    if ((f & UiComponent::kGroup) && !group) group = static_cast<CanvasGroup*>(u);
    if ((f & UiComponent::kGraphic) && ng < kMaxParts) graphics[ng++] = static_cast<Graphic*>(u);
    if ((f & UiComponent::kSelectable) && ns < kMaxParts) selectables[ns++] = static_cast<Selectable*>(u);
    if (f & UiComponent::kClip) clips = true;
  }

  NodeState s = parent;
  const Transform& t = o->transform;
  // Example: a parent rect {-240, -400, 480, 800}, both anchors and the pivot at (0, 1), sizeDelta
  // (100, 40) and localPosition (20, -20). Both anchor points are (-240, 400), the pivot lands at
  // (-220, 380) and the rect is {0, -40, 100, 40} around it.
  if (rt) {
    const Rect& P = parent.rect;
    Vec2 aMin{P.x + rt->anchorMin.x * P.w, P.y + rt->anchorMin.y * P.h};
    Vec2 aMax{P.x + rt->anchorMax.x * P.w, P.y + rt->anchorMax.y * P.h};
    Vec2 size{aMax.x - aMin.x + rt->sizeDelta.x, aMax.y - aMin.y + rt->sizeDelta.y};
    Vec2 ref{aMin.x + (aMax.x - aMin.x) * rt->pivot.x, aMin.y + (aMax.y - aMin.y) * rt->pivot.y};
    Vec2 pos{ref.x + t.localPosition.x, ref.y + t.localPosition.y};
    s.rect = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
    s.m = parent.m * LocalMap(t, pos);
    // Stored in every walk mode, so draws and raycasts refresh the layout of the nodes they reach
    // too.
    LayoutWriter::Store(*rt, s.rect, s.m, w.canvas);
  } else {
    // Without a RectTransform the object still moves, turns and scales its children, which anchor
    // to the parent's rect handed on unchanged.
    s.m = parent.m * LocalMap(t, {t.localPosition.x, t.localPosition.y});
  }
  // Flags are and-ed and alpha multiplied, so an inner group can't switch back on what an outer
  // one switched off.
  if (group) {
    s.alpha *= group->alpha;
    s.interactable = s.interactable && group->interactable;
    s.blocks = s.blocks && group->blocksRaycasts;
  }
  // Comes after the group step, so a CanvasGroup on the same object counts.
  for (int i = 0; i < ns; ++i) selectables[i]->RefreshTint(s.interactable);

  // Ends Draw walks only; alpha 0 by itself does not keep a Hit walk from going on.
  if (w.mode == WalkMode::Draw && s.alpha <= 0) return;  // nothing below can show
  if (ng > 0 && w.mode != WalkMode::Layout) {
    if (w.mode == WalkMode::Draw) {
      DrawContext ctx{s.m, s.rect, s.alpha, w.ppu};
      bool visible = !s.clipped || BoundsOnScreen(s.m, s.rect).Intersect(s.clip).w > 0;
      if (visible)
        for (int i = 0; i < ng; ++i) graphics[i]->Emit(ctx, *w.out);
    } else if (s.blocks && (!s.clipped || s.clip.Contains(w.point))) {
      Affine2 inv;
      // A widget flattened or scaled to zero has no inverse and can't be hit.
      if (s.m.Invert(inv)) {
        Vec2 local = inv.Apply(w.point);
        // Later matches overwrite earlier ones. The walk runs in draw order, so the one left at
        // the end is the top-most.
        for (int i = 0; i < ng; ++i)
          if (graphics[i]->raycastTarget && graphics[i]->HitLocal(local, s.rect)) w.hit = graphics[i];
      }
    }
  }

  bool pushed = false;
  // Set up after the object's own graphics, so a clip confines the children and not the object
  // itself. A rotated clip works by its screen-axis bounding box.
  if (clips) {
    Rect bounds = BoundsOnScreen(s.m, s.rect);
    s.clip = s.clipped ? s.clip.Intersect(bounds) : bounds;
    s.clipped = true;
    // Layout and Hit walks go on below an empty clip, which keeps the stored rects there current.
    if (s.clip.w <= 0 || s.clip.h <= 0) {
      if (w.mode == WalkMode::Draw) return;  // scrolled out of sight entirely
    } else if (w.mode == WalkMode::Draw) {
      w.out->PushClip(bounds);
      pushed = true;
    }
  }
  const auto& kids = o->children();
  for (size_t i = 0; i < kids.size(); ++i) Visit(w, kids[i], s);
  if (pushed) w.out->PopClip();
}

// A canvas inside another is visited as an ordinary node of the outer walk, so collecting it as
// well would draw it twice.
bool HasCanvasAncestor(const Object* o) {
  for (const Object* p = o->parent(); p; p = p->parent())
    if (p->GetComponent<Canvas>()) return true;
  return false;
}

int RootOrder(const Object* o) {
  while (o->parent()) o = o->parent();
  return o->siblingIndex();
}

}  // namespace

// ---- canvas ----------------------------------------------------------------------------------

float Canvas::scale() const {
  Vec2 scr = screen_;
  // Guards the divisions here and the logarithms below, and keeps callers that divide by the scale
  // from meeting zero.
  if (referenceSize.x <= 0 || referenceSize.y <= 0 || scr.x <= 0 || scr.y <= 0) return 1;
  float sw = scr.x / referenceSize.x, sh = scr.y / referenceSize.y;
  // Example: 1080 x 2400 pixels against 480 x 800 gives 2.25 and 3. The smaller wins, so size() is
  // 480 x 1066.7 units and the whole reference fits.
  if (expand) return std::min(sw, sh);
  // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at an even blend give 1, where a
  // plain average would give 1.25.
  float lw = std::log2(sw), lh = std::log2(sh);
  return std::exp2(Lerp(lw, lh, Clamp01(matchWidthOrHeight)));
}

Vec2 Canvas::size() const {
  float s = scale();
  return {screen_.x / s, screen_.y / s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 p) const {
  float s = scale();
  return {p.x / s, (screen_.y - p.y) / s};
}

Vec2 Canvas::CanvasToScreen(Vec2 u) const {
  float s = scale();
  return {u.x * s, screen_.y - u.y * s};
}

namespace {
// The walk's root space has its origin at the screen centre with y up, unlike ScreenToCanvas,
// which counts from the bottom left. At 480 x 800 and scale 1, the point (0, 400) maps to pixel
// (240, 0), the middle of the top edge.
NodeState RootState(const Canvas& c, Vec2 screen) {
  NodeState s;
  float k = c.scale();
  Vec2 sz = c.size();
  s.m = {k, 0, 0, -k, screen.x * 0.5f, screen.y * 0.5f};
  s.rect = {-sz.x * 0.5f, -sz.y * 0.5f, sz.x, sz.y};
  return s;
}
}  // namespace

void Canvas::UpdateLayout() {
  // Must come before scale() and RootState, which both depend on screen_.
  screen_ = g_screen;
  Walk w{WalkMode::Layout, this, scale()};
  NodeState root = RootState(*this, screen_);
  // The canvas object itself is the root node: it fills the screen whatever its own layout.
  Object* o = gameObject();
  if (!o->activeInHierarchy()) return;
  Visit(w, o, root);
}

void Canvas::Draw2D(DrawList2D& out, Vec2 screenSizePixels) {
  if (screenSizePixels.x > 0 && screenSizePixels.y > 0) g_screen = screenSizePixels;
  screen_ = g_screen;
  if (!isActiveAndEnabled()) return;
  Walk w{WalkMode::Draw, this, scale(), &out};
  Visit(w, gameObject(), RootState(*this, screen_));
}

Graphic* Canvas::Raycast(Vec2 screen) {
  screen_ = g_screen;
  if (!isActiveAndEnabled()) return nullptr;
  Walk w{WalkMode::Hit, this, scale()};
  w.point = screen;
  Visit(w, gameObject(), RootState(*this, screen_));
  return w.hit;
}

void Canvas::OnEnable() {
  screen_ = g_screen;
  // Enabling twice must not list the canvas twice, or it would be drawn twice.
  if (std::find(g_canvases.begin(), g_canvases.end(), this) == g_canvases.end()) g_canvases.push_back(this);
}

void Canvas::SetScreenSize(Vec2 pixels) {
  if (pixels.x > 0 && pixels.y > 0) g_screen = pixels;
}
Vec2 Canvas::ScreenSize() { return g_screen; }

void Canvas::Collect(World& world, std::vector<Canvas*>& out) {
  out.clear();
  for (Canvas* c : g_canvases)
    if (&c->world() == &world && c->isActiveAndEnabled() && !HasCanvasAncestor(c->gameObject())) out.push_back(c);
  // Insertion sort: few canvases, and no allocation.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t k = i; k > 0; --k) {
      Canvas* a = out[k - 1];
      Canvas* b = out[k];
      // Strictly greater, so canvases equal in both keys keep the order in which they were
      // enabled.
      bool swap = a->sortingOrder != b->sortingOrder ? a->sortingOrder > b->sortingOrder
                                                     : RootOrder(a->gameObject()) > RootOrder(b->gameObject());
      if (!swap) break;
      std::swap(out[k - 1], out[k]);
    }
}

void Canvas::DrawAll(World& world, DrawList2D& out, Vec2 screenSizePixels) {
  // Kept between calls to reuse its storage. RaycastAll has a list of its own, so a raycast made
  // while drawing doesn't disturb this loop.
  static std::vector<Canvas*> list;
  Collect(world, list);
  for (Canvas* c : list) c->Draw2D(out, screenSizePixels);
}

Graphic* Canvas::RaycastAll(World& world, Vec2 screen) {
  static std::vector<Canvas*> list;
  Collect(world, list);
  // The test comes before the decrement, so index 0 is still tried and an empty list ends at once.
  for (size_t i = list.size(); i-- > 0;)
    if (Graphic* g = list[i]->Raycast(screen)) return g;
  return nullptr;
}

// ---- pointer routing -------------------------------------------------------------------------

float Canvas::dragThreshold = 10;

namespace {

struct PointerSlot {
  bool used = false;
  int id = 0;
  World* world = nullptr;
  Canvas* canvas = nullptr;
  // Scale and screen height are fixed at the press, so all positions of one gesture stay
  // comparable even if the screen size changes midway.
  float scale = 1;
  float screenH = 800;
  Vec2 pressScreen, lastScreen;
  double pressTime = 0;
  // Each handler is held twice: as the interface to call and as the component that Alive checks.
  // The two are set and cleared together.
  PointerHandler* press = nullptr;
  Component* pressComp = nullptr;
  PointerHandler* drag = nullptr;
  Component* dragComp = nullptr;
  bool dragging = false;
  // Set once a drag has taken over from a different press handler, which then gets no further
  // press events.
  bool cancelled = false;
};

constexpr int kMaxPointers = 10;
PointerSlot g_pointers[kMaxPointers];

PointerSlot* FindSlot(int id) {
  for (auto& s : g_pointers)
    if (s.used && s.id == id) return &s;
  return nullptr;
}

Vec2 ToUnits(const PointerSlot& s, Vec2 screen) { return {screen.x / s.scale, (s.screenH - screen.y) / s.scale}; }

PointerEventData MakeEvent(const PointerSlot& s, Vec2 screen) {
  PointerEventData ev;
  ev.pointerId = s.id;
  ev.screenPosition = screen;
  ev.position = ToUnits(s, screen);
  // Measured from lastScreen, so callers must build the event before they update that field.
  ev.delta = ev.position - ToUnits(s, s.lastScreen);
  ev.pressPosition = ToUnits(s, s.pressScreen);
  ev.time = s.world ? s.world->time.unscaledTime : 0;
  ev.pressTime = s.pressTime;
  ev.canvas = s.canvas;
  return ev;
}

bool Alive(Component* c) { return c && c->isActiveAndEnabled(); }

// The first press handler and the first drag handler from the hit graphic's object upwards.
void FindHandlers(Graphic* hit, PointerHandler*& press, Component*& pressComp, PointerHandler*& drag,
                  Component*& dragComp) {
  press = drag = nullptr;
  pressComp = dragComp = nullptr;
  if (!hit) return;
  // Press and drag are sought separately, so a child can take the press while its parent takes the
  // drag. The search includes the nearest canvas object and stops there.
  for (Object* o = hit->gameObject(); o && !(press && drag); o = o->parent()) {
    for (const auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      auto* h = dynamic_cast<PointerHandler*>(c.get());
      if (!h) continue;
      if (!press && h->TakesPress()) { press = h; pressComp = c.get(); }
      if (!drag && h->TakesDrag()) { drag = h; dragComp = c.get(); }
    }
    if (o->GetComponent<Canvas>()) break;
  }
}

// Repeats the full raycast and climb. Any graphic that leads to the same handler counts as over
// it, while a graphic on top that leads elsewhere does not.
bool Over(const PointerSlot& s, Vec2 screen) {
  if (!s.world || !s.press) return false;
  PointerHandler *p, *d;
  Component *pc, *dc;
  FindHandlers(Canvas::RaycastAll(*s.world, screen), p, pc, d, dc);
  return p == s.press;
}

void EndPointer(PointerSlot& s, Vec2 screen, bool deliver) {
  PointerSlot copy = s;
  s = PointerSlot{};  // handlers may start new presses from their callbacks
  if (!deliver) {
    if (copy.dragging && Alive(copy.dragComp)) copy.drag->OnEndDrag(MakeEvent(copy, screen));
    if (copy.press && !copy.cancelled && Alive(copy.pressComp)) copy.press->OnPointerCancel();
    return;
  }
  PointerEventData ev = MakeEvent(copy, screen);
  if (copy.dragging) {
    if (Alive(copy.dragComp)) copy.drag->OnEndDrag(ev);
    // After a drag, only a handler that also took the press gets the up event.
    if (copy.press == copy.drag && Alive(copy.pressComp)) copy.press->OnPointerUp(ev, Over(copy, screen));
  } else if (copy.press && !copy.cancelled && Alive(copy.pressComp)) {
    copy.press->OnPointerUp(ev, Over(copy, screen));
  }
}

}  // namespace

// The slot stays in use with this handler cleared, so later events of that pointer still find it
// but no longer call the handler.
void ForgetPointerHandler(PointerHandler* h) {
  for (auto& s : g_pointers) {
    if (!s.used) continue;
    if (s.press == h) { s.press = nullptr; s.pressComp = nullptr; }
    if (s.drag == h) { s.drag = nullptr; s.dragComp = nullptr; s.dragging = false; }
  }
}

PointerHandler::~PointerHandler() { ForgetPointerHandler(this); }

void Canvas::OnDisable() {
  g_canvases.erase(std::remove(g_canvases.begin(), g_canvases.end(), this), g_canvases.end());
  // The gesture goes on with a null canvas in its events; positions still convert, since the slot
  // has its own scale.
  for (auto& s : g_pointers)
    if (s.used && s.canvas == this) s.canvas = nullptr;
}

bool Canvas::PointerDown(World& world, Vec2 screen, int id) {
  // A second down with the same id first ends the old press without a click, which also frees its
  // slot for the search below.
  if (PointerSlot* old = FindSlot(id)) EndPointer(*old, old->lastScreen, false);
  PointerSlot* s = nullptr;
  for (auto& slot : g_pointers)
    if (!slot.used) { s = &slot; break; }
  if (!s) return false;

  Graphic* hit = RaycastAll(world, screen);
  PointerHandler *press, *drag;
  Component *pressComp, *dragComp;
  FindHandlers(hit, press, pressComp, drag, dragComp);
  // A press anywhere but on the focused field takes the keyboard focus away.
  if (InputField* f = InputField::Focused(); f && press != static_cast<PointerHandler*>(f)) f->Blur();
  // Tested after the focus step, so a press on empty space also takes the focus away.
  if (!hit) return false;

  RectTransform* rt = RectOf(hit->gameObject());
  // The canvas stored by the walk comes first: for nested canvases that is the outer one, whose
  // scale placed the widget.
  Canvas* canvas = rt && rt->canvas() ? rt->canvas() : hit->gameObject()->GetComponentInParent<Canvas>();
  *s = PointerSlot{};
  s->used = true;
  s->id = id;
  s->world = &world;
  s->canvas = canvas;
  s->scale = canvas ? canvas->scale() : 1;
  s->screenH = g_screen.y;
  s->pressScreen = s->lastScreen = screen;
  s->pressTime = world.time.unscaledTime;
  s->press = press;
  s->pressComp = pressComp;
  s->drag = drag;
  s->dragComp = dragComp;
  PointerEventData ev = MakeEvent(*s, screen);
  if (press) press->OnPointerDown(ev);
  s = FindSlot(id);  // the handler may have ended it
  // Such a handler begins its drag at once, without waiting for dragThreshold.
  if (s && s->drag && s->drag->DragsFromPress() && Alive(s->dragComp)) {
    s->dragging = true;
    s->drag->OnBeginDrag(ev);
  }
  // A hit without any handler also gets here, so a plain raycast panel keeps the press from what
  // lies behind it.
  return true;
}

void Canvas::PointerMove(World& world, Vec2 screen, int id) {
  PointerSlot* s = FindSlot(id);
  if (!s || s->world != &world) return;
  PointerEventData ev = MakeEvent(*s, screen);
  s->lastScreen = screen;
  if (s->dragging) {
    if (Alive(s->dragComp)) s->drag->OnDrag(ev);
    return;
  }
  // Measured from the press point, so slow movement adds up. At scale 2.25 a threshold of 10 units
  // is 22.5 pixels.
  if (s->drag && Alive(s->dragComp) && (ev.position - ev.pressPosition).Length() >= dragThreshold) {
    if (s->press && s->press != s->drag && !s->cancelled) {
      // Set before the call, so if the handler ends this pointer from its callback, EndPointer
      // doesn't cancel it a second time.
      s->cancelled = true;
      if (Alive(s->pressComp)) s->press->OnPointerCancel();
    }
    s = FindSlot(id);
    if (!s || !s->drag) return;
    s->dragging = true;
    s->drag->OnBeginDrag(ev);
    // The same event follows as a drag, so the movement that crossed the threshold isn't lost.
    if ((s = FindSlot(id)) && Alive(s->dragComp)) s->drag->OnDrag(ev);
    return;
  }
  if (s->press && !s->cancelled && Alive(s->pressComp)) s->press->OnPointerMove(ev, Over(*s, screen));
}

void Canvas::PointerUp(World& world, Vec2 screen, int id) {
  PointerSlot* s = FindSlot(id);
  if (!s || s->world != &world) return;
  // A release at a new position first runs as a move, which may begin a drag; a far release then
  // ends as a drag, not a click.
  if (screen != s->lastScreen) {
    PointerMove(world, screen, id);
    s = FindSlot(id);
    if (!s) return;
  }
  EndPointer(*s, screen, true);
}

bool Canvas::PointerDown(Vec2 p, int id) { return PointerDown(World::Current(), p, id); }
void Canvas::PointerMove(Vec2 p, int id) { PointerMove(World::Current(), p, id); }
void Canvas::PointerUp(Vec2 p, int id) { PointerUp(World::Current(), p, id); }

void Canvas::CancelPointers() {
  for (auto& s : g_pointers)
    if (s.used) EndPointer(s, s.lastScreen, false);
}

bool Canvas::IsPointerDown(int id) { return FindSlot(id) != nullptr; }

// ---- scripted presses ---------------------------------------------------------------------

bool ClickByPath(World& world, std::string_view path) {
  Object* o = world.Find(path);
  if (!o || !o->activeInHierarchy()) return false;
  // No raycast is made, so a widget covered by another can still be pressed. A component that
  // can't be used now falls through to the next kind.
  if (auto* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled() && b->IsInteractable()) {
    b->Press();
    return true;
  }
  if (auto* t = o->GetComponent<Toggle>(); t && t->isActiveAndEnabled() && t->IsInteractable()) {
    t->Press();
    return true;
  }
  if (auto* f = o->GetComponent<InputField>(); f && f->isActiveAndEnabled() && f->IsInteractable()) {
    f->Focus();
    return true;
  }
  return false;
}

}  // namespace vg::ui
