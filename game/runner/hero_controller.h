#pragma once
// HeroController: the playable character. It owns the hero's place across the three lanes,
// its jumps, ducks, falls and bounces, turns swipes into those motions, picks the clip the
// body plays, applies items and power-ups, and classifies and answers contacts.
//
// The hero never moves forward: it stays at z = 0 while the track moves towards it. Its
// motion is four activities that may overlap: a lane change, a jump (climb, hold at the
// top, fall), a duck and a bounce back after a side knock.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/runner/runner_types.h"
#include "game/runner/swipe_recognizer.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"

namespace vg {
class AnimationClip;
class Collider;
class Rigidbody;
struct Collision;
}  // namespace vg

namespace velgrim {

class BarrierInformation;
class CameraController;
class EnemyController;
class HeroClipPlayer;
struct HeroTuning;

using ClipSlot = std::shared_ptr<vg::AnimationClip>;
using ClipList = std::vector<ClipSlot>;

class HeroController : public vg::Component, public SwipeReceiver {
 public:
  // ---- Tuning (set per character) -------------------------------------------------------
  float moveLeftRight = 5;
  float speedMoveLeftRight = 1;
  float speedMoveBack = 1;
  float jumpNormalHeight = 5, speedJumpNormal = 1;
  float jumpPowerHeight = 7, speedJumpPower = 1;
  float jumpRocketHeight = 20, speedJumpRocket = 1;
  float jumpJumperHeight = 20, speedJumpJumper = 1;
  float jumpCableHeight = 20, speedJumpCable = 1;
  float jumpBonusHeight = 10, speedJumpBonus = 1;
  float balloonHeight = 100, speedBalloonFly = 1;
  float numSpeedAct = 2;
  float numSpeedAni = 3;
  vg::Object* pointCheckRay = nullptr;  // ray origin marker
  vg::Object* pointShowHero = nullptr;  // display anchor
  vg::Object* mySkis = nullptr;         // board model template to attach
  vg::Object* myCollider = nullptr;     // collision-shape holder

  // ---- Identity (the shop) --------------------------------------------------------------
  std::string idHero = "001";
  std::string codeBody = "N01";
  float costHero = 10000;
  int noteHero = 0;
  std::vector<vg::Object*> listObjectHide;

  // ---- State read by others -------------------------------------------------------------
  StatusHero statusHero = StatusHero::idle;
  bool hideMeshBonus = false;
  int onlyShowMenu = 0;

  // ---- Animation --------------------------------------------------------------------------
  HeroClipPlayer* aniHero = nullptr;
  TypeAniRun mesAniRunNow = TypeAniRun::runNormal;
  TypeAniRun typeAniRun = TypeAniRun::runNormal;
  ClipSlot aniRunNormal, aniRunMagnet, aniRunSkis, aniRunSkisMagnet, aniRunRocket, aniRunRocketMagnet, aniRunJumper,
      aniRunCable, aniRunCableMagnet, aniRunBonus;
  ClipSlot aniLeftNormal, aniRightNormal, aniLeftMagnet, aniRightMagnet, aniLeftRocket, aniRightRocket,
      aniLeftRocketMagnet, aniRightRocketMagnet, aniLeftSkis, aniRightSkis, aniLeftSkisMagnet, aniRightSkisMagnet;
  ClipSlot aniLeftSkisWall, aniRightSkisWall, aniLeftSkisWallMagnet, aniRightSkisWallMagnet;
  ClipSlot aniFallNormal, aniFallMagnet, aniFallSkis, aniFallSkisMagnet, aniFallRocket, aniFallJumper, aniFallCable;
  ClipSlot aniDieFront, aniDieBack, aniDieBackScene, aniDieCatch;
  ClipSlot aniMoveUp, aniMoveDown, aniDriver;
  ClipSlot aniIdleMenu, aniActionMenu, aniOhNoMenu;
  ClipSlot aniSideLeft, aniSideRight;
  ClipSlot aniCallSkis;
  ClipList aniJumpPower, aniJumpMagnetPower, aniJumpSkisPower, aniJumpSkisMagnetPower, aniJumpNormal, aniJumpMagnet,
      aniJumpSkis, aniJumpSkisMagnet, aniDownNormal, aniDownMagnet, aniDownSkis, aniDownSkisMagnet, aniLeftCable,
      aniRightCable, aniLeftCableMagnet, aniRightCableMagnet;

  // Copies a character's movement values onto the public fields.
  void ApplyTuning(const HeroTuning& tuning);

