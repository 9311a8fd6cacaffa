/*
 * Builds the hero, the chaser, the boards and the worn power-ups from simple meshes, and the
 * figures' animation from poses written in code. BuildBody lays out a bone tree whose names are
 * the paths that ClipMaker keys, so bodies and clips must change together. MakeHeroClips turns
 * poses into clips, and BuildHero joins body, clips and clip player on a rig.
 * RegisterRunnerTemplates makes the prototypes and fills Modules::listSkisUse; it has to run
 * before BuildHero, which looks there for the hero's board.
 */
#include "game/runner/character_body.h"

#include <array>
#include <functional>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/world_ambience.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_clip_player.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_rig.h"
#include "game/runner/item_models.h"
#include "game/runner/move_to_magnet.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {

using vg::Vec3;

// ---- Meshes -------------------------------------------------------------------------------------

vg::Object* Part(vg::World& w, vg::Object* parent, const char* name, std::shared_ptr<vg::Mesh> mesh, vg::Color color,
                 Vec3 at, vg::Color emission = vg::Color::Black()) {
  vg::Object* o = w.CreateObject(name, parent);
  o->transform.localPosition = at;
  auto mat = vg::Material::Create(color);
  mat->emission = emission;
  o->AddComponent<vg::MeshRenderer>(std::move(mesh), std::move(mat));
  return o;
}

vg::Object* Bone(vg::World& w, vg::Object* parent, const char* name, Vec3 at) {
  vg::Object* o = w.CreateObject(name, parent);
  o->transform.localPosition = at;
  return o;
}

vg::Color Darker(vg::Color c, float f) { return {c.r * f, c.g * f, c.b * f, 1}; }

// ---- Poses and clips ----------------------------------------------------------------------------

// Bone paths relative to "Model", where the clip player sits.
constexpr const char* kBody = "Body";
// Each path repeats the parent chain that BuildBody makes, down to the last name; a bone renamed
// or moved there needs the same change here.
constexpr const char* kSpine = "Body/Hips/Spine";
constexpr const char* kHead = "Body/Hips/Spine/Chest/Head";
constexpr const char* kArmL = "Body/Hips/Spine/Chest/ArmL";
constexpr const char* kArmR = "Body/Hips/Spine/Chest/ArmR";
constexpr const char* kForeL = "Body/Hips/Spine/Chest/ArmL/ForeArmL";
constexpr const char* kForeR = "Body/Hips/Spine/Chest/ArmR/ForeArmR";
constexpr const char* kLegL = "Body/Hips/LegL";
constexpr const char* kLegR = "Body/Hips/LegR";
constexpr const char* kShinL = "Body/Hips/LegL/ShinL";
constexpr const char* kShinR = "Body/Hips/LegR/ShinR";

// Rotations in degrees (x pitches a hanging limb backwards, z rolls to the left).
struct Pose {
  // Starts at zero, and ClipMaker writes these fields into each key, so a limb a pose leaves out
  // is held straight, not left where the last clip had it.
  Vec3 body{}, spine{}, head{}, armL{}, armR{}, foreL{}, foreR{}, legL{}, legR{}, shinL{}, shinR{};
  float lift = 0;  // Body raised (or lowered) from its standing height
  float back = 0;  // Body moved along the track (negative: towards the camera)
};

struct PoseKey {
  float t;
  Pose pose;
};

// Turns timed poses into a clip with a position track for Body and a rotation track for each of
// the eleven bones. Since a key sets the whole figure, one clip can follow another without
// leftovers.
class ClipMaker {
 public:
  explicit ClipMaker(float standY) : standY_(standY) {}
  std::shared_ptr<vg::AnimationClip> Make(const std::string& name, const std::vector<PoseKey>& keys,
                                          vg::Interp interp = vg::Interp::Smooth) const {
    auto clip = vg::MakeClip(name);
    for (const PoseKey& k : keys) {
      const Pose& p = k.pose;
      clip->Rotation(kBody, k.t, p.body, interp);
      // The position is absolute, so the standing height goes into it: with standY 0.552 a lift of
      // -0.42 puts Body at 0.132. standY must be the height BuildBody gave Body, or the figure
      // would jump up or down as a clip starts.
      clip->Position(kBody, k.t, {0, standY_ + p.lift, p.back}, interp);
      clip->Rotation(kSpine, k.t, p.spine, interp);
      clip->Rotation(kHead, k.t, p.head, interp);
      clip->Rotation(kArmL, k.t, p.armL, interp);
      clip->Rotation(kArmR, k.t, p.armR, interp);
      clip->Rotation(kForeL, k.t, p.foreL, interp);
      clip->Rotation(kForeR, k.t, p.foreR, interp);
      clip->Rotation(kLegL, k.t, p.legL, interp);
      clip->Rotation(kLegR, k.t, p.legR, interp);
      clip->Rotation(kShinL, k.t, p.shinL, interp);
      clip->Rotation(kShinR, k.t, p.shinR, interp);
    }
    return clip;
  }

 private:
  float standY_;
};

// One extreme of the stride. Arms swing against the legs: with the left leg forward at -42 the
// left arm is back at 36, and the trailing right shin is folded to 75. The other side flips the
// signs through s, so the thighs become 42 and -38.
Pose Stride(bool leftForward) {
  Pose p;
  const float s = leftForward ? 1.0f : -1.0f;
  p.spine = {10, 0, 0};
  p.legL = {-42 * s, 0, 0};
  p.legR = {38 * s, 0, 0};
  p.shinL = {leftForward ? 18.0f : 75.0f, 0, 0};
  p.shinR = {leftForward ? 75.0f : 18.0f, 0, 0};
  p.armL = {36 * s, 0, 6};
  p.armR = {-36 * s, 0, -6};
  p.foreL = {-75, 0, 0};
  p.foreR = {-75, 0, 0};
  return p;
}

// The moment between two strides: thighs vertical, one shin folded up to 95 to clear the ground,
// the body 0.08 higher. Spine and forearms come from Stride, so they hold still through the cycle.
Pose Passing(bool leftUp) {
  Pose p = Stride(true);
  p.legL = p.legR = {0, 0, 0};
  p.shinL = {leftUp ? 95.0f : 10.0f, 0, 0};
  p.shinR = {leftUp ? 10.0f : 95.0f, 0, 0};
  p.armL = {0, 0, 6};
  p.armR = {0, 0, -6};
  p.lift = 0.08f;
  return p;
}

using PoseFix = std::function<void(Pose&)>;
const PoseFix kNoFix = [](Pose&) {};
// Holds the right arm out ahead, the arm whose hand carries the magnet model. It overwrites
// whatever the pose had there, which is why the key makers apply it after their own changes.
void MagnetArm(Pose& p) {
  p.armR = {-85, 0, -5};
  p.foreR = {-10, 0, 0};
}

// A full cycle in five keys at quarters of len, for 0.62 at 0, 0.155, 0.31, 0.465 and 0.62. The
// last pose equals the first, so the loop has no seam, and the fix goes on all five so that a
// magnet arm doesn't swing.
std::vector<PoseKey> RunKeys(float len, const PoseFix& fix) {
  std::vector<PoseKey> keys{{0, Stride(true)},
                            {len * 0.25f, Passing(false)},
                            {len * 0.5f, Stride(false)},
                            {len * 0.75f, Passing(true)},
                            {len, Stride(true)}};
  for (auto& k : keys) fix(k.pose);
  return keys;
}

// Rides sideways but looks ahead: Body turns 35 degrees, and the spine's -20 and the head's -15
// take it back to 0.
Pose Surf() {
  Pose p;
  p.body = {0, 35, 0};
  p.spine = {12, -20, 0};
  p.head = {0, -15, 0};
  p.legL = {-25, 0, 8};
  p.legR = {20, 0, -8};
  p.shinL = {45, 0, 0};
  p.shinR = {45, 0, 0};
  p.armL = {-10, 0, 55};
  p.armR = {10, 0, -55};
  p.foreL = {-20, 0, 0};
  p.foreR = {-20, 0, 0};
  p.lift = -0.12f;
  return p;
}

Pose Fly() {
  Pose p;
  p.body = {55, 0, 0};
  p.spine = {5, 0, 0};
  p.head = {-45, 0, 0};
  p.legL = {15, 0, 4};
  p.legR = {25, 0, -4};
  p.shinL = {20, 0, 0};
  p.shinR = {35, 0, 0};
  p.armL = {25, 0, 20};
  p.armR = {25, 0, -20};
  return p;
}

