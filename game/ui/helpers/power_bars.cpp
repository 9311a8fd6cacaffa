/*
 * Runs the timed power-up bars and the "+N" pop-ups, hiding finished ones for reuse.
 * SetPanelShowItem reopens the bar already showing a kind, or picks a slot and takes a spare or
 * new bar for that column. FixedUpdate counts the bar's time and starts its closing; after a delay
 * DestroyPanel announces the end, moves the higher bars of the column down and retires the bar.
 * The container's children are the only list of bars, and the spare_ flag tells kept ones from
 * those in use. The container, prototypes and run state come from Modules.
 */
#include "game/ui/helpers/power_bars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/image.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/ui/helpers/scene_tools.h"

namespace velgrim {

namespace ui = vg::ui;
using vg::Color;
using vg::Object;
using vg::Vec2;

namespace {

bool FlightKind(TypeItems k) { return k == TypeItems::jetpack || k == TypeItems::hoverbike; }
// The flights end by themselves; these end when their bar does.
bool EndsWithBar(TypeItems k) {
  return k == TypeItems::sneaker || k == TypeItems::magnet || k == TypeItems::xpoint || k == TypeItems::hoverboard;
}

bool ClimbActive() { return Modules::useRocket || Modules::useJumper || Modules::useCable; }

bool Alive(const Object* o) { return o && !o->destroyed(); }

// The bars' home. A scene without the run interface still needs bars to time its power-ups,
// so it gets an invisible holder.
Object* Container() {
  if (Alive(Modules::containMesItems)) return Modules::containMesItems;
  vg::World& w = vg::World::Current();
  Object* holder = w.Find("PowerUpBars");
  if (!holder) {
    vg::LogWarn("ui-helpers", "no containMesItems registered; power-up bars go to a hidden holder");
    holder = w.CreateObject("PowerUpBars");
  }
  return holder;
}

// Unlike Container it creates nothing, so looking for bars leaves no holder behind. It returns
// null when there is neither a container nor a world, and callers must check for that.
Object* ExistingContainer() {
  if (Alive(Modules::containMesItems)) return Modules::containMesItems;
  vg::World* w = vg::World::CurrentOrNull();
  return w ? w->Find("PowerUpBars") : nullptr;
}

void SetTrigger(Object* obj, const char* trigger) {
  if (auto* a = obj->GetComponent<vg::Animator>()) a->SetTrigger(trigger);
}

void ClearTrigger(Object* obj, const char* trigger) {
  if (auto* a = obj->GetComponent<vg::Animator>()) a->ResetTrigger(trigger);
}

// Null when either the child or its component is missing, so a prototype without, say, an icon
// still works as a bar.
template <class T>
T* ChildComponent(Object* root, const char* name) {
  Object* child = FindChildByName(root, name);
  return child ? child->GetComponent<T>() : nullptr;
}

// Hides its object after a delay of game time and keeps it for the next pop-up; the timed
// call dies with the object.
class TimedRemoval : public vg::Component {
 public:
  bool spare = false;
  void After(float seconds) {
    spare = false;
    // Drops a call still pending, so that a second After replaces the first delay rather than
    // letting the earlier one hide the object too soon.
    CancelInvoke();
    Invoke(std::max(0.0f, seconds), [this] {
      spare = true;
      gameObject()->SetActive(false);
    });
  }
};

// A pop-up under parent that is done and waits to be shown again.
Object* SparePopup(Object* parent) {
  if (!parent) return nullptr;
  for (Object* child : parent->children()) {
    if (child->destroyed() || child->name != kTemplateEffectAddPoint) continue;
    if (auto* r = child->GetComponent<TimedRemoval>(); r && r->spare) return child;
  }
  return nullptr;
}

}  // namespace

// ---- Slots ----------------------------------------------------------------------------------

int ChooseBarSlot(const std::vector<int>& usedSlots, bool ownsConsumables) {
  // Even slots form the left column and odd ones the right. Owning consumables keeps bars out of
  // the left column, so the first bar then takes slot 1 instead of 0.
  if (usedSlots.empty()) return ownsConsumables ? 1 : 0;
  // The two slots above the highest used one are free, and one of them is odd, so the search
  // succeeds with either rule. With {0, 1} in use and no consumables it gives 2; with {1} in use
  // and consumables owned it skips 0 and 2 and gives 3.
  const int top = *std::max_element(usedSlots.begin(), usedSlots.end()) + 2;
  for (int s = 0; s <= top; ++s) {
    if (ownsConsumables && s % 2 == 0) continue;
    if (std::find(usedSlots.begin(), usedSlots.end(), s) == usedSlots.end()) return s;
  }
  return top + 1;  // not reached: top - 1 and top are never both taken
}

// ---- The bar --------------------------------------------------------------------------------

const std::vector<PanelShowUseItem*>& PanelShowUseItem::All() {
  // One vector is refilled on every call, so the returned reference shows new contents after the
  // next All(). Don't call All() inside a loop over its result.
  static std::vector<PanelShowUseItem*> bars;
  bars.clear();
  if (Object* c = ExistingContainer())
    for (Object* child : c->children())
      if (!child->destroyed())
        if (auto* bar = child->GetComponent<PanelShowUseItem>(); bar && !bar->spare_) bars.push_back(bar);
  return bars;
}

// A bar that is playing its closing still counts, which lets a pickup taken at that moment reopen
// it instead of adding a second bar of the same kind.
PanelShowUseItem* PanelShowUseItem::Find(TypeItems kind) {
  Object* c = ExistingContainer();
  if (!c) return nullptr;
  for (Object* child : c->children())
    if (!child->destroyed())
      if (auto* bar = child->GetComponent<PanelShowUseItem>(); bar && !bar->spare_ && bar->codeItemNow == kind)
        return bar;
  return nullptr;
}

// The column has to match because the two layouts are mirrored; a left bar can't stand in for a
// right one.
PanelShowUseItem* PanelShowUseItem::Spare(Object* container, bool rightColumn) {
  for (Object* child : container->children())
    if (!child->destroyed())
      if (auto* bar = child->GetComponent<PanelShowUseItem>(); bar && bar->spare_ && bar->rightColumn_ == rightColumn)
        return bar;
  return nullptr;
}

// Copies the column's prototype, or builds a plain bar if there is none. Both callers hold a
// BuildScope around this and fill in the bar's fields before it closes.
PanelShowUseItem* PanelShowUseItem::Make(Object* container, bool rightColumn) {
  Object* proto = rightColumn ? Modules::panelShowEatItemsRight : Modules::panelShowEatItemsLeft;
  Object* obj = proto ? CopyOfTemplate(proto, container) : nullptr;
  if (!obj) {
    obj = BuildPowerBar(container->world(), rightColumn);
    obj->SetParent(container, false);
  }
  auto* bar = obj->AddComponent<PanelShowUseItem>();
  bar->rightColumn_ = rightColumn;
  return bar;
}

void PanelShowUseItem::MakeSpares(Object* container, bool rightColumn, int count) {
  // Counts the spares already there, so a repeated call adds only what is missing.
  int have = 0;
  for (Object* child : container->children())
    if (!child->destroyed())
      if (auto* bar = child->GetComponent<PanelShowUseItem>(); bar && bar->spare_ && bar->rightColumn_ == rightColumn)
        ++have;
  for (; have < count; ++have) {
    PanelShowUseItem* bar = nullptr;
    {
      vg::World::BuildScope scope(container->world());
      bar = Make(container, rightColumn);
      // Set before the bar wakes: OnEnable then returns at once and starts neither the fall nor
      // the time.
      bar->spare_ = true;
      bar->gameObject()->SetActive(true);  // woken now, with everything under it
    }
    bar->Retire();
  }
}

// Turns a retired bar back into a fresh one before it is shown. Clearing initialised_ is what
// makes the next OnEnable set up the time and the fall again; rightColumn_ stays, since the layout
// doesn't change.
void PanelShowUseItem::Rearm() {
  CancelInvoke();
  totalTime_ = runTimeCool_ = 0;
  handleContent_ = true;
  closing_ = initialised_ = settling_ = spare_ = false;
  fallSpeed_ = 0;
  ClearTrigger(gameObject(), "TriOpen");
  ClearTrigger(gameObject(), "TriClose");
}

void PanelShowUseItem::Retire() {
  // Without this a pending DestroyPanel could run later, when the bar may already be serving
  // another power-up.
  CancelInvoke();
  closing_ = true;
  spare_ = true;
  gameObject()->SetActive(false);
}

void PanelShowUseItem::OnEnable() {
  // Runs its setup once per use. Spares are left alone, and a bar hidden and shown again within
  // one use keeps its remaining time.
  if (initialised_ || spare_) return;
  initialised_ = true;
  imgProgressBar_ = ChildComponent<ui::Image>(gameObject(), "RunTime");
  Push();
  ResetTime(timeUseItem);
}

void PanelShowUseItem::ResetTime(vg::Vec2 range) {
  timeUseItem = range;
  const float drawn = vg::Random::Range(range.x, range.y);
  // The drawn time is rounded to whole seconds before it becomes a count of steps, so 11.7 gives
  // 12. A result of 0 or less becomes 0 steps, and the bar then closes on its next FixedUpdate.
  const int seconds = static_cast<int>(std::nearbyint(drawn));
  totalTime_ = std::max(0, SecondsToTimePerFrame(seconds));
  runTimeCool_ = 0;
}

void PanelShowUseItem::RemovePanel(bool handleContentInput) {
  // Does not close the bar itself: it moves the count to its end, and the next FixedUpdate closes
  // the bar with the usual animation. Passing false keeps DestroyPanel from publishing the end of
  // the power-up, even if the closing has already begun.
  handleContent_ = handleContentInput;
  runTimeCool_ = totalTime_;
}

void PanelShowUseItem::ShowFill(float share) {
  if (imgProgressBar_) imgProgressBar_->fillAmount = share;
}

void PanelShowUseItem::Push() {
  settling_ = true;
  fallSpeed_ = pushSpeed;
}

void PanelShowUseItem::Settle(float dt) {
  if (!settling_) return;
  // A reference, so the writes below move the bar directly. The column's x is taken at once; only
  // the height is animated.
  vg::Vec3& p = transform().localPosition;
  const Vec2 target = BarSlotPosition(numberSlot);
  p.x = target.x;
  if (p.y <= target.y) {  // on its row (or below it, which a push never causes): rest there
    p.y = target.y;
    settling_ = false;
    return;
  }
  fallSpeed_ += settleAcceleration * dt;
  // Limited to the row, so a long step can't carry the bar past it: at 3 units above the row with
  // a fall of 5, it lands on the row.
  p.y = std::max(target.y, p.y - fallSpeed_ * dt);
  if (p.y <= target.y) settling_ = false;
}

void PanelShowUseItem::FixedUpdate() {
  if (gameObject()->destroyed()) return;
  if (Modules::statusGame == StatusGame::over) {
    // The run is over: no end handling (the continue rules clear the flags), no closing.
    Retire();
    return;
  }
  // Comes before the closing test so that a bar still falls to its row while it closes.
  Settle(world().time.fixedDeltaTime);
  if (closing_) return;
  // A total of 0 skips this block, which also keeps the division below away from zero.
  if (runTimeCool_ < totalTime_) {
    // Flying carries the hero past the others' time: they wait unless the flight is theirs.
    if (FlightKind(codeItemNow) || (Modules::statusGame == StatusGame::play && !ClimbActive())) ++runTimeCool_;
    // The share of time left: with 500 steps in total and 125 gone the bar shows 0.75.
    ShowFill(static_cast<float>(totalTime_ - runTimeCool_) / static_cast<float>(totalTime_));
  }
  if (runTimeCool_ >= totalTime_) {
    // Set first, so later steps return early and the close is scheduled only once. The delay
    // leaves time for the animation before DestroyPanel hides the bar.
    closing_ = true;
    ShowFill(0);
    SetTrigger(gameObject(), "TriClose");
    Invoke(kBarCloseDelay, [this] { DestroyPanel(); });
  }
}

void PanelShowUseItem::Reopen(vg::Vec2 range) {
  // Taken again while closing: the bar (and with it the power-up) carries on.
  if (closing_) {
    // Cancels the scheduled DestroyPanel, which would otherwise hide the bar shortly after it was
    // taken again.
    CancelInvoke();
    closing_ = false;
  }
  // Undoes an earlier RemovePanel(false): the renewed power-up must be ended normally when its
  // time runs out.
  handleContent_ = true;
  gameObject()->SetActive(true);
  ClearTrigger(gameObject(), "TriOpen");
  ClearTrigger(gameObject(), "TriClose");
  SetTrigger(gameObject(), "TriOpen");
  // The new time replaces what was left and is not added to it.
  ResetTime(range);
  ShowFill(1);
}

void PanelShowUseItem::DestroyPanel() {
  if (gameObject()->destroyed()) return;
  // Published while the bar still holds its slot and kind. Flights are left out because they end
  // on their own.
  if (handleContent_ && EndsWithBar(codeItemNow)) Publish(events::PowerUpTimeUp{codeItemNow});
  if (gameObject()->destroyed()) return;  // the hero's end handling may have ended the run
  const bool right = numberSlot % 2 != 0;
  for (PanelShowUseItem* other : All()) {
    // Only bars above this one in the same column move. If slot 3 of 1, 3 and 5 closes, 5 becomes
    // 3 and falls one row, while 1 and the even slots stay put.
    if (other == this || other->numberSlot <= numberSlot || (other->numberSlot % 2 != 0) != right) continue;
    other->numberSlot -= 2;
    other->Push();
  }
  Retire();
}

// The returned bar belongs to the container and may later serve another kind, so a caller that
// keeps the pointer should compare codeItemNow before using it.
PanelShowUseItem* SetPanelShowItem(TypeItems codeItem, vg::TextureId icon, Vec2 duration) {
  if (PanelShowUseItem* shown = PanelShowUseItem::Find(codeItem)) {
    shown->Reopen(duration);
    return shown;
  }
  std::vector<int> used;
  // Bars that are closing are included, since they occupy their row until DestroyPanel runs.
  for (PanelShowUseItem* bar : PanelShowUseItem::All()) used.push_back(bar->numberSlot);
  const bool consumables = Modules::totalHeadStart > 0 || Modules::totalScoreBooster > 0;
  const int slot = ChooseBarSlot(used, consumables);
  const bool right = slot % 2 != 0;

  Object* container = Container();
  vg::World& w = container->world();
  PanelShowUseItem* bar = PanelShowUseItem::Spare(container, right);
  {
    vg::World::BuildScope scope(w);
    Object* obj = nullptr;
    if (bar) {
      // Done while the spare is still hidden, so that SetActive at the end of the block finds it
      // ready for a new setup.
      bar->Rearm();
    } else {
      bar = PanelShowUseItem::Make(container, right);
    }
    obj = bar->gameObject();
    const Vec2 at = BarSlotPosition(slot);
    obj->transform.localPosition = {at.x, at.y, 0};
    obj->transform.localRotation = {};
    bar->numberSlot = slot;
    bar->codeItemNow = codeItem;
    bar->timeUseItem = duration;
    if (auto* img = ChildComponent<ui::Image>(obj, "Icon")) img->texture = icon;
    if (auto* fill = ChildComponent<ui::Image>(obj, "RunTime")) fill->fillAmount = 1;
    // Shows one board fewer than the total, so 3 gives "2". Other kinds get an empty text, which
    // also wipes the number a reused bar showed before.
    if (auto* number = ChildComponent<ui::Text>(obj, "Number"))
      number->SetText(codeItem == TypeItems::hoverboard ? std::to_string(Modules::totalSkis - 1) : std::string());
    obj->SetActive(true);  // last: a kept bar starts from the fields above
  }
  // Follows the end of the scope, so the trigger reaches a bar that has its fields and is active.
  SetTrigger(bar->gameObject(), "TriOpen");
  return bar;
}

// Makes the objects ahead of the run, so that a pickup can usually reuse one. It can be called
// again and only tops up the spares; without a container or a pop-up parent that part is skipped.
void PrepareRunPanels() {
  // Enough for the pickups that overlap in a run; more are made when a run needs them.
  constexpr int kBarsPerColumn = 3, kPopups = 2;
  if (Object* container = ExistingContainer()) {
    PanelShowUseItem::MakeSpares(container, false, kBarsPerColumn);
    PanelShowUseItem::MakeSpares(container, true, kBarsPerColumn);
  }
  Object* parent = Alive(Modules::containEffectAddPoint) ? Modules::containEffectAddPoint : nullptr;
  if (!parent) return;
  int have = 0;
  for (Object* child : parent->children())
    if (!child->destroyed() && child->name == kTemplateEffectAddPoint)
      if (auto* r = child->GetComponent<TimedRemoval>(); r && r->spare) ++have;
  for (; have < kPopups; ++have) {
    Object* obj = nullptr;
    {
      vg::World::BuildScope scope(parent->world());
      obj = Modules::panelEffectAddPoint ? CopyOfTemplate(Modules::panelEffectAddPoint, parent) : nullptr;
      if (!obj) {
        obj = BuildEffectAddPoint(parent->world());
        obj->SetParent(parent, false);
      }
      obj->SetActive(true);
      obj->AddComponent<TimedRemoval>()->spare = true;
    }
    // Hidden only after the scope has closed, so the pop-up has been active once before its first
    // real use.
    obj->SetActive(false);
  }
}

// ---- "+N" -----------------------------------------------------------------------------------

Object* ShowPanelEffectAddPoint(int pointAdd, vg::Vec3 location, Object* parent, float timeDestroy) {
  vg::World* wp = parent ? &parent->world() : vg::World::CurrentOrNull();
  if (!wp) return nullptr;
  vg::World& w = *wp;
  Object* obj = SparePopup(parent);
  {
    vg::World::BuildScope scope(w);
    // Without a parent SparePopup finds nothing, so a new pop-up is made; the prototype comes
    // first and the built-in look is the fallback.
    if (!obj) obj = Modules::panelEffectAddPoint ? CopyOfTemplate(Modules::panelEffectAddPoint, parent) : nullptr;
    if (!obj) {
      obj = BuildEffectAddPoint(w);
      if (parent) obj->SetParent(parent, false);
    }
    obj->SetActive(true);
    obj->transform.localPosition = location;
    obj->transform.localRotation = {};
    if (auto* text = ChildComponent<ui::Text>(obj, "TextXPoint")) {
      // The sign is placed first and the digits follow from the second character, so 250 reads
      // "+250". Sixteen characters are enough for the sign and any 32-bit int.
      char buf[16] = {'+'};
      const char* end = std::to_chars(buf + 1, buf + sizeof buf, pointAdd).ptr;
      text->SetText(std::string_view(buf, static_cast<size_t>(end - buf)));
    }
    auto* removal = obj->GetComponent<TimedRemoval>();
    // A pop-up fresh from its prototype or builder has no timer yet; a reused one keeps its own.
    if (!removal) removal = obj->AddComponent<TimedRemoval>();
    removal->After(timeDestroy);
  }
  return obj;
}

// ---- Builders -------------------------------------------------------------------------------

namespace {

// A soft white ring for the radial fill, made once.
vg::TextureId RingTexture() {
  static const vg::TextureId id = [] {
    const int n = 96;
    vg::Image img(n, n, 4);
    // With n = 96 the radii are 46.5 and 46.5 - 13.44 = 33.06, a band about 13 pixels wide, with a
    // soft edge one pixel wide on each side.
    const float c = (n - 1) * 0.5f, outer = n * 0.5f - 1.5f, inner = outer - n * 0.14f;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float d = std::hypot(x - c, y - c);
        const float a = vg::Clamp01(outer - d + 0.5f) * vg::Clamp01(d - inner + 0.5f);
        uint8_t* px = img.Row(y) + x * 4;
        px[0] = px[1] = px[2] = 255;
        px[3] = static_cast<uint8_t>(a * 255 + 0.5f);
      }
    return vg::TextureRegistry::Get().Create(std::move(img));
  }();
  return id;
}

vg::TextStyle NumberStyle(float size, vg::HAlign h) {
  vg::TextStyle s;
  s.font.family = "title";
  s.size = size;
  s.halign = h;
  s.valign = vg::VAlign::Middle;
  s.wrap = false;
  return s;
}

vg::ClipPtr RiseClip() {
  static vg::ClipPtr clip = [] {
    // The text rises 44 units in half a second, stays opaque for the first 0.3 s and fades over
    // the rest. The keys address the child by name, so it must stay "TextXPoint" in the builder as
    // well.
    vg::ClipPtr c = vg::MakeClip("Rise");
    c->Key("TextXPoint", vg::AnimProperty::PositionY, 0, 0, vg::Interp::Smooth)
        .Key("TextXPoint", vg::AnimProperty::PositionY, 0.5f, 44);
    c->Key("TextXPoint", vg::AnimProperty::ColorA, 0, 1).Key("TextXPoint", vg::AnimProperty::ColorA, 0.3f, 1);
    c->Key("TextXPoint", vg::AnimProperty::ColorA, 0.5f, 0);
    return c;
  }();
  return clip;
}

}  // namespace

