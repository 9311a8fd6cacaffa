#pragma once
// The kinds of things on the track the hero can pick up or trigger; one numbering for the
// track's content, the hero, the power-up bars and the events of a run.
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

}  // namespace velgrim
