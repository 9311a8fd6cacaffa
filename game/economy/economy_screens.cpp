/*
 * Registers each economy page and dialog in the screen catalog under the name other code opens it
 * by, together with its builder and, for some, the menu button that leads to it.
 */
#include "game/economy/economy_screens.h"

#include "game/economy/cooldown_reward.h"
#include "game/economy/message_buy_keys.h"
#include "game/economy/page_construct_hero.h"
#include "game/economy/page_open_mystery_box.h"
#include "game/economy/page_shop_items.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterEconomyScreens() {
  using Column = MenuButton::Column;
  RegisterScreen("Characters", BuildCharacters, {Column::pages, "ButtonHero", &AllLanguages::menuHero});
  RegisterScreen("Shop", BuildShop, {Column::pages, "ButtonShop", &AllLanguages::menuShop});
  RegisterScreen("MysteryBox", BuildMysteryBox);
  // MessageBuyKeys opens this dialog by the same string, so a rename has to be made in both
  // places.
  RegisterScreen("FreeKeys", BuildFreeKeys, {Column::dialogs, "ButtonGetKeys", &AllLanguages::menuGetKeys});
  RegisterScreen("FreeHoverboards", BuildFreeHoverboards,
                 {Column::dialogs, "ButtonGetHoverboard", &AllLanguages::menuGetHoverboard});
  RegisterScreen("BuyKeys", BuildBuyKeys);
}

}  // namespace velgrim