Pose Seated() {
  Pose p;
  p.spine = {20, 0, 0};
  p.legL = {-80, 0, 12};
  p.legR = {-80, 0, -12};
  p.shinL = {85, 0, 0};
  p.shinR = {85, 0, 0};
  p.armL = {-70, 0, 10};
  p.armR = {-70, 0, -10};
  p.foreL = {-20, 0, 0};
  p.foreR = {-20, 0, 0};
  p.lift = -0.15f;
  return p;
}

Pose Tuck() {
  Pose p;
  p.spine = {25, 0, 0};
  p.legL = {-85, 0, 6};
  p.legR = {-70, 0, -6};
  p.shinL = {120, 0, 0};
  p.shinR = {115, 0, 0};
  p.armL = {-150, 0, 20};
  p.armR = {-150, 0, -20};
  p.foreL = {-20, 0, 0};
  p.foreR = {-20, 0, 0};
  return p;
}

Pose Split() {
  Pose p;
  p.spine = {-5, 0, 0};
  p.legL = {-70, 0, 0};
  p.legR = {55, 0, 0};
  p.shinL = {10, 0, 0};
  p.shinR = {30, 0, 0};
  p.armL = {-20, 0, 95};
  p.armR = {-20, 0, -95};
  return p;
}

// Phase 0 and 1 swap the arms, -160 and -135 against -135 and -160, so alternating the two makes
// them wave. The legs swing by up to 20 with it.
Pose Flail(float phase) {
  Pose p;
  p.spine = {-5, 0, 0};
  p.armL = {-160 + 25 * phase, 0, 30};
  p.armR = {-135 - 25 * phase, 0, -30};
  p.foreL = {-30, 0, 0};
  p.foreR = {-30, 0, 0};
  p.legL = {-20 * phase, 0, 5};
  p.legR = {20 * phase, 0, -5};
  p.shinL = {40, 0, 0};
  p.shinR = {30, 0, 0};
  return p;
}

// The feet aren't tied to the ground: folding the legs alone would pull them up into the air, so
// the pose lowers Body by 0.42 itself.
Pose Crouch() {
  Pose p;
  p.spine = {40, 0, 0};
  p.head = {-25, 0, 0};
  p.legL = {-95, 0, 8};
  p.legR = {-95, 0, -8};
  p.shinL = {140, 0, 0};
  p.shinR = {140, 0, 0};
  p.armL = {-60, 0, 10};
  p.armR = {-60, 0, -10};
  p.foreL = {-90, 0, 0};
  p.foreR = {-90, 0, 0};
  p.lift = -0.42f;
  return p;
}

Pose Stand() {
  Pose p;
  p.armL = {5, 0, 8};
  p.armR = {5, 0, -8};
  p.foreL = {-15, 0, 0};
  p.foreR = {-15, 0, 0};
  return p;
}

// The head takes back half of the roll: 22 to the left gives Body +22 and the head -11, so the
// face stays more upright than the body.
Pose Lean(Pose p, bool left, float amount) {
  p.body.z += left ? amount : -amount;
  p.head.z -= left ? amount * 0.5f : -amount * 0.5f;
  return p;
}

// One clip for each movement and outfit. A new clip needs its Make call, a slot on the hero and an
// entry in the Prepare list, the latter two in BuildHero.
struct HeroClips {
  using C = std::shared_ptr<vg::AnimationClip>;
  C run, runMagnet, runSkis, runSkisMagnet, runRocket, runRocketMagnet, runCable, runCableMagnet, runJumper, runBonus;
  C jumpTuck, jumpSplit, jumpMagnet, jumpFlip, jumpFlipMagnet, jumpSkis, jumpSkisMagnet, jumpSkisSpin;
  C fall, fallMagnet, fallSkis, fallSkisMagnet, fallRocket, fallCable, fallJumper;
  C leftNormal, rightNormal, leftMagnet, rightMagnet, leftSkis, rightSkis, leftSkisMagnet, rightSkisMagnet,
      leftRocket, rightRocket, leftRocketMagnet, rightRocketMagnet, leftCable, rightCable, leftCableMagnet,
      rightCableMagnet;
  C rollNormal, rollMagnet, slideNormal, downSkis, downSkisMagnet;
  C callSkis, balloonUp, balloonDown, balloonDriver, seeLeft, seeRight, wallLeft, wallRight, wallLeftMagnet,
      wallRightMagnet, dieFront, dieBack, dieBackScene, dieCatch, idleMenu, actionMenu, ohNoMenu;
};

