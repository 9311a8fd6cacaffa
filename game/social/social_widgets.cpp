/*
 * Lays out the two card shapes of the social dialogs. Both put a dim and a card on the dialog root
 * and hang the rest on the card; BuildPromptCard fills it, while SheetCard returns it for the
 * caller to fill. Text widgets are handed back through pointers that are written without a null
 * check, so the caller must supply each one.
 */
#include "game/social/social_widgets.h"

#include <string>

#include "game/flow/flow_widgets.h"

namespace velgrim::socialui {

void BuildPromptCard(vg::Object* d, const char* prefix, vg::TextureId icon, vg::Color tint, PromptTexts texts,
                     std::function<void()> onButton, std::function<void()> onClose) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {380, 360}));
  *texts.title = Label(card, "Title", Layout::TopRow(18, 50, 56, 56), 34, kGold);
  Icon(card, "Icon", Layout::At({0, -84}, {72, 72}, ui::kTop), icon, tint);
  *texts.note = Label(card, "Note", Layout::Fill(24, 168, 24, 96), 21, vg::Color::White(), vg::HAlign::Center, false,
                      true);
  // A prefix of "Abc" gives "ButtonAbc" here and "ButtonAbcClose" for the cross. Each joined
  // string lives only until its call ends.
  ui::Button* go = Button(card, (std::string("Button") + prefix).c_str(), Layout::At({0, 24}, {230, 58}, ui::kBottom),
                          kGreen, std::move(onButton), false);
  *texts.button = ButtonLabel(go);
  CloseCross(card, (std::string("Button") + prefix + "Close").c_str(), std::move(onClose));
}

vg::Object* SheetCard(vg::Object* d, vg::Vec2 size, vg::ui::Text** title, float titleSize, const char* closeName,
                      std::function<void()> onClose) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 0}, size));
  *title = Label(card, "Title", Layout::TopRow(18, 50, 60, 60), titleSize, kGold);
  CloseCross(card, closeName, std::move(onClose));
  return card;
}

}  // namespace velgrim::socialui
