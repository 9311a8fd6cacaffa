#pragma once
// The game's pages and dialogs by name, each with the layout function that builds it. The
// main scene builds every screen of the catalog into its stack; `velgrim --open NAME` opens
// one once the main page shows, and `--help` lists the names.
//
// Adding a dialog is a file, a registration and a button:
//   // game/economy/message_free_keys.cpp
//   Screen* BuildFreeKeys(const ScreenPlace& place) {
//     vg::Object* root = DialogRoot(place, "FreeKeys");
//     auto* dialog = root->AddComponent<MessageFreeKeys>();
//     ...widgets under root...
//     return dialog;
//   }
//   // the part's registration list (game/economy/economy_screens.cpp), which
//   // RegisterGameScreens (game/flow/game_screens.cpp) calls at start-up; the menu button
//   // is optional (the main page's menu shows one for every screen that asks for it):
//   RegisterScreen("FreeKeys", BuildFreeKeys, {MenuButton::Column::dialogs, "ButtonGetKeys", &AllLanguages::menuGetFree});
//   // or a button anywhere: [] { ScreenStack::Current()->Open("FreeKeys"); }
//
// The catalog holds names and layout functions only, never live objects: nothing in it can
// call into a scene.
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "game/ui/all_languages.h"

namespace vg {
class Object;
}

namespace velgrim {

class Screen;

// Where a layout function builds: the world and the canvas dialogs go on (pages make a canvas
// of their own, PageRoot).
struct ScreenPlace {
  vg::World& world;
  vg::Object* dialogCanvas;
};

using ScreenLayout = Screen* (*)(const ScreenPlace& place);

// A button on the main page's menu that opens the screen: pages in the left column, dialogs
// in the right, in the order registered.
struct MenuButton {
  enum class Column { none, pages, dialogs };
  Column column = Column::none;
  const char* objectName = nullptr;  // scripts press it by this name ("click ButtonTopRun")
  const LangText* label = nullptr;   // in the interface language, the title font
  // When set, the button runs this in place of opening the screen (a screen some presses skip).
  void (*action)() = nullptr;
};

struct ScreenEntry {
  std::string name;
  ScreenLayout layout;
  MenuButton menu;
};

// Adds (or replaces) a screen under its name; the order of registration is the build order.
void RegisterScreen(std::string name, ScreenLayout layout, MenuButton menu = {});
const std::vector<ScreenEntry>& ScreenCatalog();
bool IsRegisteredScreen(const std::string& name);

// Makes the scene's stack on a new object and builds every screen of the catalog into it, in
// the order registered: dialogs under dialogCanvas, pages on canvases of their own. `base` is
// what pages hide (the main page's container).
class ScreenStack;
ScreenStack* BuildScreens(vg::World& world, vg::Object* dialogCanvas, vg::Object* base);

// A dialog's root: a full-screen rect under the dialog canvas with the dialog animator,
// hidden.
vg::Object* DialogRoot(const ScreenPlace& place, const char* name);
// A page's root: an object with its own canvas drawn above the main page, hidden. *canvas
// receives the canvas root the widgets go under.
vg::Object* PageRoot(const ScreenPlace& place, const char* name, vg::Object** canvas);

}  // namespace velgrim