// standY: the body's height standing; lieY: its height lying on its back or front, where the
// torso rests on the ground (half its depth).
HeroClips MakeHeroClips(float standY, float lieY) {
  ClipMaker m(standY);
  HeroClips c;
  using K = std::vector<PoseKey>;
  // Run loops play at 1.75: a 0.62 s stride cycle takes about a third of a second.
  c.run = m.Make("Run", RunKeys(0.62f, kNoFix));
  c.runMagnet = m.Make("RunMagnet", RunKeys(0.62f, MagnetArm));
  // Shared pattern of the ride loops: two versions of a pose, played out and back so the loop
  // closes on its first key. The fix comes last and so has the final word on the right arm. Here
  // the figure rocks between +6 and -6 degrees and sinks from -0.12 to -0.18.
  auto surfKeys = [](const PoseFix& fix) {
    Pose a = Surf(), b = Surf();
    b.body.z = -6;
    b.lift = -0.18f;
    a.body.z = 6;
    fix(a);
    fix(b);
    return K{{0, a}, {0.9f, b}, {1.8f, a}};
  };
  c.runSkis = m.Make("RunSkis", surfKeys(kNoFix));
  c.runSkisMagnet = m.Make("RunSkisMagnet", surfKeys(MagnetArm));
  auto flyKeys = [](const PoseFix& fix) {
    Pose a = Fly(), b = Fly();
    b.lift = 0.12f;
    b.legL.x = 30;
    b.legR.x = 10;
    fix(a);
    fix(b);
    return K{{0, a}, {0.6f, b}, {1.2f, a}};
  };
  c.runRocket = m.Make("RunRocket", flyKeys(kNoFix));
  c.runRocketMagnet = m.Make("RunRocketMagnet", flyKeys(MagnetArm));
  auto seatKeys = [](const PoseFix& fix) {
    Pose a = Seated(), b = Seated();
    b.lift = -0.1f;
    b.spine.x = 24;
    fix(a);
    fix(b);
    return K{{0, a}, {0.7f, b}, {1.4f, a}};
  };
  c.runCable = m.Make("RunCable", seatKeys(kNoFix));
  c.runCableMagnet = m.Make("RunCableMagnet", seatKeys(MagnetArm));
  {
    Pose up = Stand(), star = Split();
    up.armL = {-175, 0, 10};
    up.armR = {-175, 0, -10};
    star.legR.x = -40;
    c.runJumper = m.Make("RunJumper", K{{0, Crouch()}, {0.5f, up}, {1.5f, star}, {3.0f, up}});
  }
  {
    Pose cheer = Stride(true);
    cheer.armL = {-170, 0, 25};
    cheer.armR = {-170, 0, -25};
    c.runBonus = m.Make("RunBonus", K{{0, Stride(true)}, {0.6f, cheer}, {1.2f, Passing(false)}, {1.8f, cheer},
                                      {2.4f, Stride(false)}});
  }
  // Jumps play at 5.25 and hold their last pose until the landing.
  auto jumpKeys = [](Pose mid, const PoseFix& fix) {
    // The middle pose is reached at 0.6 and held to 2.8, so at 5.25 the hero holds it from about
    // 0.11 s to 0.53 s after take-off and has opened for the landing by 0.88 s.
    Pose start = Stride(true), end = Passing(true);
    end.armL = {-40, 0, 30};
    end.armR = {-40, 0, -30};
    fix(start);
    fix(mid);
    fix(end);
    return K{{0, start}, {0.6f, mid}, {2.8f, mid}, {4.6f, end}};
  };
  c.jumpTuck = m.Make("JumpTuck", jumpKeys(Tuck(), kNoFix));
  c.jumpSplit = m.Make("JumpSplit", jumpKeys(Split(), kNoFix));
  c.jumpMagnet = m.Make("JumpMagnet", jumpKeys(Tuck(), MagnetArm));
  // Four quarter turns of Body, 0 to 360 in steps of 90. A single step would start and end in the
  // same orientation and say nothing of the turn between. Linear keys keep the speed even; smooth
  // ones would slow down at each quarter.
  auto flipKeys = [](const PoseFix& fix) {
    K keys;
    for (int i = 0; i <= 4; ++i) {
      Pose p = Tuck();
      p.body.x = 90.0f * static_cast<float>(i);
      p.lift = 0.5f;
      fix(p);
      keys.push_back({0.75f * static_cast<float>(i), p});
    }
    return keys;
  };
  // Looped at 6: a forward somersault every half second while the sneakers lift.
  c.jumpFlip = m.Make("JumpFlip", flipKeys(kNoFix), vg::Interp::Linear);
  c.jumpFlipMagnet = m.Make("JumpFlipMagnet", flipKeys(MagnetArm), vg::Interp::Linear);
  // Takes the crouch but turns Body to the 35 degrees of Surf, so the stance stays lined up with
  // the board on the way into the grab and back.
  auto grabKeys = [](const PoseFix& fix) {
    Pose a = Surf(), grab = Crouch();
    grab.body = {0, 35, 0};
    grab.armR = {-30, 0, -10};
    grab.foreR = {-40, 0, 0};
    grab.lift = -0.2f;
    fix(a);
    fix(grab);
    return K{{0, a}, {0.8f, grab}, {3.0f, grab}, {4.6f, a}};
  };
  c.jumpSkis = m.Make("JumpSkis", grabKeys(kNoFix));
  c.jumpSkisMagnet = m.Make("JumpSkisMagnet", grabKeys(MagnetArm));
  {
    K keys;
    // The spin starts from Surf's own 35 degrees and ends at 395, the same stance one turn later,
    // so the hero lands in the riding pose. Five keys 1.15 apart give 4.6, the length of the grab.
    for (int i = 0; i <= 4; ++i) {
      Pose p = Surf();
      p.body.y = 35 + 90.0f * static_cast<float>(i);
      keys.push_back({1.15f * static_cast<float>(i), p});
    }
    c.jumpSkisSpin = m.Make("JumpSkisSpin", keys, vg::Interp::Linear);
  }
  // Falls, ducks, side moves and the rest play at 3.
  auto fallKeys = [](Pose base, const PoseFix& fix) {
    // Takes just the arms from Flail, alternating between its two phases; trunk and legs stay as
    // in base, so a fall on a board keeps the riding stance. Five keys end on phase 0, where they
    // began.
    K keys;
    for (int i = 0; i <= 4; ++i) {
      Pose p = base;
      Pose f = Flail(i % 2 ? 1.0f : 0.0f);
      p.armL = f.armL;
      p.armR = f.armR;
      fix(p);
      keys.push_back({0.4f * static_cast<float>(i), p});
    }
    return keys;
  };
  c.fall = m.Make("Fall", fallKeys(Flail(0), kNoFix));
  c.fallMagnet = m.Make("FallMagnet", fallKeys(Flail(0), MagnetArm));
  c.fallSkis = m.Make("FallSkis", fallKeys(Surf(), kNoFix));
  c.fallSkisMagnet = m.Make("FallSkisMagnet", fallKeys(Surf(), MagnetArm));
  // Falls after a ride go from the riding pose through a flail to Stride(true), the first pose of
  // the run loop, so the run can take over without a jerk.
  c.fallRocket = m.Make("FallRocket", K{{0, Fly()}, {1.5f, Flail(1)}, {2.4f, Stride(true)}});
  c.fallCable = m.Make("FallCable", K{{0, Seated()}, {1.5f, Flail(1)}, {2.4f, Stride(true)}});
  c.fallJumper = m.Make("FallJumper", K{{0, Split()}, {1.5f, Flail(0)}, {2.4f, Stride(true)}});
  // Side moves play at 2.25: about 0.4 s, as long as the lane change.
  auto sideKeys = [](std::function<Pose(int)> base, bool left, const PoseFix& fix) {
    K keys;
    for (int i = 0; i <= 2; ++i) {
      // The lean goes 6, 22, 0: it shows at once, peaks midway and is gone at the end, so what
      // follows starts upright.
      Pose p = Lean(base(i), left, i == 1 ? 22.0f : (i == 0 ? 6.0f : 0.0f));
      fix(p);
      keys.push_back({0.45f * static_cast<float>(i), p});
    }
    return keys;
  };
  // Half a stride passes during the move: left leg forward, passing, right leg forward. The other
  // bases ignore i and hold one pose.
  auto runBase = [](int i) { return i == 1 ? Passing(false) : Stride(i == 0); };
  auto surfBase = [](int) { return Surf(); };
  auto flyBase = [](int) { return Fly(); };
  auto seatBase = [](int) { return Seated(); };
  c.leftNormal = m.Make("LeftNormal", sideKeys(runBase, true, kNoFix));
  c.rightNormal = m.Make("RightNormal", sideKeys(runBase, false, kNoFix));
  c.leftMagnet = m.Make("LeftMagnet", sideKeys(runBase, true, MagnetArm));
  c.rightMagnet = m.Make("RightMagnet", sideKeys(runBase, false, MagnetArm));
  c.leftSkis = m.Make("LeftSkis", sideKeys(surfBase, true, kNoFix));
  c.rightSkis = m.Make("RightSkis", sideKeys(surfBase, false, kNoFix));
  c.leftSkisMagnet = m.Make("LeftSkisMagnet", sideKeys(surfBase, true, MagnetArm));
  c.rightSkisMagnet = m.Make("RightSkisMagnet", sideKeys(surfBase, false, MagnetArm));
  c.leftRocket = m.Make("LeftRocket", sideKeys(flyBase, true, kNoFix));
  c.rightRocket = m.Make("RightRocket", sideKeys(flyBase, false, kNoFix));
  c.leftRocketMagnet = m.Make("LeftRocketMagnet", sideKeys(flyBase, true, MagnetArm));
  c.rightRocketMagnet = m.Make("RightRocketMagnet", sideKeys(flyBase, false, MagnetArm));
  c.leftCable = m.Make("LeftCable", sideKeys(seatBase, true, kNoFix));
  c.rightCable = m.Make("RightCable", sideKeys(seatBase, false, kNoFix));
  c.leftCableMagnet = m.Make("LeftCableMagnet", sideKeys(seatBase, true, MagnetArm));
  c.rightCableMagnet = m.Make("RightCableMagnet", sideKeys(seatBase, false, MagnetArm));
  // A duck lasts as long as its clip: 2.7 s at 3 is 0.9 s low under a high barrier.
  auto rollKeys = [](const PoseFix& fix) {
    // The somersault fills 0.2 to 2.2 in quarter turns at a lift of -0.5. The upright poses are
    // added around it afterwards, at 0 and 2.7, and the first must go to the front to keep the
    // keys in time order.
    K keys;
    for (int i = 0; i <= 4; ++i) {
      Pose p = Crouch();
      p.body.x = 90.0f * static_cast<float>(i);
      p.lift = -0.5f;
      fix(p);
      keys.push_back({0.2f + 0.5f * static_cast<float>(i), p});
    }
    Pose stand = Stride(true);
    fix(stand);
    keys.insert(keys.begin(), {0, stand});
    keys.push_back({2.7f, Passing(true)});
    fix(keys.back().pose);
    return keys;
  };
  c.rollNormal = m.Make("RollNormal", rollKeys(kNoFix), vg::Interp::Linear);
  c.rollMagnet = m.Make("RollMagnet", rollKeys(MagnetArm), vg::Interp::Linear);
  {
    // Leans back with the left leg stretched ahead, and holds that from 0.3 to 2.3, which at 3 is
    // about 0.67 s at full depth.
    Pose slide = Crouch();
    slide.body = {-35, 0, 0};
    slide.legL = {-70, 0, 0};
    slide.shinL = {10, 0, 0};
    slide.lift = -0.55f;
    c.slideNormal = m.Make("SlideNormal", K{{0, Stride(true)}, {0.3f, slide}, {2.3f, slide}, {2.7f, Passing(true)}});
  }
  auto lowSurf = [](const PoseFix& fix) {
    Pose low = Crouch();
    low.body = {0, 35, 0};
    low.lift = -0.55f;
    Pose a = Surf();
    fix(low);
    fix(a);
    return K{{0, a}, {0.3f, low}, {2.3f, low}, {2.7f, a}};
  };
  c.downSkis = m.Make("DownSkis", lowSurf(kNoFix));
  c.downSkisMagnet = m.Make("DownSkisMagnet", lowSurf(MagnetArm));
  {
    Pose hop = Surf();
    hop.lift = 0.4f;
    hop.armL = {-120, 0, 40};
    hop.armR = {-120, 0, -40};
    c.callSkis = m.Make("CallSkis", K{{0, Stride(true)}, {0.5f, hop}, {1.2f, Surf()}});
  }
  {
    // The pose the three balloon clips share: the way up ends in it, the ride swings the legs
    // around it and the way down starts from it.
    Pose hang = Stand();
    hang.armL = {-175, 0, 8};
    hang.armR = {-175, 0, -8};
    hang.foreL = hang.foreR = {-5, 0, 0};
    Pose swing = hang;
    swing.legL = {-25, 0, 0};
    swing.legR = {15, 0, 0};
    Pose swing2 = hang;
    swing2.legL = {15, 0, 0};
    swing2.legR = {-25, 0, 0};
    c.balloonUp = m.Make("BalloonUp", K{{0, Stride(true)}, {0.6f, Crouch()}, {1.5f, hang}});
    c.balloonDriver = m.Make("BalloonDriver", K{{0, swing}, {1.0f, swing2}, {2.0f, swing}});
    c.balloonDown = m.Make("BalloonDown", K{{0, hang}, {0.5f, Crouch()}, {1.5f, Stride(true)}});
  }
  auto seeKeys = [](bool left) {
    // Two run cycles joined: the second is shifted by 0.62 and loses its first key, since that
    // would fall on the same time as the last key of the first. That makes nine keys, ending at
    // 1.24.
    K keys = RunKeys(0.62f, kNoFix);
    K more = RunKeys(0.62f, kNoFix);
    for (auto& k : more) k.t += 0.62f;
    keys.insert(keys.end(), more.begin() + 1, more.end());
    // The first and last keys keep the head ahead, so the look turns out and back within the clip.
    // Head and spine add up to 135 degrees, far enough to see behind.
    for (size_t i = 1; i + 1 < keys.size(); ++i) {
      keys[i].pose.head = {0, left ? -110.0f : 110.0f, 0};
      keys[i].pose.spine.y = left ? -25.0f : 25.0f;
    }
    return keys;
  };
  c.seeLeft = m.Make("SeeSideLeft", seeKeys(true));
  c.seeRight = m.Make("SeeSideRight", seeKeys(false));
  auto wallKeys = [](bool left, const PoseFix& fix) {
    // Leans to the side opposite the name: wallLeft rolls 35 degrees to the right, so the head
    // tips away from a wall on the left.
    Pose a = Lean(Surf(), !left, 35), b = a;
    b.lift = -0.25f;
    fix(a);
    fix(b);
    return K{{0, Surf()}, {0.4f, a}, {1.6f, b}, {2.4f, a}};
  };
  c.wallLeft = m.Make("WallLeftSkis", wallKeys(true, kNoFix));
  c.wallRight = m.Make("WallRightSkis", wallKeys(false, kNoFix));
  c.wallLeftMagnet = m.Make("WallLeftSkisMagnet", wallKeys(true, MagnetArm));
  c.wallRightMagnet = m.Make("WallRightSkisMagnet", wallKeys(false, MagnetArm));
  // Crashes: about a second at 3. The hero always ends on the track's surface, where the
  // camera and the save-me offer show it.
  {
    Pose hit = Stand();
    hit.spine = {-25, 0, 0};
    hit.head = {-30, 0, 0};
    hit.armL = {-100, 0, 50};
    hit.armR = {-100, 0, -50};
    // Head-on: stopped dead, thrown back onto its seat in front of what it hit, dazed, arms
    // propped behind, knees up.
    Pose thrownBack = hit;
    thrownBack.body = {-25, 0, 0};
    thrownBack.lift = 0.15f;
    thrownBack.back = -0.3f;
    Pose dazed = Stand();
    dazed.body = {0, 18, 0};
    dazed.spine = {-22, 0, 6};
    dazed.head = {12, 0, 18};
    dazed.legL = {-112, 0, 14};
    dazed.legR = {-110, 0, -12};
    dazed.shinL = {42, 0, 0};
    dazed.shinR = {38, 0, 0};
    dazed.armL = {48, 0, 28};
    dazed.armR = {44, 0, -28};
    dazed.foreL = {-35, 0, 0};
    dazed.foreR = {-35, 0, 0};
    // standY is 0.6 of the hip height, so standY / 0.6 gives the hip height back. At height 1 that
    // is 0.552 / 0.6 = 0.92, the lift is -0.8 and Body goes to -0.248; the hips sit 0.368 above
    // Body, which leaves them at 0.12. A Body below the ground is normal here.
    dazed.lift = 0.12f - (standY / 0.6f);  // the seat on the ground
    dazed.back = -0.45f;
    Pose dazed2 = dazed;
    dazed2.head = {14, 0, -16};
    dazed2.spine = {-24, 0, -5};
    c.dieFront = m.Make("DieFront", K{{0, Stride(true)},
                                      {0.15f, hit},
                                      {0.45f, thrownBack},
                                      {0.8f, dazed},
                                      {1.9f, dazed2},
                                      {3.0f, dazed}});
    // From the side: over onto its front, flat on the track.
    Pose face = hit;
    face.body = {85, 0, 0};
    // Cancels the standing height, so Body ends at lieY. With standY 0.552 and lieY 0.19 the lift
    // is -0.362 and Body rests 0.19 above the track.
    face.lift = lieY - standY;
    Pose flat = hit;
    flat.body = {-88, 0, 0};
    flat.spine = {};
    flat.head = {12, 0, 0};
    flat.lift = lieY - standY;
    flat.legL = {-20, 0, 10};
    flat.legR = {-5, 0, -10};
    c.dieBack = m.Make("DieBack", K{{0, Stride(true)}, {0.4f, Tuck()}, {1.6f, face}, {3.0f, face}});
    // Knocked while bouncing back: flung towards the screen, landing on its back.
    Pose thrown = hit;
    thrown.body = {-60, 0, 15};
    thrown.lift = 0.8f;
    thrown.back = -0.8f;
    Pose down = flat;
    down.body = {-86, 0, 0};
    down.armL = {-60, 0, 80};
    down.legR = {-35, 0, -12};
    down.shinR = {50, 0, 0};
    down.back = -1.6f;
    c.dieBackScene =
        m.Make("DieBackScene", K{{0, Stride(true)}, {0.5f, thrown}, {2.0f, down}, {4.0f, down}});
    // Caught: down on its knees, hands up.
    Pose kneel = Crouch();
    kneel.armL = {-170, 0, 20};
    kneel.armR = {-170, 0, -20};
    kneel.spine = {-10, 0, 0};
    c.dieCatch = m.Make("DieCatch", K{{0, Stride(true)}, {0.6f, Stand()}, {1.8f, kneel}, {4.0f, kneel}});
  }
  {
    Pose in = Stand(), out = Stand();
    out.spine = {-3, 0, 0};
    out.lift = 0.02f;
    out.armL.z = 12;
    out.armR.z = -12;
    c.idleMenu = m.Make("IdleMenu", K{{0, in}, {1.0f, out}, {2.0f, in}});
    Pose wave = Stand(), wave2 = Stand();
    wave.armR = {-10, 0, -160};
    wave.foreR = {0, 0, -20};
    wave2.armR = {-10, 0, -140};
    wave2.foreR = {0, 0, 30};
    c.actionMenu = m.Make("ActionMenu", K{{0, in}, {0.3f, wave}, {0.6f, wave2}, {0.9f, wave}, {1.2f, wave2}, {1.6f, in}});
    Pose oh = Stand();
    oh.armL = {-150, 0, 40};
    oh.armR = {-150, 0, -40};
    oh.foreL = {-110, 0, 0};
    oh.foreR = {-110, 0, 0};
    oh.spine = {-10, 0, 0};
    oh.lift = 0.1f;
    // Ends in the run loop's first pose, so that a run can start straight from it.
    c.ohNoMenu = m.Make("OhNoMenu", K{{0, in}, {0.25f, oh}, {0.8f, oh}, {1.0f, Stride(true)}});
  }
  return c;
}

