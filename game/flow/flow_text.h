#pragma once
// Small helpers for the flow's labels: texts of scene objects, localized texts in the
// current language with the title (A) or body (B) font.
#include <string>
#include <string_view>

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
// Shows or hides an object when it exists.
void Show(vg::Object* o, bool on);
bool Shown(const vg::Object* o);  // active in the hierarchy

}  // namespace velgrim
