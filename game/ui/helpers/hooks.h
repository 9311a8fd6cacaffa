#pragma once
// What the interface helpers need from parts of the game built elsewhere, as narrow entry
// points their owners fill in. The helpers never include those parts.
//
//   Hero (game/runner), when the playing hero is created:
//     UiHooks().endPowerUp     = [hero](TypeItems k) { ... RemovePowerItem / RemoveMagnetItem(true)
//                                                       / RemoveXPointItem / RemoveSkisItem(true) };
//     UiHooks().getTimeItemUse = GetTimeItemUse;
//   Run flow (game/flow), at start-up:
//     UiHooks().playSound      = [](vg::AudioClip* c) { Modules::PlayAudioClipFree(c); };
//   Main page, when created (and Forget…/null again when destroyed):
//     UiHooks().swipe = {&minSwipeDistX, &minSwipeDistY, &originSwipeDistX, &originSwipeDistY};
//   Characters page, for its selectable cards:
//     RegisterCardAction("ClickChooseHero", [this](const std::string& code) { ... });
//   A spinner that a card's second child carries (the ambience's z-rotator) derives from
//   Rotator, so a selected card starts it and a deselected one stops it.
//
// An empty entry means that part is not in this scene; each helper says what it does then.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace vg {
struct AudioClip;
}

namespace velgrim {

// The item kinds are the track's (numbered 0 to 19); the helpers only pass them along and
// compare them, so the declaration is enough here.
enum class TypeItems : int;

// The main page's swipe thresholds, in reference pixels.
struct SwipeThresholdRefs {
  float* minSwipeDistX = nullptr;
  float* minSwipeDistY = nullptr;
  const float* originSwipeDistX = nullptr;
  const float* originSwipeDistY = nullptr;
  bool complete() const { return minSwipeDistX && minSwipeDistY && originSwipeDistX && originSwipeDistY; }
};

struct UiHelperHooks {
  // Ends a timed power-up on the hero when its bar closes with its end handling. Called only
  // for the sneaker, magnet, xpoint and hoverboard kinds (jetpack and hoverbike end by
  // themselves). Empty: the bar closes and nothing else happens.
  std::function<void(TypeItems)> endPowerUp;
  // A kind's duration range in seconds, its upgrade level included. Empty: the bar has no
  // time and closes at once (with an error in the log), which makes a missing hero obvious.
  std::function<vg::Vec2(TypeItems)> getTimeItemUse;
  // Plays a one-shot effect sound the way every effect sound plays. Empty: silence.
  std::function<void(vg::AudioClip*)> playSound;
  // Where the sensitivity setting lands. Incomplete: the setting only waits in the record.
  SwipeThresholdRefs swipe;
};

UiHelperHooks& UiHooks();

// Operations of the pages that selectable cards call by name, with the card's code.
using CardAction = std::function<void(const std::string& code)>;
void RegisterCardAction(std::string name, CardAction action);
void UnregisterCardAction(std::string_view name);
// False when no page answers that name.
bool CallCardAction(std::string_view name, const std::string& code);

// Something that spins while its card is selected.
class Rotator {
 public:
  virtual ~Rotator() = default;
  virtual void StartRotate() = 0;
  virtual void StopRotate() = 0;
};

}  // namespace velgrim