// ---- Bodies ---------------------------------------------------------------------------------------

struct BodySize {
  // Proportions from height h, build b and head size hd. At h 1 the hips are at 0.92, the legs
  // hang from 0.06 below them and take 0.84 for thigh and shin, so the ankles come to 0.02 above
  // the ground. Changing one factor alone lifts or sinks the feet.
  float h, b, hd;
  float hipY() const { return 0.92f * h; }
  float thigh() const { return 0.42f * h; }
  float shin() const { return 0.42f * h; }
  float torso() const { return 0.56f * h; }
};

void AddHair(vg::World& w, vg::Object* head, const BodyLook& look, float hd) {
  const vg::Color hair = look.hairColor;
  const vg::Color acc = look.accent;
  // Near the top of the skull, which ends at 0.43 * hd (centre 0.24 plus half of 0.38). A slab
  // 0.14 high centred here covers 0.33 to 0.47 and, at 0.42 wide against 0.36, closes over the
  // skull instead of sinking into it.
  const float top = 0.4f * hd;
  switch (look.hair) {
    case HairStyle::cap:
      Part(w, head, "Cap", vg::Mesh::BevelBox({0.42f * hd, 0.14f * hd, 0.42f * hd}, 0.03f), look.top, {0, top, 0});
      Part(w, head, "Visor", vg::Mesh::Box({0.34f * hd, 0.04f * hd, 0.2f * hd}), Darker(look.top, 0.7f),
           {0, top - 0.05f * hd, 0.26f * hd});
      break;
    case HairStyle::ponytail:
      Part(w, head, "Hair", vg::Mesh::BevelBox({0.42f * hd, 0.14f * hd, 0.42f * hd}, 0.04f), hair, {0, top, -0.02f});
      Part(w, head, "Tail", vg::Mesh::Capsule(0.07f * hd, 0.36f * hd, 8, 4), hair, {0, top - 0.2f * hd, -0.26f * hd});
      break;
    case HairStyle::beanie:
      Part(w, head, "Beanie", vg::Mesh::Sphere(0.22f * hd, 10, 6), hair, {0, top + 0.05f * hd, 0});
      Part(w, head, "Brim", vg::Mesh::BevelBox({0.4f * hd, 0.08f * hd, 0.4f * hd}, 0.02f), Darker(hair, 0.8f),
           {0, top - 0.01f * hd, 0});
      Part(w, head, "Pompom", vg::Mesh::Sphere(0.07f * hd, 8, 5), vg::Color::White(), {0, top + 0.28f * hd, 0});
      break;
    case HairStyle::spiky:
      for (int i = -2; i <= 2; ++i) {
        vg::Object* s = Part(w, head, "Spike", vg::Mesh::Box({0.08f * hd, 0.22f * hd, 0.08f * hd}), hair,
                             {0.08f * hd * static_cast<float>(i), top + 0.06f * hd, -0.04f * hd});
        s->transform.SetLocalEulerAngles({-20, 0, -14.0f * static_cast<float>(i)});
      }
      Part(w, head, "HairBase", vg::Mesh::BevelBox({0.42f * hd, 0.1f * hd, 0.42f * hd}, 0.03f), hair, {0, top, 0});
      break;
    case HairStyle::headphones:
      Part(w, head, "Hair", vg::Mesh::BevelBox({0.4f * hd, 0.1f * hd, 0.4f * hd}, 0.03f), hair, {0, top, 0});
      Part(w, head, "Band", vg::Mesh::Box({0.48f * hd, 0.05f * hd, 0.08f * hd}), acc, {0, top + 0.06f * hd, 0});
      Part(w, head, "EarL", vg::Mesh::Cylinder(0.1f * hd, 0.08f * hd, 10), acc, {-0.23f * hd, 0.2f * hd, 0})
          ->transform.SetLocalEulerAngles({0, 0, 90});
      Part(w, head, "EarR", vg::Mesh::Cylinder(0.1f * hd, 0.08f * hd, 10), acc, {0.23f * hd, 0.2f * hd, 0})
          ->transform.SetLocalEulerAngles({0, 0, 90});
      break;
    case HairStyle::bun:
      Part(w, head, "Hair", vg::Mesh::BevelBox({0.42f * hd, 0.14f * hd, 0.42f * hd}, 0.04f), hair, {0, top, 0});
      Part(w, head, "Bun", vg::Mesh::Sphere(0.11f * hd, 8, 6), hair, {0, top + 0.12f * hd, -0.08f * hd});
      break;
    case HairStyle::mohawk:
      Part(w, head, "Mohawk", vg::Mesh::BevelBox({0.07f * hd, 0.2f * hd, 0.4f * hd}, 0.02f), hair,
           {0, top + 0.06f * hd, 0});
      break;
  }
}

