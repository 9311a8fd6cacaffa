#pragma once
// The power-up timer bars of the run and the "+N" pop-ups.
//
// Bars live under the record's containMesItems in two columns: odd slots on the right
// (x 250), even slots on the left (x -490), row slot div 2 at height row × 60 (container
// units, y up, the bar's bottom-left corner). A timed power-up lives exactly as long as its
// bar: SetPanelShowItem makes or restarts it, the bar counts physics steps and, when its time
// is up, closes and tells the scene (events::PowerUpTimeUp), on which the hero ends it. A bar
// that is done stays hidden in the container and is what the next pickup shows (no allocation
// per pickup); the "+N" pop-ups are kept the same way under their parent.
//
// Settling: bars stack in their column. When a bar goes, the bars above it in the same
// column move down one row and fall to it: a short accelerating slide that stops exactly on
// the row, in place of the rigid-body push that makes such bars settle in engines with 2D
// physics (our physics is 3D only and has no business with interface objects).
//
// Templates: the record's panelShowEatItemsRight / panelShowEatItemsLeft / panelEffectAddPoint
// are hidden prototypes whose names are builders in vg::Templates. RegisterRunPanelTemplates()
// registers ours and CreateRunPanelPrototypes() makes and registers the prototypes; a scene
// may register builders of its own under the same names instead. A bar tree has the children
// "Icon" (image), "RunTime" (image with a radial or horizontal fill: the time left) and
// "Number" (text); the pop-up has the text "TextXPoint". Without prototypes our builders are
// used directly.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/textures.h"
#include "engine/ui/ui.h"
#include "game/state/item_kind.h"

namespace velgrim {

inline constexpr float kBarRightX = 250;
inline constexpr float kBarLeftX = -490;
inline constexpr float kBarRowHeight = 60;
inline constexpr vg::Vec2 kBarSize{240, 56};
inline constexpr float kBarCloseDelay = 0.3f;  // seconds from "TriClose" to the end of the bar

inline constexpr const char* kTemplateBarRight = "PanelShowEatItemsRight";
inline constexpr const char* kTemplateBarLeft = "PanelShowEatItemsLeft";
inline constexpr const char* kTemplateEffectAddPoint = "PanelEffectAddPoint";

// Where the bar of a slot sits in the container.
constexpr vg::Vec2 BarSlotPosition(int slot) {
  return {slot % 2 != 0 ? kBarRightX : kBarLeftX, static_cast<float>(slot / 2) * kBarRowHeight};
}

// The slot for a new bar, given the slots of the bars shown (any order). With no bars: 1 when
// the player owns head starts or score boosters (their buttons take the left column while a
// run starts), else 0. With bars: the lowest free slot from 0 to the highest used + 2, only
// odd ones when consumables are owned.
int ChooseBarSlot(const std::vector<int>& usedSlots, bool ownsConsumables);

class PanelShowUseItem : public vg::Component {
 public:
  int numberSlot = 0;
  TypeItems codeItemNow{};
  vg::Vec2 timeUseItem{0, 0};  // duration range, seconds
  // The settling slide: speed given by the push, then gravity-like acceleration (units/s, /s²).
  float pushSpeed = 300;
  float settleAcceleration = 1500;

  // New duration: a uniform random real between x and y, rounded to whole seconds, as physics
  // steps; the elapsed count starts again.
  void ResetTime(vg::Vec2 range);
  // Ends the countdown now; handleContentInput says whether the power-up ends with the bar.
  void RemovePanel(bool handleContentInput);

  int totalTime() const { return totalTime_; }
  int runTimeCool() const { return runTimeCool_; }
  bool handleContent() const { return handleContent_; }
  bool closing() const { return closing_; }
  bool settling() const { return settling_; }

  // The bar of a kind under the container (closing ones too, until they are done), or null.
  static PanelShowUseItem* Find(TypeItems kind);
  // Every bar under the container, in child order (a shared buffer: valid until next call).
  static const std::vector<PanelShowUseItem*>& All();

  // Hidden bars of a column in the container until there are count of them.
  static void MakeSpares(vg::Object* container, bool rightColumn, int count);

  void OnEnable() override;
  void FixedUpdate() override;

 private:
  friend PanelShowUseItem* SetPanelShowItem(TypeItems codeItem, vg::TextureId icon, vg::Vec2 duration);
  // A done bar of that column kept for the next pickup, or null.
  static PanelShowUseItem* Spare(vg::Object* container, bool rightColumn);
  static PanelShowUseItem* Make(vg::Object* container, bool rightColumn);
  void Rearm();   // the state of a new bar
  void Retire();  // done: hidden and kept
  void Reopen(vg::Vec2 range);
  void DestroyPanel();
  void Push();
  void Settle(float dt);
  void ShowFill(float share);

  int totalTime_ = 0;
  int runTimeCool_ = 0;
  vg::ui::Image* imgProgressBar_ = nullptr;
  bool handleContent_ = true;
  bool closing_ = false;
  bool initialised_ = false;
  bool settling_ = false;
  float fallSpeed_ = 0;
  bool rightColumn_ = false;
  bool spare_ = false;
};

// A power-up was taken: restarts its bar when one is shown, else makes one in the next slot
// with the icon, a full "RunTime" and the hoverboards left in "Number" for a hoverboard.
// `duration` is the kind's range in seconds, its upgrade level included (GetTimeItemUse).
PanelShowUseItem* SetPanelShowItem(TypeItems codeItem, vg::TextureId icon, vg::Vec2 duration);

// Hidden bars and "+N" pop-ups made ready in their containers as a run starts, so the
// run's first pickups show kept ones instead of building them.
void PrepareRunPanels();

// A "+N" pop-up at a local position of parent, gone after timeDestroy seconds of game time.
vg::Object* ShowPanelEffectAddPoint(int pointAdd, vg::Vec3 location, vg::Object* parent, float timeDestroy);

// ---- Builders -------------------------------------------------------------------------------

struct PowerBarLook {
  vg::ui::Image::Fill fill = vg::ui::Image::Fill::Horizontal;  // Radial360: a ring round the icon
  vg::Color panel{0.07f, 0.09f, 0.15f, 0.82f};
  vg::Color track{1, 1, 1, 0.18f};
  vg::Color bar{1.0f, 0.78f, 0.16f, 1};
  vg::Color number = vg::Color::White();
  vg::Color pointText{1.0f, 0.86f, 0.2f, 1};
};

// A bar tree for the right (icon at the outer, right end) or the left column, hidden by
// nothing, with the dialog animator ("TriOpen" / "TriClose").
vg::Object* BuildPowerBar(vg::World& world, bool rightColumn, const PowerBarLook& look = {});
// A "+N" pop-up tree that rises and fades.
vg::Object* BuildEffectAddPoint(vg::World& world, const PowerBarLook& look = {});
// Registers the three builders under the template names above.
void RegisterRunPanelTemplates(const PowerBarLook& look = {});
// Makes hidden prototypes of the three templates under holder (registering our builders
// for names that have none yet) and stores them in the record.
void CreateRunPanelPrototypes(vg::Object* holder);
// The bars' container, registered as containMesItems: a rect whose scale fits the bar
// columns (980 units from the left column's edge to the right one's) into the width given.
vg::Object* CreateEatItemsColumn(vg::Object* parent, const vg::ui::Layout& layout, float width = 440);

}  // namespace velgrim
