// Items and power-ups on the hero: the pickup dispatch, what each kind does, the hoverboard
// of the double tap, the flights and how every power-up ends.
#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/item_models.h"
#include "game/runner/move_to_magnet.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/core/game_events.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/wallet.h"
#include "game/track/item_kinds.h"

namespace velgrim {

namespace {
void Sound(vg::AudioClip* clip) { Modules::PlayAudioClipFree(clip); }
bool InGuide() { return Modules::gameGuide == "YES"; }
}  // namespace

// ---- Pickup -----------------------------------------------------------------------------------

void HeroController::OnTriggerEnter(vg::Collider& other) {
  // A touch outside play, or with onlyShowMenu above zero, is dropped before PickUp, so the item
  // is neither reset nor counted.
  if (Modules::statusGame != StatusGame::play || onlyShowMenu > 0) return;
  vg::Object* obj = other.gameObject();
  auto* info = obj ? obj->GetComponent<ItemInformation>() : nullptr;
  if (!info) return;
  PickUp(*obj);
}

// obj must carry ItemInformation: OnTriggerEnter has tested it, and info is used here without a
// null check. Cases that break go on to RunFunctionItem at the bottom, cases that return skip it.
void HeroController::PickUp(vg::Object& obj) {
  auto* info = obj.GetComponent<ItemInformation>();
  const TypeItems kind = info->typeItem;
  // Copied before the hero is moved and the item reset, since the events and the lane at the end
  // still need where the item was.
  const vg::Vec3 itemPos = obj.transform.position();
  switch (kind) {
    case TypeItems::trampoline:
    case TypeItems::roadBonus:
      transform().SetPosition({itemPos.x, itemPos.y, 0});
      Publish(events::ItemCollected{kind, itemPos});
      info->ResetItem();
      break;
    case TypeItems::balloon:
      transform().SetPosition({itemPos.x, itemPos.y, 0});
      Publish(events::ItemCollected{kind, itemPos});
      AttachBalloon(obj);
      info->ResetItem();
      obj.SetActive(false);
      break;
    case TypeItems::nextGate:
      if (info->pointFllow) {
        itemCamera_ = &obj;
        itemCameraParent_ = obj.parent();
        itemCameraLocal_ = obj.transform.localPosition;
        obj.SetParent(nullptr, true);
        if (CameraController* cam = Camera()) {
          cam->timeFollow = 0.5f;
          cam->SetObjectFollow(info->pointFllow);
        }
        Invoke(2.0f, [this] { SetBackObjectFollow(); });
        return;
      }
      break;
    case TypeItems::startTunner: SetAllowHoverbike(false); return;
    case TypeItems::endTunner: SetAllowHoverbike(true); return;
    default: {
      // A coin on its way to a magnet is counted by the pull, never by touch.
      if (kind == TypeItems::coin && MoveToMagnet::Pulling(obj)) return;
      if (obj.childCount() > 0 && !obj.GetChild(0)->activeSelf()) return;
      Publish(events::ItemCollected{kind, itemPos, info->valueText, info->indexText});
      info->ResetItem();
      obj.SetActive(false);
      break;
    }
  }
  RunFunctionItem(kind, itemPos.x, false);
}

// ---- Effects ----------------------------------------------------------------------------------

// A timed power-up lives as long as its bar, which counts its time down.
void HeroController::ApplyPanel(TypeItems kind, int iconIndex) {
  SetPanelShowItem(kind, ItemIcon(iconIndex), GetTimeItemUse(kind));
  Publish(events::PowerUpStarted{kind});
}

// Pickups pass useBuy as false, and the scoreBooster case is the one that reads it. The timed
// kinds test their flag before setting it, so a repeat pickup attaches no second model but still
// calls ApplyPanel again.
void HeroController::RunFunctionItem(TypeItems codeItem, float pointXItems, bool useBuy) {
  switch (codeItem) {
    case TypeItems::coin:
      Modules::coinPlayer += 1;
      Publish(events::CoinsChanged{Modules::coinPlayer});
      break;
    // What a run grants is the player's (and saved) at once.
    case TypeItems::key: Wallet::Grant(Balance::keys, 1); break;
    case TypeItems::sneaker:
      if (!Modules::usePower) {
        AttachModel(Modules::itemShoeLeft, "ShoeLeft", false);
        AttachModel(Modules::itemShoeRight, "ShoeRight", false);
      }
      Modules::usePower = true;
      ApplyPanel(TypeItems::sneaker, 1);
      break;
    case TypeItems::magnet:
      if (!Modules::useMagnet) AttachModel(Modules::itemMagnet, "Magnet", false);
      Modules::useMagnet = true;
      ApplyPanel(TypeItems::magnet, 2);
      SetAniAddMagnet();
      break;
    case TypeItems::jetpack:
      if (!Modules::useRocket) AttachModel(Modules::itemRocket, "Rocket", false);
      SetLaneFollowItem(pointXItems);
      Modules::distanceEnemy = 2;
      Modules::useRocket = true;
      ApplyPanel(TypeItems::jetpack, 3);
      CreateEffectItemFly(1);
      SetAniAddRocket();
      JumpHero();
      break;
    case TypeItems::trampoline:
      SetLaneFollowItem(pointXItems);
      Modules::distanceEnemy = 2;
      Modules::useJumper = true;
      CreateEffectItemFly(0.75f);
      SetAniAddJumper();
      JumpHero();
      break;
    case TypeItems::xpoint:
      if (!Modules::useXPoint) {
        // The amount added is kept so the end can take off exactly that. With xPointPlayer at 3,
        // numberXpoint becomes 3 and the multiplier 6; RemoveXPointItem later leaves 3. Without
        // the useXPoint test a second pickup would store 6 and reach 12, and the end would leave
        // 6.
        Modules::numberXpoint = Modules::xPointPlayer;
        Modules::xPointPlayer += Modules::numberXpoint;
        ShowPanelEffectAddPoint(Modules::numberXpoint, {}, Modules::containEffectAddPoint, 0.3f);
        // The value has already changed; the event follows 0.3 seconds later. UpdateXPoint reads
        // xPointPlayer when it runs, so it includes any change made in between.
        Invoke(0.3f, [this] { UpdateXPoint(); });
      }
      Modules::useXPoint = true;
      ApplyPanel(TypeItems::xpoint, 4);
      break;
    case TypeItems::hoverboard: Wallet::Grant(Balance::hoverboards, 1); break;
    case TypeItems::scoreBooster:
      // A bought booster raises this run's multiplier by one at once, and the Remove methods below
      // do not take it back; a picked-up one goes to the wallet instead.
      if (useBuy) {
        Modules::xPointPlayer += 1;
        ShowPanelEffectAddPoint(1, {}, Modules::containEffectAddPoint, 0.3f);
        Invoke(0.3f, [this] { UpdateXPoint(); });
      } else {
        Wallet::Grant(Balance::scoreBoosters, 1);
      }
      break;
    case TypeItems::headStart: Wallet::Grant(Balance::headStarts, 1); break;
    case TypeItems::mysteryBox:
      Modules::totalMysteryBox += 1;  // this run's: the page after the run opens them
      Wallet::Grant(Balance::mysteryBoxes, 1);
      break;
    case TypeItems::hoverbike:
      if (!Modules::useCable) AttachModel(Modules::itemCable, "Cable", false);
      SetLaneFollowItem(pointXItems);
      Modules::distanceEnemy = 2;
      Modules::useCable = true;
      ApplyPanel(TypeItems::hoverbike, 5);
      CreateEffectItemFly(1);
      SetAniAddCable();
      JumpHero();
      break;
    case TypeItems::balloon: StartBalloon(pointXItems); break;
    case TypeItems::missions:
    case TypeItems::challenge: break;  // counted by the run's goals (game/goals/run_goals.h)
    case TypeItems::roadBonus: StartBonusRoad(pointXItems); break;
    case TypeItems::boxBonus: TakeBonusBox(); break;
    case TypeItems::nextGate:
    case TypeItems::startTunner:
    case TypeItems::endTunner: break;
  }
}

void HeroController::UpdateXPoint() { Publish(events::MultiplierChanged{Modules::xPointPlayer}); }

// ---- Hoverboard --------------------------------------------------------------------------------

void HeroController::UseSkis() {
  if (Modules::statusGame != StatusGame::play || Modules::useBonus || !CheckAniAllowSkis() || Modules::totalSkis <= 0)
    return;
  if (InGuide()) {
    // Step 4 is the one that waits for the board. With head starts owned the guide stays on at
    // step 5; otherwise it is switched to "NO", saved, and RemoveGuide follows a second later.
    if (Modules::stepGuide == 4) {
      Modules::stepGuide = 5;
      if (Modules::totalHeadStart > 0) {
        SetAllowHoverbike(true);
      } else {
        Modules::gameGuide = "NO";
        SaveProfile(Modules::gameGuide);
        Invoke(1.0f, [this] { RemoveGuide(); });
      }
      Publish(events::GuideStep{5});
    }
    // During the guide a board may be used at step 5 only, which includes the call that has just
    // moved it there from 4. At step 2, say, the method leaves here with nothing spent.
    if (Modules::stepGuide != 5 && InGuide()) return;
  }
  Sound(Modules::audioUpSkis);
  ApplyPanel(TypeItems::hoverboard, 0);
  Modules::useSkis = true;
  // Spent after the last refusal above, so a refused double tap costs no board.
  Wallet::Spend(Balance::hoverboards, 1);
  skisNow_ = AttachModel(mySkis, "Skis", true);
  using K = TypeAniRun;
  // Only these two runs change state; in any other, such as a flight, typeAniRun stays and no clip
  // is called here.
  if (typeAniRun == K::runNormal || typeAniRun == K::runMagnet) {
    typeAniRun = typeAniRun == K::runNormal ? K::runSkis : K::runSkisMagnet;
    if (aniHero && aniCallSkis) {
      CallAniNew(aniCallSkis, K::callSkis, false, 1, 0, -1);
    } else {
      RemoveSpeedSlow();
      CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
    }
  }
  ResetDown(false, false);
}

// Shows a board without spending one, setting useSkis or opening a bar. Detaching first keeps
// repeated calls from stacking boards, and lets AttachModel find the cached copy again.
void HeroController::UseSkisForShow() {
  DetachModel("Skis");
  skisNow_ = AttachModel(mySkis, "Skis", true);
}

// ---- Flights -----------------------------------------------------------------------------------

void HeroController::CreateEffectItemFly(float speedMore) {
  // The jetpack and hoverbike pass 1 and the trampoline 0.75: if speedAddUseRocket were 2, the
  // factor would be 2 or 1.5.
  Modules::speedAddMoreUse = Modules::speedAddUseRocket * speedMore;
  PlayParticles(Modules::parSpeedFly, true);
  // Doubled from the stored original width, not the current one, so calling this twice, as the
  // trampoline does, does not widen the collider to four times.
  if (myCollider) myCollider->transform.localScale.x = originScaleX_ * 2;
}

// Puts back the neutral factor 1 and the original width without asking whether another flight is
// on. A new flight must therefore call CreateEffectItemFly after the old one has been ended
// through here.
void HeroController::RemoveEffectItemFly() {
  Modules::speedAddMoreUse = 1;
  PlayParticles(Modules::parSpeedFly, false);
  if (myCollider) myCollider->transform.localScale.x = originScaleX_;
}

void HeroController::HideBoardForClimb() {
  // The board is hidden, not removed: it keeps its name and useSkis stays as it was. When no board
  // is found, skisHide_ keeps its earlier value.
  if (vg::Object* hidden = HideModelUseItem(gameObject(), "Skis")) skisHide_ = hidden;
}

// The hoverbike is ended by clearing its flag and model directly. RemoveCableItem would call
// RemoveEffectItemFly and wipe out the speed factor and collider width RunFunctionItem has just
// set for the jetpack.
void HeroController::SetAniAddRocket() {
  RemoveProgress(TypeItems::hoverbike);
  HideBoardForClimb();
  Modules::useCable = false;
  DetachModel("Cable");
  Modules::useJumper = false;
  typeAniRun = Modules::useMagnet ? TypeAniRun::runRocketMagnet : TypeAniRun::runRocket;
  CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
}

void HeroController::SetAniAddJumper() {
  RemoveProgress(TypeItems::jetpack);
  RemoveProgress(TypeItems::hoverbike);
  HideBoardForClimb();
  RemoveCableItem(false);
  RemoveRocketItem(false);
  // The two flights just ended put the speed factor back; the trampoline's own holds.
  CreateEffectItemFly(0.75f);
  typeAniRun = TypeAniRun::runJumper;
  CallAniNew(aniRunJumper, TypeAniRun::runJumper, false, 1, 0, -1);
  ResetDown(false, false);
}

void HeroController::SetAniAddCable() {
  RemoveProgress(TypeItems::jetpack);
  HideBoardForClimb();
  Modules::useRocket = false;
  DetachModel("Rocket");
  Modules::useJumper = false;
  typeAniRun = Modules::useMagnet ? TypeAniRun::runCableMagnet : TypeAniRun::runCable;
  CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
}

void HeroController::SetAniAddBalloon() {
  RemoveProgress(TypeItems::jetpack);
  RemoveProgress(TypeItems::hoverbike);
  HideBoardForClimb();
  Modules::useCable = Modules::useRocket = Modules::useJumper = false;
  DetachModel("Cable");
  DetachModel("Rocket");
  SetAniAfterFall();
  CallAniNew(aniMoveUp, TypeAniRun::balloonUp, false, 1, 0, -1);
}

void HeroController::SetAniAddBonus() {
  for (TypeItems k : {TypeItems::hoverboard, TypeItems::sneaker, TypeItems::magnet, TypeItems::xpoint,
                      TypeItems::jetpack, TypeItems::hoverbike})
    RemoveProgress(k);
  // Passing false keeps these endings from calling their own animation, as the bonus clip is
  // started once at the end. A power-up that was off sends no event.
  RemoveSkisItem(false);
  RemovePowerItem();
  RemoveMagnetItem(false);
  RemoveXPointItem();
  RemoveCableItem(false);
  RemoveRocketItem(false);
  typeAniRun = TypeAniRun::runNormal;
  CallAniNew(aniRunBonus, TypeAniRun::runBonus, false, 1, 0, -1);
}

// Moves the present run to its magnet form, for example runSkis to runSkisMagnet. States without
// one listed here, such as runJumper, and those already in magnet form stay, so their clip is not
// restarted.
void HeroController::SetAniAddMagnet() {
  using K = TypeAniRun;
  K next = typeAniRun;
  switch (typeAniRun) {
    case K::runNormal: next = K::runMagnet; break;
    case K::runSkis: next = K::runSkisMagnet; break;
    case K::runRocket: next = K::runRocketMagnet; break;
    case K::runCable: next = K::runCableMagnet; break;
    default: break;
  }
  if (next != typeAniRun) {
    typeAniRun = next;
    CallAniNew(RunClipOf(typeAniRun), typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
  }
  ResetDown(false, false);
}

// ---- How power-ups end ---------------------------------------------------------------------------

namespace {
// A power-up that was on ends: the flag goes and the scene hears of it.
void EndFlag(bool& flag, TypeItems kind) {
  // The old value is read first so that ending a power-up that is not on sends nothing. The flag
  // is cleared before Publish, so it is already off when the event goes out.
  const bool was = flag;
  flag = false;
  if (was) Publish(events::PowerUpEnded{kind});
}
}  // namespace

void HeroController::RemoveSkisItem(bool setAni) {
  EndFlag(Modules::useSkis, TypeItems::hoverboard);
  DetachModel("Skis");
  skisNow_ = nullptr;
  if (skisHide_ && skisHide_->destroyed()) skisHide_ = nullptr;
  if (setAni) SetAniRemoveSkis();
  else ResetDown(false, false);
}

void HeroController::RemovePowerItem() {
  EndFlag(Modules::usePower, TypeItems::sneaker);
  DetachModel("ShoeLeft");
  DetachModel("ShoeRight");
}

void HeroController::RemoveMagnetItem(bool setAni) {
  EndFlag(Modules::useMagnet, TypeItems::magnet);
  DetachModel("Magnet");
  if (setAni) SetAniRemoveMagnet();
  else ResetDown(false, false);
}

void HeroController::RemoveXPointItem() {
  // This must come before EndFlag, which clears useXPoint: after it the test would fail and the
  // doubling would stay. A second call subtracts nothing.
  if (Modules::useXPoint) {
    Modules::xPointPlayer -= Modules::numberXpoint;
    UpdateXPoint();
  }
  EndFlag(Modules::useXPoint, TypeItems::xpoint);
}

void HeroController::RemoveRocketItem(bool setAni) {
  EndFlag(Modules::useRocket, TypeItems::jetpack);
  DetachModel("Rocket");
  if (setAni) SetAniRemoveJumperRocketCable();
  RemoveEffectItemFly();
}

void HeroController::RemoveJumperItem(bool setAni) {
  EndFlag(Modules::useJumper, TypeItems::trampoline);
  if (setAni) SetAniRemoveJumperRocketCable();
  RemoveEffectItemFly();
}

void HeroController::RemoveCableItem(bool setAni) {
  EndFlag(Modules::useCable, TypeItems::hoverbike);
  DetachModel("Cable");
  if (setAni) SetAniRemoveJumperRocketCable();
  RemoveEffectItemFly();
}

void HeroController::RemoveProgress(TypeItems codeItem) {
  for (PanelShowUseItem* p : PanelShowUseItem::All())
    if (p->codeItemNow == codeItem && !p->destroyed()) p->RemovePanel(true);
}

// Strips the models by name, whichever are on, and takes the doubling out of xPointPlayer. The use
// flags are left as they are and no PowerUpEnded goes out, so useXPoint must still be set
// correctly when this is called.
void HeroController::ResetItemUse() {
  for (const char* name : {"Skis", "ShoeLeft", "ShoeRight", "Magnet", "Rocket", "Parasol", "Cable"}) DetachModel(name);
  skisNow_ = skisHide_ = nullptr;
  if (Modules::useXPoint) {
    Modules::xPointPlayer -= Modules::numberXpoint;
    UpdateXPoint();
  }
}

// ---- Models -------------------------------------------------------------------------------------

vg::Object* HeroController::AttachModel(vg::Object* itemTemplate, const char* nameItem, bool autoScale) {
  if (!itemTemplate) return nullptr;
  return SetModelUseItem(gameObject(), codeBody, itemTemplate, nameItem, autoScale);
}

void HeroController::DetachModel(const char* nameItem) { RemoveModelUseItem(gameObject(), nameItem); }

}  // namespace velgrim
