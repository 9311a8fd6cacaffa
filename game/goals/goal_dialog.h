#pragma once
// What the missions and the challenge dialogs share: the card with its title, the line saying
// what to do, the offer display or the no-content text, the note, the Apply/Cancel button and
// the close button; and the badge on the main page's button while an offer is new. Each
// dialog fills the offer display its own way (SetValueContent). They show what the goals
// controller (game/goals/goals_controller.h) holds and follow it while open.
#include <string>

#include "engine/core/math.h"
#include "game/goals/goal_rules.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"
#include "game/ui/screens/screen_catalog.h"

namespace vg {
class Object;
namespace ui {
class Text;
class Image;
}  // namespace ui
}  // namespace vg

namespace velgrim {

class GoalDialog : public Screen {
 public:
  struct Texts {
    const LangText* title;
    const LangText* info;
    const LangText* note;
    const LangText* noContent;
  };
  GoalDialog(Goal goal, Texts texts) : Screen(Kind::dialog), goal_(goal), texts_(texts) {}

  vg::Object* parentContent = nullptr;  // the offer display
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textInfo = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::ui::Text* textNoContent = nullptr;
  vg::ui::Image* imageButApplyCancel = nullptr;
  vg::ui::Text* textApplyCancel = nullptr;
  vg::Object* badge = nullptr;  // on the main page's button; null when it has none
  vg::Color colorApply{0.22f, 0.72f, 0.3f, 1};
  vg::Color colorCancel{0.86f, 0.26f, 0.24f, 1};

  Goal goal() const { return goal_; }

  void UpdateLanguage();
  void ButtonApplyCancelClick();
  void ButtonCloseClick();
  // Shows what the goals controller holds now: the offer or active goal, or the no-content
  // text; the button's text and colour; the badge.
  void Refresh();

  void OnOpen() override;
  bool OnBack() override {
    ButtonCloseClick();
    return true;
  }

 protected:
  // The offer display for a goal text (valid: the controller holds only offers), with what
  // the last run collected of it.
  virtual void SetValueContent(const std::string& text, int lastRun) = 0;

 private:
  friend GoalDialog* LayOutGoalDialog(vg::Object*, GoalDialog*, const char*);
  Goal goal_;
  Texts texts_;
};

// The frame both dialogs share, under root (a DialogRoot), with its buttons named
// "Button<prefix>Apply" and "Button<prefix>Close". Returns the dialog; its offer display is empty.
GoalDialog* LayOutGoalDialog(vg::Object* root, GoalDialog* dialog, const char* prefix);
// The badge on a main page's button (found by name in the scene): a small red disc with "!".
vg::Object* AddMenuBadge(vg::Object* root, const char* menuButton);

// A goal dialog D registered as `name`: its root, the shared frame and the badge on the main
// page's button named menuButton (when there is one).
template <class D>
D* BuildGoalDialog(const ScreenPlace& place, const char* name, const char* prefix, const char* menuButton) {
  vg::Object* root = DialogRoot(place, name);
  auto* d = root->AddComponent<D>();
  LayOutGoalDialog(root, d, prefix);
  d->badge = AddMenuBadge(root, menuButton);
  return d;
}

}  // namespace velgrim
