#pragma once
// Builders for interface trees: each makes an object (with its RectTransform) under a parent,
// the widget's parts as named children, and returns the widget component
// (its object: ->gameObject()). Looks come from the theme unless given.
//
//   ui::Canvas* canvas = ui::CreateCanvas(world, "MainCanvas");
//   Object* root = canvas->gameObject();
//   ui::Button* play = ui::CreateButton(root, "ButtonPlay", ui::Layout::At({0, 120}, {220, 64}, ui::kBottom),
//                                       "Play", [] { StartRun(); });
//   play->gameObject()->Find("Label")->GetComponent<ui::Text>()->SetText("Jouer");
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/world.h"
#include "engine/text/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/touch_area.h"

namespace vg::ui {

struct Theme {
  Color buttonColor{0.16f, 0.52f, 0.93f, 1};
  Color panelColor{0.12f, 0.14f, 0.2f, 0.96f};
  Color fieldColor{0.95f, 0.95f, 0.97f, 1};
  Color trackColor{0.3f, 0.33f, 0.4f, 1};
  Color accentColor{1.0f, 0.72f, 0.1f, 1};
  Color textColor = Color::White();
  Color fieldTextColor{0.1f, 0.1f, 0.12f, 1};
  Color placeholderColor{0.55f, 0.56f, 0.6f, 1};
  TextStyle labelStyle = [] {
    TextStyle s;
    s.font.family = "title";
    s.size = 24;
    s.halign = HAlign::Center;
    s.valign = VAlign::Middle;
    s.wrap = false;
    s.bestFit = true;
    return s;
  }();
  TextStyle bodyStyle = [] {
    TextStyle s;
    s.size = 20;
    s.valign = VAlign::Middle;
    return s;
  }();
};
Theme& DefaultTheme();

Canvas* CreateCanvas(World& world, std::string name, int sortingOrder = 0);
Object* CreateRect(Object* parent, std::string name, const Layout& layout);
Image* CreateImage(Object* parent, std::string name, const Layout& layout, Color color = Color::White(),
                   TextureId texture = kWhiteTexture);
Text* CreateText(Object* parent, std::string name, const Layout& layout, std::string_view text,
                 const TextStyle& style = DefaultTheme().bodyStyle, Color color = DefaultTheme().textColor);
// Background image (the tinted target) + child "Label".
Button* CreateButton(Object* parent, std::string name, const Layout& layout, std::string_view label,
                     std::function<void()> onClick = {}, Color background = DefaultTheme().buttonColor);
// Children "Box" (tinted) with "Box/Check" (shown while on) and "Label".
Toggle* CreateToggle(Object* parent, std::string name, const Layout& layout, std::string_view label, bool on);
// Children "Track", "Fill" and "Handle" (tinted).
Slider* CreateSlider(Object* parent, std::string name, const Layout& layout, float minValue, float maxValue,
                     float value, bool wholeNumbers = false);
// Background image (hit area for drags) + child "Content".
ScrollList* CreateScrollList(Object* parent, std::string name, const Layout& layout,
                             Color background = DefaultTheme().panelColor);
// Background (tinted) + children "Text" (with "Text/Caret") and "Placeholder".
InputField* CreateInputField(Object* parent, std::string name, const Layout& layout, std::string_view placeholder,
                             const TextStyle& style = DefaultTheme().bodyStyle);
TouchArea* CreateTouchArea(Object* parent, std::string name, const Layout& layout);

}  // namespace vg::ui
