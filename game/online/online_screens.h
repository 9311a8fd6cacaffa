#pragma once
// The online race's pages and dialogs, registered by name (called by RegisterGameScreens).

namespace velgrim {

void RegisterOnlineScreens();

}  // namespace velgrim
