/*
 * Runs the lobby dialog, with a panel for naming the player and asking for rooms and a panel for
 * the online-race board. BuildLobby creates the widgets once, hands them to the MessageNetwork
 * component and subscribes it to the room events; each opening then passes through CallStart,
 * which resets the state and starts the list refresh. A room request records in asked_ whether the
 * service took it, and the real answer arrives later as an event that clears the flag. Delayed
 * callbacks keep a copy of a serial and do nothing once that counter has moved on, so counting up
 * is how old timers and replies are dropped.
 */
#include "game/online/message_network.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/online/network_magnager.h"
#include "game/scores/board_list.h"
#include "game/services/multiplayer_service.h"
#include "game/state/loading/loading_components.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

namespace {

const vg::Color kWarn{1, 0, 0, 1};

// Narrows the view from both ends and copies only what is left: " Ann " gives "Ann", and a text of
// blanks alone gives an empty string, which CheckAndSave treats as no name.
std::string Trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// An object without a TextLoading is simply shown; LoadingText below builds the ones that have it.
void StartLoadingText(vg::Object* o) {
  if (!o) return;
  o->SetActive(true);
  if (auto* t = o->GetComponent<TextLoading>()) t->CallStart();
}

}  // namespace

// The lobby pointer and the room name are filled in by UpdateRooms, so a row pressed before that
// does nothing.
void ButtonRoom::ClickButton() {
  if (networkManagerBox) networkManagerBox->ButtonJoinSelect(nameRoom);
}

// Called once, from BuildLobby, because each call adds another set of listeners. The same events
// also answer requests made by the matchmaking, hence the two tests in each handler: this dialog
// must have asked, and it must still be open. Clearing asked_ first means one request gets one
// reaction.
void MessageNetwork::FollowTheRoom() {
  Listen<events::RoomEntered>([this](const events::RoomEntered&) {
    if (!asked_ || !isOpen()) return;
    asked_ = false;
    if (ScreenStack* screens = ScreenStack::Current()) screens->Open("Room");
  });
  // What only the service could tell, after the request had gone, says the same as a refusal
  // at once would.
  Listen<events::RoomRequestFailed>([this](const events::RoomRequestFailed& e) {
    if (!asked_ || !isOpen()) return;
    asked_ = false;
    ShowQuickMessage(Tr(e.create ? AllLanguages::menuRoomTaken : AllLanguages::menuRoomStarted), kMessageSeconds);
  });
  Listen<events::RandomJoinFailed>([this](const events::RandomJoinFailed&) {
    if (!asked_ || !isOpen()) return;
    asked_ = false;
    ShowQuickMessage(Tr(AllLanguages::menuNoRoom), kMessageSeconds);
  });
}

void MessageNetwork::CallStart() {
  for (const Label& l : labels) Localize(l.text, *l.entry);
  if (inputNamePlay) inputNamePlay->SetText(Modules::namePlayOnline, false);
  if (inputNameRoom) inputNameRoom->SetText(Modules::nameRoomOnline, false);
  if (inputNamePlay && inputNamePlay->placeholder) originColorPlay = inputNamePlay->placeholder->color;
  if (inputNameRoom && inputNameRoom->placeholder) originColorRoom = inputNameRoom->placeholder->color;
  Show(contentFullA, false);
  StartLoadingText(loadingTextA);
  Show(quickMessageBox, false);
  // Every opening starts on the rooms panel, whichever one was showing at the last close.
  ButtonNetwork();
  // Must be false before the UpdateRooms call below, or the loading text would never give way to
  // the list.
  shownContent_ = false;
  // An answer to a request from an earlier opening finds no request waiting and is ignored.
  asked_ = false;
  // Opened on its own (not from the matchmaking), it starts the connection itself.
  MultiplayerService& service = Multiplayer();
  // The connection is not waited for here: UpdateRooms returns early until it is up, and the
  // repeating timer keeps trying.
  if (!service.IsConnected()) {
    service.playerName = Modules::namePlayOnline;
    service.Connect(kGameVersion);
  }
  // The list is filled once right away because the timer's first tick only comes after
  // kRefreshSeconds. A timer from an earlier opening holds a smaller serial and no longer touches
  // the list.
  const int serial = ++refreshSerial_;
  UpdateRooms();
  InvokeRepeating(kRefreshSeconds, kRefreshSeconds, [this, serial] {
    if (serial == refreshSerial_) UpdateRooms();
  });
}

