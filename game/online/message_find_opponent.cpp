/*
 * Runs the dialog that finds an opponent for an online race. CallStart resets the search and
 * begins CheckRooms, which repeats once a second: it reconnects, joins a random room or leaves one
 * where nobody came, until the room is full. Then RunCountTime counts down and starts the game
 * through the NetworkMagnager. Delayed steps carry the value of serial_ from when they were set up
 * and do nothing once it has changed, so raising it stops the search and the countdown together.
 */
#include "game/online/message_find_opponent.h"

#include <random>

#include "engine/anim/animator.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/online/network_magnager.h"
#include "game/online/online_look.h"
#include "game/services/multiplayer_service.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

void ShowFace(vg::ui::Image* image, vg::TextureId avatar) {
  if (image) image->texture = avatar != vg::kNoTexture ? avatar : Modules::iconAvatarNull;
}

}  // namespace

int MessageFindOpponent::AloneChecksAllowed() {
  // From the device's own random source: players whose games share a seed must not keep
  // leaving their rooms in step.
  static std::random_device device;
  // The remainder is 0 to 4, so the limit is 4 to 8 checks, or about as many seconds alone in a
  // room.
  return 4 + static_cast<int>(device() % 5);
}

// Called once when the dialog is built, so these handlers also run while it is closed; the ones
// that drive the search test for that themselves.
void MessageFindOpponent::FollowTheRoom() {
  Listen<events::RosterChanged>([this](const events::RosterChanged&) { ShowNames(); });
  Listen<events::OpponentAvatarChanged>([this](const events::OpponentAvatarChanged&) { UpdateAvatarEnemy(); });
  Listen<events::RandomJoinFailed>([this](const events::RandomJoinFailed&) { OnRandomJoinFailed(); });
  // A room the service could not make after all: the search goes on with a new random join.
  Listen<events::RoomRequestFailed>([this](const events::RoomRequestFailed& e) {
    // With randomRoom false, the next CheckRooms in the lobby asks for a random join again.
    if (e.create && isOpen() && !isClose) randomRoom = false;
  });
}

void MessageFindOpponent::CallStart() {
  MultiplayerService& service = Multiplayer();
  service.ForgetBestRegion();
  if (!service.IsConnected()) {
    // The name is set before Connect, here and in CheckRooms, so that the connection starts with
    // the current one.
    service.playerName = Modules::namePlayOnline;
    service.Connect(kGameVersion);
  }
  // Cleared before UpdateAvatarEnemy, or the face of the previous opponent would show during the
  // new search.
  Modules::fbEnemyAvatar = vg::kNoTexture;
  ShowFace(myAvatar, Modules::fbMyAvatar);
  UpdateAvatarEnemy();
  Localize(textTitle, AllLanguages::menuFindOpponents);
  Localize(textSearching, AllLanguages::menuWaitMoment, FontKind::Body);
  Localize(textButtonRooms, AllLanguages::menuRooms);
  ShowNames();
  Show(iconLoading, true);
  Show(textSearching ? textSearching->gameObject() : nullptr, true);
  Show(numLoading ? numLoading->gameObject() : nullptr, false);
  randomRoom = false;
  isClose = false;
  countTime = 3;
  aloneChecks_ = 0;
  aloneLimit_ = AloneChecksAllowed();
  // Ends steps still pending from an earlier start; without this, two chains of checks could run
  // side by side.
  ++serial_;
  CheckRooms();
}

void MessageFindOpponent::UpdateAvatarEnemy() { ShowFace(enemyAvatar, Modules::fbEnemyAvatar); }

void MessageFindOpponent::ShowNames() {
  ApplyFont(textMyName);
  ApplyFont(textEnemyName);
  SetText(textMyName, Modules::namePlayOnline);
  SetText(textEnemyName, NetworkMagnager::OpponentName());
}

