#pragma once
// NetworkMagnager: the game's one talker to the room service about rooms. It keeps the room's
// roster (Modules::listNamePlayer, the master first), answers the service's room events, runs
// the three-step start that makes the live-view objects on both devices and starts both runs
// together, swaps the players' avatars and tears the race down when the room is left.
//
//   master                                  other device
//   StartGame: close the room,
//     make "PreSyncServer"  --SendSyncServer-->  read "PreSyncServer(Clone)",
//                                                make "PreSyncClient"
//   read "PreSyncClient(Clone)" <--SendSyncClient--
//   --SendStartGame (all)-->  both: race camera on, startViewOnline, a run starts
//
// Remote calls go to the fixed view 1, which this component holds on every device. What a
// peer sends is bounded before it is used: names are cleaned and cut, a roster keeps at most
// one name per place in the room, a picture must decode within its size or it is dropped, and
// a step of the start that comes out of turn is ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/media/jpeg_codec.h"
#include "engine/render/image.h"
#include "game/services/multiplayer_service.h"
#include "game/state/modules.h"

namespace vg {
class Camera;
namespace ui {
class Image;
}
}  // namespace vg

namespace velgrim {

class MessageFindOpponent;

class NetworkMagnager : public vg::Component {
 public:
  static constexpr int kViewId = 1;
  static constexpr int kRoomPlayers = 2;
  static constexpr size_t kLongestName = 24;     // bytes of an online name, as the profile keeps it
  static constexpr size_t kLongestRoster = 512;  // bytes of a roster text taken in
  static constexpr int kAvatarSide = 128;        // avatars are sent at most this large
  static constexpr int kLargestAvatar = 256;     // and taken in up to this
  static constexpr size_t kLargestAvatarBytes = 24 * 1024;
  static constexpr int kAvatarQuality = 75;

  // ---- Scene settings ----------------------------------------------------------------------
  std::string tranSyncServer = "PreSyncServer";
  std::string tranSyncClient = "PreSyncClient";
  vg::ui::Image* imageShowLive = nullptr;  // where the opponent's live picture shows
  vg::Camera* cameraRender = nullptr;      // renders the own view for the live picture

  // ---- State ---------------------------------------------------------------------------------
  vg::Object* syncWrite = nullptr;  // this device's live-view object
  vg::Object* syncRead = nullptr;   // the opponent's, as copied here

  // The manager of the scene that runs (on Modules::networkManager), or null.
  static NetworkMagnager* Current();

  // ---- Called by the dialogs and the run -----------------------------------------------------
  void StartGame();  // the start handshake; only the room's master acts
  void CancelRoom();
  void KickPlayer();
  void SyncAvatar();
  void ResetRoom();
  void DisconectNetwork();
  // Leaves a room the matchmaking waits in alone, keeping its dialog open for the next try.
  void LeaveToSearchAgain();

  // Who asks for a room now: a room the matchmaking dialog asked for is left at once when
  // that dialog has been closed by the time the room is reported; the lobby's rooms stay.
  enum class Asker { finder, lobby };
  void RoomRequestedBy(Asker asker) { asker_ = asker; }

  // The entries with the separator between them (none after the last).
  static std::string ImportDataArray(const StringList& listInput, const std::string& charSplit);
  // The text split at any of the characters, empty pieces kept.
  static StringList ExportDataArray(const std::string& dataInput, const std::string& charSplit);
  // The other player's roster name: entry 1 on the master, entry 0 elsewhere ("" while the
  // roster does not hold it). Names may be alike; places in the roster are not.
  static std::string OpponentName();
  // A name as a peer may give it: UTF-8 without control characters or the roster separator,
  // cut to kLongestName bytes on a character boundary.
  static std::string CleanName(std::string_view name);

  // ---- Handlers of the service's events ------------------------------------------------------
  void OnCreatedRoom();
  void OnJoinedRoom();
  void OnLeftRoom();
  void OnOpponentLeft();
  void OnServiceDisconnected();

  // ---- Handlers of the remote calls (by the calls' names) -------------------------------------
  void AskJoinRoom(const std::string& namePlayer);
  void SendJoinRoom(const std::string& dataServer);
  void SendKickPlayer(const std::string& namePlayKick);
  void SendSyncServer();
  void SendSyncClient();
  void SendStartGame();
  void SendSyncAvatar(const std::vector<uint8_t>& imageCode);
  void SendNullAvatar();

  // ---- What happened, for the state dump and tests --------------------------------------------
  struct Facts {
    std::string lastOpponent;         // the other roster name of the last race
    std::vector<std::string> verdicts;  // "win" / "lose", one per race decided
    int racesStarted = 0;
    int avatarsReceived = 0;
    int avatarsDropped = 0;  // bytes that were no picture within the bounds
    int callsIgnored = 0;    // remote calls out of turn or with wrong arguments
  };
  const Facts& facts() const { return facts_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  enum class Step { none, serverMade, clientMade, started };
  void HookService();
  void RegisterCalls();
  void SetUpReader(vg::Object* copy);
  vg::Object* MakeWriter(const std::string& templateName);

  Step step_ = Step::none;
  Asker asker_ = Asker::finder;
  bool keepFinder_ = false;
  vg::JpegCodec jpeg_;
  vg::Image receiveImage_;  // the opponent's avatar as decoded
  vg::Image sendImage_;     // the own avatar as sent
  std::vector<uint8_t> sendBytes_;
  vg::TextureId enemyTexture_ = vg::kNoTexture;
  Facts facts_;
};

}  // namespace velgrim