// The bone sits at the joint and the mesh hangs below it, centred half a length down, so turning
// the bone swings the limb from its upper end. The capsule is one radius longer than the limb,
// which lets neighbours overlap where a joint bends.
vg::Object* MakeLimb(vg::World& w, vg::Object* parent, const char* name, Vec3 at, float radius, float length,
                     vg::Color color) {
  vg::Object* bone = Bone(w, parent, name, at);
  Part(w, bone, "Mesh", vg::Mesh::Capsule(radius, length + radius, 8, 4), color, {0, -length * 0.5f, 0});
  return bone;
}

}  // namespace

// Builds the tree that the clip paths name, from Body through hips and spine to the limbs. Limb
// thickness follows the build, limb length the height, and the head has its own factor. The empty
// bones named by constants (seat, back, right hand, feet) are where MountingFor places worn items.
vg::Object* BuildBody(vg::World& w, vg::Object* parent, const BodyLook& look) {
  const BodySize s{look.height, look.build, look.head};
  // The hip height is split 0.6 and 0.4 between Body and Hips, so a roll or somersault turns about
  // a point below the hips. BuildHero and BuildChaser pass the same 0.6 to the clips, and the
  // dazed pose divides by it; the four places must agree.
  vg::Object* body = Bone(w, parent, "Body", {0, s.hipY() * 0.6f, 0});
  vg::Object* hips = Bone(w, body, "Hips", {0, s.hipY() * 0.4f, 0});
  Part(w, hips, "Pelvis", vg::Mesh::BevelBox({0.4f * s.b, 0.2f, 0.26f * s.b}, 0.04f), look.bottom, {0, 0, 0});
  Bone(w, hips, kBoneSeat, {0, -0.1f, 0});
  vg::Object* spine = Bone(w, hips, "Spine", {0, 0.08f, 0});
  Part(w, spine, "Torso", vg::Mesh::BevelBox({0.5f * s.b, s.torso(), 0.3f * s.b}, 0.06f), look.top,
       {0, s.torso() * 0.5f, 0});
  Part(w, spine, "Stripe", vg::Mesh::Box({0.52f * s.b, 0.07f, 0.32f * s.b}), look.accent, {0, s.torso() * 0.55f, 0});
  vg::Object* chest = Bone(w, spine, "Chest", {0, s.torso(), 0});
  Bone(w, chest, kBoneBack, {0, -0.22f * s.h, -0.17f * s.b});
  vg::Object* head = Bone(w, chest, "Head", {0, 0.04f, 0});
  Part(w, head, "Neck", vg::Mesh::Cylinder(0.07f * s.b, 0.1f, 8), look.skin, {0, 0.03f, 0});
  Part(w, head, "Skull", vg::Mesh::BevelBox({0.36f * s.hd, 0.38f * s.hd, 0.36f * s.hd}, 0.06f), look.skin,
       {0, 0.24f * s.hd, 0});
  const vg::Color eye{0.08f, 0.08f, 0.1f, 1};
  Part(w, head, "EyeL", vg::Mesh::Box({0.05f * s.hd, 0.07f * s.hd, 0.02f}), eye, {-0.08f * s.hd, 0.27f * s.hd, 0.185f * s.hd});
  Part(w, head, "EyeR", vg::Mesh::Box({0.05f * s.hd, 0.07f * s.hd, 0.02f}), eye, {0.08f * s.hd, 0.27f * s.hd, 0.185f * s.hd});
  AddHair(w, head, look, s.hd);
  const float armLen = 0.3f * s.h;
  // The torso's half width, 0.25 * b, plus 0.08 of room, so the upper arm hangs beside the chest:
  // 0.33 at build 1.
  const float shoulder = 0.25f * s.b + 0.08f;
  for (int side = 0; side < 2; ++side) {
    const bool left = side == 0;
    const float sx = left ? -1.0f : 1.0f;
    vg::Object* arm = MakeLimb(w, chest, left ? "ArmL" : "ArmR", {sx * shoulder, -0.06f, 0}, 0.075f * s.b, armLen,
                               look.top);
    vg::Object* fore = MakeLimb(w, arm, left ? "ForeArmL" : "ForeArmR", {0, -armLen, 0}, 0.065f * s.b, armLen * 0.9f,
                                look.skin);
    vg::Object* hand = Bone(w, fore, left ? "HandL" : kBoneHandR, {0, -armLen * 0.95f, 0});
    Part(w, hand, "Palm", vg::Mesh::BevelBox({0.1f * s.b, 0.12f, 0.1f}, 0.02f), look.skin, {0, -0.04f, 0});
    vg::Object* leg =
        MakeLimb(w, hips, left ? "LegL" : "LegR", {sx * 0.11f * s.b, -0.06f, 0}, 0.095f * s.b, s.thigh(), look.bottom);
    vg::Object* shin =
        MakeLimb(w, leg, left ? "ShinL" : "ShinR", {0, -s.thigh(), 0}, 0.08f * s.b, s.shin(), Darker(look.bottom, 0.85f));
    vg::Object* foot = Bone(w, shin, left ? kBoneFootL : kBoneFootR, {0, -s.shin(), 0});
    Part(w, foot, "Shoe", vg::Mesh::BevelBox({0.15f * s.b, 0.11f, 0.28f}, 0.03f), look.shoes, {0, -0.02f, 0.05f});
  }
  return body;
}

