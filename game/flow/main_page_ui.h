#pragma once
// The widget trees of the run flow, built by the main scene: the main page (menu and in-run
// interface), the run's dialogs and the pages after a run, laid out on the 480 x 800
// reference and scaled by their canvases to the screen.
//
// Object paths scripts can press (`click NAME`): ButtonTapPlay, ButtonTopRun, ButtonRate,
// ButtonPause, ButtonSaveMe, PanelOutside, ButtonResume, ButtonHome, ButtonBonusOk,
// ButtonRateStore, ButtonRateClose, ButtonTapContinue, ButtonResultHome, ButtonResultPlay.
#include "engine/core/world.h"

namespace velgrim {

class PageMainGame;

// Templates the flow instantiates (the count number, the consumable button); call once.
void RegisterFlowTemplates();

// Builds every page and dialog of the flow and puts PageMainGame on `mainCamera` (made when
// null). A score text the scene already has moves into the run's score box. Call inside the
// scene builder; the page resets itself when it first starts.
PageMainGame* BuildMainPage(vg::World& world, vg::Object* mainCamera = nullptr, vg::Object* scoreText = nullptr);

}  // namespace velgrim
