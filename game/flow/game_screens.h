#pragma once
// Every page and dialog of the game into the screen catalog (game/ui/screens/screen_catalog.h),
// one list of registrations for each area of the game (the run flow now; the shop, missions,
// boards and the race as they come). Later calls change nothing.
namespace velgrim {

void RegisterGameScreens();
// The run flow's: save-me, pause and its count, the first-game bonus and the rate prompt.
void RegisterRunFlowScreens();
// The interface's: the settings and the language list.
void RegisterInterfaceScreens();
// Social and media: the video share screen.
void RegisterMediaScreens();
// The social network's: the share and invitation prompts, login, share and invitation screens.
void RegisterSocialScreens();

}  // namespace velgrim
