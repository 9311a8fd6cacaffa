#pragma once
// The rules that frame a run, shared by every page and dialog: what is reset before a run,
// what a continue costs and clears, what game over pays and which page follows, the one-time
// first-game bonus and the banners over the run.
//
// They act on the record (Modules), change balances through the wallet, reach the hero and
// the chaser through the scene's RunCast and open pages by name on the scene's ScreenStack.
#include <string>
#include <vector>

namespace velgrim {

class RunRules {
 public:
  // Before every run: the record's run state back to its start values, the run's panels
  // hidden (events::RunReset).
  static void ResetGame();
  // A continue after a crash: PriceSaveMe() keys. False, with nothing changed, when they are
  // missing (events::Continued when paid).
  static bool HandleReborn();
  static void RebornGame();
  // The run is over for good: the run's coins, the best score and the track position saved
  // as one, then the page that follows (events::RunOver).
  static void HandleGameOver();
  // What a run leaves whichever way it ends (over, left from the pause, a race decided): the
  // track position, the run's coins and a best score it beat, saved as one. True for a new best.
  static bool KeepRunResults();
  // The first game over of an install: the tuned coins and board, then its dialog.
  static void ShowBonusFirst();
  // Banner over the run: 0 win, 1 lose, anything else the bonus road.
  static void ShowMessageBonusRoad(int typeMessage);
  static void ShowMessageWinLose(int typeMessage, const std::string& textTitle, int valueBonus);

  // The price of the next continue: the tuned first price, times the growth for every
  // continue already used in the run, held to the largest int.
  static int PriceSaveMe();

  // Keys paid for each continue since the program started, in order (the state dump).
  static const std::vector<int>& ContinuesPaid();

  // The private banner state of the record (tests, the state checks).
  static int oldTypeMessage();
};

}  // namespace velgrim
