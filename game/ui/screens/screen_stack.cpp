/*
 * Keeps a scene's screens in two lists: all_ holds the screens taken in, hidden at first, and
 * open_ holds the opened ones, its back being the top. Open moves a screen to the back of open_
 * and shows it, Back hands the key to that entry, and CloseAll hides from there down. Both lists
 * hold plain pointers, so a dying screen must leave them through Forget. Awake makes the stack the
 * current one and takes the back key; OnDestroy undoes both.
 */
#include "game/ui/screens/screen_stack.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/dialog.h"
#include "game/core/game_events.h"

namespace velgrim {

namespace {
ScreenStack* g_current = nullptr;
// The back key reaches the top screen before the main page's own handling.
constexpr int kBackPriority = 10;
}  // namespace

ScreenStack* ScreenStack::Current() { return g_current; }

void ScreenStack::Awake() {
  g_current = this;
  if ((input_ = world().GetSubsystem<vg::Input>()))
    backListener_ = input_->AddBackListener([this] { return Back(); }, kBackPriority);
}

void ScreenStack::OnDestroy() {
  if (input_ && backListener_) input_->RemoveListener(backListener_);
  backListener_ = 0;
  if (g_current == this) g_current = nullptr;
}

ScreenStack::~ScreenStack() {
  // Screens that outlive the stack find it gone.
  *self_ = nullptr;
  if (g_current == this) g_current = nullptr;
}

void ScreenStack::Forget(Screen* screen) {
  all_.erase(std::remove(all_.begin(), all_.end(), screen), all_.end());
  open_.erase(std::remove(open_.begin(), open_.end(), screen), open_.end());
}

void ScreenStack::Add(const std::string& name, Screen* screen) {
  if (!screen) return;
  // A duplicate is still added, but Find returns the first live match, so the earlier screen keeps
  // answering to the name.
  if (Find(name)) vg::LogWarn("screens", "a second screen named '" + name + "'");
  screen->name_ = name;
  screen->stack_ = self_;
  all_.push_back(screen);
  screen->gameObject()->SetActive(false);
}

Screen* ScreenStack::Find(std::string_view name) const {
  for (Screen* s : all_)
    if (s->screenName() == name && !s->destroyed()) return s;
  return nullptr;
}

bool ScreenStack::Open(std::string_view name) {
  Screen* screen = Find(name);
  if (!screen) return false;
  return Open(screen);
}

bool ScreenStack::Open(Screen* screen) {
  if (!screen || screen->Stack() != this) return false;
  // Reopening moves the screen instead of listing it twice: [A, B] with A opened again becomes [B,
  // A].
  open_.erase(std::remove(open_.begin(), open_.end(), screen), open_.end());
  open_.push_back(screen);
  // A page covers the main page: the main page's container goes first, then the page shows.
  if (screen->isPage() && base) base->SetActive(false);
  vg::Object* root = screen->gameObject();
  root->SetActive(true);
  screen->OnOpen();
  if (!screen->isPage()) vg::ui::OpenDialog(root);
  Publish(events::ScreenOpened{screen->screenName()});
  return true;
}

void ScreenStack::Remove(Screen* screen) {
  auto it = std::find(open_.begin(), open_.end(), screen);
  if (it == open_.end()) return;
  // Erased before the event goes out, so a listener that asks IsOpen or Empty gets the new state.
  open_.erase(it);
  Publish(events::ScreenClosed{screen->screenName()});
}

// The loop ends when open_ is empty, so Hide has to take its screen off the stack.
void ScreenStack::CloseAll() {
  while (!open_.empty()) open_.back()->Hide();
}

bool ScreenStack::IsOpen(const Screen* screen) const {
  return std::find(open_.begin(), open_.end(), screen) != open_.end();
}

Screen* ScreenStack::TopPage() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if ((*it)->isPage()) return *it;
  return nullptr;
}

bool ScreenStack::Back() {
  if (open_.empty()) return false;
  return open_.back()->OnBack();
}

}  // namespace velgrim
