#pragma once
// What happens in the game, as events on the scene's hub (engine/core/events.h). The runner,
// the track, the run flow, the wallet and the page stack publish; the interface, sounds,
// missions, challenges, boards and the race subscribe. Publishers never know who listens.
//
//   Publish(events::CoinsChanged{Modules::coinPlayer});              // anywhere in the game
//   Listen<events::CoinsChanged>([this](const events::CoinsChanged& e) { Show(e.coins); });
//                                                                     // in a component
//
// Events are small values, delivered at once and in subscription order; a listener's
// subscription ends with its component. Add a type here when a new part has something to
// tell; keep it to what happened, not to what someone should do about it.
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "game/state/balance.h"
#include "game/state/item_kind.h"

namespace velgrim {

// Publishes on the hub of the world whose frame runs (nothing when there is none).
template <class E>
void Publish(const E& event) {
  if (vg::World* w = vg::World::CurrentOrNull()) w->events().Publish(event);
}

namespace events {

// ---- The wallet (game/state/wallet.h) -------------------------------------------------------
// A balance changed by `change` (negative for a spend) and now holds `amount`.
struct BalanceChanged {
  Balance balance;
  int amount;
  int change;
};

// ---- The run's cycle (the run flow) --------------------------------------------------------
struct RunReset {};       // the main page is shown again and the run's fields are back at their start
struct RunStarted {};     // the start animation is over: the run plays
struct Continued {};      // a continue was paid: the run plays on
struct RunOver {};        // the run is over for good (before the page that follows opens)
struct MainPageRequested {};  // a page or dialog leads back to the main page (Home, Play)
struct MainPageShown {};      // the main page has reset and shows its menu (or starts a run at once)
struct PlayTapped {};         // the player tapped to play: the play animation runs

// ---- What the hero does (the runner) -------------------------------------------------------
// An item taken off the track, where it was. A challenge letter carries its text and place.
struct ItemCollected {
  TypeItems kind;
  vg::Vec3 at;
  std::string_view letter = {};
  int letterIndex = -1;
};
struct CoinsChanged {
  int coins;  // this run's
};
struct MultiplierChanged {
  int multiplier;
};
struct ScoreChanged {
  float score;  // this run's, as shown
};
struct PowerUpStarted {
  TypeItems kind;  // sneaker, magnet, jetpack, xpoint, hoverboard, hoverbike
};
struct PowerUpEnded {
  TypeItems kind;
};
// A power-up's timer bar ran out (game/ui/helpers/power_bars.h): the hero ends it.
struct PowerUpTimeUp {
  TypeItems kind;
};
struct Crashed {};        // a hit ended the run (status over); the crash is still playing
struct CrashSettled {};   // the crash has played out: a continue may be offered
struct FellOffTrack {};   // the hero left the track: the run is over, no continue
struct RaceStopped {};    // an online race was decided; the run is frozen
struct HoverbikeAllowedChanged {
  bool allowed;  // whether a head start may be used now
};
struct GuideStep {
  int step;  // the first run's swipe guide reached this step
};
struct GuideEnded {};
struct BalloonTaken {};    // the sky lane clears for the flight
struct BalloonRising {};
struct BalloonAtTop {};    // high above the city: the scenery may change under the hero
struct BalloonLanded {};
struct BonusRoadCovered {};  // the bonus road's cover is up: the bonus scenery goes in
struct BonusRoadLeft {};     // back from the bonus road to the normal track
struct BonusBoxOpened {
  Balance reward;
  int amount;
};
// A mission's or a challenge's last token: the reward (kind, amount) is due.
struct MissionCompleted {
  int rewardKind;
  int amount;
};
struct ChallengeCompleted {
  int rewardKind;
  int amount;
};
// What the mission's (or the challenge's) dialog shows has changed: a reply came in, an offer
// was taken on, dropped or completed (game/goals/goals_controller.h).
struct GoalShownChanged {
  bool mission;  // else the challenge
};

// ---- What the track does -------------------------------------------------------------------
struct BonusRoadTurned {};  // the bonus road has run out backwards and now runs forward
// The run's score reached the score the rival panel showed: a rival's (the last of the rival
// lists, named) or, with no rivals, the player's own best (ownBest, no name). effectShown is
// false when the passing effect was dropped for coming too soon after the last one.
struct RivalPassed {
  std::string_view name;
  float score;
  bool ownBest;
  bool effectShown;
};

// ---- In-run buttons --------------------------------------------------------------------------
// A consumable bought earlier is used from its button: headStart (a hoverbike flight) or
// scoreBooster (one more point of multiplier). The wallet has already taken it.
struct ConsumableUsed {
  TypeItems kind;
};

// ---- The online race (game/online/) ---------------------------------------------------------
// The room manager tells the lobby, room and matchmaking dialogs what the room service did.
struct RoomEntered {
  bool created;  // this device made the room (it is the master)
};
struct RoomLeft {};
struct RosterChanged {};         // Modules::listNamePlayer holds other names now
struct OpponentAvatarChanged {};  // Modules::fbEnemyAvatar arrived, or the opponent has none
struct RandomJoinFailed {};      // no open room for a random join
// A create or a named join the service refused after it was sent.
struct RoomRequestFailed {
  bool create;
  std::string_view why;
};
struct RaceStarted {};  // both devices start their runs now
// The opponent panel gave the race's verdict.
struct RaceDecided {
  bool win;
};

// ---- Pages and dialogs (game/ui/screens/screen_stack.h) ------------------------------------
struct ScreenOpened {
  std::string_view name;
};
struct ScreenClosed {
  std::string_view name;
};

// ---- Settings ----------------------------------------------------------------------------------
struct LanguageChanged {};     // every label takes the language at Modules::indexLanguage
struct SensitivityChanged {};  // the swipe thresholds follow Modules::valueSensitivity
struct CurvedWorldChanged {};  // world bending switched on or off (Modules::curvedWorld)
struct EffectLevelChanged {};  // Modules::reducedEffect: 0 high, 1 medium, 2 low

}  // namespace events
}  // namespace velgrim
