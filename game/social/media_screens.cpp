// Social and media screens: the video share screen (the main page's share-video button
// reaches it through the video service).
#include "game/flow/game_screens.h"
#include "game/social/message_video_share.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterMediaScreens() { RegisterScreen("VideoShare", BuildVideoShare); }

}  // namespace velgrim
