#pragma once
// Every page and dialog of the game into the screen catalog (game/ui/screens/screen_catalog.h),
// one registration list per part. Later calls change nothing.
namespace velgrim {

void RegisterGameScreens();
// The run flow's: save-me, pause and its count, the first-game bonus, the rate prompt, the new
// best score and the page after a run.
void RegisterRunFlowScreens();

}  // namespace velgrim