// The children's names are a contract: "Icon", "RunTime" and "Number" are looked up by name when a
// bar is filled in, and a renamed child would silently stay unset.
Object* BuildPowerBar(vg::World& world, bool rightColumn, const PowerBarLook& look) {
  vg::World::BuildScope scope(world);
  Object* root = world.CreateObject(rightColumn ? kTemplateBarRight : kTemplateBarLeft);
  auto* rect = root->AddComponent<ui::RectTransform>();
  // Bottom-left corner at the slot position, measured from the container's bottom centre.
  rect->Apply({{0.5f, 0}, {0.5f, 0}, {0, 0}, {0, 0}, kBarSize});
  root->AddComponent<ui::Image>()->color = look.panel;
  ui::AddDialogAnimator(root);

  const float h = kBarSize.y, pad = 4, iconSize = h - 2 * pad;
  // The icon at the screen edge of its column, the time bar towards the middle.
  const Vec2 side = rightColumn ? ui::kRight : ui::kLeft;
  const float iconX = rightColumn ? -pad : pad;
  ui::CreateImage(root, "Icon", ui::Layout::At({iconX, 0}, {iconSize, iconSize}, side));
  if (look.fill == ui::Image::Fill::Radial360) {
    ui::Image* back = ui::CreateImage(root, "RunTimeBack", ui::Layout::At({iconX, 0}, {h, h}, side), look.track,
                                      RingTexture());
    back->raycastTarget = false;
    ui::Image* fill = ui::CreateImage(root, "RunTime", ui::Layout::At({iconX, 0}, {h, h}, side), look.bar,
                                      RingTexture());
    fill->fill = ui::Image::Fill::Radial360;
    fill->fillOrigin = ui::Image::Origin::Top;
    fill->raycastTarget = false;
  } else {
    // The bar ends 2 * pad from the inner edge and starts h + pad from the icon's edge. The icon
    // ends at h - pad, so a gap of 2 * pad = 8 units remains between them.
    const float barW = kBarSize.x - h - 3 * pad;
    const Vec2 other = rightColumn ? ui::kLeft : ui::kRight;
    const float barX = rightColumn ? 2 * pad : -2 * pad;
    ui::CreateImage(root, "RunTimeBack", ui::Layout::At({barX, -9}, {barW, 12}, other), look.track)->raycastTarget =
        false;
    ui::Image* fill = ui::CreateImage(root, "RunTime", ui::Layout::At({barX, -9}, {barW, 12}, other), look.bar);
    fill->fill = ui::Image::Fill::Horizontal;
    // The filled part is anchored at the icon's side in both columns, so the bar shrinks towards
    // its icon.
    fill->fillOrigin = rightColumn ? ui::Image::Origin::Right : ui::Image::Origin::Left;
    fill->raycastTarget = false;
  }
  // The count of boards left, beside the icon in the upper half.
  const float numberX = rightColumn ? -(h + pad) : h + pad;
  ui::CreateText(root, "Number", ui::Layout::At({numberX, 10}, {90, 32}, side), "",
                 NumberStyle(30, rightColumn ? vg::HAlign::Right : vg::HAlign::Left), look.number);
  root->GetComponent<ui::Image>()->raycastTarget = false;
  return root;
}

