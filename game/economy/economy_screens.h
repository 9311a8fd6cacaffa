#pragma once
// The economy's pages and dialogs into the screen catalog: the shop, the characters page, the
// mystery box, the free keys and hoverboards, and the too-few-keys dialog.
namespace velgrim {

void RegisterEconomyScreens();

}  // namespace velgrim
