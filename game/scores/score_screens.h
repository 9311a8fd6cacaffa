#pragma once
// The score part's pages: "NewBest" and "Leaderboards" (the menu's top-run button).
namespace velgrim {

void RegisterScoreScreens();

}  // namespace velgrim
