#pragma once
// The look the social screens share, built with the run flow's widgets (game/flow/flow_widgets.h).
#include <functional>

#include "engine/ui/ui.h"

namespace velgrim::socialui {

struct PromptTexts {
  vg::ui::Text** title;
  vg::ui::Text** note;
  vg::ui::Text** button;
};

// A prompt's card on a dialog root: the dim, a title, an icon, a note, one button ("Button" +
// prefix) that runs onButton and the close cross ("Button" + prefix + "Close").
void BuildPromptCard(vg::Object* d, const char* prefix, vg::TextureId icon, vg::Color tint, PromptTexts texts,
                     std::function<void()> onButton, std::function<void()> onClose);

// A screen's card on a dialog root: the dim, a card of the given size in the middle, its title
// (*title) and the close cross named closeName. Returns the card.
vg::Object* SheetCard(vg::Object* d, vg::Vec2 size, vg::ui::Text** title, float titleSize, const char* closeName,
                      std::function<void()> onClose);

}  // namespace velgrim::socialui
