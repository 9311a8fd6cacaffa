#pragma once
// Small helpers for the flow's labels: texts of scene objects, localized texts in the
// current language with the title (A) or body (B) font.
#include <string>
#include <string_view>

#include "engine/text/text.h"
#include "game/ui/all_languages.h"

namespace vg {
class Object;
namespace ui {
class Text;
}
}  // namespace vg

namespace velgrim {

enum class FontKind { Title, Body };

// The text widget of an object (null when it has none or the object is null).
vg::ui::Text* TextOf(vg::Object* o);
// Sets the text of an object's text widget; nothing when there is none.
void SetText(vg::Object* o, std::string_view text);
void SetText(vg::ui::Text* t, std::string_view text);
// The entry in the current language (Modules::indexLanguage) with its font.
void Localize(vg::ui::Text* t, const LangText& entry, FontKind font = FontKind::Title);
void Localize(vg::Object* o, const LangText& entry, FontKind font = FontKind::Title);
const std::string& Tr(const LangText& entry);
// Only the font of the current language (texts filled elsewhere).
void ApplyFont(vg::ui::Text* t, FontKind font = FontKind::Title);
// Whether the current language reads right to left.
bool RightToLeft();
// Aligns a label at a side of its box as seen on screen, whatever the language's direction
// (the text engine takes Left as the start of a line, which is the right in Arabic).
void AlignOnScreen(vg::ui::Text* t, vg::HAlign side);
// A score as the player reads it, a whole number: halves go to the even one, as the in-run
// score does, on every page that shows one.
std::string ScoreText(double score);
// Shows or hides an object when it exists.
void Show(vg::Object* o, bool on);
bool Shown(const vg::Object* o);  // active in the hierarchy

}  // namespace velgrim
