#pragma once
// GoalsController: the daily mission and challenge of the main scene, between runs. At every
// main page reset (and when a dialog that has nothing to show opens) it asks the server for
// the goal of the day unless one is active; a valid reply that is not the goal completed last
// (or any valid reply on the first start of a calendar day) is the offer in hand. The first
// offer after the game starts is taken on at once, later ones by the dialog's Apply; Cancel
// drops the active goal and asks again. A goal completed in a run is paid here, through the
// wallet, and becomes the one that is refused until the next day.
//
//   no goal --valid new offer--> offer --take on--> active --last token / letter--> no goal
//                                             active --Cancel--> no goal (asks again)
//
// The dialogs (MissionsController, ChallengeController) show what it holds and hear
// events::GoalShownChanged when that changes. One per main scene, on an object that stays
// active, so its requests outlive the dialogs' closing.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/goals/goal_rules.h"

namespace velgrim {

class GoalsController : public vg::Component {
 public:
  enum class Shown { noContent, offer, active };
  struct State {
    Shown shown = Shown::noContent;
    bool waiting = false;   // a request is out
    bool badge = false;     // an offer the player has not looked at yet
    std::string seen;       // what the dialog showed when last opened
    int lastRun = 0;        // tokens or letters of the active goal collected in the last run
    int requests = 0;       // requests started since the game started
  };

  // The one of the running scene (null when there is none).
  static GoalsController* Current();
  const State& state(Goal g) const { return states_[Index(g)]; }
  // What the dialog shows: the active goal's text, the offer's, or "" for no content.
  const std::string& ShownText(Goal g) const;

  // Every main page reset: the run's goal fields from the active goal, or a new request.
  void StartShowMessage(Goal g);
  // Its dialog opened: the badge has been seen; a dialog with nothing to show asks again.
  void DialogOpened(Goal g);
  // What the dialog shows now has been seen: no badge for it.
  void Seen(Goal g);
  // The dialog's Apply/Cancel button. True when the dialog should close (nothing to apply).
  bool ApplyOrCancel(Goal g);
  // The dialog's close button: the active goal is saved as it is.
  void DialogClosed(Goal g);

  // Rewards paid since the program started: (reward kind, amount paid), in order.
  static const std::vector<std::pair<int, int>>& RewardsPaid();

  void Awake() override;
  void OnDestroy() override;

 private:
  static size_t Index(Goal g) { return g == Goal::missions ? 0 : 1; }
  State& Mutable(Goal g) { return states_[Index(g)]; }
  void HandleFailLoad(Goal g);
  void Fetch(Goal g);
  vg::Routine GetValue(Goal g, uint64_t serial);
  void TakeOn(Goal g);
  void Completed(Goal g, int rewardKind, int amount);
  void Changed(Goal g);

  std::array<State, 2> states_{};
  std::array<uint64_t, 2> serial_{};  // a newer request makes an older reply count for nothing
};

}  // namespace velgrim
