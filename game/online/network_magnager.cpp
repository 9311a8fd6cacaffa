/*
 * Service events and remote calls enter through the callbacks that Awake installs; their handlers
 * update the shared roster and step_, then tell the rest of the game by publishing events. On
 * joining, the guest sends its name to the master, which answers with the whole roster, so both
 * devices hold the names in the same order. step_ lets each part of the start handshake run once,
 * until ResetRoom brings it back to none. Leaving goes through CancelRoom and is cleaned up when
 * the service reports leftRoom, while a lost connection goes to ResetRoom directly.
 */
#include "game/online/network_magnager.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/textures.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/core/game_events.h"
#include "game/flow/page_main_game.h"
#include "game/online/message_find_opponent.h"
#include "game/online/run_effect_view_enemy.h"
#include "game/online/send_view_enemy_new.h"
#include "game/services/network_view.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

MultiplayerService& Service() { return Multiplayer(); }

// Null when there is no current screen stack or it finds no such dialog, so callers test the
// pointer before they read isClose.
MessageFindOpponent* Finder() {
  ScreenStack* screens = ScreenStack::Current();
  return screens ? screens->Find<MessageFindOpponent>("FindOpponent") : nullptr;
}

// Points into args instead of copying, so the result is good only as long as args lives; a wrong
// count or type gives null.
const std::string* TextArg(const RpcArgs& args) {
  return args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
}

// The length of the UTF-8 sequence starting with `lead`, or 0 when it cannot start one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could start nothing but overlong
  // forms, so these fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  // Leads above 0xF4 would pass U+10FFFF, the last code point.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

NetworkMagnager* NetworkMagnager::Current() {
  return Modules::networkManager ? Modules::networkManager->GetComponent<NetworkMagnager>() : nullptr;
}

// {"Ann", "Bo"} with ";" gives "Ann;Bo". An entry that itself held the separator would come apart
// in ExportDataArray.
std::string NetworkMagnager::ImportDataArray(const StringList& listInput, const std::string& charSplit) {
  std::string out;
  for (size_t i = 0; i < listInput.size(); ++i) {
    if (i > 0) out += charSplit;
    out += listInput[i];
  }
  return out;
}

StringList NetworkMagnager::ExportDataArray(const std::string& dataInput, const std::string& charSplit) {
  // Starting with one piece makes an empty text give one empty entry, not an empty list; "a;;b"
  // gives "a", "" and "b".
  StringList out(1);
  for (char c : dataInput) {
    if (charSplit.find(c) != std::string::npos)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

std::string NetworkMagnager::OpponentName() {
  const StringList& roster = Modules::listNamePlayer;
  const size_t other = Multiplayer().IsMasterClient() ? 1 : 0;
  // The full count is required even for entry 0, so a roster with one name gives "" on either
  // device.
  return roster.size() >= kRoomPlayers ? roster[other] : std::string();
}

std::string NetworkMagnager::CleanName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    size_t n = SequenceLength(lead);
    // The length test comes first, so the loop below never reads past the end of a name cut off
    // inside a character.
    bool ok = n > 0 && i + n <= name.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // Only the one byte is skipped and the next is judged afresh: C3 41 loses C3 but keeps the
      // "A".
      ++i;  // a stray byte is no character
      continue;
    }
    const bool control = n == 1 && (lead < 0x20 || lead == 0x7F);
    // A ";" left in a name would make SendJoinRoom split it into two roster entries.
    if (!control && lead != ';') {
      // Stops instead of skipping, so that no shorter character further on slips in after a gap.
      // With 23 bytes held, a two-byte character ends the name at 23.
      if (out.size() + n > kLongestName) break;
      out.append(name.substr(i, n));
    }
    i += n;
  }
  return out;
}

// ---------------------------------------------------------------- life

void NetworkMagnager::Awake() {
  Modules::networkManager = gameObject();
  HookService();
  RegisterCalls();
  // A crash of the race's run leaves the room instead of offering a continue; a fall off the
  // track ends the race here without a verdict (the hero has cleared startViewOnline).
  Listen<events::CrashSettled>([this](const events::CrashSettled&) {
    if (Modules::startViewOnline) CancelRoom();
  });
  Listen<events::FellOffTrack>([this](const events::FellOffTrack&) { ResetRoom(); });
  Listen<events::RaceDecided>([this](const events::RaceDecided& e) { facts_.verdicts.push_back(e.win ? "win" : "lose"); });
}

