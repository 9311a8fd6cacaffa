#pragma once
// The look the run flow's widget trees share (main page, its dialogs, the pages after a run):
// colours, cards, buttons, labels, icons and small animations, laid out on the 480 x 800
// reference. Layout functions of pages and dialogs build with these.
#include <functional>

#include "engine/ui/ui.h"

namespace velgrim::flowui {

inline const vg::Color kBar{0.05f, 0.07f, 0.13f, 0.72f};
inline const vg::Color kCard{0.11f, 0.14f, 0.24f, 0.97f};
inline const vg::Color kCardEdge{1.0f, 0.72f, 0.1f, 0.9f};
inline const vg::Color kGold{1.0f, 0.8f, 0.2f, 1};
inline const vg::Color kKey{0.55f, 0.85f, 1.0f, 1};
inline const vg::Color kBoardTint{1.0f, 0.45f, 0.55f, 1};
inline const vg::Color kGreen{0.22f, 0.72f, 0.3f, 1};
inline const vg::Color kBlue{0.16f, 0.52f, 0.93f, 1};
inline const vg::Color kRed{0.86f, 0.26f, 0.24f, 1};
inline const vg::Color kDim{0, 0, 0, 0.55f};
inline const vg::Color kSoft{0.72f, 0.77f, 0.88f, 1};
inline const vg::Color kLockBack{0.16f, 0.19f, 0.28f, 0.95f};  // behind a padlock badge

vg::TextStyle Style(float size, vg::HAlign h = vg::HAlign::Center, bool title = true, bool wrap = false);
vg::ui::Text* Label(vg::Object* parent, const char* name, const vg::ui::Layout& l, float size,
                    vg::Color c = vg::Color::White(), vg::HAlign h = vg::HAlign::Center, bool title = true,
                    bool wrap = false);
vg::ui::Image* Icon(vg::Object* parent, const char* name, const vg::ui::Layout& l, vg::TextureId tex,
                    vg::Color c = vg::Color::White());
// The rounded look for a fixed-size box.
vg::TextureId RoundFor(const vg::ui::Layout& l, float radius = 14);
// A rounded card with a thin accent line along its top.
vg::Object* Card(vg::Object* parent, const char* name, const vg::ui::Layout& l);
vg::ui::Button* Button(vg::Object* parent, const char* name, const vg::ui::Layout& l, vg::Color bg,
                       std::function<void()> onClick, bool clickSound = true);
vg::ui::Text* ButtonLabel(vg::ui::Button* b);
// A dialog card's red "X" in its top right corner.
vg::ui::Button* CloseCross(vg::Object* card, const char* name, std::function<void()> onClick);
// A label pulsing gently in scale, forever.
void Pulse(vg::Object* o, float period = 1.2f, float amount = 0.08f);
// A counter for a top bar: an icon and a number; *holder receives its box.
vg::ui::Text* Counter(vg::Object* bar, const char* name, float x, vg::TextureId icon, vg::Color tint, vg::Vec2 iconSize,
                      vg::Object** holder = nullptr);

}  // namespace velgrim::flowui
