/*
 * Builds the shared widgets of the flow's pages by wrapping the engine's create functions with one
 * set of fonts, colours and rounded textures. Style feeds Label, and RoundFor feeds Card and
 * Button, which CloseCross builds on in turn. Each builder attaches its result to the given parent
 * and returns a plain pointer for further adjustment.
 */
#include "game/flow/flow_widgets.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"

namespace velgrim::flowui {

namespace ui = vg::ui;
using ui::Layout;

vg::TextStyle Style(float size, vg::HAlign h, bool title, bool wrap) {
  vg::TextStyle s;
  s.font.family = title ? "title" : "body";
  s.size = size;
  s.halign = h;
  s.valign = vg::VAlign::Middle;
  s.wrap = wrap;
  s.bestFit = true;
  return s;
}

ui::Text* Label(vg::Object* parent, const char* name, const Layout& l, float size, vg::Color c, vg::HAlign h,
                bool title, bool wrap) {
  return ui::CreateText(parent, name, l, "", Style(size, h, title, wrap), c);
}

ui::Image* Icon(vg::Object* parent, const char* name, const Layout& l, vg::TextureId tex, vg::Color c) {
  ui::Image* img = ui::CreateImage(parent, name, l, c, tex);
  // Icons often lie on buttons; as raycast targets they would catch the press meant for the button
  // below.
  img->raycastTarget = false;
  return img;
}

vg::TextureId RoundFor(const Layout& l, float radius) {
  // The texture is made for the layout's sizeDelta, cut to whole units, so a stretched layout such
  // as Fill does not give its real size here.
  return art::Rounded(static_cast<int>(l.sizeDelta.x), static_cast<int>(l.sizeDelta.y), radius);
}

vg::Object* Card(vg::Object* parent, const char* name, const Layout& l) {
  vg::Object* card = ui::CreateImage(parent, name, l, kCard, RoundFor(l, 22))->gameObject();
  ui::CreateImage(card, "Edge", Layout::TopRow(8, 4, 40, 40), kCardEdge, art::Rounded(64, 4, 2))->raycastTarget = false;
  return card;
}

ui::Button* Button(vg::Object* parent, const char* name, const Layout& l, vg::Color bg, std::function<void()> onClick,
                   bool clickSound) {
  ui::Button* b = ui::CreateButton(parent, name, l, "", std::move(onClick), bg);
  // The corner follows the shorter side: a 138 x 48 button gets a radius of 14.4.
  b->gameObject()->GetComponent<ui::Image>()->texture = RoundFor(l, std::min(l.sizeDelta.x, l.sizeDelta.y) * 0.3f);
  b->playClickSound = clickSound;
  return b;
}

// Depends on the child named "Label" that CreateButton makes; renaming it yields null here, which
// CloseCross dereferences.
ui::Text* ButtonLabel(ui::Button* b) { return TextOf(b->gameObject()->Find("Label")); }

ui::Button* CloseCross(vg::Object* card, const char* name, std::function<void()> onClick) {
  ui::Button* close = Button(card, name, Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed, std::move(onClick), false);
  ButtonLabel(close)->SetText("X");
  return close;
}

void Pulse(vg::Object* o, float period, float amount) {
  vg::ClipPtr clip = vg::MakeClip("Pulse");
  // With the defaults the scale goes from 1 to 1.08 at 0.6 s and back to 1 at 1.2 s. Equal first
  // and last keys let the loop join without a jump.
  clip->Scale("", 0, {1, 1, 1}, vg::Interp::Smooth)
      .Scale("", period * 0.5f, {1 + amount, 1 + amount, 1}, vg::Interp::Smooth)
      .Scale("", period, {1, 1, 1});
  auto* anim = o->AddComponent<vg::Animator>();
  // Unscaled time keeps the pulse going when the game's time is slowed or stopped.
  anim->useUnscaledTime = true;
  anim->AddState("Pulse", clip, true);
}

ui::Text* Counter(vg::Object* bar, const char* name, float x, vg::TextureId icon, vg::Color tint, vg::Vec2 iconSize,
                  vg::Object** holder) {
  vg::Object* box = ui::CreateRect(bar, name, Layout::At({x, 0}, {140, 44}, ui::kLeft));
  Icon(box, "Icon", Layout::At({4, 0}, iconSize, ui::kLeft), icon, tint);
  if (holder) *holder = box;
  // A 34 wide icon starting at 4 ends at 38, and the number starts at 46, leaving a gap of 8.
  return Label(box, "Value", Layout::Fill(iconSize.x + 12, 0, 4, 0), 24, vg::Color::White(), vg::HAlign::Left);
}

}  // namespace velgrim::flowui