  // ---- Entry points -----------------------------------------------------------------------
  void ReStart();
  void SetupShowMenu(int indexValue);
  void MoveLeft(bool checkMoreMove) override;
  void MoveRight(bool checkMoreMove) override;
  void MoveUp(bool checkMoreMove) override;
  void MoveDown(bool checkMoreMove) override;
  void UseSkis() override;
  // A display copy shows the board under its feet (menus and the line-up).
  void UseSkisForShow();
  vg::Vec3 GetOldPoint() const { return oldPointBefore_; }
  float GetGroundNear();
  void SetLaneFollowItem(float pointItems);
  void SetStopGame();

  // ---- Shared operations -----------------------------------------------------------------
  void JumpHero();
  void MoveHero(bool moveLeft);
  void BackHero(float timeMore);
  void HandleBackHero(float timeMore);
  void AddForceHero(float value);
  void RemoveForceHero(bool sleep);
  void SetRigibodyNormal();
  bool ResetDown(bool addFore, bool checkDown);
  bool SetFallingAfterAction(bool addFore, bool checkDown);
  bool CheckNearGround(float heightCheck);
  void SetDoneMoveLeftRight();
  void SetDoneBackHero();
  void SetFallJumpHero();
  void HandleOnTerrain();
  void GetCollWhenBack();
  void AutoControlLast();
  void ResetStatus();
  void RemoveSpeedSlow();
  void UpdateFarEnemy();
  void CheckCeintBlock();
  // The guide is over (the interface hides it and shows the missions).
  void RemoveGuide();
  // This hero plays the run (not a display copy on a menu or a stand).
  bool IsPlayingHero() const;

  // ---- Animation choice --------------------------------------------------------------------
  void CallAniNew(const ClipSlot& aniClip, TypeAniRun typeAni, bool loopAni, float speedMore, float speedAdd,
                  float maxSpeed);
  float CallAniMenu(const ClipSlot& aniClip, float speedAni, bool loopAni);
  void ReturnRunBasic();
  void SetReturnRunBasic(bool autoReturn);
  void SetAniFalling();
  void SetAniAfterFall();
  void SetAniRemoveSkis();
  void SetAniRemoveMagnet();
  void SetAniRemoveJumperRocketCable();
  bool CheckAniRunBasic() const;
  bool CheckAniAllowReturnRun() const;
  bool CheckAniAllowJump() const;
  bool CheckAniAllowDown() const;
  bool CheckAniAllowSkis() const;
  // The clip a base run kind loops (null for kinds without one).
  const ClipSlot& RunClipOf(TypeAniRun kind) const;

  // ---- Items and power-ups ------------------------------------------------------------------
  void RunFunctionItem(TypeItems codeItem, float pointXItems, bool useBuy);
  void RemoveSkisItem(bool setAni);
  void RemovePowerItem();
  void RemoveMagnetItem(bool setAni);
  void RemoveXPointItem();
  void RemoveRocketItem(bool setAni);
  void RemoveJumperItem(bool setAni);
  void RemoveCableItem(bool setAni);
  void RemoveProgress(TypeItems codeItem);
  void ResetItemUse();
  void SetAniAddMagnet();
  void SetAniAddRocket();
  void SetAniAddJumper();
  void SetAniAddCable();
  void SetAniAddBalloon();
  void SetAniAddBonus();
  void CreateEffectItemFly(float speedMore);
  void RemoveEffectItemFly();
  void UpdateXPoint();

  // ---- Collisions ----------------------------------------------------------------------------
  void ColliderWithBarrier(TypeFalling typeDie);
  void ColliderObjectSlowSpeed();
  void RebornSkis();
  void ShowBoxSaveMe();
  void ShowPanelCrack();
  void SetBackObjectFollow();

  // ---- Balloon flight and bonus road ---------------------------------------------------------
  void FlyBalloon();
  void SetFallBalloon();
  void DestroyBalloon();
  void SetDownBonusRoad(int typeAni);
  void CheckEffectBonusDone();

  // ---- Component ------------------------------------------------------------------------------
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void Update() override;
  void OnCollisionEnter(const vg::Collision& collision) override;
  void OnCollisionExit(const vg::Collision& collision) override;
  void OnTriggerEnter(vg::Collider& other) override;

