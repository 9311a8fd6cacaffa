#pragma once
// The goals' dialogs in the screen catalog: "Missions" and "Challenges", each with its button
// on the main page (ButtonMissions, ButtonChallenge).
namespace velgrim {

void RegisterGoalScreens();

}  // namespace velgrim
