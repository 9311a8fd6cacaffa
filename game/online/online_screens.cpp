/*
 * Fills the screen catalog with the online race's four screens, pairing each name with the
 * function that builds it, so that other code can open one by name.
 */
#include "game/online/online_screens.h"

#include "game/online/message_find_opponent.h"
#include "game/online/message_network.h"
#include "game/online/message_result_online.h"
#include "game/online/message_room.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterOnlineScreens() {
  using Column = MenuButton::Column;
  // Of the four, this one alone is given a menu button.
  RegisterScreen("FindOpponent", BuildFindOpponent, {Column::dialogs, "ButtonOnline", &AllLanguages::menuOnline});
  RegisterScreen("Lobby", BuildLobby);
  RegisterScreen("Room", BuildRoom);
  RegisterScreen("RaceResult", BuildRaceResult);
}

}  // namespace velgrim
