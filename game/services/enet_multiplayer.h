#pragma once
// The multiplayer service on velgrim-rooms over ENet, pumped on the main loop (no threads).
// It connects only when asked and never reconnects by itself; a service that stops answering
// for `timeoutMs` becomes the disconnected event.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/services/multiplayer_service.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace vg {
class Object;
}

namespace velgrim {

class NetworkView;

class EnetMultiplayer : public MultiplayerService {
 public:
  struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 5055;
    uint32_t timeoutMs = 5000;
    int sendRate = 10;  // observed-stream writes per second, in real time
  };
  explicit EnetMultiplayer(Settings settings);
  ~EnetMultiplayer() override;
  EnetMultiplayer(const EnetMultiplayer&) = delete;
  EnetMultiplayer& operator=(const EnetMultiplayer&) = delete;

  void ForgetBestRegion() override {}  // one service, no regions to remember
  bool Connect(const std::string& gameVersion) override;
  void Disconnect() override;
  bool IsConnected() const override;
  bool IsLinkOpen() const override { return state_ != State::Offline; }
  bool IsInLobby() const override;
  bool IsInRoom() const override;
  std::vector<RoomInfo> RoomList() const override { return rooms_; }
  bool CreateRoom(const std::string& name, int maxPlayers) override;
  bool JoinRoom(const std::string& name) override;
  bool JoinRandomRoom() override;
  bool LeaveRoom() override;
  void CloseRoom() override;
  bool IsMasterClient() const override;
  std::string RoomName() const override;
  int RoomPlayerCount() const override;
  vg::Object* Instantiate(const std::string& templateName) override;
  void RegisterRpc(int viewId, const std::string& name, RpcHandler handler) override;
  void UnregisterView(int viewId) override;
  void Rpc(int viewId, const std::string& name, RpcTarget target, const RpcArgs& args) override;
  void Observe(int viewId, std::function<void(ObservedStream&)> onStream) override;
  int Ping() const override;
  void Pump() override;

  const Settings& settings() const { return settings_; }
  int actorNumber() const { return static_cast<int>(room_.self); }

 private:
  enum class State { Offline, Connecting, Greeting, Lobby, Joining, InRoom, Leaving };
  struct Player {
    uint32_t actor;
    std::string name;
  };
  struct Room {
    std::string name;
    int maxPlayers = 0;
    uint32_t self = 0;
    uint32_t master = 0;
    std::vector<Player> players;
  };
  struct View {
    NetworkView* view;
    uint32_t owner;
    bool mine;
  };
  struct Local {  // what waits for the next Pump: an own call, or the disconnected event
    bool disconnected = false;
    uint32_t viewId = 0;
    std::string name;
    RpcArgs args;
  };

  void Handle(_ENetEvent& ev);
  void OnMessage(const uint8_t* data, size_t size, uint8_t channel);
  void OnJoined(const uint8_t* data, size_t size);
  void OnInstantiate(const uint8_t* data, size_t size);
  void OnRpc(const uint8_t* data, size_t size);
  void OnStream(const uint8_t* data, size_t size);
  void RunLocal();
  void Dispatch(uint32_t viewId, std::string_view name, const RpcArgs& args);
  void SendStreams();
  bool SendReliable();
  bool Request(State next);  // sends what out_ holds; the state it moves to while the answer is due
  // The room (and when offline, the lobby) is gone: forget it and its networked views.
  void EndSession(bool offline);
  void DetachWhere(bool all, uint32_t owner);
  void Forget(uint32_t viewId);
  // A networked object at the origin, with its view: this device's own or a peer's copy.
  void Track(vg::Object& obj, uint32_t viewId, uint32_t owner, bool mine);
  bool Resolve();

  Settings settings_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  uint32_t addressHost_ = 0;
  bool resolved_ = false;
  State state_ = State::Offline;
  std::string gameVersion_;
  std::vector<RoomInfo> rooms_;
  Room room_;
  uint32_t nextInstance_ = 1;
  std::map<uint32_t, View> views_;  // networked objects of this room
  std::map<uint32_t, std::map<std::string, std::shared_ptr<RpcHandler>, std::less<>>> handlers_;
  std::map<uint32_t, std::shared_ptr<std::function<void(ObservedStream&)>>> observers_;
  std::deque<Local> local_;
  std::vector<uint8_t> out_;
  ObservedStream stream_;
  RpcArgs args_;
  std::vector<uint32_t> writers_;
  uint64_t nextSendMs_ = 0;
};

// "HOST:PORT" into settings (IPv4 address or a name); false when it is not that.
bool ParseRoomsAddress(const std::string& hostPort, EnetMultiplayer::Settings* out);
// The --rooms value, or the local service: 127.0.0.1 on VELGRIM_ROOMS_PORT, else 5055.
std::string RoomsAddress(const std::string& option);

}  // namespace velgrim
