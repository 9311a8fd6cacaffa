#pragma once
// "Rate": the prompt to rate the game. It offers itself a second after the main page shows,
// from the third start on until the player has once gone to the store, when the player is
// still on the bare menu; a tap to play takes it away.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class MessageRate : public Screen {
 public:
  MessageRate() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textNote = nullptr;
  vg::ui::Text* textButton = nullptr;

  void StartShowMessage();
  void ButtonCloseClick();
  void ButtonRateClick();
  // Offers itself on the main page (see above).
  void OfferOnTheMainPage();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override {
    ButtonCloseClick();
    return true;
  }

 private:
  void OfferIfIdle();
  int offerSerial_ = 0;  // a newer main page, or a tap to play, drops an older offer
  bool playTapped_ = false;
};

Screen* BuildRate(const ScreenPlace& place);

}  // namespace velgrim
