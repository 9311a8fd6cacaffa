#pragma once
// The component that decides on each reuse of a segment whether an item is shown (the kinds
// are game/state/item_kind.h).
#include <string>

#include "engine/core/object.h"
#include "game/state/item_kind.h"

namespace velgrim {

// The child of a mission or challenge token that holds the models it can show.
inline constexpr const char* kTokenModels = "Models";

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
  // Mission and challenge tokens show a copy of a registered model instead of their own: the
  // one among the copies they keep, made the first time they need it.
  void ReplaceModel(const vg::Object* model);
};

}  // namespace velgrim
