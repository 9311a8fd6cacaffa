#pragma once
// "Language": the list of the interface languages the game supports, each named in itself
// and in its own font, with its flag. Choosing one switches every text of the game at once
// (the open dialogs, the main page, and every screen opened later) and saves the choice.
#include "engine/core/object.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;
class MessageListLanguage;

// On each entry of the list.
class ButtonLanguage : public vg::Component {
 public:
  int indexLang = 0;
  MessageListLanguage* listLanguageBox = nullptr;
  void ClickButton();
};

class MessageListLanguage : public Screen {
 public:
  MessageListLanguage() : Screen(Kind::dialog) {}

  vg::Object* contentList = nullptr;  // its child "Item" is the first entry
  vg::ui::Text* textTitle = nullptr;

  // Builds the list: one entry per supported language, in the table's order.
  void StartShowMessage();
  void ChangeLanguage(int indexLang);
  void CloseListLanguage();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
};

Screen* BuildLanguage(const ScreenPlace& place);

}  // namespace velgrim
