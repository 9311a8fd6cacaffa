/*
 * Holds the list of screens by name and turns it into live ones. RegisterScreen fills the list,
 * and BuildScreens walks it in order, runs each layout function and adds the result to a new
 * ScreenStack, so a screen registered after that call is not in that stack.
 */
#include "game/ui/screens/screen_catalog.h"

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
// A local static is made at the first call, so the list exists however early a screen is
// registered.
std::vector<ScreenEntry>& Entries() {
  static std::vector<ScreenEntry> entries;
  return entries;
}
// Pages draw above the main page and below the dialogs.
constexpr int kPageCanvasOrder = 5;
}  // namespace

void RegisterScreen(std::string name, ScreenLayout layout, MenuButton menu) {
  for (ScreenEntry& e : Entries())
    if (e.name == name) {
      // A repeated name is replaced where it stands and keeps its place in the build order.
      e.layout = layout;
      e.menu = menu;
      return;
    }
  Entries().push_back({std::move(name), layout, menu});
}

const std::vector<ScreenEntry>& ScreenCatalog() { return Entries(); }

bool IsRegisteredScreen(const std::string& name) {
  for (const ScreenEntry& e : Entries())
    if (e.name == name) return true;
  return false;
}

ScreenStack* BuildScreens(vg::World& world, vg::Object* dialogCanvas, vg::Object* base) {
  vg::World::BuildScope scope(world);
  auto* stack = world.CreateObject("Screens")->AddComponent<ScreenStack>();
  stack->base = base;
  const ScreenPlace place{world, dialogCanvas};
  for (const ScreenEntry& e : Entries()) {
    // A missing layout function and one that returns null end alike: logged and skipped, while the
    // remaining screens are still built.
    Screen* screen = e.layout ? e.layout(place) : nullptr;
    if (!screen) {
      vg::LogError("screens", "the layout of '" + e.name + "' built nothing");
      continue;
    }
    stack->Add(e.name, screen);
  }
  return stack;
}

vg::Object* DialogRoot(const ScreenPlace& place, const char* name) {
  vg::Object* d = vg::ui::CreateRect(place.dialogCanvas, name, vg::ui::Layout::Fill());
  vg::ui::AddDialogAnimator(d);
  d->SetActive(false);
  return d;
}

vg::Object* PageRoot(const ScreenPlace& place, const char* name, vg::Object** canvasRoot) {
  vg::Object* container = place.world.CreateObject(name);
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(place.world, std::string(name) + "Canvas", kPageCanvasOrder);
  canvas->gameObject()->SetParent(container);
  if (canvasRoot) *canvasRoot = canvas->gameObject();
  container->SetActive(false);
  return container;
}

}  // namespace velgrim