Object* BuildEffectAddPoint(vg::World& world, const PowerBarLook& look) {
  vg::World::BuildScope scope(world);
  Object* root = world.CreateObject(kTemplateEffectAddPoint);
  root->AddComponent<ui::RectTransform>()->Apply(ui::Layout::At({0, 0}, {160, 60}));
  ui::CreateText(root, "TextXPoint", ui::Layout::At({0, 0}, {160, 60}), "", NumberStyle(34, vg::HAlign::Center),
                 look.pointText);
  auto* anim = root->AddComponent<vg::Animator>();
  anim->AddState("Rise", RiseClip());
  return root;
}

namespace {
void RegisterBuilders(const PowerBarLook& look, bool keepExisting) {
  auto add = [&](const char* name, vg::Builder builder) {
    if (!keepExisting || !vg::Templates::Has(name)) vg::Templates::Register(name, std::move(builder));
  };
  // The look is captured by value because the builder runs later, when the caller's object may be
  // gone.
  add(kTemplateBarRight, [look](vg::World& w) { return BuildPowerBar(w, true, look); });
  add(kTemplateBarLeft, [look](vg::World& w) { return BuildPowerBar(w, false, look); });
  add(kTemplateEffectAddPoint, [look](vg::World& w) { return BuildEffectAddPoint(w, look); });
}
}  // namespace

