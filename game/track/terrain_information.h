#pragma once
// One track segment (template and pooled instance): its code, length, alternatives, and
// the barriers, coins and items laid out on it, re-shown each time the segment is reused.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace velgrim {

class TerrainInformation : public vg::Component {
 public:
  std::string codeTerrain = "A00";
  float lengthTerrain = 5;                  // along z; the position is the centre
  std::vector<std::string> listTerrainRan;  // codes that may stand in this one's place
  int percentRan = 0;                       // chance in percent that an alternative is used
  bool supportMenu = true;                  // may be the segment behind the main menu
  vg::Object* objectTwoSide = nullptr;      // decoration hidden at effect level 2
  vg::Object* containDisplays = nullptr;    // direct children are displays
  vg::Object* containInsteads = nullptr;    // direct children are insteads
  vg::Object* coinDisplays = nullptr;       // grandchildren are displays
  vg::Object* coinInsteads = nullptr;       // grandchildren are insteads
  std::vector<vg::Object*> listObjectChilds;
  std::vector<vg::Object*> listDisplays;
  std::vector<vg::Object*> listInsteads;
  std::vector<vg::Vec3> listOriginPointDisplays;
  std::vector<vg::Vec3> listOriginPointInsteads;
  int runReset = 0;
  int typeReset = 0;  // 0 insteads, 1 displays
  bool startReset = false;
  int handelPerTime = 10;

  // Once per new instance: collects displays and insteads and their local positions.
  void GetStart();
  // Each time the instance joins the chain; handleSafe spreads the reset over frames.
  void Restart(bool handleSafe);

  void Update() override;

 private:
  void ResetInstead(int i);
  void ResetDisplay(int i);
};

// Starts a display: as a barrier if it carries a barrier controller, else as an item.
void StartDisplay(vg::Object* display);

}  // namespace velgrim