// Does nothing while unconnected, so it can be called at any time; the loading text stays up until
// a call finds the connection ready.
void MessageNetwork::UpdateRooms() {
  MultiplayerService& service = Multiplayer();
  if (!service.IsConnected()) return;
  if (!shownContent_) {
    shownContent_ = true;
    Show(contentFullA, true);
    Show(loadingTextA, false);
  }
  // Tested after the swap above, so the content replaces the loading text even when the player is
  // in a room. The rows then keep what the last refresh wrote.
  if (service.IsInRoom() || !contentListRoom) return;
  const std::vector<RoomInfo> rooms = service.RoomList();
  // With 14 open rooms the first 10 in the service's order are listed; with 3, just those 3.
  const int n = std::min<int>(kRoomsShown, static_cast<int>(rooms.size()));
  // The row count is set before the loop because the loop indexes rows() up to n - 1.
  contentListRoom->SetRowCount(n);
  for (int i = 0; i < n; ++i) {
    vg::Object* row = contentListRoom->rows()[static_cast<size_t>(i)];
    const RoomInfo& room = rooms[static_cast<size_t>(i)];
    SetText(row->FindChildByName("Member"), std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers));
    SetText(row->FindChildByName("Name"), room.name);
    // Rewritten at every refresh, since the room at position i may differ from the one there 3
    // seconds ago; a press then asks for the name the row is showing.
    if (auto* button = row->GetComponent<ButtonRoom>()) {
      button->nameRoom = room.name;
      button->networkManagerBox = this;
    }
  }
  roomsListed_ = n;
}

// A newer message takes over the box and its time. With timeHide 1, a message at 0 s and another
// at 0.6 s leave the first timer with an old serial at 1 s, so the box hides at 1.6 s.
void MessageNetwork::ShowQuickMessage(const std::string& messageInput, float timeHide) {
  const int serial = ++hideSerial_;
  Show(quickMessageBox, true);
  ApplyFont(textContentMessage, FontKind::Body);
  SetText(textContentMessage, messageInput);
  Invoke(timeHide, [this, serial] {
    if (serial == hideSerial_) HideQuickMessage();
  });
}

void MessageNetwork::HideQuickMessage() { Show(quickMessageBox, false); }

void MessageNetwork::ReturnColorPlay() {
  if (inputNamePlay && inputNamePlay->placeholder) inputNamePlay->placeholder->color = originColorPlay;
}

void MessageNetwork::ReturnColorRoom() {
  if (inputNameRoom && inputNameRoom->placeholder) inputNameRoom->placeholder->color = originColorRoom;
}

// Cleans the field's text and writes it to value, or returns false with value untouched. The flash
// counter comes as a pointer because the delayed callback must read its latest count, so it has to
// be a member that lives as long as the dialog.
bool MessageNetwork::CheckAndSave(ui::InputField* field, std::string& value, vg::Color origin, int* flashSerial) {
  if (!field) return false;
  // Stored as the roster can carry it: a ";" would split the name in two.
  const std::string name = NetworkMagnager::CleanName(Trimmed(field->text()));
  // Tested after trimming and cleaning, so a field holding only blanks counts as empty too.
  if (name.empty()) {
    field->SetText("", false);  // so the red placeholder shows
    // A second failed press half a second after the first keeps the placeholder red until 1.5 s,
    // since the first timer then finds a newer serial.
    const int serial = ++*flashSerial;
    if (field->placeholder) field->placeholder->color = kWarn;
    Invoke(kFlashSeconds, [field, origin, flashSerial, serial] {
      if (serial == *flashSerial && field->placeholder) field->placeholder->color = origin;
    });
    return false;
  }
  value = name;
  return true;
}

// The profile is written only after the check passes, so a refused name leaves the saved one in
// place.
bool MessageNetwork::CheckAndSavePlay() {
  if (!CheckAndSave(inputNamePlay, Modules::namePlayOnline, originColorPlay, &flashPlay_)) return false;
  SaveProfile(Modules::namePlayOnline);
  return true;
}

