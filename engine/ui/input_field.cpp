/*
 * Holds one line of UTF-8 text per field and routes the keyboard to the single focused one, kept
 * in g_focused. The static entry points read that pointer, edit text_ and finish in Changed, which
 * refreshes the text component, restarts the caret blink and calls the value listeners. Focus and
 * Blur move the pointer and tell the focus listener, while LateUpdate derives placeholder and
 * caret visibility from the resulting state.
 */
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"

namespace vg::ui {

namespace {

InputField* g_focused = nullptr;
std::function<void(InputField*)>& FocusListener() {
  static std::function<void(InputField*)> f;
  return f;
}
void TellFocus() {
  if (auto& f = FocusListener()) f(g_focused);
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte letter counts once.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Length of the well-formed, printable UTF-8 sequence at s[i], or 0 to skip one byte.
size_t AcceptableSequence(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len;
  uint32_t cp;
  if (c < 0x80) { len = 1; cp = c; }
  else if ((c >> 5) == 0x6) { len = 2; cp = c & 0x1F; }
  else if ((c >> 4) == 0xE) { len = 3; cp = c & 0x0F; }
  else if ((c >> 3) == 0x1E) { len = 4; cp = c & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point allowed for each length. It rejects overlong forms: C0 80 decodes to 0,
  // which is below 0x80 for two bytes.
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return 0;  // control characters
  return len;
}

template <class F>
void CallAll(std::vector<std::function<void(std::string_view)>>& list, const F& text) {
  // Loops over a copy, so a callback may add or remove listeners without invalidating the
  // iteration.
  auto calls = list;
  for (auto& fn : calls)
    if (fn) fn(text);
}

}  // namespace

InputField* InputField::Focused() { return g_focused; }
void InputField::SetFocusListener(std::function<void(InputField*)> listener) { FocusListener() = std::move(listener); }

void InputField::Awake() {
  Selectable::Awake();
  if (!textComponent)
    if (Object* o = object().Find("Text")) textComponent = o->GetComponent<Text>();
  if (!placeholder)
    if (Object* o = object().Find("Placeholder")) placeholder = o->GetComponent<Graphic>();
  if (!caret)
    if (Object* o = object().Find("Text/Caret")) caret = o->GetComponent<Graphic>();
  if (textComponent) textComponent->SetText(text_);
  if (caret) caret->SetEnabled(false);
}

void InputField::SetText(std::string_view text, bool notify) {
  std::string before = text_;
  text_.clear();
  // Going through Append applies the same filtering and limits as typing, so the comparison below
  // sees the text as actually stored.
  Append(text);
  if (text_ != before && notify) Changed();
  else if (textComponent) textComponent->SetText(text_);
}

void InputField::Append(std::string_view utf8) {
  size_t count = CodePoints(text_);
  for (size_t i = 0; i < utf8.size();) {
    size_t len = AcceptableSequence(utf8, i);
    if (len == 0) {
      ++i;
      continue;
    }
    // Input is cut at the first character that does not fit, never inside one. With 1023 bytes
    // stored, a two-byte character ends the loop, and whatever follows it is dropped too.
    if (text_.size() + len > kMaxBytes) break;
    if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
    text_.append(utf8.substr(i, len));
    ++count;
    i += len;
  }
}

void InputField::Changed() {
  if (textComponent) textComponent->SetText(text_);
  caretPhase_ = world().time.unscaledTime;
  CallAll(onValueChanged, std::string_view(text_));
}

void InputField::Focus() {
  if (g_focused == this) return;
  // The old field ends its edit first, so the focus listener hears null and then the new field.
  if (g_focused) g_focused->Blur();
  g_focused = this;
  caretPhase_ = world().time.unscaledTime;
  TellFocus();
}

void InputField::Blur() {
  if (g_focused != this) return;
  // Cleared before the callbacks, so a Blur called from one of them returns at the guard above.
  g_focused = nullptr;
  if (caret) caret->SetEnabled(false);
  TellFocus();
  CallAll(onEndEdit, std::string_view(text_));
}

void InputField::OnTextInput(std::string_view utf8) {
  InputField* f = g_focused;
  if (!f || !f->IsInteractable()) return;
  size_t before = f->text_.size();
  f->Append(utf8);
  if (f->text_.size() != before) f->Changed();
}

void InputField::OnBackspace() {
  InputField* f = g_focused;
  if (!f || !f->IsInteractable() || f->text_.empty()) return;
  // Steps back over continuation bytes to the lead byte, then drops that too: for 61 C3 A9, n goes
  // from 3 to 2 and the text shrinks to one byte.
  size_t n = f->text_.size();
  while (n > 0 && (static_cast<unsigned char>(f->text_[n - 1]) & 0xC0) == 0x80) --n;
  f->text_.resize(n > 0 ? n - 1 : 0);
  f->Changed();
}

void InputField::OnEnter() {
  InputField* f = g_focused;
  if (!f) return;
  // Submit listeners run while the field still has the focus, ahead of onEndEdit.
  CallAll(f->onSubmit, std::string_view(f->text_));
  f->Blur();
}

void InputField::LateUpdate() {
  if (placeholder) placeholder->SetEnabled(text_.empty());
  if (!caret) return;
  // Visible for the first half of each second since caretPhase_: shown at 1.3 s, hidden at 1.7 s.
  bool show = focused() && std::fmod(world().time.unscaledTime - caretPhase_, 1.0) < 0.5;
  caret->SetEnabled(show);
  if (!show || !textComponent) return;
  RectTransform* rt = RectOf(caret->gameObject());
  if (!rt) return;
  float width = textComponent->preferredWidth();
  HAlign align = textComponent->style.halign;
  if (align == HAlign::Left && textComponent->layout().rightToLeft) align = HAlign::Right;
  // The caret is anchored to the same edge or centre as the text. Centred text 40 wide puts it at
  // 20 + 1 from the middle.
  float anchor = align == HAlign::Left ? 0.0f : align == HAlign::Center ? 0.5f : 1.0f;
  float x = align == HAlign::Left ? width : align == HAlign::Center ? width * 0.5f : 0.0f;
  rt->anchorMin.x = rt->anchorMax.x = anchor;
  rt->SetAnchoredPosition({x + 1, rt->anchoredPosition().y});
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  Blur();
}

void InputField::OnDestroy() {
  // Unlike Blur, this leaves the caret alone and does not call onEndEdit.
  if (g_focused != this) return;
  g_focused = nullptr;
  TellFocus();
}

}  // namespace vg::ui