// ---- Boards and power-up models -----------------------------------------------------------------------

namespace {

// One mounting entry for each character in the data, keyed by its body code, so a character added
// there gets its items without a change here. x and z grow with the build and y doesn't: at build
// 1.2 a point 0.08 behind the bone moves to 0.096.
std::vector<SetupItemBody> MountingFor(const char* bone, Vec3 point, Vec3 angle = {}) {
  std::vector<SetupItemBody> entries;
  for (const CharacterData& c : GameCharacters().characters) {
    SetupItemBody e;
    e.codeBody = c.codeBody;
    e.nameBoneAdd = bone;
    // Offsets follow the body's build so the model sits on it, not in it.
    e.localPoint = {point.x * c.body.build, point.y, point.z * c.body.build};
    e.localAngle = angle;
    e.localScale = {c.body.build, 1, 1};
    entries.push_back(e);
  }
  return entries;
}

// Made silent: the emitter neither plays on waking nor loops, and BuildBoard hands it to
// PlaySparksSkis. One burst lasts 0.6 s at 60 a second, about 36 sparks.
vg::Object* MakeSparks(vg::World& w, vg::Object* parent, const char* name, Vec3 at, vg::Color color) {
  vg::Object* o = w.CreateObject(name, parent);
  o->transform.localPosition = at;
  o->transform.SetLocalEulerAngles({-60, 0, 0});
  auto* p = o->AddComponent<vg::ParticleSystem>();
  p->playOnAwake = false;
  p->loop = false;
  p->duration = 0.6f;
  p->emissionRate = 60;
  p->lifetime = {0.2f, 0.4f};
  p->speed = {3, 6};
  p->size = {0.08f, 0.15f};
  p->startColor = color;
  p->gravity = 1;
  p->additive = true;
  return o;
}

vg::Object* BuildBoard(vg::World& w, const BoardData& b) {
  vg::Object* root = w.CreateObject("Board" + b.idSkis);
  auto* add = root->AddComponent<ItemAddHero>();
  add->templateName = root->name;
  add->setupItem = MountingFor(kBoneBoard, {0, 0.07f, 0});
  // Undoes the widening of MountingFor: a board keeps its own width whoever rides it.
  for (auto& e : add->setupItem) e.localScale = {1, 1, 1};
  const float width = b.shape == BoardShape::wide ? b.width * 1.1f : b.width;
  Part(w, root, "Deck", vg::Mesh::BevelBox({width, 0.09f, b.length}, 0.035f), b.deck, {0, 0, 0});
  // A little thicker than the deck and raised by 0.002, so its top is at 0.0495 against 0.045.
  // Faces at the same height would flicker against each other.
  Part(w, root, "Stripe", vg::Mesh::Box({width * 0.3f, 0.095f, b.length * 0.92f}), b.stripe, {0, 0.002f, 0});
  Part(w, root, "Glow", vg::Mesh::Box({width * 0.8f, 0.03f, b.length * 0.8f}), b.glow, {0, -0.06f, 0},
       vg::Color{b.glow.r * 0.9f, b.glow.g * 0.9f, b.glow.b * 0.9f, 1});
  if (b.shape == BoardShape::fins) {
    for (float sx : {-1.0f, 1.0f})
      Part(w, root, "Fin", vg::Mesh::BevelBox({0.05f, 0.22f, 0.3f}, 0.015f), b.stripe,
           {sx * width * 0.35f, 0.12f, -b.length * 0.4f});
  }
  if (b.shape == BoardShape::twin || b.shape == BoardShape::longDeck) {
    for (float sz : {-1.0f, 1.0f}) {
      vg::Object* tip = Part(w, root, "Tip", vg::Mesh::BevelBox({width * 0.9f, 0.08f, 0.35f}, 0.03f), b.deck,
                             {0, 0.06f, sz * (b.length * 0.5f + 0.12f)});
      // The front tip pitches by -20 and the rear one by 20, which raises the outer end of both.
      tip->transform.SetLocalEulerAngles({-sz * 20, 0, 0});
    }
  }
  auto* sparks = root->AddComponent<PlaySparksSkis>();
  sparks->parLeft = MakeSparks(w, root, "SparksLeft", {-width * 0.5f, 0, 0}, b.glow);
  sparks->parRight = MakeSparks(w, root, "SparksRight", {width * 0.5f, 0, 0}, b.glow);
  auto* magnet = root->AddComponent<MagnetController>();
  magnet->typeMagnet = TypeMagnet::hoverboard;
  magnet->speedMove = 0.9f;
  magnet->radiusEnd = 0.6f;
  return root;
}

vg::Object* BuildShoe(vg::World& w, bool left) {
  vg::Object* root = w.CreateObject(left ? "ItemShoeLeft" : "ItemShoeRight");
  auto* add = root->AddComponent<ItemAddHero>();
  add->templateName = root->name;
  add->setupItem = MountingFor(left ? kBoneFootL : kBoneFootR, {0, 0.0f, 0.05f});
  const vg::Color glow{0.3f, 1.0f, 0.4f, 1};
  Part(w, root, "Sole", vg::Mesh::BevelBox({0.2f, 0.08f, 0.34f}, 0.03f), glow, {0, -0.07f, 0}, {0.2f, 0.7f, 0.25f, 1});
  Part(w, root, "Wing", vg::Mesh::Box({0.02f, 0.12f, 0.16f}), vg::Color::White(), {left ? -0.1f : 0.1f, 0.02f, -0.08f},
       {0.6f, 0.6f, 0.6f, 1});
  // The shoes are worn as a pair, so the magnet goes on one of them; with one on both, the hero
  // would carry two sneaker magnets.
  if (left) {
    auto* magnet = root->AddComponent<MagnetController>();
    magnet->typeMagnet = TypeMagnet::sneaker;
    magnet->speedMove = 0.9f;
    magnet->radiusEnd = 0.6f;
  }
  return root;
}

vg::Object* BuildMagnet(vg::World& w) {
  vg::Object* root = w.CreateObject("ItemMagnet");
  auto* add = root->AddComponent<ItemAddHero>();
  add->templateName = root->name;
  // The right hand, because that is the arm MagnetArm holds out in the magnet clips; moving the
  // mount means changing that pose as well.
  add->setupItem = MountingFor(kBoneHandR, {0, -0.12f, 0.05f}, {90, 0, 0});
  const vg::Color red{0.9f, 0.12f, 0.1f, 1}, metal{0.8f, 0.82f, 0.86f, 1};
  Part(w, root, "Base", vg::Mesh::BevelBox({0.34f, 0.1f, 0.1f}, 0.02f), red, {0, 0, 0});
  for (float sx : {-1.0f, 1.0f}) {
    Part(w, root, "Arm", vg::Mesh::BevelBox({0.1f, 0.24f, 0.1f}, 0.02f), red, {sx * 0.12f, -0.15f, 0});
    Part(w, root, "Tip", vg::Mesh::Box({0.1f, 0.07f, 0.1f}), metal, {sx * 0.12f, -0.3f, 0}, {0.3f, 0.3f, 0.35f, 1});
  }
  auto* magnet = root->AddComponent<MagnetController>();
  magnet->typeMagnet = TypeMagnet::magnet;
  magnet->radiusMagnet = 12;
  magnet->speedMove = 1.2f;
  magnet->radiusEnd = 0.8f;
  return root;
}

vg::Object* BuildRocket(vg::World& w) {
  vg::Object* root = w.CreateObject("ItemRocket");
  auto* add = root->AddComponent<ItemAddHero>();
  add->templateName = root->name;
  add->setupItem = MountingFor(kBoneBack, {0, 0.1f, -0.08f});
  const vg::Color body{0.75f, 0.78f, 0.82f, 1}, band{0.95f, 0.55f, 0.1f, 1};
  for (float sx : {-1.0f, 1.0f}) {
    Part(w, root, "Tank", vg::Mesh::Capsule(0.11f, 0.55f, 10, 4), body, {sx * 0.13f, 0, 0});
    Part(w, root, "Band", vg::Mesh::Cylinder(0.115f, 0.06f, 10), band, {sx * 0.13f, 0.1f, 0});
    vg::Object* flame = w.CreateObject("Flame", root);
    flame->transform.localPosition = {sx * 0.13f, -0.3f, 0};
    flame->transform.SetLocalEulerAngles({180, 0, 0});
    auto* p = flame->AddComponent<vg::ParticleSystem>();
    p->emissionRate = 50;
    p->lifetime = {0.15f, 0.3f};
    p->speed = {3, 5};
    p->size = {0.15f, 0.25f};
    p->endSize = 0.3f;
    p->coneAngle = 10;
    p->startColor = {1, 0.7f, 0.2f, 1};
    p->additive = true;
    // The flames stay in their emitter's own space and move along with the hero; in world space
    // they would be left behind at running speed.
    p->worldSpace = false;
  }
  return root;
}

vg::Object* BuildCable(vg::World& w) {
  vg::Object* root = w.CreateObject("ItemCable");
  auto* add = root->AddComponent<ItemAddHero>();
  add->templateName = root->name;
  // Matches the Seat part below: it is centred at 0.2 and 0.1 high, so its top is 0.25 above the
  // root, and hanging the root 0.25 lower brings that top level with the seat bone.
  add->setupItem = MountingFor(kBoneSeat, {0, -0.25f, 0.1f});
  const vg::Color paint{0.15f, 0.35f, 0.95f, 1}, dark{0.15f, 0.15f, 0.18f, 1};
  Part(w, root, "Frame", vg::Mesh::BevelBox({0.5f, 0.3f, 1.9f}, 0.1f), paint, {0, 0, 0.2f});
  Part(w, root, "Seat", vg::Mesh::BevelBox({0.36f, 0.1f, 0.6f}, 0.04f), dark, {0, 0.2f, -0.1f});
  Part(w, root, "Bar", vg::Mesh::Box({0.8f, 0.06f, 0.06f}), dark, {0, 0.55f, 0.85f});
  Part(w, root, "Post", vg::Mesh::Box({0.06f, 0.45f, 0.06f}), dark, {0, 0.32f, 0.85f});
  Part(w, root, "Glow", vg::Mesh::Box({0.4f, 0.04f, 1.6f}), {0.4f, 0.9f, 1, 1}, {0, -0.17f, 0.2f}, {0.3f, 0.8f, 1, 1});
  return root;
}

// Registers the builder under the name and makes one prototype from it at once. The order matters,
// because Instantiate is given just that name. The prototype goes back through the reference.
void RegisterModel(vg::World& world, const std::string& name, std::function<vg::Object*(vg::World&)> build,
                   vg::Object*& prototype) {
  vg::Templates::Register(name, build);
  // The prototype carries the mounting table; copies are made from the template.
  vg::Object* holder = world.Find("RunnerPrototypes");
  if (!holder) {
    // Inactive, so the prototypes under it neither show nor run, and kept across scene loads,
    // because Modules holds plain pointers to them.
    holder = world.CreateObject("RunnerPrototypes");
    holder->SetActive(false);
    world.DontDestroyOnLoad(holder);
  }
  prototype = world.Instantiate(name, holder);
}

}  // namespace

