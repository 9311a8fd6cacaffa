#pragma once
// The social network of the game's own server: velgrim-server's friends service, whose
// addresses are the graph paths the game asks for under "{server}graph" (server/README.md).
//
// An account belongs to this device: a login proves it with the device id and the device
// secret of the score posts and gets a bearer token, kept in memory only: a later start, a
// token that has run out or one the server no longer takes logs in again the same way. Every request runs on the engine's web
// client and its result step runs from Pump(), on the main loop.
//
// Where a vendor SDK shows screens of its own (its login, its share and invitation dialogs),
// this adapter asks the game's screens registered in SocialSheets() (game/social/): without
// them a login, a share or an invitation answers with an error.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/web_request.h"
#include "game/services/graph_replies.h"
#include "game/services/social_network.h"

namespace velgrim {

// What the player gives on the login screen.
struct LoginProfile {
  std::string firstName;
  std::vector<unsigned char> picture;  // PNG or JPEG; empty keeps the account's picture
};

// What the invitation screen may ask of the network while it is open.
class FriendsDirectory {
 public:
  virtual ~FriendsDirectory() = default;
  virtual std::string InviteCode() const = 0;
  virtual void LoadFriends(std::function<void(const FriendsView&)> done) = 0;
  virtual void AddFriendByCode(const std::string& code, std::function<void(const FriendAnswer&)> done) = 0;
  virtual void AcceptFriend(const std::string& id, std::function<void(const FriendAnswer&)> done) = 0;
};

struct LoginSheet {
  // nullopt: the player backed out.
  std::function<void(std::optional<LoginProfile>)> finish;
};

struct ShareSheet {
  ShareContent content;
  std::function<void(bool shared)> finish;
};

struct InviteSheet {
  AppRequestContent content;
  FriendsDirectory* directory = nullptr;  // valid while the sheet is open
  // The ids picked (at most content.maxRecipients); nullopt: the player backed out.
  std::function<void(std::optional<std::vector<std::string>>)> finish;
};

// The screens the adapter shows; each returns false when it cannot show now.
struct SocialSheetScreens {
  std::function<bool(LoginSheet)> login;
  std::function<bool(ShareSheet)> share;
  std::function<bool(InviteSheet)> invite;
};
SocialSheetScreens& SocialSheets();

// A first name the service takes: 1 to 64 characters of UTF-8 (256 bytes at most) after the
// ends are trimmed, no control characters, no ';', not "Null". Returns the trimmed name, or
// nullopt.
std::optional<std::string> CleanFirstName(const std::string& name);

class GraphSocialNetwork : public SocialNetworkService, public FriendsDirectory {
 public:
  // serverBase: the score server's address ending in "/" (the graph lives at serverBase + "graph").
  explicit GraphSocialNetwork(std::string serverBase);
  ~GraphSocialNetwork() override;

  // The settings entry that remembers this installation logged in before (the public id).
  static constexpr const char* kAccountKey = "SocialAccountId";

  void Init(std::function<void()> onReady) override;
  bool IsInitialized() const override { return initialized_; }
  void ActivateApp() override {}
  bool IsLoggedIn() const override;
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> onResult) override;
  void LogInWithPublishPermissions(const std::vector<std::string>& permissions,
                                   std::function<void(const LoginResult&)> onResult) override;
  std::string CurrentUserId() const override { return loggedIn_ ? userId_ : std::string(); }
  std::string GraphAddress() const override { return graphBase_; }
  void GraphRequest(const std::string& path, GraphMethod method, const GraphForm& form,
                    std::function<void(const GraphResult&)> onResult) override;
  void ShareLink(const ShareContent& content, std::function<void(const ShareResult&)> onResult) override;
  void AppRequest(const AppRequestContent& content, std::function<void(const AppRequestResult&)> onResult) override;
  void Pump() override;

  std::string InviteCode() const override { return inviteCode_; }
  void LoadFriends(std::function<void(const FriendsView&)> done) override;
  void AddFriendByCode(const std::string& code, std::function<void(const FriendAnswer&)> done) override;
  void AcceptFriend(const std::string& id, std::function<void(const FriendAnswer&)> done) override;

  // Logs out at the server and forgets the token (the account stays this device's).
  void LogOut();

 private:
  struct Reply {
    int status = 0;
    std::string body;
    std::string error;  // empty on 2xx
    bool ok() const { return error.empty(); }
  };
  using ReplyStep = std::function<void(const Reply&)>;
  struct Call {
    std::string path;
    GraphMethod method = GraphMethod::Get;
    vg::FormFields fields;
    std::optional<vg::FilePart> file;
  };
  struct InFlight {
    std::shared_ptr<vg::WebRequest> request;
    ReplyStep step;
  };

  std::string UrlOf(const std::string& path) const;
  // Sends a call with the token; a 401 logs in again once and sends it once more.
  void Send(Call call, ReplyStep step, bool retried = false);
  void SendRaw(const Call& call, ReplyStep step);
  // Logs in with the device's id and secret.
  void LogInDevice(std::function<void(const std::string& error)> done);
  void FinishLogin(const LoginProfile& profile, std::function<void(const LoginResult&)> onResult);
  void Defer(std::function<void()> step);
  static Reply ReplyOf(const vg::WebRequest& r);

  std::string serverBase_;
  std::string graphBase_;
  bool initialized_ = false;
  bool loginOpen_ = false;
  bool loggedIn_ = false;  // a login succeeded; its token is renewed as it runs out
  std::string token_;
  std::string userId_;
  std::string inviteCode_;
  double expiresAt_ = 0;  // seconds of the steady clock
  std::vector<InFlight> inFlight_;
  std::vector<InFlight> finished_;  // reused while pumping
  std::vector<std::function<void()>> deferred_;
  std::vector<std::function<void()>> running_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velgrim
