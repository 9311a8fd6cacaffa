#pragma once
// The scene's stack of open pages and dialogs. Open pushes, closing pops (a screen closed
// below the top leaves its place), the back key goes to the top, and "is anything open over
// the main page" is "is the stack non-empty". Each scene with pages has one (the main scene
// builds it and every screen of the catalog into it).
//
//   ScreenStack* screens = ScreenStack::Current();
//   screens->Open("Pause");                 // by registered name; false when the scene has none
//   if (screens->Empty()) ...               // nothing over the main page
//   screens->CloseAll();                    // back to the bare main page (its reset)
//
// Opening and closing tell the scene (events::ScreenOpened, events::ScreenClosed).
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/input/input.h"
#include "game/ui/screens/screen.h"

namespace velgrim {

class ScreenStack : public vg::Component {
 public:
  // Hidden while a page is open (the main page's container); the main page shows it again
  // when it resets.
  vg::Object* base = nullptr;

  // The stack of the scene that runs (null when it has none).
  static ScreenStack* Current();

  // Takes a built screen in under its name, hidden.
  void Add(const std::string& name, Screen* screen);
  Screen* Find(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(Find(name));
  }
  bool Has(std::string_view name) const { return Find(name) != nullptr; }

  // Opens the named screen on top (again on top when already open). False when there is none.
  bool Open(std::string_view name);
  bool Open(Screen* screen);
  // Takes a screen off the stack (its object is left as it is); nothing when not on it.
  void Remove(Screen* screen);
  // Hides every open screen at once, top first.
  void CloseAll();

  bool Empty() const { return open_.empty(); }
  Screen* Top() const { return open_.empty() ? nullptr : open_.back(); }
  bool IsOpen(const Screen* screen) const;
  // Bottom to top.
  const std::vector<Screen*>& OpenScreens() const { return open_; }
  // The open page on top of the others, or null.
  Screen* TopPage() const;
  // Every screen taken in, in the order added.
  const std::vector<Screen*>& All() const { return all_; }

  // The back key: the top screen's OnBack. False when the stack is empty.
  bool Back();

  void Awake() override;
  void OnDestroy() override;
  ~ScreenStack() override;

 private:
  friend class Screen;
  // A screen that goes is dropped from both lists.
  void Forget(Screen* screen);
  std::shared_ptr<ScreenStack*> self_ = std::make_shared<ScreenStack*>(this);
  std::vector<Screen*> all_;
  std::vector<Screen*> open_;
  vg::Input* input_ = nullptr;
  vg::ListenerId backListener_ = 0;
};

}  // namespace velgrim