void MessageFindOpponent::CheckRooms() {
  MultiplayerService& service = Multiplayer();
  NetworkMagnager* manager = NetworkMagnager::Current();
  const int serial = serial_;
  auto again = [this, serial] {
    Invoke(1, [this, serial] {
      if (serial == serial_) CheckRooms();
    });
  };
  // A full room ends the polling: this branch returns without again() and hands over to the
  // countdown, which starts by showing 3.
  if (service.IsInRoom() && service.RoomPlayerCount() >= NetworkMagnager::kRoomPlayers) {
    if (manager) manager->SyncAvatar();
    Show(iconLoading, false);
    Show(textSearching ? textSearching->gameObject() : nullptr, false);
    Show(numLoading ? numLoading->gameObject() : nullptr, true);
    ApplyFont(numLoading);
    SetText(numLoading, std::to_string(countTime));
    Invoke(1, [this, serial] {
      if (serial == serial_) RunCountTime();
    });
    return;
  }
  // The order of the tests matters: a check is counted only while this player is in a room as its
  // master. With a limit of 4, the fourth such check leaves the room, and a new limit is drawn for
  // the next wait.
  if (service.IsInRoom() && service.IsMasterClient() && ++aloneChecks_ >= aloneLimit_ && manager) {
    aloneChecks_ = 0;
    aloneLimit_ = AloneChecksAllowed();
    manager->LeaveToSearchAgain();
    randomRoom = false;
  }
  // A link the service gave up on while this dialog searches (a greeting lost on a bad line, a
  // timeout) is asked for again: the search does not end on its own. The race itself never
  // reconnects; this dialog is closed by then.
  if (!service.IsLinkOpen()) {
    service.playerName = Modules::namePlayOnline;
    service.Connect(kGameVersion);
    randomRoom = false;
  }
  // randomRoom marks a join already asked for, so later checks do not repeat it while the answer
  // is out. It is cleared when the room is left, the link is reopened or a room could not be made.
  if (!service.IsInRoom() && service.IsInLobby() && !randomRoom) {
    if (manager) manager->RoomRequestedBy(NetworkMagnager::Asker::finder);
    service.JoinRandomRoom();
    randomRoom = true;
  }
  again();
}

void MessageFindOpponent::OnRandomJoinFailed() {
  // Only this dialog's own search makes a room to wait in.
  if (isClose || !isOpen()) return;
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->RoomRequestedBy(NetworkMagnager::Asker::finder);
  // randomRoom stays true here, which keeps CheckRooms from asking for another join while the room
  // is being made.
  Multiplayer().CreateRoom("", NetworkMagnager::kRoomPlayers);
}

// Called a second after the 3 appears, it shows 2, then 1, then 0, and starts the game in the same
// step as the 0.
void MessageFindOpponent::RunCountTime() {
  countTime -= 1;
  SetText(numLoading, std::to_string(countTime));
  const int serial = serial_;
  if (countTime > 0) {
    Invoke(1, [this, serial] {
      if (serial == serial_) RunCountTime();
    });
    return;
  }
  // Raised before StartGame, so nothing the dialog still has pending can act once the race begins.
  ++serial_;  // every pending step of the dialog ends here
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->StartGame();
}

void MessageFindOpponent::ButtonCloseBox() {
  // The search is stopped before the room is given up, or a pending check could find the player
  // outside a room and join another.
  ++serial_;
  Close();
  if (Multiplayer().IsInRoom())
    if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->CancelRoom();
  Modules::PlayAudioClipFree(Modules::audioButton);
  isClose = true;
}

void MessageFindOpponent::ButtonRooms() {
  // Closing first ends the search and gives up the room before the list of rooms opens.
  ButtonCloseBox();
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open("Lobby");
}

void MessageFindOpponent::OnDisable() {
  ++serial_;  // hidden by the race's start or the room's end: the search and countdown stop
  Screen::OnDisable();
}

// Builds the widgets and stores their pointers in the component; the search itself does not start
// until CallStart.
Screen* BuildFindOpponent(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "FindOpponent");
  auto* find = d->AddComponent<MessageFindOpponent>();
  find->FollowTheRoom();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 30}, {420, 480}));
  find->textTitle = Label(card, "Title", Layout::TopRow(24, 50, 60, 60), 34, kGold);

  // The two players face each other, the countdown between them.
  auto player = [&](const char* name, float x, ui::Image** avatar, ui::Text** label) {
    vg::Object* slot = ui::CreateRect(card, name, Layout::At({x, 40}, {150, 190}));
    *avatar = onlinelook::Avatar(slot, "Avatar", Layout::At({0, -6}, {128, 128}, ui::kTop));
    *label = Label(slot, "Name", Layout::At({0, 6}, {150, 36}, ui::kBottom), 22, vg::Color::White());
  };
  player("Me", -115, &find->myAvatar, &find->textMyName);
  player("Enemy", 115, &find->enemyAvatar, &find->textEnemyName);
  // The spinner and the countdown number share one spot, so CheckRooms hides the first as it shows
  // the second.
  find->iconLoading = onlinelook::Spinner(card, "IconLoading", Layout::At({0, 60}, {56, 56}));
  find->numLoading = Label(card, "NumLoading", Layout::At({0, 60}, {90, 90}), 72, kGold);
  find->numLoading->gameObject()->SetActive(false);
  find->textSearching = Label(card, "Searching", Layout::At({0, -90}, {360, 40}), 22, kSoft, vg::HAlign::Center, false);

  ui::Button* rooms = Button(card, "ButtonRooms", Layout::At({0, 28}, {220, 56}, ui::kBottom), kBlue, [find] {
    find->ButtonRooms();
  }, false);
  find->textButtonRooms = ButtonLabel(rooms);
  ui::Button* close = Button(card, "ButtonFindClose", Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed, [find] {
    find->ButtonCloseBox();
  }, false);
  ButtonLabel(close)->SetText("X");
  return find;
}

}  // namespace velgrim
