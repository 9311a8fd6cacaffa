/*
 * Collects the objects laid out on a segment and puts them back each time the segment is reused.
 * GetStart gathers two lists, displays and insteads, and records where each object stood. Restart
 * then restores those positions, hiding insteads and showing and starting displays, either at once
 * or by arming Update to do it in slices. GetStart has to run first, since a restart works only
 * from its lists.
 */
#include "game/track/terrain_information.h"

#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/item_kinds.h"

namespace velgrim {

void StartDisplay(vg::Object* display) {
  if (auto* b = display->GetComponent<BarrierController>()) b->CallStart();
  else if (auto* it = display->GetComponent<ItemInformation>()) it->CallStart();
}

void TerrainInformation::GetStart() {
  auto children = [](vg::Object* parent, std::vector<vg::Object*>& out) {
    if (parent)
      for (vg::Object* ch : parent->children()) out.push_back(ch);
  };
  auto grandchildren = [&](vg::Object* parent, std::vector<vg::Object*>& out) {
    if (parent)
      for (vg::Object* group : parent->children()) children(group, out);
  };
  children(containDisplays, listDisplays);
  children(containInsteads, listInsteads);
  grandchildren(coinDisplays, listDisplays);
  grandchildren(coinInsteads, listInsteads);
  // An entry that is itself a barrier or item counts as one display; otherwise it is a holder and
  // its direct children are taken.
  for (vg::Object* o : listObjectChilds) {
    if (!o) continue;
    if (o->GetComponent<BarrierController>() || o->GetComponent<ItemInformation>()) listDisplays.push_back(o);
    else children(o, listDisplays);
  }
  // Positions are matched to objects by index, so both lists must keep the same order and length.
  listOriginPointDisplays.clear();
  listOriginPointInsteads.clear();
  for (vg::Object* d : listDisplays) listOriginPointDisplays.push_back(d->transform.localPosition);
  for (vg::Object* d : listInsteads) listOriginPointInsteads.push_back(d->transform.localPosition);
}

void TerrainInformation::ResetInstead(int i) {
  vg::Object* o = listInsteads[static_cast<size_t>(i)];
  o->transform.localPosition = listOriginPointInsteads[static_cast<size_t>(i)];
  o->SetActive(false);
}

void TerrainInformation::ResetDisplay(int i) {
  vg::Object* o = listDisplays[static_cast<size_t>(i)];
  o->transform.localPosition = listOriginPointDisplays[static_cast<size_t>(i)];
  o->SetActive(true);
  StartDisplay(o);
}

void TerrainInformation::Restart(bool handleSafe) {
  // The field says it: the two-sided decoration is off at the lowest effect level.
  if (objectTwoSide) objectTwoSide->SetActive(Modules::reducedEffect != 2);
  if (handleSafe) {
    runReset = 0;
    typeReset = 0;
    startReset = true;
    return;
  }
  // Cancels a spread reset still under way, or Update would reset objects again after this pass.
  startReset = false;
  for (int i = 0; i < static_cast<int>(listInsteads.size()); ++i) ResetInstead(i);
  for (int i = 0; i < static_cast<int>(listDisplays.size()); ++i) ResetDisplay(i);
}

void TerrainInformation::Update() {
  if (!startReset) return;
  // Changing phase also uses a step: with 3 insteads, 12 displays and 10 steps, the first frame
  // resets 3 and 6, the second the remaining 6.
  for (int step = 0; step < handelPerTime; ++step) {
    if (typeReset == 0) {
      if (runReset >= static_cast<int>(listInsteads.size())) {
        runReset = 0;
        typeReset = 1;
        continue;
      }
      ResetInstead(runReset++);
    } else {
      if (runReset >= static_cast<int>(listDisplays.size())) {
        runReset = 0;
        typeReset = 0;
        startReset = false;
        return;
      }
      ResetDisplay(runReset++);
    }
  }
}

}  // namespace velgrim