void RegisterRunnerTemplates(vg::World& world) {
  RegisterModel(world, "ItemShoeLeft", [](vg::World& w) { return BuildShoe(w, true); }, Modules::itemShoeLeft);
  RegisterModel(world, "ItemShoeRight", [](vg::World& w) { return BuildShoe(w, false); }, Modules::itemShoeRight);
  RegisterModel(world, "ItemMagnet", BuildMagnet, Modules::itemMagnet);
  RegisterModel(world, "ItemRocket", BuildRocket, Modules::itemRocket);
  RegisterModel(world, "ItemCable", BuildCable, Modules::itemCable);
  // Emptied first, so a second call replaces the boards instead of listing them twice. The list
  // then has the order of the board data.
  Modules::listSkisUse.clear();
  for (const BoardData& b : GameCharacters().boards) {
    vg::Object* proto = nullptr;
    // b is captured by value, so the stored builder holds its own board data and doesn't depend on
    // this loop or the list.
    RegisterModel(world, "Board" + b.idSkis, [b](vg::World& w) { return BuildBoard(w, b); }, proto);
    Modules::listSkisUse.push_back(proto);
  }
}

// ---- Heroes and the chaser ------------------------------------------------------------------------------

HeroController* BuildHero(vg::World& world, const CharacterData& data, const BoardData& board) {
  HeroController* hero = MakeHeroRig(world, data);
  vg::World::BuildScope scope(world);
  vg::Object* root = hero->gameObject();
  vg::Object* model = world.CreateObject("Model", root);
  // The board bone hangs on Model beside Body, outside the clips' paths, so the board stays level
  // while the rider leans, tucks or spins above it.
  Bone(world, model, kBoneBoard, {0, 0, 0});
  BuildBody(world, model, data.body);
  // Goes on Model because the clip paths start at Body, which is Model's child.
  auto* player = model->AddComponent<HeroClipPlayer>();
  hero->aniHero = player;
  const BodySize s{data.body.height, data.body.build, data.body.head};
  // The first value is the height BuildBody gives Body. The second, 0.19 at build 1, is half the
  // torso's depth (0.15) with a little to spare.
  HeroClips c = MakeHeroClips(s.hipY() * 0.6f, 0.16f * s.b + 0.03f);
  hero->aniRunNormal = c.run;
  hero->aniRunMagnet = c.runMagnet;
  hero->aniRunSkis = c.runSkis;
  hero->aniRunSkisMagnet = c.runSkisMagnet;
  hero->aniRunRocket = c.runRocket;
  hero->aniRunRocketMagnet = c.runRocketMagnet;
  hero->aniRunJumper = c.runJumper;
  hero->aniRunCable = c.runCable;
  hero->aniRunCableMagnet = c.runCableMagnet;
  hero->aniRunBonus = c.runBonus;
  hero->aniLeftNormal = c.leftNormal;
  hero->aniRightNormal = c.rightNormal;
  hero->aniLeftMagnet = c.leftMagnet;
  hero->aniRightMagnet = c.rightMagnet;
  hero->aniLeftRocket = c.leftRocket;
  hero->aniRightRocket = c.rightRocket;
  hero->aniLeftRocketMagnet = c.leftRocketMagnet;
  hero->aniRightRocketMagnet = c.rightRocketMagnet;
  hero->aniLeftSkis = c.leftSkis;
  hero->aniRightSkis = c.rightSkis;
  hero->aniLeftSkisMagnet = c.leftSkisMagnet;
  hero->aniRightSkisMagnet = c.rightSkisMagnet;
  hero->aniLeftSkisWall = c.wallLeft;
  hero->aniRightSkisWall = c.wallRight;
  hero->aniLeftSkisWallMagnet = c.wallLeftMagnet;
  hero->aniRightSkisWallMagnet = c.wallRightMagnet;
  hero->aniFallNormal = c.fall;
  hero->aniFallMagnet = c.fallMagnet;
  hero->aniFallSkis = c.fallSkis;
  hero->aniFallSkisMagnet = c.fallSkisMagnet;
  hero->aniFallRocket = c.fallRocket;
  hero->aniFallJumper = c.fallJumper;
  hero->aniFallCable = c.fallCable;
  hero->aniDieFront = c.dieFront;
  hero->aniDieBack = c.dieBack;
  hero->aniDieBackScene = c.dieBackScene;
  hero->aniDieCatch = c.dieCatch;
  hero->aniMoveUp = c.balloonUp;
  hero->aniMoveDown = c.balloonDown;
  hero->aniDriver = c.balloonDriver;
  hero->aniIdleMenu = c.idleMenu;
  hero->aniActionMenu = c.actionMenu;
  hero->aniOhNoMenu = c.ohNoMenu;
  hero->aniSideLeft = c.seeLeft;
  hero->aniSideRight = c.seeRight;
  hero->aniCallSkis = c.callSkis;
  hero->aniJumpNormal = {c.jumpTuck, c.jumpSplit};
  hero->aniJumpMagnet = {c.jumpMagnet};
  hero->aniJumpPower = {c.jumpFlip};
  hero->aniJumpMagnetPower = {c.jumpFlipMagnet};
  hero->aniJumpSkis = {c.jumpSkis, c.jumpSkisSpin};
  hero->aniJumpSkisMagnet = {c.jumpSkisMagnet};
  hero->aniJumpSkisPower = {c.jumpSkisSpin};
  // The spin has no magnet version, so with a magnet the powered board jump uses the grab, which
  // keeps the right arm out.
  hero->aniJumpSkisMagnetPower = {c.jumpSkisMagnet};
  hero->aniDownNormal = {c.rollNormal, c.slideNormal};
  hero->aniDownMagnet = {c.rollMagnet};
  hero->aniDownSkis = {c.downSkis};
  hero->aniDownSkisMagnet = {c.downSkisMagnet};
  hero->aniLeftCable = {c.leftCable};
  hero->aniRightCable = {c.rightCable};
  hero->aniLeftCableMagnet = {c.leftCableMagnet};
  hero->aniRightCableMagnet = {c.rightCableMagnet};
  // Hands every clip made above to the player before the first one is played. The pointers refer
  // to c, which lives until the function returns; the hero's slots keep the clips alive after
  // that.
  for (const auto* slot : {&c.run, &c.runMagnet, &c.runSkis, &c.runSkisMagnet, &c.runRocket, &c.runRocketMagnet,
                           &c.runCable, &c.runCableMagnet, &c.runJumper, &c.runBonus, &c.jumpTuck, &c.jumpSplit,
                           &c.jumpMagnet, &c.jumpFlip, &c.jumpFlipMagnet, &c.jumpSkis, &c.jumpSkisMagnet,
                           &c.jumpSkisSpin, &c.fall, &c.fallMagnet, &c.fallSkis, &c.fallSkisMagnet, &c.fallRocket,
                           &c.fallCable, &c.fallJumper, &c.leftNormal, &c.rightNormal, &c.leftMagnet, &c.rightMagnet,
                           &c.leftSkis, &c.rightSkis, &c.leftSkisMagnet, &c.rightSkisMagnet, &c.leftRocket,
                           &c.rightRocket, &c.leftRocketMagnet, &c.rightRocketMagnet, &c.leftCable, &c.rightCable,
                           &c.leftCableMagnet, &c.rightCableMagnet, &c.rollNormal, &c.rollMagnet, &c.slideNormal,
                           &c.downSkis, &c.downSkisMagnet, &c.callSkis, &c.balloonUp, &c.balloonDown,
                           &c.balloonDriver, &c.seeLeft, &c.seeRight, &c.wallLeft, &c.wallRight, &c.wallLeftMagnet,
                           &c.wallRightMagnet, &c.dieFront, &c.dieBack, &c.dieBackScene, &c.dieCatch, &c.idleMenu,
                           &c.actionMenu, &c.ohNoMenu})
    player->Prepare(*slot);
  // Looks for the prototype made for this board. If RegisterRunnerTemplates hasn't run, or the
  // board isn't in its data, nothing matches and mySkis stays as the rig left it.
  const std::string boardTemplate = "Board" + board.idSkis;
  for (vg::Object* proto : Modules::listSkisUse)
    if (proto && proto->name == boardTemplate) hero->mySkis = proto;
  // On whatever lies below: a roof, the road, a plate of the bonus road.
  AttachGroundShadow(root, 1.0f, 1.2f);
  return hero;
}

