#pragma once
// Kinds shared by the hero, its animation choice, the chaser and the magnet.
#include <cstdint>

namespace velgrim {

// What the hero is doing, as the chaser replays it. The hero itself sets only run, jump,
// fall and the three fatal falls; the others exist for the chaser's recording.
enum class StatusHero : int8_t {
  idle = 0,
  run = 1,
  jump = 2,
  down = 3,
  left = 4,
  right = 5,
  fall = 6,
  fallA = 7,  // crashed head-on or backwards
  fallB = 8,  // knocked back into the screen (glass crack)
  fallC = 9,  // caught by the chaser
};

// The clip the hero is playing, chosen by motion and active power-ups.
enum class TypeAniRun : int8_t {
  none = 0,
  idleMenu = 1,
  runNormal = 2,
  runMagnet = 3,
  runSkis = 4,
  runSkisMagnet = 5,
  runRocket = 6,
  runRocketMagnet = 7,
  runCable = 8,
  runCableMagnet = 9,
  runJumper = 10,
  runBonus = 11,
  jumpNormal = 12,
  jumpPower = 13,
  jumpMagnet = 14,
  jumpMagnetPower = 15,
  jumpSkis = 16,
  jumpSkisPower = 17,
  jumpSkisMagnet = 18,
  jumpSkisMagnetPower = 19,
  fallNormal = 20,
  fallMagnet = 21,
  fallSkis = 22,
  fallSkisMagnet = 23,
  fallRocket = 24,
  fallCable = 25,
  fallJumper = 26,
  moveNormalLeft = 27,
  moveMagnetLeft = 28,
  moveSkisLeft = 29,
  moveSkisMagnetLeft = 30,
  moveRocketLeft = 31,
  moveRocketMagnetLeft = 32,
  moveCableLeft = 33,
  moveCableMagnetLeft = 34,
  moveNormalRight = 35,
  moveMagnetRight = 36,
  moveSkisRight = 37,
  moveSkisMagnetRight = 38,
  moveRocketRight = 39,
  moveRocketMagnetRight = 40,
  moveCableRight = 41,
  moveCableMagnetRight = 42,
  downNormal = 43,
  downMagnet = 44,
  downSkis = 45,
  downSkisMagnet = 46,
  callSkis = 47,
  balloonUp = 48,
  balloonDown = 49,
  balloonDriver = 50,
  seeSideLeft = 51,
  seeSideRight = 52,
  wallLeftSkis = 53,
  wallRightSkis = 54,
  wallLeftSkisMagnet = 55,
  wallRightSkisMagnet = 56,
  dieFront = 57,
  dieBack = 58,
  dieBackScene = 59,
  dieCatch = 60,
};
inline constexpr int kTypeAniRunCount = 61;

constexpr bool IsBasicRunKind(TypeAniRun k) { return k >= TypeAniRun::runNormal && k <= TypeAniRun::runJumper; }
constexpr bool IsJumpKind(TypeAniRun k) { return k >= TypeAniRun::jumpNormal && k <= TypeAniRun::jumpSkisMagnetPower; }
constexpr bool IsFallKind(TypeAniRun k) { return k >= TypeAniRun::fallNormal && k <= TypeAniRun::fallJumper; }

// On which side of the hero a solid contact lies (top is never produced).
enum class TypeCollider : int8_t {
  top = 0,
  bottom = 1,
  right = 2,
  left = 3,
  front = 4,
  slower = 5,
};

// Which attached model a coin puller sits on.
enum class TypeMagnet : int8_t {
  magnet = 0,
  sneaker = 1,
  hoverboard = 2,
};

// The command a refused swipe leaves for later.
enum class MoreMove : int8_t { none = 0, left = 1, right = 2, up = 3, down = 4 };

}  // namespace velgrim
