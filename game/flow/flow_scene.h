#pragma once
// Puts the run flow into the main scene: the main page on the main camera, its dialogs and
// the pages after a run, wired to the parts the scene has (the terrain chain, its score text).
namespace velgrim {

// Adds the flow's extension to the main scene builder; later calls change nothing.
void AddRunFlowToMainScene();

}  // namespace velgrim