// Has a flash counter of its own, so a warning on one field does not cut short the other's.
bool MessageNetwork::CheckAndSaveRoom() {
  if (!CheckAndSave(inputNameRoom, Modules::nameRoomOnline, originColorRoom, &flashRoom_)) return false;
  SaveProfile(Modules::nameRoomOnline);
  return true;
}

// The player name is checked first and a failure stops there, so only one field flashes per press.
void MessageNetwork::ButtonCreateRoom() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!CheckAndSavePlay() || !CheckAndSaveRoom()) return;
  // The manager learns who is asking before the request goes out, so the asker is already known
  // when the answer comes.
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
  // False is a refusal on the spot and is reported below; true means waiting for RoomEntered or
  // RoomRequestFailed.
  asked_ = Multiplayer().CreateRoom(inputNameRoom->text(), NetworkMagnager::kRoomPlayers);
  if (!asked_) ShowQuickMessage(Tr(AllLanguages::menuRoomTaken), kMessageSeconds);
}

// Needs no room name, so that field is neither checked nor saved. A failure found later comes back
// as RandomJoinFailed.
void MessageNetwork::ButtonJoinRandom() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!CheckAndSavePlay()) return;
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
  asked_ = Multiplayer().JoinRandomRoom();
  if (!asked_) ShowQuickMessage(Tr(AllLanguages::menuNoRoom), kMessageSeconds);
}

// The name comes from the pressed row, not from the room field. The list is refreshed only every 3
// seconds, so the room may have stopped taking players since it was drawn.
void MessageNetwork::ButtonJoinSelect(const std::string& nameRoom) {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!CheckAndSavePlay()) return;
  if (NetworkMagnager* manager = NetworkMagnager::Current()) manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
  asked_ = Multiplayer().JoinRoom(nameRoom);
  if (!asked_) ShowQuickMessage(Tr(AllLanguages::menuRoomStarted), kMessageSeconds);
}

void MessageNetwork::ButtonCloseBox() {
  ++refreshSerial_;
  ++hideSerial_;
  HideQuickMessage();
  Close();
  Modules::PlayAudioClipFree(Modules::audioButton);
}

// CancelInvoke stops the timers, but a ranking reply is not a timer: counting up rankingSerial_ is
// what makes a late board be ignored.
void MessageNetwork::OnDisable() {
  ++refreshSerial_;
  ++rankingSerial_;
  CancelInvoke();
  Screen::OnDisable();
}

namespace {
void LightTab(ui::Image* tab, bool on) {
  if (tab) tab->color = on ? flowui::kBlue : flowui::kBar;
}
}  // namespace

// Leaves a ranking fetch running; its reply still fills the hidden panel.
void MessageNetwork::ButtonNetwork() {
  Show(panelNetwork, true);
  Show(panelRanking, false);
  LightTab(tabNetwork, true);
  LightTab(tabRanking, false);
}

// Each press fetches the board again. The previous one is hidden behind the loading text and is
// destroyed only when its replacement arrives.
void MessageNetwork::ButtonRanking() {
  Show(panelNetwork, false);
  Show(panelRanking, true);
  LightTab(tabNetwork, false);
  LightTab(tabRanking, true);
  Show(contentFullB, false);
  StartLoadingText(loadingTextB);
  StartLoadRanking();
}

// The board is fetched after the post so that it can include the player's newest results. The
// serial is compared when the board arrives, not when the post ends: after two quick presses both
// may fetch, but only the second one's board is shown.
void MessageNetwork::StartLoadRanking() {
  const int serial = ++rankingSerial_;
  scores.StartPostAndCheck(*this, [this, serial] {
    StartRoutine(scores.GetDataMultiplayer([this, serial](const std::optional<Board>& board) {
      // A reply without a board keeps the loading text.
      if (serial != rankingSerial_ || !board || !board->complete) return;
      ShowRanking(*board);
    }));
  });
}

