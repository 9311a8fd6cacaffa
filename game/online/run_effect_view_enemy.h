#pragma once
// RunEffectViewEnemy: the opponent panel of an online race, in the place of the rival panel.
// It shows the opponent's avatar, name and live picture, takes the race's one verdict ("YOU
// WIN" / "YOU LOSE" with the win counters and milestone rewards) and, when the verdict's
// animation ends, freezes the run and hands over to the result screen.
//
//   reset at the race's start -> first StartView(win) counts -> HideEffect at the clip's end
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {
struct AudioClip;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace vg

namespace velgrim {

// The milestone a win reaches: the coins it pays (0: none), the number put in the title and
// the milestone paid from then on. At most one line applies; lower milestones not yet paid
// are paid together with a higher one.
struct WinMilestone {
  int coins = 0;
  int number = 0;
  int bonusWinAfter = 0;
};
WinMilestone MilestoneForWin(int totalWinAfter, int bonusWinBefore);

class RunEffectViewEnemy : public vg::Component {
 public:
  static constexpr int kMostWinsCounted = 100;

  // ---- Scene settings ----------------------------------------------------------------------
  vg::ui::Text* textMessage = nullptr;
  vg::Color colorWin{0, 1, 0, 1};
  vg::Color colorLose{1, 0, 0, 1};
  vg::AudioClip* audioEffect = nullptr;
  vg::ui::Image* avatarEnemy = nullptr;
  vg::ui::Image* imageCheck = nullptr;  // the opponent's live picture
  vg::Object* imageLoading = nullptr;   // shown until the first picture comes
  vg::ui::Text* textName = nullptr;     // the opponent's online name
  vg::Object* verdictBack = nullptr;    // darkens the panel under the verdict

  // ---- State ---------------------------------------------------------------------------------
  bool statusRun = false;  // this race's verdict is given
  bool mesWin = true;
  std::string stringTitle;
  int bonusCoins = 0;

  // The panel of the scene that runs (on Modules::panelViewEnemy), or null.
  static RunEffectViewEnemy* Current();

  // A race run starts: the opponent's avatar and name, no picture yet, no verdict.
  void ResetView();
  // The race's verdict; only the first of a race counts. The panel shows itself if the run
  // had not shown it yet.
  void StartView(bool gameWin);
  // The verdict's animation has ended: the result screen takes over.
  void HideEffect();
  bool showing() const;

  void Awake() override;

 private:
  void PlayTrigger(const char* trigger);
};

}  // namespace velgrim
