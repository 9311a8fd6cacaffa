#pragma once
// A one-line text entry. Clicking it takes the keyboard focus (one field at a time); a press
// anywhere else, Enter, or hiding the field gives it up. While focused it shows a blinking
// caret after the text and receives the keyboard through the static entry points below,
// which the platform's input layer calls (SDL text input events, Backspace, Enter).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace vg::ui {

class InputField : public Selectable {
 public:
  Text* textComponent = nullptr;   // shows the text (child "Text" by default)
  Graphic* placeholder = nullptr;  // shown while empty (child "Placeholder")
  Graphic* caret = nullptr;        // child of the text object (child "Text/Caret")
  int characterLimit = 0;          // in characters (code points); 0: only the byte cap
  static constexpr size_t kMaxBytes = 1024;
  std::vector<std::function<void(std::string_view)>> onValueChanged;
  std::vector<std::function<void(std::string_view)>> onSubmit;   // Enter
  std::vector<std::function<void(std::string_view)>> onEndEdit;  // focus lost, any way

  const std::string& text() const { return text_; }
  void SetText(std::string_view text, bool notify = true);
  bool focused() const { return Focused() == this; }
  void Focus();
  void Blur();

  // ---- keyboard, from the platform layer -------------------------------------------------
  static InputField* Focused();
  // True while a field wants typed text (start the platform's text input then).
  static bool WantsTextInput() { return Focused() != nullptr; }
  // Typed text in UTF-8; control characters and malformed bytes are dropped.
  static void OnTextInput(std::string_view utf8);
  static void OnBackspace();  // removes the last character
  static void OnEnter();      // submits and gives up the focus
  // Told the newly focused field, or null when none has the focus (the input bridge uses it
  // to start and stop text entry).
  static void SetFocusListener(std::function<void(InputField*)> listener);

  void Awake() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  void OnClick(const PointerEventData&) override { Focus(); }

 private:
  void Append(std::string_view utf8);
  void Changed();
  std::string text_;
  double caretPhase_ = 0;
};

}  // namespace vg::ui