void NetworkMagnager::Start() {
  // Remote calls addressed to view 1 reach this object on the peer.
  auto* view = gameObject()->GetComponent<NetworkView>();
  // A view that is already on the object keeps the ids it has; only a new one is given kViewId.
  if (!view) {
    view = gameObject()->AddComponent<NetworkView>();
    view->viewId = kViewId;
    view->creationId = kViewId;
  }
}

void NetworkMagnager::OnDestroy() {
  MultiplayerService& s = Service();
  // The hooks and the registered calls hold this, so both are taken back here; otherwise the
  // service would call into a destroyed component.
  s.events = {};
  s.UnregisterView(kViewId);
  // A newer manager may have put itself here in its own Awake, so only this object's entry is
  // cleared.
  if (Modules::networkManager == gameObject()) Modules::networkManager = nullptr;
  if (enemyTexture_ != vg::kNoTexture) {
    // The shared id goes first, so that Modules does not keep naming a released texture.
    if (Modules::fbEnemyAvatar == enemyTexture_) Modules::fbEnemyAvatar = vg::kNoTexture;
    vg::TextureRegistry::Get().Release(enemyTexture_);
  }
}

void NetworkMagnager::HookService() {
  MultiplayerEvents& e = Service().events;
  e.createdRoom = [this] { OnCreatedRoom(); };
  e.joinedRoom = [this] { OnJoinedRoom(); };
  e.leftRoom = [this] { OnLeftRoom(); };
  e.otherPlayerLeft = [this](const std::string&) { OnOpponentLeft(); };
  e.disconnected = [this] { OnServiceDisconnected(); };
  e.randomJoinFailed = [] { Publish(events::RandomJoinFailed{}); };
  // The flag tells the two failures apart: true for a room that could not be created, false for
  // one that could not be joined.
  e.createRoomFailed = [](const std::string& why) { Publish(events::RoomRequestFailed{true, why}); };
  e.joinRoomFailed = [](const std::string& why) { Publish(events::RoomRequestFailed{false, why}); };
}

void NetworkMagnager::RegisterCalls() {
  MultiplayerService& s = Service();
  // A call whose arguments are not what it takes counts as out of turn and does nothing.
  auto text = [this](void (NetworkMagnager::*handler)(const std::string&)) {
    // The callback outlives RegisterCalls, so it holds this and the handler by value.
    return [this, handler](const RpcArgs& args) {
      if (const std::string* t = TextArg(args))
        (this->*handler)(*t);
      else
        ++facts_.callsIgnored;
    };
  };
  // Arguments that come along with these calls are dropped without being counted as ignored.
  auto none = [this](void (NetworkMagnager::*handler)()) {
    return [this, handler](const RpcArgs&) { (this->*handler)(); };
  };
  s.RegisterRpc(kViewId, "AskJoinRoom", text(&NetworkMagnager::AskJoinRoom));
  s.RegisterRpc(kViewId, "SendJoinRoom", text(&NetworkMagnager::SendJoinRoom));
  s.RegisterRpc(kViewId, "SendKickPlayer", text(&NetworkMagnager::SendKickPlayer));
  s.RegisterRpc(kViewId, "SendSyncServer", none(&NetworkMagnager::SendSyncServer));
  s.RegisterRpc(kViewId, "SendSyncClient", none(&NetworkMagnager::SendSyncClient));
  s.RegisterRpc(kViewId, "SendStartGame", none(&NetworkMagnager::SendStartGame));
  s.RegisterRpc(kViewId, "SendNullAvatar", none(&NetworkMagnager::SendNullAvatar));
  s.RegisterRpc(kViewId, "SendSyncAvatar", [this](const RpcArgs& args) {
    const auto* bytes = args.size() == 1 ? std::get_if<std::vector<uint8_t>>(&args[0]) : nullptr;
    if (bytes)
      SendSyncAvatar(*bytes);
    else
      ++facts_.callsIgnored;
  });
}

// ---------------------------------------------------------------- roster

