/*
 * Builds interface trees out of world objects and components. CreateCanvas starts a tree from a
 * World, and the other builders hang nodes below a parent, which they dereference at once, so it
 * must not be null. They get their node from NewNode while holding a World::BuildScope, and
 * composite widgets call the simpler builders, so these scopes nest. Colours and styles come from
 * one shared theme, read at build time.
 */
#include "engine/ui/build.h"

#include "engine/anim/animator.h"

namespace vg::ui {

// The theme is created on first use and handed out by mutable reference. Default arguments in the
// header are evaluated at each call, so a change here reaches widgets built afterwards.
Theme& DefaultTheme() {
  static Theme t;
  return t;
}

namespace {
// Opens no BuildScope itself; each caller already holds one. The RectTransform is in place before
// callers add their graphic or widget component.
Object* NewNode(Object* parent, std::string name, const Layout& layout) {
  Object* o = parent->world().CreateObject(std::move(name), parent);
  o->AddComponent<RectTransform>()->Apply(layout);
  return o;
}
}  // namespace

Canvas* CreateCanvas(World& world, std::string name, int sortingOrder) {
  AnimationSystem::Install(world);  // before any dialog animator needs it mid-frame
  World::BuildScope scope(world);
  Object* o = world.CreateObject(std::move(name));
  auto* c = o->AddComponent<Canvas>();
  c->sortingOrder = sortingOrder;
  return c;
}

Object* CreateRect(Object* parent, std::string name, const Layout& layout) {
  World::BuildScope scope(parent->world());
  return NewNode(parent, std::move(name), layout);
}

Image* CreateImage(Object* parent, std::string name, const Layout& layout, Color color, TextureId texture) {
  World::BuildScope scope(parent->world());
  auto* img = NewNode(parent, std::move(name), layout)->AddComponent<Image>();
  img->color = color;
  img->texture = texture;
  return img;
}

Text* CreateText(Object* parent, std::string name, const Layout& layout, std::string_view text,
                 const TextStyle& style, Color color) {
  World::BuildScope scope(parent->world());
  auto* t = NewNode(parent, std::move(name), layout)->AddComponent<Text>();
  t->style = style;
  t->color = color;
  t->SetText(text);
  return t;
}

Button* CreateButton(Object* parent, std::string name, const Layout& layout, std::string_view label,
                     std::function<void()> onClick, Color background) {
  World::BuildScope scope(parent->world());
  Object* o = NewNode(parent, std::move(name), layout);
  auto* bg = o->AddComponent<Image>();
  bg->color = background;
  auto* b = o->AddComponent<Button>();
  b->targetGraphic = bg;
  // An empty function is not stored, since calling an empty std::function throws.
  if (onClick) b->onClick.push_back(std::move(onClick));
  const Theme& th = DefaultTheme();
  // The theme's label style does not wrap and uses best fit, so a long label shrinks from 24 down
  // to 12 pixels at most.
  CreateText(o, "Label", Layout::Fill(10, 4, 10, 4), label, th.labelStyle, th.textColor);
  return b;
}

Toggle* CreateToggle(Object* parent, std::string name, const Layout& layout, std::string_view label, bool on) {
  World::BuildScope scope(parent->world());
  const Theme& th = DefaultTheme();
  Object* o = NewNode(parent, std::move(name), layout);
  auto* hit = o->AddComponent<Image>();
  hit->color = Color::Clear();  // the whole row answers, not just the box
  // A row without a positive sizeDelta.y, such as a stretched one, gives no height to scale from,
  // so 40 is used. With h = 40 the box is 32 wide, the check is inset 6.4 per side and so 19.2
  // wide, and the label is inset by 40 to clear the box.
  float h = layout.sizeDelta.y > 0 ? layout.sizeDelta.y : 40;
  auto* box = CreateImage(o, "Box", {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {h * 0.8f, h * 0.8f}}, th.fieldColor);
  auto* check = CreateImage(box->gameObject(), "Check", Layout::Fill(h * 0.16f, h * 0.16f, h * 0.16f, h * 0.16f),
                            th.accentColor);
  check->raycastTarget = false;
  TextStyle st = th.bodyStyle;
  st.wrap = false;
  CreateText(o, "Label", Layout::Fill(h, 0, 0, 0), label, st, th.textColor);
  auto* t = o->AddComponent<Toggle>();
  t->targetGraphic = box;
  t->checkmark = check;
  // Applied after the checkmark is assigned, so the toggle already has the graphic that shows its
  // state.
  t->SetIsOn(on, false);
  return t;
}

Slider* CreateSlider(Object* parent, std::string name, const Layout& layout, float minValue, float maxValue,
                     float value, bool wholeNumbers) {
  World::BuildScope scope(parent->world());
  const Theme& th = DefaultTheme();
  Object* o = NewNode(parent, std::move(name), layout);
  auto* hit = o->AddComponent<Image>();
  hit->color = Color::Clear();
  float h = layout.sizeDelta.y > 0 ? layout.sizeDelta.y : 40;
  // Track and fill share this bar, the middle fifth of the row's height: 8 pixels in a 40 pixel
  // row.
  Layout bar{{0, 0.4f}, {1, 0.6f}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
  CreateImage(o, "Track", bar, th.trackColor)->raycastTarget = false;
  auto* fill = CreateImage(o, "Fill", bar, th.accentColor);
  fill->raycastTarget = false;
  // Height is 0.8 of the row through the anchors and width is 0.8 of h, so the handle is square
  // (32 x 32 at 40) only when the row really is h high.
  auto* handle = CreateImage(o, "Handle", {{0, 0.1f}, {0, 0.9f}, {0.5f, 0.5f}, {0, 0}, {h * 0.8f, 0}}, Color::White());
  // Track, fill and handle all decline raycasts, leaving the clear image on the row to take them;
  // the handle is still the graphic that gets tinted.
  handle->raycastTarget = false;
  auto* s = o->AddComponent<Slider>();
  s->minValue = minValue;
  s->maxValue = maxValue;
  s->wholeNumbers = wholeNumbers;
  s->fillRect = RectOf(fill->gameObject());
  s->handleRect = RectOf(handle->gameObject());
  s->targetGraphic = handle;
  // Comes last so that the range, whole-number mode and both rects are set before the value is
  // applied.
  s->SetValue(value, false);
  return s;
}

ScrollList* CreateScrollList(Object* parent, std::string name, const Layout& layout, Color background) {
  World::BuildScope scope(parent->world());
  Object* o = NewNode(parent, std::move(name), layout);
  o->AddComponent<Image>()->color = background;  // also what a drag between rows lands on
  auto* list = o->AddComponent<ScrollList>();
  // No pointer to this child is stored here, unlike the slider's parts, so keep its name and its
  // place directly under the list.
  NewNode(o, "Content", Layout::TopRow(0, 0));
  return list;
}

InputField* CreateInputField(Object* parent, std::string name, const Layout& layout, std::string_view placeholder,
                             const TextStyle& style) {
  World::BuildScope scope(parent->world());
  const Theme& th = DefaultTheme();
  Object* o = NewNode(parent, std::move(name), layout);
  auto* bg = o->AddComponent<Image>();
  bg->color = th.fieldColor;
  TextStyle st = style;
  // Overrides the caller's style to keep the field on one vertically centred line. Text and
  // placeholder share this style and the same insets, so they line up.
  st.wrap = false;
  st.valign = VAlign::Middle;
  auto* text = CreateText(o, "Text", Layout::Fill(12, 4, 12, 4), "", st, th.fieldTextColor);
  // A child of the text rather than of the field, so it is placed within the text's inset rect; 2
  // pixels wide and 0.6 of that rect's height.
  auto* caret = CreateImage(text->gameObject(), "Caret", {{0, 0.2f}, {0, 0.8f}, {0.5f, 0.5f}, {0, 0}, {2, 0}},
                            th.fieldTextColor);
  caret->raycastTarget = false;
  CreateText(o, "Placeholder", Layout::Fill(12, 4, 12, 4), placeholder, st, th.placeholderColor);
  auto* f = o->AddComponent<InputField>();
  f->targetGraphic = bg;
  f->textComponent = text;
  // Looked up by name, so this string must match the one given to CreateText above.
  f->placeholder = o->Find("Placeholder")->GetComponent<Graphic>();
  f->caret = caret;
  return f;
}

TouchArea* CreateTouchArea(Object* parent, std::string name, const Layout& layout) {
  World::BuildScope scope(parent->world());
  return NewNode(parent, std::move(name), layout)->AddComponent<TouchArea>();
}

}  // namespace vg::ui
