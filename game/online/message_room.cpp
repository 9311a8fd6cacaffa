/*
 * Runs the dialog for a room that has been entered: it shows the other player's name and lets the
 * room's master kick them or start the race. The view is drawn from the shared roster,
 * Modules::listNamePlayer, each time the room manager reports a change, and the buttons only pass
 * requests to that manager. Closing normally follows the same path, with the dialog going away
 * when RoomLeft arrives.
 */
#include "game/online/message_room.h"

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/online/network_magnager.h"
#include "game/services/multiplayer_service.h"
#include "game/state/modules.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

// Called once when the dialog is built. The listeners stay on between openings, so each one first
// checks that the dialog is open.
void MessageRoom::FollowTheRoom() {
  Listen<events::RosterChanged>([this](const events::RosterChanged&) {
    if (isOpen()) UpdateStatus();
  });
  Listen<events::RoomLeft>([this](const events::RoomLeft&) {
    if (isOpen()) Close();
  });
}

void MessageRoom::CallStart() {
  // Reset before UpdateStatus, so opening on a room that is already full still sends the avatars.
  full_ = false;
  Localize(textKick, AllLanguages::menuKick);
  Localize(textStart, AllLanguages::menuStartRace);
  UpdateStatus();
}

// The waiting view: with nobody else in the room there is no one to kick or race, so both buttons
// are off.
void MessageRoom::ResetDefault() {
  ApplyFont(textTitleMessage);
  SetText(textTitleMessage, Multiplayer().RoomName() + " (1/2)");
  Localize(nameCompetitor, AllLanguages::menuRoomCompetitor);
  if (butKick) butKick->Disable();
  if (butStart) butStart->Disable();
}

// Redraws everything from the roster, so it can be called after any change. A roster of one name,
// or none yet, counts as waiting.
void MessageRoom::UpdateStatus() {
  const StringList& roster = Modules::listNamePlayer;
  if (roster.size() <= 1) {
    full_ = false;
    ResetDefault();
    return;
  }
  ApplyFont(textTitleMessage);
  SetText(textTitleMessage, Multiplayer().RoomName() + " (2/2)");
  ApplyFont(nameCompetitor);
  if (Multiplayer().IsMasterClient()) {
    // The master shows the second name and the other player the first, so each sees the opponent:
    // with "Ann" as master and "Bob" joining, Ann reads "Bob" and Bob reads "Ann".
    SetText(nameCompetitor, roster[1]);
    if (butKick) butKick->Enable();
    if (butStart) butStart->Enable();
  } else {
    SetText(nameCompetitor, roster[0]);
  }
  // The room just filled: the players' avatars go across, as the matchmaking sends them.
  if (!full_)
    if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->SyncAvatar();
  // Set after the test above, so avatars go out once per filling. Another roster change with two
  // players sends nothing; when one leaves, the flag drops and the next arrival triggers it again.
  full_ = true;
}

// The view is not touched here; it changes when the roster news arrives.
void MessageRoom::ButtonKick() {
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->KickPlayer();
  Modules::PlayAudioClipFree(Modules::audioButton);
}

void MessageRoom::ButtonStart() {
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->StartGame();
}

// While the service still counts the player as in the room, the dialog stays open and RoomLeft
// closes it.
void MessageRoom::ButtonClose() {
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->CancelRoom();
  Modules::PlayAudioClipFree(Modules::audioButton);
  // Out of a room already (it was never entered, or has gone): nothing will report it.
  if (!Multiplayer().IsInRoom()) Close();
}

Screen* BuildRoom(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "Room");
  auto* room = d->AddComponent<MessageRoom>();
  room->FollowTheRoom();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {400, 360}));
  room->textTitleMessage = Label(card, "Title", Layout::TopRow(26, 50, 56, 56), 30, kGold);
  const Layout versusBox = Layout::At({0, 20}, {340, 90});
  vg::Object* versus = ui::CreateImage(card, "Competitor", versusBox, kBar, RoundFor(versusBox))->gameObject();
  room->nameCompetitor = Label(versus, "Name", Layout::Fill(12, 6, 12, 6), 30, vg::Color::White());
  // Gives ButtonStatus the background, label and lit colour it works with. Neither button's state
  // is chosen here; UpdateStatus does that at opening.
  auto statusOf = [](ui::Button* b, vg::Color on) {
    auto* status = b->gameObject()->AddComponent<ButtonStatus>();
    status->myBackground = b->gameObject()->GetComponent<ui::Image>();
    status->myText = ButtonLabel(b);
    status->enableColorBackground = on;
    return status;
  };
  ui::Button* kick = Button(card, "ButtonKick", Layout::At({-90, 30}, {160, 56}, ui::kBottom), kRed,
                            [room] { room->ButtonKick(); }, false);
  room->textKick = ButtonLabel(kick);
  room->butKick = statusOf(kick, kRed);
  ui::Button* start = Button(card, "ButtonStartRace", Layout::At({90, 30}, {160, 56}, ui::kBottom), kGreen,
                             [room] { room->ButtonStart(); }, false);
  room->textStart = ButtonLabel(start);
  room->butStart = statusOf(start, kGreen);
  ui::Button* close = Button(card, "ButtonRoomClose", Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed,
                             [room] { room->ButtonClose(); }, false);
  ButtonLabel(close)->SetText("X");
  return room;
}

}  // namespace velgrim