  // ---- Read-only views (tests, the autoplay player, the chaser) --------------------------------
  int numberLaneOld() const { return numberLaneOld_; }
  int numberLaneNew() const { return numberLaneNew_; }
  bool doneMoveLeftRight() const { return doneMoveLeftRight_; }
  bool doneJumpHero() const { return doneJumpHero_; }
  bool doneBackHero() const { return doneBackHero_; }
  bool mesStartJump() const { return mesStartJump_; }
  bool mesStartMove() const { return mesStartMove_; }
  bool mesStartBack() const { return mesStartBack_; }
  bool checkFalling() const { return checkFalling_; }
  bool isDown() const { return isDown_; }
  float maxHeightJump() const { return maxHeightJump_; }
  MoreMove addMoreMove() const { return addMoreMove_; }
  int handleJumpSkisWall() const { return handleJumpSkisWall_; }
  TypeCollider typeCollider() const { return typeCollider_; }
  vg::Rigidbody* body() const { return body_; }
  vg::Object* skisNow() const { return skisNow_; }

 private:
  friend class HeroTestAccess;

  // Per-frame steps.
  void RunMoveHero();
  void RunJumpHero();
  void RunBackHero();
  void RunFlyBalloon();
  void CheckPlayfield();

  // Body modes and probes.
  void SetBodyJump(bool kinematic);
  void SetBodyBounce();
  struct RayHit {
    bool hit = false;
    vg::Vec3 point;
    vg::Object* object = nullptr;
  };
  RayHit CastRay(vg::Vec3 origin, vg::Vec3 dir, float length);
  vg::Vec3 RayOrigin() const;

  // Movement helpers.
  void TutorialStep(int fromStep);
  void PlaySideAnimation(bool left);
  void PlayJumpAnimation();
  void PlayDownAnimation();
  void SetCameraFollowTime(float value);
  void ResetCameraFollowTime();
  CameraController* Camera() const;
  EnemyController* Chaser() const;
  void PickUp(vg::Object& itemObject);
  void ApplyPanel(TypeItems kind, int iconIndex);
  vg::Object* AttachModel(vg::Object* itemTemplate, const char* nameItem, bool autoScale);
  void PrepareItemModels();
  void DetachModel(const char* nameItem);
  const ClipSlot& Pick(const ClipList& list);
  bool ClipStopped() const;
  void ClassifyContact(const vg::Collision& collision);
  float StruckTop(const vg::Collision& collision) const;
  void ReactSide();
  void StartWallRide(bool left);
  void HideBoardForClimb();
  void AttachBalloon(vg::Object& item);
  void StartBalloon(float pointXItems);
  void LandBalloon(vg::Object* ground);
  void StartBonusRoad(float pointXItems);
  void TakeBonusBox();
  bool HoldAtBonusTop();

  vg::Rigidbody* body_ = nullptr;

  // Lanes.
  int numberLaneOld_ = 0;
  int numberLaneNew_ = 0;
  vg::Vec3 oldPointBefore_{};
  // Lane change.
  bool mesStartMove_ = false;
  bool doneMoveLeftRight_ = true;
  bool stopMoveLeftRight_ = false;
  float speedMove_ = 0;
  int sightCheckMove_ = 1;
  // Jump.
  bool mesStartJump_ = false;
  bool doneJumpHero_ = true;
  float speedJump_ = 0;
  float maxHeightJump_ = 100;
  float timeBeginJump_ = 1;
  float timeLerpJump_ = 100;
  bool checkFalling_ = false;
  float timeFallJumper_ = 2, timeFallPower_ = 0.3f, timeFallNormal_ = 0.2f;
  float countTimeFallJumper_ = 0, countTimeFallPower_ = 0, countTimeFallNormal_ = 0;
  // Duck.
  bool isDown_ = false;
  float originScaleX_ = 1, originScaleY_ = 1, originPointY_ = 0.5f;
  bool originRecorded_ = false;
  // Bounce back.
  bool mesStartBack_ = false;
  bool doneBackHero_ = true;
  float speedBack_ = 0;
  int sightCheckBack_ = 1;
  std::vector<vg::Collider*> listCollCheck_;

  int handleJumpSkisWall_ = 0;
  MoreMove addMoreMove_ = MoreMove::none;

  // Contacts and items.
  TypeCollider typeCollider_ = TypeCollider::front;
  uint64_t checkEnterExitCol_ = 0;
  vg::Object* struckObject_ = nullptr;
  BarrierInformation* struckBarrier_ = nullptr;
  bool overBonusRoad_ = false;
  vg::Object* itemCamera_ = nullptr;
  vg::Object* itemCameraParent_ = nullptr;
  vg::Vec3 itemCameraLocal_{};
  vg::Object* skisHide_ = nullptr;
  vg::Object* skisNow_ = nullptr;
  // Balloon.
  vg::Object* myHotAirBalloon_ = nullptr;
  float speedFlying_ = 0;
  float timeFlying_ = 0;
  float runTimeFlying_ = 0;
  bool isFlying_ = false;
  bool mesFlyBalloon_ = false;
};

}  // namespace velgrim