void NetworkMagnager::OnCreatedRoom() {
  if (asker_ == Asker::finder) {
    MessageFindOpponent* finder = Finder();
    if (finder && finder->isClose) {
      // Returning before the roster is set keeps an unwanted room from being announced;
      // OnJoinedRoom makes the same check for the guest.
      CancelRoom();
      return;
    }
  }
  // The creator takes entry 0, the master's place that OpponentName and KickPlayer count on;
  // AskJoinRoom fills entry 1.
  Modules::listNamePlayer = {Modules::namePlayOnline};
  Publish(events::RosterChanged{});
}

void NetworkMagnager::OnJoinedRoom() {
  MultiplayerService& s = Service();
  // A room the matchmaking found after its dialog was closed is not for this player.
  if (asker_ == Asker::finder && !s.IsMasterClient()) {
    MessageFindOpponent* finder = Finder();
    if (finder && finder->isClose) {
      CancelRoom();
      return;
    }
  }
  Publish(events::RoomEntered{s.IsMasterClient()});
  // The master has nobody to ask. The guest introduces itself and gets the roster back through
  // SendJoinRoom.
  if (s.IsMasterClient()) return;
  s.Rpc(kViewId, "AskJoinRoom", RpcTarget::MasterClient, {Modules::namePlayOnline});
}

void NetworkMagnager::AskJoinRoom(const std::string& namePlayer) {
  MultiplayerService& s = Service();
  if (!s.IsInRoom() || !s.IsMasterClient()) {
    ++facts_.callsIgnored;
    return;
  }
  StringList& roster = Modules::listNamePlayer;
  // With an empty roster the guest's name would land in entry 0, the master's place.
  if (roster.empty()) roster.push_back(Modules::namePlayOnline);
  // A room holds two: a second ask names the same other place.
  const std::string name = CleanName(namePlayer);
  if (roster.size() < kRoomPlayers)
    roster.push_back(name);
  else
    roster[kRoomPlayers - 1] = name;
  // The whole roster goes out, not just the new name, so the guest takes over the master's order.
  s.Rpc(kViewId, "SendJoinRoom", RpcTarget::Others, {ImportDataArray(roster, ";")});
  Publish(events::RosterChanged{});
}

void NetworkMagnager::SendJoinRoom(const std::string& dataServer) {
  MultiplayerService& s = Service();
  // The size is checked before the split, so an overlong text is turned away without being worked
  // through.
  if (!s.IsInRoom() || s.IsMasterClient() || dataServer.size() > kLongestRoster) {
    ++facts_.callsIgnored;
    return;
  }
  StringList roster = ExportDataArray(dataServer, ";");
  if (roster.size() > kRoomPlayers) roster.resize(kRoomPlayers);
  // Cleaning has to follow the split, because CleanName removes the separator. "A;B;C" is split in
  // three, cut to A and B, and then cleaned.
  for (std::string& name : roster) name = CleanName(name);
  Modules::listNamePlayer = std::move(roster);
  Publish(events::RosterChanged{});
}

void NetworkMagnager::KickPlayer() {
  const StringList& roster = Modules::listNamePlayer;
  if (roster.size() < kRoomPlayers || !Service().IsMasterClient()) return;
  // The roster is left alone here: the named player leaves by itself, and the master hears of it
  // through otherPlayerLeft.
  Service().Rpc(kViewId, "SendKickPlayer", RpcTarget::Others, {roster[1]});
}

void NetworkMagnager::SendKickPlayer(const std::string& namePlayKick) {
  // Only the master kicks, and only the one it names goes.
  if (Service().IsMasterClient() || namePlayKick != Modules::namePlayOnline) return;
  CancelRoom();
}

// ---------------------------------------------------------------- start handshake

vg::Object* NetworkMagnager::MakeWriter(const std::string& templateName) {
  vg::Object* obj = Service().Instantiate(templateName);
  auto* view = obj ? obj->GetComponent<SendViewEnemyNew>() : nullptr;
  // An object without the component is still returned, so that syncWrite holds it and ResetRoom
  // can destroy it.
  if (!view) return obj;
  view->myRender = cameraRender ? cameraRender->target : nullptr;
  view->myImage = imageShowLive;
  view->isWriting = true;
  // Comes last, once the source, the image and the direction are set.
  view->CallStart();
  return obj;
}

void NetworkMagnager::SetUpReader(vg::Object* copy) {
  auto* view = copy ? copy->GetComponent<SendViewEnemyNew>() : nullptr;
  if (!view) return;  // no live picture of the opponent; the race goes on
  view->myImage = imageShowLive;
  view->isWriting = false;
  view->CallStart();
}

