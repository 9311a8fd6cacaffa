/*
 * Runs the dialog shared by the daily mission and challenge: builds its frame, passes its buttons
 * on to the goals controller and redraws from what the controller holds. The dialog keeps no copy
 * of the goal's state; Refresh asks the controller afresh. LayOutGoalDialog comes first, since it
 * creates the widgets the other methods write to, and it subscribes the dialog to goal changes, so
 * Refresh also runs while the dialog is closed.
 */
#include "game/goals/goal_dialog.h"

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/goals/goals_controller.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

void GoalDialog::UpdateLanguage() {
  Localize(textTitle, *texts_.title);
  Localize(textInfo, *texts_.info, FontKind::Body);
  Localize(textNote, *texts_.note, FontKind::Body);
  Localize(textNoContent, *texts_.noContent);
  const GoalsController* goals = GoalsController::Current();
  // The button's text depends on the goal's state as well as the language, so a language change
  // has to choose it again. Without a controller it reads Apply.
  const bool active = goals && goals->state(goal_).shown == GoalsController::Shown::active;
  Localize(textApplyCancel, active ? AllLanguages::menuCancel : AllLanguages::menuApply);
}

void GoalDialog::Refresh() {
  const GoalsController* goals = GoalsController::Current();
  // A missing controller counts as having no goal, so when content is true below, goals is not
  // null.
  const GoalsController::Shown shown = goals ? goals->state(goal_).shown : GoalsController::Shown::noContent;
  Show(badge, goals && goals->state(goal_).badge);
  const bool content = shown != GoalsController::Shown::noContent;
  Show(parentContent, content);
  Show(textNoContent ? textNoContent->gameObject() : nullptr, !content);
  if (content) SetValueContent(goals->ShownText(goal_), goals->state(goal_).lastRun);
  const bool active = shown == GoalsController::Shown::active;
  if (imageButApplyCancel) imageButApplyCancel->color = active ? colorCancel : colorApply;
  Localize(textApplyCancel, active ? AllLanguages::menuCancel : AllLanguages::menuApply);
}

void GoalDialog::OnOpen() {
  UpdateLanguage();
  // The controller hears of the opening before Refresh, so that the redraw shows whatever state
  // this call leaves, the badge included.
  if (GoalsController* goals = GoalsController::Current()) goals->DialogOpened(goal_);
  Refresh();
}

void GoalDialog::ButtonApplyCancelClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  GoalsController* goals = GoalsController::Current();
  // True from ApplyOrCancel closes the dialog, false keeps it open and redraws it. Leaving this
  // way does not call DialogClosed, unlike the close button.
  if (!goals || goals->ApplyOrCancel(goal_)) {
    Close();
    return;
  }
  Refresh();
}

// OnBack comes through here too, so the back action and the close button both report DialogClosed
// before the dialog closes.
void GoalDialog::ButtonCloseClick() {
  if (GoalsController* goals = GoalsController::Current()) goals->DialogClosed(goal_);
  Modules::PlayAudioClipFree(Modules::audioButton);
  Close();
}

// The badge hangs on the menu button, not under the dialog's root, so it can show while the dialog
// is closed. It stays hidden until a Refresh finds the goal's badge set. The result is null when
// the scene has no such button.
vg::Object* AddMenuBadge(vg::Object* root, const char* menuButton) {
  vg::Object* button = root->world().Find(menuButton);
  if (!button) return nullptr;
  ui::Image* disc = flowui::Icon(button, "Badge", Layout::At({6, 6}, {26, 26}, ui::kTopRight), art::Disc(), flowui::kRed);
  flowui::Label(disc->gameObject(), "Mark", Layout::Fill(), 18)->SetText("!");
  disc->gameObject()->SetActive(false);
  return disc->gameObject();
}

GoalDialog* LayOutGoalDialog(vg::Object* root, GoalDialog* dialog, const char* prefix) {
  using namespace flowui;
  const std::string name(prefix);
  ui::CreateImage(root, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(root, "Card", Layout::At({0, 10}, {420, 600}));
  dialog->textTitle = Label(card, "Title", Layout::TopRow(22, 50, 60, 60), 36, kGold);
  dialog->textInfo = Label(card, "Info", Layout::TopRow(78, 34, 24, 24), 22, vg::Color::White(), vg::HAlign::Center, false);
  // The offer display and, in its place, the no-content text.
  dialog->parentContent = ui::CreateRect(card, "Content", Layout::TopRow(124, 220, 20, 20));
  dialog->textNoContent = Label(card, "NoContent", Layout::TopRow(124, 220, 30, 30), 30, kSoft);
  dialog->textNote = Label(card, "Note", Layout::Fill(30, 356, 30, 100), 19, kSoft, vg::HAlign::Center, false, true);

  ui::Button* apply = Button(card, ("Button" + name + "Apply").c_str(), Layout::At({0, 24}, {220, 58}, ui::kBottom),
                             dialog->colorApply, [dialog] { dialog->ButtonApplyCancelClick(); }, false);
  dialog->imageButApplyCancel = apply->gameObject()->GetComponent<ui::Image>();
  dialog->textApplyCancel = ButtonLabel(apply);
  ui::Button* close = Button(card, ("Button" + name + "Close").c_str(), Layout::At({-12, -14}, {44, 44}, ui::kTopRight),
                             kRed, [dialog] { dialog->ButtonCloseClick(); }, false);
  ButtonLabel(close)->SetText("X");

  // Hidden dialogs do not awake, so it follows the controller from here: a reply that comes
  // while it is open shows at once, and the badge changes while it is closed.
  const bool mission = dialog->goal() == Goal::missions;
  // The event carries which goal changed, and a dialog ignores the other goal's. Seen comes before
  // Refresh so that the redraw already reflects it.
  dialog->Listen<events::GoalShownChanged>([dialog, mission](const events::GoalShownChanged& e) {
    GoalsController* goals = GoalsController::Current();
    if (e.mission != mission || !goals) return;
    if (dialog->isOpen()) goals->Seen(dialog->goal());  // what arrives while it is open is seen
    dialog->Refresh();
  });
  return dialog;
}

}  // namespace velgrim