void MessageNetwork::ShowRanking(const Board& board) {
  rankingRows_ = static_cast<int>(board.rows.size());
  // Built as the leaderboards build theirs, the player's own line marked.
  if (contentListRanking) world().Destroy(contentListRanking->gameObject());
  BoardListSetup setup;
  setup.parent = contentFullB;
  const std::optional<OwnRow> own = OwnRowOnRaceBoard();
  // With -1 no line is marked, as when the player has no row to look for.
  setup.ownIndex = own ? FindOwnRow(board, *own) : -1;
  // Also replaces the pointer to the list destroyed above, which must not be used again.
  contentListRanking = BuildBoardList(board, setup);
  Show(loadingTextB, false);
  Show(contentFullB, true);
}

// ---------------------------------------------------------------- layout

namespace {

// Builds an empty row. UpdateRooms finds the two labels by the names "Name" and "Member", so a
// rename here has to be made there too.
vg::Object* BuildRoomRow(vg::World& world) {
  using namespace flowui;
  vg::Object* row = world.CreateObject("Item");
  row->AddComponent<ui::RectTransform>()->Apply(Layout::At({0, 0}, {360, 50}, ui::kTop));
  auto* bg = row->AddComponent<ui::Image>();
  bg->color = kBar;
  bg->texture = art::Rounded(360, 50, 12);
  auto* press = row->AddComponent<ui::Button>();
  press->targetGraphic = bg;
  auto* entry = row->AddComponent<ButtonRoom>();
  press->AddListener([entry] { entry->ClickButton(); });
  // ButtonJoinSelect plays the button sound itself; leaving this on would play two.
  press->playClickSound = false;
  Label(row, "Name", Layout::Fill(16, 4, 90, 4), 22, vg::Color::White(), vg::HAlign::Left, false);
  Label(row, "Member", Layout::At({-14, 0}, {70, 40}, ui::kRight), 22, kGold, vg::HAlign::Right);
  return row;
}

// The placeholder starts empty; BuildLobby registers it with the other labels, and CallStart gives
// it its words.
ui::InputField* NameField(vg::Object* parent, const char* name, const Layout& l) {
  vg::TextStyle style = flowui::Style(22, vg::HAlign::Left, false);
  ui::InputField* field = ui::CreateInputField(parent, name, l, "", style);
  field->characterLimit = static_cast<int>(NetworkMagnager::kLongestName);
  return field;
}

vg::Object* LoadingText(vg::Object* parent, const char* name, const Layout& l) {
  ui::Text* t = flowui::Label(parent, name, l, 26, flowui::kSoft);
  auto* loading = t->gameObject()->AddComponent<TextLoading>();
  loading->textLoading = t;
  return t->gameObject();
}

}  // namespace

