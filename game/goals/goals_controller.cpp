/*
 * Keeps the state of the two goals between runs and moves them from request to offer to active
 * goal. A RunReset event stores what the last run collected, then StartShowMessage either restores
 * the active goal or starts a request through Fetch; GetValue waits for the reply and may take the
 * offer on at once. The goal texts live in the Modules fields behind FieldsOf, shared with the
 * run, while this class holds what the dialogs show.
 */
#include "game/goals/goals_controller.h"

#include "engine/net/web_request.h"
#include "game/core/game_events.h"
#include "game/scores/score_service_client.h"
#include "game/state/modules.h"
#include "game/state/profile.h"

namespace velgrim {

namespace {

GoalsController* g_current = nullptr;

// A function-local static, so the log outlives a controller destroyed with its scene.
std::vector<std::pair<int, int>>& PaidLog() {
  static std::vector<std::pair<int, int>> paid;
  return paid;
}

void ResetRunFields(Goal g) {
  if (g == Goal::missions)
    Modules::ResetMissions();
  else
    Modules::ResetChallenge();
}

int CollectedThisRun(Goal g) {
  return g == Goal::missions ? Modules::runItemMissions : static_cast<int>(Modules::listTextColect.size());
}

}  // namespace

GoalsController* GoalsController::Current() { return g_current; }

const std::vector<std::pair<int, int>>& GoalsController::RewardsPaid() { return PaidLog(); }

void GoalsController::Awake() {
  g_current = this;
  Listen<events::RunReset>([this](const events::RunReset&) {
    for (Goal g : kGoals) {
      // What the run just played collected, for the dialog; the new run starts from nothing.
      if (!FieldsOf(g).active.empty()) Mutable(g).lastRun = CollectedThisRun(g);
      // Comes after lastRun is taken, because it resets the run fields that CollectedThisRun
      // reads.
      StartShowMessage(g);
    }
  });
  Listen<events::MissionCompleted>(
      [this](const events::MissionCompleted& e) { Completed(Goal::missions, e.rewardKind, e.amount); });
  Listen<events::ChallengeCompleted>(
      [this](const events::ChallengeCompleted& e) { Completed(Goal::challenge, e.rewardKind, e.amount); });
  // A bonus box pays as it opens; its reward shows on the same panel.
  Listen<events::BonusBoxOpened>([](const events::BonusBoxOpened& e) {
    ShowBonusPanel(static_cast<int>(e.reward), "", e.amount);
  });
}

void GoalsController::OnDestroy() {
  // A newer controller may already have put itself here in Awake, and the end of an older one must
  // not clear it.
  if (g_current == this) g_current = nullptr;
}

const std::string& GoalsController::ShownText(Goal g) const {
  // The result is a reference, so the empty case needs a string that outlives the call.
  static const std::string none;
  const GoalFields f = FieldsOf(g);
  switch (state(g).shown) {
    case Shown::active: return f.active;
    case Shown::offer: return f.offer;
    case Shown::noContent: break;
  }
  return none;
}

void GoalsController::Changed(Goal g) { Publish(events::GoalShownChanged{g == Goal::missions}); }

void GoalsController::HandleFailLoad(Goal g) { Mutable(g).shown = Shown::noContent; }

void GoalsController::StartShowMessage(Goal g) {
  HandleFailLoad(g);
  ResetRunFields(g);  // an active text that cannot be counted leaves no goal active
  GoalFields f = FieldsOf(g);
  if (f.active.empty()) {
    Fetch(g);
  } else {
    f.takeOnAtOnce = false;
    Mutable(g).shown = Shown::active;
  }
  Changed(g);
}

void GoalsController::Fetch(Goal g) {
  State& s = Mutable(g);
  s.waiting = true;
  s.requests += 1;
  StartRoutine(GetValue(g, ++serial_[Index(g)]));
}

vg::Routine GoalsController::GetValue(Goal g, uint64_t serial) {
  const bool mission = g == Goal::missions;
  auto request = vg::WebRequest::PostForm(mission ? Modules::linkGetMissions : Modules::linkGetChallenge,
                                          {{kGoalTableField, mission ? kMissionsTable : kChallengeTable}});
  co_await ScoreServiceClient::WaitForReply(request);
  // A newer Fetch has taken over: waiting stays set, since it now belongs to that request.
  if (serial != serial_[Index(g)]) co_return;
  State& s = Mutable(g);
  s.waiting = false;
  GoalFields f = FieldsOf(g);
  // A failed request reads as an empty reply: no offer.
  const std::string reply = request->ok() ? request->text() : std::string();
  // A reply equal to the goal last done is refused unless newDay is set, and a reply does not
  // replace a goal that is already active.
  if (f.active.empty() && IsOffer(g, reply) && (f.newDay || reply != f.done)) {
    f.offer = reply;
    s.shown = Shown::offer;
    if (reply != s.seen) s.badge = true;
    if (f.takeOnAtOnce) TakeOn(g);
  } else if (f.active.empty()) {
    HandleFailLoad(g);
  }
  Changed(g);
}

void GoalsController::TakeOn(Goal g) {
  GoalFields f = FieldsOf(g);
  f.active = f.offer;
  SaveProfile(f.active);
  // Follows the assignment to active, because the run's fields are set up from that text.
  ResetRunFields(g);
  f.takeOnAtOnce = false;
  State& s = Mutable(g);
  s.shown = Shown::active;
  s.lastRun = 0;
}

void GoalsController::Seen(Goal g) {
  State& s = Mutable(g);
  s.badge = false;
  s.seen = ShownText(g);
}

void GoalsController::DialogOpened(Goal g) {
  Seen(g);
  // A request still out is left to finish, so reopening the dialog does not send a second one.
  if (state(g).shown == Shown::noContent && !state(g).waiting) Fetch(g);
  Changed(g);
}

bool GoalsController::ApplyOrCancel(Goal g) {
  State& s = Mutable(g);
  GoalFields f = FieldsOf(g);
  if (s.shown == Shown::active) {
    // Cancel leaves the last done text alone, so the same goal can come back as an offer. It then
    // waits for Apply, since takeOnAtOnce was cleared when the goal became active.
    f.active.clear();
    SaveProfile(f.active);
    s.lastRun = 0;
    HandleFailLoad(g);
    Fetch(g);
    Changed(g);
    return false;
  }
  if (s.shown == Shown::noContent) return true;
  TakeOn(g);
  Changed(g);
  return false;
}

void GoalsController::DialogClosed(Goal g) { SaveProfile(FieldsOf(g).active); }

void GoalsController::Completed(Goal g, int rewardKind, int amount) {
  // Logs the amount that BonusMissionsChallenge returns, not the one asked for, as a coin reward
  // is rounded.
  PaidLog().emplace_back(rewardKind, Modules::BonusMissionsChallenge(rewardKind, "", amount));
  State& s = Mutable(g);
  // The run has already cleared and saved the active text; the next request comes with a run reset
  // or a dialog opening.
  s.shown = Shown::noContent;
  s.badge = false;
  s.lastRun = 0;
  Changed(g);
}

}  // namespace velgrim
