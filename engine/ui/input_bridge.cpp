#include "engine/ui/input_bridge.h"

#include "engine/anim/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"

namespace vg::ui {

namespace {
InputBridge* g_bridge = nullptr;  // the one that owns the field focus listener

void ToField(const TextEvent& e) {
  switch (e.kind) {
    case TextEventKind::Text: InputField::OnTextInput(e.text); break;
    case TextEventKind::Backspace: InputField::OnBackspace(); break;
    case TextEventKind::Enter: InputField::OnEnter(); break;
  }
}
}  // namespace

InputBridge::InputBridge(World& world, Input& input, int priority) : world_(world), input_(input) {
  // Installed now: a click can make the first animator of the world while the input runs,
  // and subsystems must not be added while the world walks through them.
  AnimationSystem::Install(world);
  listener_ = input_.AddPointerListener([this](const vg::PointerEvent& e) { return OnPointer(e); }, priority);
  input_.SetClickHandler([w = &world_](std::string_view path) { return ClickByPath(*w, path); });
  g_bridge = this;
  Input* in = &input_;
  InputField::SetFocusListener([in](InputField* focused) {
    if (focused) in->SetTextListener(ToField);
    else in->SetTextListener({});
  });
  if (InputField::Focused()) input_.SetTextListener(ToField);
}

InputBridge::~InputBridge() {
  // The Input may already be gone (subsystems go in order); only drop what points at it.
  if (g_bridge == this) {
    InputField::SetFocusListener({});
    g_bridge = nullptr;
  }
}

bool InputBridge::OnPointer(const vg::PointerEvent& e) {
  Vec2 in = input_.screenSize(), out = Canvas::ScreenSize();
  Vec2 p = e.screen;
  if (in.x > 0 && in.y > 0) p = {p.x * out.x / in.x, p.y * out.y / in.y};
  switch (e.phase) {
    case PointerPhase::Down: return Canvas::PointerDown(world_, p, e.id);
    case PointerPhase::Move: {
      bool ours = Canvas::IsPointerDown(e.id);
      Canvas::PointerMove(world_, p, e.id);
      return ours;
    }
    case PointerPhase::Up: {
      bool ours = Canvas::IsPointerDown(e.id);
      Canvas::PointerUp(world_, p, e.id);
      return ours;
    }
  }
  return false;
}

}  // namespace vg::ui
