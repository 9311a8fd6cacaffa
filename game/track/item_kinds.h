#pragma once
// Everything the hero can pick up or trigger on the track, and the component that
// decides on each reuse of a segment whether an item is shown.
#include <string>

#include "engine/core/object.h"

namespace velgrim {

enum class TypeItems : int {
  coin = 0,
  key = 1,
  sneaker = 2,
  magnet = 3,
  jetpack = 4,      // in the sky lane only during a trampoline jump
  trampoline = 5,   // stays shown after pickup
  xpoint = 6,       // score multiplier
  hoverboard = 7,
  scoreBooster = 8,
  headStart = 9,
  mysteryBox = 10,
  hoverbike = 11,   // in the sky lane only during a trampoline jump
  balloon = 12,
  missions = 13,    // shown only while a mission is active
  challenge = 14,   // shows the next value the challenge needs
  nextGate = 15,    // marker: the camera follows pointFllow for a moment
  roadBonus = 16,   // entry to the bonus road; stays shown after pickup
  boxBonus = 17,
  startTunner = 18, // marker: tunnel start, no hoverbike from here
  endTunner = 19,   // marker: tunnel end, hoverbike allowed again
};
inline constexpr int kItemKindCount = 20;

// Markers are never cleared away around the hero on a continue or a hoverboard crash.
constexpr bool IsMarkerItem(TypeItems t) {
  return t == TypeItems::nextGate || t == TypeItems::startTunner || t == TypeItems::endTunner;
}

// One per item object (a trigger collider). Items of a segment are its displays.
class ItemInformation : public vg::Component {
 public:
  TypeItems typeItem = TypeItems::coin;
  int percentShow = 100;             // chance in percent that the item is shown when started
  vg::Object* objectOther = nullptr; // stand-by object shown instead when the item is not
  vg::Object* pointFllow = nullptr;  // nextGate: the point the camera follows
  vg::Object* meshShow = nullptr;    // the spinning model; made at start for tokens
  float speedRotate = 50;            // degrees per second about the vertical axis
  bool heightItem = false;           // sky-lane item: shown only while the hero flies
  std::string valueText;             // challenge: the value this token stands for
  int indexText = -1;                // challenge: the position of that value
  bool checkShowItems = false;       // children hidden, waiting to pop into view
  bool startNow = false;             // the item is live

  // The item's segment was restarted, a barrier or item switched it on as its stand-by
  // object, or the sky lane placed it.
  void CallStart();
  // Pickup, magnet arrival or clearing: no longer live, model back to zero rotation.
  void ResetItem();

  void FixedUpdate() override;

 private:
  // Mission and challenge tokens show a copy of a registered model instead of their own.
  void ReplaceModel(const vg::Object* model);
};

}  // namespace velgrim
