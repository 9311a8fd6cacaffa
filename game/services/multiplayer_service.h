#pragma once
// The one door to the room-based multiplayer service: every operation the room manager, the
// lobby and matchmaking dialogs and the live picture stream use. Events, remote calls and
// stream calls reach the game on the main loop, from Pump(), one at a time, in arrival order.
//
// The game's adapter is EnetMultiplayer (enet_multiplayer.h), talking to velgrim-rooms. Tests
// that want no service use OfflineMultiplayer: never connected; a connection attempt ends in
// the disconnected event and every room request is refused.
//
// Networked objects belong to the game: the service never destroys one. When the room is left
// (or a player leaves), the views of the objects involved stop taking calls and stream data;
// destroying them stays the game's job, as the room manager does when it resets the room.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vg {
class Object;
}

namespace velgrim {

inline constexpr const char* kGameVersion = "v1.0";

struct RoomInfo {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 2;
};

enum class RpcTarget { All, Others, MasterClient };

// Arguments of a remote call: texts or byte arrays.
using RpcArg = std::variant<std::string, std::vector<uint8_t>>;
using RpcArgs = std::vector<RpcArg>;

// The stream an observed object writes on its owner and reads on its copy.
class ObservedStream {
 public:
  bool isWriting = false;
  // Empties the stream for its next use, keeping its storage.
  void Reset() {
    values_.clear();
    next_ = 0;
  }
  void SendNext(RpcArg value) { values_.push_back(std::move(value)); }
  bool HasNext() const { return next_ < values_.size(); }
  // The next value in order; an empty text when none is left.
  RpcArg ReceiveNext() { return next_ < values_.size() ? values_[next_++] : RpcArg{std::string()}; }
  std::vector<RpcArg>& values() { return values_; }

 private:
  std::vector<RpcArg> values_;
  size_t next_ = 0;
};

// Handlers of the service's events; the game sets the ones it answers.
struct MultiplayerEvents {
  std::function<void()> connected;  // then the client joins the default lobby by itself
  std::function<void()> joinedLobby;
  std::function<void()> createdRoom;
  std::function<void()> joinedRoom;
  std::function<void()> leftRoom;
  std::function<void(const std::string& playerName)> otherPlayerLeft;
  std::function<void()> disconnected;
  std::function<void()> randomJoinFailed;
  // A create or a named join the service turned down after it was sent (the name was taken
  // meanwhile, the room filled up or closed); the text says why. Refusals known at once are
  // the request's false return instead.
  std::function<void(const std::string& why)> createRoomFailed;
  std::function<void(const std::string& why)> joinRoomFailed;
};

class MultiplayerService {
 public:
  virtual ~MultiplayerService() = default;

  MultiplayerEvents events;
  // Told to the service on Connect; the peers' otherPlayerLeft reports it.
  std::string playerName;

  virtual void ForgetBestRegion() = 0;
  // Uses the service's stored settings; false when the attempt could not start.
  virtual bool Connect(const std::string& gameVersion) = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;
  // Connected or on the way: the service and the peer keep real time while the link is open.
  virtual bool IsLinkOpen() const { return IsConnected(); }
  virtual bool IsInLobby() const = 0;
  virtual bool IsInRoom() const = 0;
  virtual std::vector<RoomInfo> RoomList() const = 0;
  // Empty name: the service picks one. Reports whether the request could be sent.
  virtual bool CreateRoom(const std::string& name, int maxPlayers) = 0;
  virtual bool JoinRoom(const std::string& name) = 0;
  virtual bool JoinRandomRoom() = 0;
  virtual bool LeaveRoom() = 0;
  virtual void CloseRoom() = 0;
  virtual bool IsMasterClient() const = 0;
  virtual std::string RoomName() const = 0;
  virtual int RoomPlayerCount() const = 0;

  // Networked objects: made from a template name at the origin, interest group 0; the copy
  // on the other device is named after the template with "(Clone)" appended. Both carry a
  // NetworkView (network_view.h) with the object's view number. nullptr when not in a room or
  // there is no such template.
  virtual vg::Object* Instantiate(const std::string& templateName) = 0;
  // Remote calls reach the handler of that name registered under the same view number.
  using RpcHandler = std::function<void(const RpcArgs&)>;
  virtual void RegisterRpc(int viewId, const std::string& name, RpcHandler handler) = 0;
  virtual void UnregisterView(int viewId) = 0;
  virtual void Rpc(int viewId, const std::string& name, RpcTarget target, const RpcArgs& args) = 0;
  // The observed stream of a view: called at the send rate, writing on the owner, reading on the copy.
  virtual void Observe(int viewId, std::function<void(ObservedStream&)> onStream) = 0;
  // Round trip to the service in milliseconds; -1 when not connected.
  virtual int Ping() const = 0;

  virtual void Pump() = 0;
};

class OfflineMultiplayer : public MultiplayerService {
 public:
  void ForgetBestRegion() override {}
  bool Connect(const std::string& gameVersion) override;
  void Disconnect() override {}
  bool IsConnected() const override { return false; }
  bool IsInLobby() const override { return false; }
  bool IsInRoom() const override { return false; }
  std::vector<RoomInfo> RoomList() const override { return {}; }
  bool CreateRoom(const std::string&, int) override { return false; }
  bool JoinRoom(const std::string&) override { return false; }
  bool JoinRandomRoom() override;
  bool LeaveRoom() override { return false; }
  void CloseRoom() override {}
  bool IsMasterClient() const override { return false; }
  std::string RoomName() const override { return {}; }
  int RoomPlayerCount() const override { return 0; }
  vg::Object* Instantiate(const std::string&) override { return nullptr; }
  void RegisterRpc(int, const std::string&, RpcHandler) override {}
  void UnregisterView(int) override {}
  void Rpc(int, const std::string&, RpcTarget, const RpcArgs&) override {}
  void Observe(int, std::function<void(ObservedStream&)>) override {}
  int Ping() const override { return -1; }
  void Pump() override;

 private:
  enum class Pending { Disconnected, RandomJoinFailed };
  std::vector<Pending> queue_;
  std::vector<Pending> running_;
};

MultiplayerService& Multiplayer();
void InstallMultiplayer(std::unique_ptr<MultiplayerService> service);

}  // namespace velgrim