// Builds the chaser from the same body, poses and clip player as the hero, with a fixed look in
// place of character data and a smaller set of clips. It has no board bone, so a board has nothing
// to hang on.
EnemyController* BuildChaser(vg::World& world) {
  vg::World::BuildScope scope(world);
  vg::Object* root = world.CreateObject("Chaser");
  vg::Object* model = world.CreateObject("Model", root);
  BodyLook guard;
  guard.height = 1.06f;
  guard.build = 1.2f;
  guard.head = 0.95f;
  guard.hair = HairStyle::cap;
  guard.skin = {0.85f, 0.68f, 0.55f, 1};
  guard.top = {0.12f, 0.18f, 0.38f, 1};
  guard.bottom = {0.1f, 0.12f, 0.2f, 1};
  guard.shoes = {0.05f, 0.05f, 0.05f, 1};
  guard.hairColor = {0.1f, 0.1f, 0.1f, 1};
  guard.accent = {0.95f, 0.8f, 0.2f, 1};
  BuildBody(world, model, guard);
  auto* enemy = root->AddComponent<EnemyController>();
  // Behind the hero, in front of the camera and low enough in the view that a hero on the
  // ground in front of it (a crash) shows over its head; far is behind the camera.
  enemy->pointZNear = -3.6f;
  enemy->pointZFar = -16;
  auto* player = model->AddComponent<HeroClipPlayer>();
  enemy->aniEnemy = player;
  const BodySize s{guard.height, guard.build, guard.head};
  // Clips hold absolute heights, so the chaser needs a maker of its own: 0.92 * 1.06 * 0.6 is
  // about 0.585. Clips made for another height would set it too high or too low.
  ClipMaker m(s.hipY() * 0.6f);
  using K = std::vector<PoseKey>;
  // Played at 0.75: a 0.36 s stride cycle takes about half a second.
  enemy->aniRun = m.Make("GuardRun", RunKeys(0.36f, kNoFix));
  enemy->aniJump = m.Make("GuardJump", K{{0, Stride(true)}, {0.3f, Tuck()}, {0.8f, Passing(true)}});
  enemy->aniFall = m.Make("GuardFall", K{{0, Flail(0)}, {0.3f, Flail(1)}, {0.6f, Flail(0)}});
  Pose dizzy = Stand(), dizzy2 = Stand();
  // Spine and head roll against each other, 12 one way and 20 the other, and the second pose
  // mirrors the first, so alternating them makes the chaser reel.
  dizzy.spine = {-10, 0, 12};
  dizzy.head = {0, 0, -20};
  dizzy2.spine = {-10, 0, -12};
  dizzy2.head = {0, 0, 20};
  enemy->aniStan = m.Make("GuardStun", K{{0, Stride(true)}, {0.4f, dizzy}, {0.9f, dizzy2}, {1.4f, dizzy}, {1.9f, dizzy2}});
  Pose grab = Stride(true);
  // Both arms reach forward with the hands drawn inwards: the roll signs are the reverse of those
  // in Stand, where the arms hang outwards.
  grab.armL = {-95, 0, -10};
  grab.armR = {-95, 0, 10};
  grab.foreL = grab.foreR = {-5, 0, 0};
  grab.spine = {20, 0, 0};
  enemy->aniAttack = m.Make("GuardAttack", K{{0, Stride(true)}, {0.3f, grab}, {1.5f, grab}});
  Pose idle = Stand(), idle2 = Stand();
  // A slow breath and a look to the side: 0.02 up and the head turned 20 degrees, back in the
  // first pose at 2.4 so the clip can repeat without a step.
  idle2.lift = 0.02f;
  idle2.head = {0, 20, 0};
  enemy->aniIdleStart = m.Make("GuardIdle", K{{0, idle}, {1.2f, idle2}, {2.4f, idle}});
  // A child, so hiding the chaser hides its shadow too.
  for (const auto* clip : {&enemy->aniRun, &enemy->aniJump, &enemy->aniFall, &enemy->aniStan, &enemy->aniAttack,
                           &enemy->aniIdleStart})
    player->Prepare(*clip);
  auto* shadow = world.CreateObject("Shadow", root)->AddComponent<vg::BlobShadow>();
  shadow->caster = root;
  shadow->width = 1.2f;
  shadow->length = 1.3f;
  return enemy;
}

}  // namespace velgrim
