/*
 * Settles at each start of an item whether it shows, hands its place to a stand-by object or stays
 * hidden, and then runs the live item. CallStart makes that choice and sets startNow; for coins
 * and sky items it also hides the children and sets checkShowItems. FixedUpdate acts on these two
 * flags: it spins the model, hides the item once it is far enough back and reveals the children
 * when the item comes into range.
 */
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/runner/move_to_magnet.h"
#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/high_items_controller.h"
#include "game/track/item_kinds.h"
#include "game/track/track_start_rules.h"

namespace velgrim {

namespace {

void SetChildrenActive(vg::Object& o, bool on) {
  for (vg::Object* ch : o.children()) ch->SetActive(on);
}

// A copy of a registered display model: models are prototypes of the template with their name.
vg::Object* CopyModel(const vg::Object* model, vg::Object* parent) {
  if (!model || !vg::Templates::Has(model->name)) return nullptr;
  vg::Object* copy = parent->world().Instantiate(model->name, parent);
  if (copy) {
    copy->transform.localPosition = {};
    copy->SetActive(true);
  }
  return copy;
}

bool HeroFlies() { return Modules::useJumper || Modules::useRocket || Modules::useCable; }

}  // namespace

// The object is switched on first, since CallStart may hide it again. One that is neither barrier
// nor item is treated as a group, and its direct children are started instead. A stand-by item
// whose own draw fails starts its own stand-by in turn, so such a chain must not lead back to
// itself.
void StartStandBy(vg::Object* other) {
  if (!other) return;
  other->SetActive(true);
  if (auto* b = other->GetComponent<BarrierController>()) {
    b->CallStart();
  } else if (auto* it = other->GetComponent<ItemInformation>()) {
    it->CallStart();
  } else {
    for (vg::Object* ch : other->children()) {
      ch->SetActive(true);
      if (auto* item = ch->GetComponent<ItemInformation>()) item->CallStart();
    }
  }
}

void ItemInformation::CallStart() {
  vg::Object& self = object();
  const float z = transform().position().z;
  if (!StartAllowedByStatus(z)) {
    self.SetActive(false);
    return;
  }
  // This exit and the other early ones hide the item without starting its stand-by object; that
  // happens on a failed draw.
  if ((Modules::useRocket || Modules::useCable) && !heightItem) {
    self.SetActive(false);
    return;
  }
  if ((typeItem == TypeItems::missions && Modules::dataMissionsUse.empty()) ||
      (typeItem == TypeItems::challenge && Modules::dataChallengeUse.empty())) {
    self.SetActive(false);
    return;
  }
  if (vg::Random::Range(0, 100) < percentShow) {
    if (typeItem == TypeItems::coin || heightItem) {
      SetChildrenActive(self, false);
      checkShowItems = true;
    }
    if (typeItem == TypeItems::challenge) {
      // The number of values collected is the position of the next one needed: with 2 collected,
      // the token stands for entry 2. When the list is used up, or no display has that value, the
      // token stays hidden.
      const size_t n = Modules::listTextColect.size();
      const MissionDisplay* entry = nullptr;
      if (n < Modules::listTextRequire.size()) {
        valueText = Modules::listTextRequire[n];
        indexText = static_cast<int>(n);
        for (const MissionDisplay& d : Modules::listChallenge)
          if (d.value == valueText) {
            entry = &d;
            break;
          }
      }
      if (!entry) {
        self.SetActive(false);
        return;
      }
      ReplaceModel(entry->model);
    } else if (typeItem == TypeItems::missions) {
      const int i = Modules::indexItemMissions;
      if (i >= 0 && i < static_cast<int>(Modules::listMissions.size())) ReplaceModel(Modules::listMissions[static_cast<size_t>(i)].model);
    }
    startNow = true;
    self.SetActive(true);
    return;
  }
  if (objectOther) StartStandBy(objectOther);
  self.SetActive(false);
}

// Copies already made are matched by model name and reused; a new one is made when none fits. A
// null model hides them all and leaves meshShow null.
void ItemInformation::ReplaceModel(const vg::Object* model) {
  vg::Object* models = object().FindChildByName(kTokenModels);
  if (!models) models = world().CreateObject(kTokenModels, gameObject());
  meshShow = nullptr;
  for (vg::Object* m : models->children()) {
    const bool shown = model && m->name == model->name;
    m->SetActive(shown);
    if (shown) meshShow = m;
  }
  if (!meshShow) meshShow = CopyModel(model, models);
  if (meshShow) meshShow->transform.SetRotation(vg::Quat::Identity());
}

void ItemInformation::ResetItem() {
  startNow = false;
  if (meshShow) meshShow->transform.SetRotation(vg::Quat::Identity());
}

void ItemInformation::FixedUpdate() {
  if (!startNow) return;
  const vg::TimeInfo& time = world().time;
  if (meshShow && meshShow->activeSelf()) meshShow->transform.Rotate({0, speedRotate * time.fixedDeltaTime, 0});
  const float z = transform().position().z;
  if (Modules::statusGame == StatusGame::play && z <= -Modules::rangeHireBack) {
    object().SetActive(false);
    return;
  }
  if (!checkShowItems || (typeItem != TypeItems::coin && !heightItem)) return;
  if (MoveToMagnet::Pulling(object())) return;  // the magnet is bringing it in
  // useJumper counts as flight for sky items but does not hold back ground coins.
  const bool suits = heightItem ? HeroFlies() : !(Modules::useRocket || Modules::useCable);
  if (!suits || z > Modules::rangeShowCoin) return;
  const float heroZ = Modules::mainCharacter ? Modules::mainCharacter->transform.position().z : 0.0f;
  if (z < heroZ) return;
  if (Modules::reducedEffect <= 1 && Modules::statusGame == StatusGame::play)
    if (HighItemsController* high = HighItemsController::Instance()) high->PlayEffectCoin(gameObject());
  SetChildrenActive(object(), true);
  // Cleared so that the children pop in once per start.
  checkShowItems = false;
}

}  // namespace velgrim