Screen* BuildLobby(const ScreenPlace& place) {
  using namespace flowui;
  vg::Object* d = DialogRoot(place, "Lobby");
  auto* lobby = d->AddComponent<MessageNetwork>();
  // Subscribed at build time rather than at opening, so reopening the lobby adds no listeners.
  lobby->FollowTheRoom();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 0}, {440, 720}));
  // Only remembers the text and its entry; CallStart writes the words, so a language change shows
  // at the next opening. The entry's address is kept, so it must outlive the dialog, as the
  // AllLanguages members do.
  auto label = [lobby](ui::Text* t, const LangText& entry) {
    lobby->labels.push_back({t, &entry});
    return t;
  };
  label(Label(card, "Title", Layout::TopRow(22, 46, 60, 60), 34, kGold), AllLanguages::menuOnline);
  ui::Button* close = Button(card, "ButtonLobbyClose", Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed,
                             [lobby] { lobby->ButtonCloseBox(); }, false);
  ButtonLabel(close)->SetText("X");

  // The two panels' tabs.
  ui::Button* tabRooms = Button(card, "ButtonTabRooms", Layout::At({-100, -80}, {190, 46}, ui::kTop), kBlue,
                                [lobby] { lobby->ButtonNetwork(); });
  label(ButtonLabel(tabRooms), AllLanguages::menuRooms);
  lobby->tabNetwork = tabRooms->gameObject()->GetComponent<ui::Image>();
  ui::Button* tabRanking = Button(card, "ButtonTabRanking", Layout::At({100, -80}, {190, 46}, ui::kTop), kBlue,
                                  [lobby] { lobby->ButtonRanking(); });
  label(ButtonLabel(tabRanking), AllLanguages::menuRanking);
  lobby->tabRanking = tabRanking->gameObject()->GetComponent<ui::Image>();

  // The rooms: names, the two requests, the list.
  vg::Object* rooms = ui::CreateRect(card, "PanelNetwork", Layout::Fill(20, 140, 20, 20));
  lobby->panelNetwork = rooms;
  // A gap before the fields, and longer words shrink: right-to-left labels end at the field.
  for (auto [name, top, entry] : {std::tuple{"LabelNamePlay", 0.f, &AllLanguages::menuOnlineName},
                                  std::tuple{"LabelNameRoom", 60.f, &AllLanguages::menuRoomName}}) {
    // The panel is 440 - 20 - 20 = 400 wide, so a label ends at 400 - 260 = 140 and the field
    // starts at 150.
    ui::Text* t = Label(rooms, name, Layout::TopRow(top, 50, 0, 260), 20, kSoft, vg::HAlign::Left, false);
    t->style.bestFit = true;
    label(t, *entry);
  }
  lobby->inputNamePlay = NameField(rooms, "InputNamePlay", Layout::TopRow(0, 50, 150, 0));
  lobby->inputNameRoom = NameField(rooms, "InputNameRoom", Layout::TopRow(60, 50, 150, 0));
  label(TextOf(lobby->inputNamePlay->placeholder->gameObject()), AllLanguages::menuOnlineName);
  label(TextOf(lobby->inputNameRoom->placeholder->gameObject()), AllLanguages::menuRoomName);
  ui::Button* create = Button(rooms, "ButtonCreateRoom", Layout::At({-96, -128}, {184, 52}, ui::kTop), kGreen,
                              [lobby] { lobby->ButtonCreateRoom(); }, false);
  label(ButtonLabel(create), AllLanguages::menuCreateRoom);
  ui::Button* random = Button(rooms, "ButtonJoinRandom", Layout::At({96, -128}, {184, 52}, ui::kTop), kGreen,
                              [lobby] { lobby->ButtonJoinRandom(); }, false);
  label(ButtonLabel(random), AllLanguages::menuJoinRandom);
  // The two buttons above end at 128 + 52 = 180, which leaves 16 before the list.
  lobby->contentFullA = ui::CreateRect(rooms, "ContentFullA", Layout::Fill(0, 196, 0, 0));
  ui::ScrollList* list = ui::CreateScrollList(lobby->contentFullA, "ContentListRoom", Layout::Fill(), kDim);
  // The index is ignored because all rows start alike; UpdateRooms fills them.
  list->rowBuilder = [](vg::World& world, int) { return BuildRoomRow(world); };
  list->rowHeight = 50;
  list->spacing = 6;
  list->paddingTop = 8;
  list->paddingSides = 8;
  lobby->contentListRoom = list;
  // Covers the same area as ContentFullA but is its sibling, so hiding the list leaves the loading
  // text visible.
  lobby->loadingTextA = LoadingText(rooms, "LoadingTextA", Layout::Fill(0, 196, 0, 0));

  // The online-race ranking.
  vg::Object* ranking = ui::CreateRect(card, "PanelRanking", Layout::Fill(20, 140, 20, 20));
  lobby->panelRanking = ranking;
  lobby->contentFullB = ui::CreateRect(ranking, "ContentFullB", Layout::Fill());
  RegisterBoardRowTemplate();
  lobby->loadingTextB = LoadingText(ranking, "LoadingTextB", Layout::Fill());
  ranking->SetActive(false);

  const Layout noteBox = Layout::At({0, 70}, {400, 70}, ui::kBottom);
  // Hangs on the card rather than on a panel, so switching tabs does not hide a message.
  vg::Object* note = ui::CreateImage(card, "QuickMessageBox", noteBox, kRed, RoundFor(noteBox))->gameObject();
  lobby->quickMessageBox = note;
  lobby->textContentMessage = Label(note, "Text", Layout::Fill(12, 4, 12, 4), 20, vg::Color::White(), vg::HAlign::Center,
                                    false, true);
  note->SetActive(false);
  return lobby;
}

}  // namespace velgrim