void NetworkMagnager::StartGame() {
  MultiplayerService& s = Service();
  // The step check makes a second press of start do nothing while a handshake is under way.
  if (!s.IsInRoom() || !s.IsMasterClient() || step_ != Step::none) return;
  s.CloseRoom();
  // Made before the call goes out, because the guest looks for its copy as soon as SendSyncServer
  // arrives.
  syncWrite = MakeWriter(tranSyncServer);
  step_ = Step::serverMade;
  s.Rpc(kViewId, "SendSyncServer", RpcTarget::Others, {});
}

void NetworkMagnager::SendSyncServer() {
  MultiplayerService& s = Service();
  if (!s.IsInRoom() || s.IsMasterClient() || step_ != Step::none) {
    ++facts_.callsIgnored;
    return;
  }
  // The copy is found by name alone, with the default setting "PreSyncServer(Clone)", so both
  // devices must use the same template names.
  syncRead = world().Find(tranSyncServer + "(Clone)");
  SetUpReader(syncRead);
  syncWrite = MakeWriter(tranSyncClient);
  // The guest goes straight from none to clientMade; serverMade is the master's wait for the
  // answer. SendStartGame expects clientMade on both.
  step_ = Step::clientMade;
  s.Rpc(kViewId, "SendSyncClient", RpcTarget::MasterClient, {});
}

void NetworkMagnager::SendSyncClient() {
  MultiplayerService& s = Service();
  if (!s.IsInRoom() || !s.IsMasterClient() || step_ != Step::serverMade) {
    ++facts_.callsIgnored;
    return;
  }
  syncRead = world().Find(tranSyncClient + "(Clone)");
  SetUpReader(syncRead);
  // Set before the call, because it goes to the master too, and SendStartGame refuses any other
  // step.
  step_ = Step::clientMade;
  s.Rpc(kViewId, "SendStartGame", RpcTarget::All, {});
}

void NetworkMagnager::SendStartGame() {
  if (!Service().IsInRoom() || step_ != Step::clientMade) {
    ++facts_.callsIgnored;
    return;
  }
  PageMainGame* page = PageMainGame::Main();
  // A player who has gone on to a run of their own meanwhile is not pulled into the race.
  if (!page || Modules::statusGame != StatusGame::menu) {
    // Leaving also ends the wait on the other device, which gets otherPlayerLeft and leaves in
    // turn.
    CancelRoom();
    return;
  }
  step_ = Step::started;
  ++facts_.racesStarted;
  // Copied now, since ResetRoom clears the roster while the facts are kept.
  facts_.lastOpponent = OpponentName();
  if (cameraRender) cameraRender->SetEnabled(true);
  // Raised before the run starts, because the handlers for a crash, a leaving opponent and a lost
  // connection tell a race from an ordinary run by it.
  Modules::startViewOnline = true;
  // The race runs on the bare main page: the matchmaking, lobby and room dialogs go.
  if (ScreenStack* screens = ScreenStack::Current()) screens->CloseAll();
  if (RunEffectViewEnemy* panel = RunEffectViewEnemy::Current()) panel->ResetView();
  page->ClickPlayGame(false);
  Publish(events::RaceStarted{});
}

// ---------------------------------------------------------------- avatars

void NetworkMagnager::SyncAvatar() {
  MultiplayerService& s = Service();
  const vg::TextureEntry* mine =
      Modules::fbMyAvatar != vg::kNoTexture ? vg::TextureRegistry::Get().Find(Modules::fbMyAvatar) : nullptr;
  // Nothing is scaled here: 128 x 128 can go out, 129 x 128 cannot. A picture that is missing, too
  // large or fails to encode within the byte limit falls through to SendNullAvatar, so the peer
  // hears something either way.
  if (mine && mine->image.channels == 4 && mine->image.width <= kAvatarSide && mine->image.height <= kAvatarSide &&
      jpeg_.Encode(mine->image, kAvatarQuality, sendBytes_) && sendBytes_.size() <= kLargestAvatarBytes) {
    s.Rpc(kViewId, "SendSyncAvatar", RpcTarget::Others, {sendBytes_});
    return;
  }
  s.Rpc(kViewId, "SendNullAvatar", RpcTarget::Others, {});
}

