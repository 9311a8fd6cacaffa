#pragma once
// A page or a dialog of the game: one class, one file, a layout function that builds its
// widgets, a name it is registered under (game/ui/screens/screen_catalog.h), and the scene's
// stack (game/ui/screens/screen_stack.h) that opens and closes it.
//
// The component sits on the root object of its widgets. The stack activates that object to
// open it and calls OnOpen(); a dialog then plays its opening animation ("TriOpen"). Pages
// cover the main page: while a page is open, the main page's container is hidden.
//
//   class MessageRate : public Screen {
//    public:
//     MessageRate() : Screen(Kind::dialog) {}
//     void OnOpen() override { ...fill the labels... }
//     bool OnBack() override { ButtonCloseClick(); return true; }   // default: Close()
//   };
#include <memory>
#include <string>

#include "engine/core/object.h"

namespace velgrim {

class ScreenStack;

class Screen : public vg::Component {
 public:
  enum class Kind { page, dialog };

  explicit Screen(Kind kind) : kind_(kind) {}
  ~Screen() override;

  Kind kind() const { return kind_; }
  bool isPage() const { return kind_ == Kind::page; }
  // The name it is registered under; set when the stack takes it in.
  const std::string& screenName() const { return name_; }
  // On the stack now (closing ones leave it at once, while their animation plays).
  bool isOpen() const;

  // Called by the stack each time it opens the screen, after its object is active: fill the
  // texts in the current language and the values shown.
  virtual void OnOpen() {}
  // The back key reached this screen (it is the top of the stack). True when it was used;
  // the default closes it.
  virtual bool OnBack();

  // Leaves the stack: a dialog plays its closing animation, which ends by hiding it; a page
  // is hidden at once. Does nothing when not open.
  void Close();
  // Leaves the stack and hides at once.
  void Hide();

  void OnDisable() override;

 private:
  friend class ScreenStack;
  ScreenStack* Stack() const;
  Kind kind_;
  std::string name_;
  // The stack it belongs to, for as long as that lives (either may go first).
  std::shared_ptr<ScreenStack*> stack_;
};

}  // namespace velgrim