void RegisterRunPanelTemplates(const PowerBarLook& look) { RegisterBuilders(look, false); }

void CreateRunPanelPrototypes(Object* holder) {
  if (!holder) return;
  // Registers the default look only for names that have no builder yet, so a look set earlier
  // through RegisterRunPanelTemplates is kept.
  RegisterBuilders({}, true);
  vg::World& w = holder->world();
  auto make = [&](const char* name) {
    Object* proto = w.Instantiate(name, holder);
    if (proto) proto->SetActive(false);
    return proto;
  };
  // Modules keeps plain pointers to these hidden objects, so the holder has to live as long as
  // they are used. Call this before PrepareRunPanels, whose spares otherwise get the built-in
  // default look.
  Modules::panelShowEatItemsRight = make(kTemplateBarRight);
  Modules::panelShowEatItemsLeft = make(kTemplateBarLeft);
  Modules::panelEffectAddPoint = make(kTemplateEffectAddPoint);
}

Object* CreateEatItemsColumn(Object* parent, const ui::Layout& layout, float width) {
  Object* column = ui::CreateRect(parent, "containMesItems", layout);
  const float span = kBarRightX + kBarSize.x - kBarLeftX;  // 980
  // Slot positions are in units of the full 980 span, so the whole column is scaled to fit: a
  // width of 490 gives 0.5. A width of 0 or less leaves the scale at 1.
  const float scale = width > 0 ? width / span : 1;
  column->transform.localScale = {scale, scale, 1};
  // From here on new bars go into this column, replacing any container registered before.
  Modules::containMesItems = column;
  return column;
}

}  // namespace velgrim
