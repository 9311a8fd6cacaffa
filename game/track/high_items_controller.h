#pragma once
// The sky lane and the pickup effects. While the hero flies (trampoline, jetpack, hoverbike)
// a line of coins is laid high above the track, switching lanes now and then with a
// half-step coin at each change, with an occasional power-up beside it. The same component
// holds the pools of coin sparkles and pickup effects. Everything comes from fixed pools.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace velgrim {

class HighItemsController : public vg::Component {
 public:
  float heighItems = 27;
  float farMaxItems = 50;
  vg::Vec2 rangeChange{15, 30};
  int percentItems = 5;
  std::vector<vg::Object*> listCoins;
  std::vector<vg::Object*> listItems;
  std::vector<vg::Object*> listParCoins;
  std::vector<vg::Object*> listParEatCoins;
  std::vector<vg::Object*> listParEatItems;
  bool lockAllItem = true;
  int oldIndexCoins = 0;
  int runCoinLane = 0;
  int totalCoinLane = 15;
  int indexLane = 0;
  int oldLane = 0;
  float distance = 5;

  // The one on the object the state record's poolOthers refers to.
  static HighItemsController* Instance();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void FixedUpdate() override;

  void ResetAllItems();
  void PlayEffectCoin(vg::Object* parent);
  void PlayEffectEatCoins(float x, float y, float z);
  void PlayEffectEatItems(float x, float y, float z);

  // The x of the next sky coin: in the lane, or halfway at a lane change (2.5 times the new
  // lane, or the old one when the new is the middle).
  static float CoinX(int indexLane, int oldLane);

 private:
  void Place(vg::Object* o, float x);
  void PlaceItems();
  int DrawRunLength();

  std::vector<vg::Object*> candidates_;  // reused: no allocation per placement
};

}  // namespace velgrim
