/*
 * Builds the pieces the economy's pages share and drives the sideways-scrolling strip. The
 * builders return structs of text pointers that a page keeps and later refreshes through Show and
 * Localize. The bottom buttons leave a page by publishing an event or by opening another screen on
 * the stack. In the strip the content's x position is the only record of the scroll, and drags,
 * glides and ScrollIntoView change it through SetScrollOffset, which holds it within the ends.
 */
#include "game/economy/economy_widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/loading/icons.h"
#include "game/state/modules.h"
#include "game/ui/helpers/effect_up_score.h"
#include "game/ui/screens/screen.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim::econui {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;

TopBar BuildTopBar(vg::Object* root) {
  TopBar bar;
  vg::Object* o = ui::CreateImage(root, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  bar.coins = Counter(o, "Coins", 12, art::Coin(), kGold, {34, 34});
  bar.keys = Counter(o, "Keys", 160, art::Key(), kKey, {48, 24});
  vg::Object* best = ui::CreateRect(o, "Best", Layout::At({-12, 0}, {150, 56}, ui::kRight));
  bar.bestLabel = Label(best, "Label", Layout::TopRow(2, 22), 14, kSoft, vg::HAlign::Right);
  bar.best = Label(best, "Value", Layout::TopRow(22, 32), 24, kGold, vg::HAlign::Right);
  bar.bestEffect = bar.best->gameObject()->AddComponent<EffectUpScore>();
  return bar;
}

void TopBar::Show(bool countBest) const {
  SetText(coins, std::to_string(Modules::totalCoin));
  SetText(keys, std::to_string(Modules::totalKey));
  Localize(bestLabel, AllLanguages::playHighScore);
  AlignOnScreen(bestLabel, vg::HAlign::Right);
  // Counting up is for opening a page; a refresh after a balance change passes false and the
  // number is written at once, without running the effect again.
  if (countBest && bestEffect)
    bestEffect->StartEffect(Modules::totalScore);
  else
    SetText(best, std::to_string(static_cast<long long>(std::nearbyint(Modules::totalScore))));
}

BottomButtons BuildBottomButtons(vg::Object* root, const char* prefix, Screen* page) {
  BottomButtons b;
  const std::string p = prefix;
  ui::Button* home = Button(root, (p + "Home").c_str(), Layout::At({-156, 24}, {140, 60}, ui::kBottom), kBlue, GoHome);
  Icon(home->gameObject(), "Icon", Layout::At({12, 0}, {30, 30}, ui::kLeft), art::Home());
  b.home = ButtonLabel(home);
  // The icon covers 12 to 42 from the left edge, so the label starts at 46 to stay clear of it.
  ui::RectOf(home->gameObject()->Find("Label"))->Apply(Layout::Fill(46, 4, 8, 4));
  ui::Button* play = Button(root, (p + "Play").c_str(), Layout::At({0, 24}, {150, 60}, ui::kBottom), kGreen, PlayNow);
  b.play = ButtonLabel(play);
  ui::Button* rank = Button(root, (p + "Rank").c_str(), Layout::At({156, 24}, {140, 60}, ui::kBottom), kBlue,
                            [page] { OpenRanks(page); });
  b.rank = ButtonLabel(rank);
  return b;
}

void BottomButtons::Localize() const {
  velgrim::Localize(home, AllLanguages::playGoHome);
  velgrim::Localize(play, AllLanguages::menuPlay);
  velgrim::Localize(rank, AllLanguages::menuTopRun);
}

void GoHome() { Publish(events::MainPageRequested{}); }

void PlayNow() {
  // Set before the event goes out, so that whoever handles it already finds the flag.
  Modules::autoTapPlay = true;
  Publish(events::MainPageRequested{});
}

void OpenRanks(Screen* from) {
  ScreenStack* screens = ScreenStack::Current();
  // Checked before the page is hidden; otherwise a missing leaderboards screen would leave the
  // player with nothing open.
  if (!screens || !screens->Has("Leaderboards")) return;
  if (from) from->Hide();
  screens->Open("Leaderboards");
}

vg::TextureId ChestIcon() {
  // Painted and registered on the first call only; the static keeps the id, so later calls add no
  // further textures.
  static const vg::TextureId id = [] {
    IconPainter p(64, 64);
    p.Rect(8, 18, 56, 58, {0, 0, 0, 60}, 8);
    p.Rect(6, 14, 58, 54, {128, 64, 217, 255}, 8);
    p.Rect(6, 14, 58, 26, {150, 86, 235, 255}, 8);
    p.Rect(27, 14, 37, 54, {255, 196, 32, 255});
    p.Rect(6, 24, 58, 30, {255, 196, 32, 255});
    p.Circle(32, 12, 7, {255, 214, 80, 255});
    return vg::TextureRegistry::Get().Create(p.image());
  }();
  return id;
}

ui::Text* PriceTag(vg::Object* parent, const char* name, const Layout& l, float size) {
  vg::Object* tag = ui::CreateRect(parent, name, l);
  Icon(tag, "Coin", Layout::At({0, 0}, {size, size}, ui::kLeft), art::Coin(), kGold);
  return Label(tag, "Price", Layout::Fill(size + 4, 0, 0, 0), size, vg::Color::White(), vg::HAlign::Left);
}

// ---- HorizontalStrip --------------------------------------------------------------------------

void HorizontalStrip::Awake() {
  // May run more than once: CreateHorizontalStrip calls it directly and SetContentWidth calls it
  // when content is not set yet. Once content is known it does nothing, so the scroll position
  // survives.
  if (content) return;
  vg::Object* c = object().Find("Content");
  if (!c) c = world().CreateObject("Content", gameObject());
  content = ui::RectOf(c);
  if (!content) content = c->AddComponent<ui::RectTransform>();
  // Pinned to the left, full height; its width is the content width.
  content->anchorMin = {0, 0};
  // Both x anchors are 0, so sizeDelta.x is the plain width, while the y anchors 0 and 1 make the
  // height follow the strip.
  content->anchorMax = {0, 1};
  content->pivot = {0, 0.5f};
  content->sizeDelta = {0, 0};
  content->SetAnchoredPosition({0, 0});
}

void HorizontalStrip::SetContentWidth(float width) {
  if (!content) Awake();
  content->sizeDelta.x = std::max(0.0f, width);
  // Sets the same offset again to clamp it, as narrower content may end before the current scroll
  // position.
  SetScrollOffset(scrollOffset());
}

float HorizontalStrip::contentWidth() const { return content ? content->sizeDelta.x : 0; }

float HorizontalStrip::viewportWidth() const {
  const ui::RectTransform* rt = ui::RectOf(gameObject());
  return rt ? rt->size().x : 0;
}

float HorizontalStrip::maxScroll() const { return std::max(0.0f, contentWidth() - viewportWidth()); }

float HorizontalStrip::scrollOffset() const { return content ? -content->anchoredPosition().x : 0; }

void HorizontalStrip::SetScrollOffset(float offset) {
  if (!content) return;
  // A NaN would pass through the clamp and stay in the position, from which the next offset is
  // read.
  if (!std::isfinite(offset)) offset = 0;
  // The offset is the content's x with its sign turned. Content 848 wide in a 456 viewport has a
  // maximum of 392, so an offset of 500 puts the content at x -392.
  content->SetAnchoredPosition({-std::clamp(offset, 0.0f, maxScroll()), content->anchoredPosition().y});
}

void HorizontalStrip::ScrollIntoView(float left, float right) {
  const float at = scrollOffset();
  // With a viewport of 456 at offset 0, showing 504 to 596 scrolls to 596 - 456 = 140. A range
  // already in view moves nothing.
  if (left < at)
    SetScrollOffset(left);
  else if (right > at + viewportWidth())
    SetScrollOffset(right - viewportWidth());
  // Ends a running glide, which would otherwise carry the range out of view again.
  velocity_ = 0;
}

void HorizontalStrip::OnBeginDrag(const ui::PointerEventData&) {
  dragging_ = true;
  velocity_ = 0;
  lastOffset_ = scrollOffset();
}

void HorizontalStrip::OnDrag(const ui::PointerEventData& ev) {
  // A finger moving left pulls the content left, showing cards further right.
  SetScrollOffset(scrollOffset() - ev.delta.x);
}

void HorizontalStrip::OnEndDrag(const ui::PointerEventData&) { dragging_ = false; }

void HorizontalStrip::OnDisable() {
  dragging_ = false;
  velocity_ = 0;
}

void HorizontalStrip::Update() {
  // Unscaled time keeps the strip moving while the game's time is stopped, and the cap keeps one
  // long frame from throwing the glide far. The zero check below also guards the division by dt.
  const float dt = std::min(world().time.unscaledDeltaTime, world().time.maximumDeltaTime);
  if (dt <= 0) return;
  float offset = scrollOffset();
  if (dragging_) {
    // Blends towards the speed of this frame: a frame of 0.02 s counts for 0.2, one of 0.1 s or
    // more replaces the old speed. A finger held still before letting go thus wears the speed
    // down, and the strip hardly glides.
    velocity_ = vg::Lerp(velocity_, (offset - lastOffset_) / dt, std::min(1.0f, dt * 10));
  } else if (velocity_ != 0) {
    const float before = offset;
    SetScrollOffset(offset + velocity_ * dt);
    offset = scrollOffset();
    // The power of dt makes the slowdown independent of the frame rate: two steps of 0.5 s each
    // leave about 0.367, together the same 0.135 as one step of a second.
    velocity_ *= std::pow(decelerationRate, dt);
    // An offset that did not move means the strip has reached an end, so the glide stops there.
    if (std::fabs(velocity_) < 1 || offset == before) velocity_ = 0;
  }
  lastOffset_ = offset;
}

HorizontalStrip* CreateHorizontalStrip(vg::Object* parent, const char* name, const Layout& l, vg::Color background) {
  vg::World::BuildScope scope(parent->world());
  vg::Object* o = ui::CreateImage(parent, name, l, background)->gameObject();
  auto* strip = o->AddComponent<HorizontalStrip>();
  ui::CreateRect(o, "Content", Layout::Fill());
  // Called by hand so that content is set when the strip is returned, and only after "Content"
  // exists, which Awake looks up by that name.
  strip->Awake();
  return strip;
}

}  // namespace velgrim::econui
