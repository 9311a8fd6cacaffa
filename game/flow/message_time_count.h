#pragma once
// "ResumeCount": the 3-2-1 count before a paused run goes on. It makes the count number
// (UpdateCountTime, an interface helper), whose animation runs on real time and which, at 0,
// starts the game clock again and hides this dialog.
#include <string>

#include "engine/core/math.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageTimeCount : public Screen {
 public:
  MessageTimeCount() : Screen(Kind::dialog) {}

  std::string effectTimeShow;  // template of the count number
  vg::Vec3 pointShow{0, -35, 0};
  int numberBegin = 3;
  vg::ui::Text* textStartIn = nullptr;

  void StartCount();

  void OnOpen() override { StartCount(); }
  bool OnBack() override { return true; }  // the count runs to its end
};

Screen* BuildResumeCount(const ScreenPlace& place);

}  // namespace velgrim
