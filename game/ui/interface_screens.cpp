// The interface's screens: the settings (on the main page's menu) and the language list.
#include "game/flow/game_screens.h"
#include "game/ui/all_languages.h"
#include "game/ui/message_list_language.h"
#include "game/ui/message_setting.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterInterfaceScreens() {
  RegisterScreen("Settings", BuildSettings, {MenuButton::Column::dialogs, "ButtonSetting", &AllLanguages::menuSetting});
  RegisterScreen("Language", BuildLanguage);
}

}  // namespace velgrim
