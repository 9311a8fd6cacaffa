/*
 * Looks up label widgets and fills them with plain or translated text, and formats scores. The
 * setters taking an object go through TextOf and end in the widget versions, which ignore null, so
 * an absent object or widget passes quietly. Language is read from Modules::indexLanguage at each
 * call, so labels already filled keep their old text and font until localized again.
 */
#include "game/flow/flow_text.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/ui/text.h"
#include "game/state/modules.h"

namespace velgrim {

vg::ui::Text* TextOf(vg::Object* o) { return o ? o->GetComponent<vg::ui::Text>() : nullptr; }

void SetText(vg::ui::Text* t, std::string_view text) {
  if (t) t->SetText(text);
}

void SetText(vg::Object* o, std::string_view text) { SetText(TextOf(o), text); }

const std::string& Tr(const LangText& entry) { return AllLanguages::Text(entry, Modules::indexLanguage); }

void ApplyFont(vg::ui::Text* t, FontKind font) {
  if (!t) return;
  t->style.font = font == FontKind::Title ? AllLanguages::FontTitle(Modules::indexLanguage)
                                          : AllLanguages::FontBody(Modules::indexLanguage);
}

void Localize(vg::ui::Text* t, const LangText& entry, FontKind font) {
  if (!t) return;
  ApplyFont(t, font);
  t->SetText(Tr(entry));
}

void Localize(vg::Object* o, const LangText& entry, FontKind font) { Localize(TextOf(o), entry, font); }

bool RightToLeft() {
  const int i = Modules::indexLanguage;
  // The range check comes before the cast, since a negative index would become a huge array
  // position.
  return i >= 0 && i < kLanguageCount && AllLanguages::listLangShort[static_cast<size_t>(i)] == "SA";
}

void AlignOnScreen(vg::ui::Text* t, vg::HAlign side) {
  if (!t) return;
  // Center has no mirror and stays as it is.
  if (RightToLeft() && side != vg::HAlign::Center) side = side == vg::HAlign::Left ? vg::HAlign::Right : vg::HAlign::Left;
  t->style.halign = side;
}

void Show(vg::Object* o, bool on) {
  if (o) o->SetActive(on);
}

bool Shown(const vg::Object* o) { return o && o->activeInHierarchy(); }

std::string ScoreText(double score) {
  // So 2.5 gives "2" and 3.5 gives "4"; NaN and infinity end as "0".
  const double whole = std::nearbyint(score);  // the default rounding mode: halves to even
  return std::isfinite(whole) ? std::to_string(static_cast<long long>(whole)) : std::string("0");
}

}  // namespace velgrim