void NetworkMagnager::SendSyncAvatar(const std::vector<uint8_t>& imageCode) {
  // The byte count is checked before the decoder runs, and the decoder is given the largest width
  // and height to accept.
  if (imageCode.size() > kLargestAvatarBytes ||
      !jpeg_.Decode(imageCode.data(), imageCode.size(), kLargestAvatar, kLargestAvatar, receiveImage_)) {
    ++facts_.avatarsDropped;  // the default avatar stays
    return;
  }
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  const vg::TextureEntry* entry = enemyTexture_ != vg::kNoTexture ? textures.Find(enemyTexture_) : nullptr;
  // One texture serves all avatars received: it is created the first time or when the registry no
  // longer knows it, overwritten in place for the same size, and replaced under the same id for
  // another size.
  if (!entry)
    enemyTexture_ = textures.Create(receiveImage_);
  else if (entry->image.width == receiveImage_.width && entry->image.height == receiveImage_.height)
    textures.UpdateRegion(enemyTexture_, 0, 0, receiveImage_.width, receiveImage_.height, receiveImage_.pixels.data());
  else
    textures.Update(enemyTexture_, receiveImage_);
  Modules::fbEnemyAvatar = enemyTexture_;
  ++facts_.avatarsReceived;
  Publish(events::OpponentAvatarChanged{});
}

void NetworkMagnager::SendNullAvatar() { Publish(events::OpponentAvatarChanged{}); }

// ---------------------------------------------------------------- leaving

void NetworkMagnager::CancelRoom() {
  // Does nothing outside a room, so it may be called again. The clean-up is not done here but in
  // OnLeftRoom.
  if (Service().IsInRoom()) Service().LeaveRoom();
}

void NetworkMagnager::OnLeftRoom() {
  // The reset comes before the news, so listeners to RoomLeft find the roster empty and the start
  // back at none.
  ResetRoom();
  Publish(events::RoomLeft{});
}

void NetworkMagnager::OnOpponentLeft() {
  // The win has to reach the panel before the room is left, because ResetRoom calls
  // StartView(false) while startViewOnline is still set.
  if (Modules::startViewOnline)
    if (RunEffectViewEnemy* panel = RunEffectViewEnemy::Current()) panel->StartView(true);
  CancelRoom();
}

void NetworkMagnager::OnServiceDisconnected() {
  // A race cut off by the connection also counts in failNow, which leaving through OnLeftRoom does
  // not do.
  if (Modules::startViewOnline) Modules::failNow += 1;
  ResetRoom();
  Publish(events::RoomLeft{});
}

void NetworkMagnager::ResetRoom() {
  if (imageShowLive) imageShowLive->texture = vg::kNoTexture;
  // Goes over the addresses so that the members themselves become null. An object that is already
  // destroyed is just forgotten, which lets a reset run twice.
  for (vg::Object** o : {&syncWrite, &syncRead}) {
    if (*o && !(*o)->destroyed()) world().Destroy(*o);
    *o = nullptr;
  }
  if (cameraRender) cameraRender->SetEnabled(false);
  Modules::listNamePlayer.clear();
  step_ = Step::none;
  // A race left while it ran is lost, whether or not its panel had come up yet.
  if (Modules::startViewOnline)
    if (RunEffectViewEnemy* panel = RunEffectViewEnemy::Current()) panel->StartView(false);
  if (PageMainGame* page = PageMainGame::Main())
    if (page->buttonPause)
      if (auto* status = page->buttonPause->gameObject()->GetComponent<ButtonStatus>()) status->Enable();
  if (MessageFindOpponent* finder = Finder())
    if (finder->isOpen() && !keepFinder_) finder->Hide();
  // The exception holds for one reset; the next one hides the dialog again.
  keepFinder_ = false;
  Publish(events::RosterChanged{});
}

void NetworkMagnager::DisconectNetwork() { Service().Disconnect(); }

void NetworkMagnager::LeaveToSearchAgain() {
  // Outside a room no reset would follow to clear keepFinder_, and it would spare the dialog at
  // some later one.
  if (!Service().IsInRoom()) return;
  // Set before leaving, in case the service reports leftRoom within the call.
  keepFinder_ = true;
  CancelRoom();
}

}  // namespace velgrim
