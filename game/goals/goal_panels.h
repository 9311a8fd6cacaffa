#pragma once
// The run interface's goal panels: the mission's token and count, the challenge's word with the
// letters collected so far, and the reward banner a completed goal (or a bonus box) shows.
namespace vg {
class Object;
}

namespace velgrim {

class PageMainGame;

// Builds them under the run interface, hidden, and hands them to the page (panelMissions,
// panelChallenge, panelBonus).
void BuildGoalPanels(vg::Object* runInterface, PageMainGame* page);

}  // namespace velgrim
