#pragma once
// The main page's widget trees, built by the main scene: the menu and the in-run interface,
// laid out on the 480 x 800 reference and scaled by their canvases to the screen. The pages and
// dialogs of the screen catalog are built beside them, onto the scene's stack.
//
// Object paths scripts can press (`click NAME`) on the main page: ButtonTapPlay, ButtonPause
// and the menu's buttons (ButtonTopRun, ButtonRate, ...); in the flow's dialogs and pages:
// ButtonSaveMe, PanelOutside, ButtonResume, ButtonHome, ButtonBonusOk, ButtonRateStore,
// ButtonRateClose, ButtonTapContinue, ButtonResultHome, ButtonResultPlay.
#include "engine/core/world.h"

namespace velgrim {

class PageMainGame;

// Templates the flow instantiates (the count number, the consumable button); call once.
void RegisterFlowTemplates();

// Builds the main page, puts PageMainGame on `mainCamera` (made when null), and builds every
// page and dialog of the catalog onto the scene's stack. A score text the scene already has
// moves into the run's score box. Call inside the scene builder; the page resets itself when
// it first starts.
PageMainGame* BuildMainPage(vg::World& world, vg::Object* mainCamera = nullptr, vg::Object* scoreText = nullptr);

}  // namespace velgrim
