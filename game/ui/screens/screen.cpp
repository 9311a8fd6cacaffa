#include "game/ui/screens/screen.h"

#include "engine/ui/dialog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

Screen::~Screen() {
  if (ScreenStack* stack = Stack()) stack->Forget(this);
}

ScreenStack* Screen::Stack() const { return stack_ ? *stack_ : nullptr; }

bool Screen::isOpen() const { return Stack() && Stack()->IsOpen(this); }

bool Screen::OnBack() {
  Close();
  return true;
}

void Screen::Close() {
  if (!isOpen()) return;
  Stack()->Remove(this);
  if (kind_ == Kind::dialog && gameObject()->activeInHierarchy())
    vg::ui::CloseDialog(gameObject());  // the animation hides it as it ends
  else
    gameObject()->SetActive(false);
}

void Screen::Hide() {
  if (ScreenStack* stack = Stack()) stack->Remove(this);
  gameObject()->SetActive(false);
}

void Screen::OnDisable() {
  // Hidden by other means (a parent, a reset): it is no longer open either.
  if (ScreenStack* stack = Stack()) stack->Remove(this);
}

}  // namespace velgrim
