#pragma once
// The pool of track segments: one instance of every listed segment of every terrain scene,
// built one per physics step during loading, kept hidden, and never destroyed.
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace velgrim {

class TerrainInformation;

// The segment codes of one terrain scene, in chain order.
struct ListCodeTerrain {
  std::vector<std::string> listTerrain;
};

// The pooled instances of one terrain scene, in the order of its codes (nullptr where a code
// has no template).
struct ListUseTerrain {
  std::vector<vg::Object*> listTerrain;
};

// A segment template: the code it carries and the named builder that makes it.
struct TerrainTemplate {
  std::string codeTerrain;
  std::string templateName;
};

class CreatePoolTerrains : public vg::Component {
 public:
  std::vector<TerrainTemplate> listTypeTerrain;
  std::vector<ListCodeTerrain> listSceneTerrain;  // index = terrain scene index
  std::vector<ListUseTerrain> listUseTerrain;     // filled while building
  int totalObject = 0;
  int runTime = 0;
  bool mesStart = false;
  int indexI = 0;
  int indexJ = 0;
  std::vector<vg::Object*> listTerrainNow;

  void Awake() override;
  // Begins building, one instance per physics step.
  void CallStart();
  // Built / total, 0..1.
  float GetPercent() const;
  bool Complete() const { return mesStart && runTime >= totalObject; }
  // Starts and finishes the build at once (previews, tools, benchmarks).
  void BuildAll();

  void FixedUpdate() override;

 private:
  void BuildOne();
};

}  // namespace velgrim
