#pragma once
// The one door to the social network's SDK: every operation any page, panel or controller of
// the game uses, with what it passes and what it gets back. Callers hold no SDK type; they
// talk to SocialNetwork() and their result steps run on the main loop, from Pump(), never
// inside the call that asked for them.
//
// Without an SDK build the adapter is OfflineSocialNetwork: ready at once, never logged in;
// logins, graph requests, shares and invitations all answer with an error text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/render/image.h"

namespace velgrim {

enum class GraphMethod { Get, Post };

// A graph request's form: plain text fields, or one file field (a picture upload).
struct GraphForm {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string fileField;     // empty: no file
  std::string fileName;
  std::string fileMimeType;  // e.g. "image/png"
  std::vector<unsigned char> fileBytes;
  bool empty() const { return fields.empty() && fileField.empty(); }
};

struct LoginResult {
  std::string error;  // empty on success; "is logged in" is then true
  bool cancelled = false;
};

struct GraphResult {
  std::string error;    // empty on success
  std::string rawText;  // the reply as the network sent it
  std::shared_ptr<const vg::Image> picture;  // picture requests only
  bool ok() const { return error.empty(); }
};

struct ShareContent {
  std::string contentAddress;
  std::string title;
  std::string description;
  std::string pictureAddress;
};

struct ShareResult {
  std::string error;
  bool cancelled = false;
  bool shared() const { return error.empty() && !cancelled; }
};

struct AppRequestContent {
  std::string message;  // menuMessageInvite
  std::string title;    // menuTitleInvite
  int maxRecipients = 100;
  std::string data;     // empty
};

struct AppRequestResult {
  std::string error;
  bool cancelled = false;
  std::string rawText;  // a JSON object whose "to" holds the invited ids, comma-separated
};

// The graph paths the game uses.
namespace graph {
inline constexpr const char* kFirstName = "/me?fields=first_name";
inline constexpr const char* kMyPicture = "/me/picture?type=square&height=128&width=128";
inline constexpr const char* kPostMyScore = "/me/scores";
inline constexpr const char* kFriendsScores = "/app/scores?fields=score,user.limit(30)";
inline constexpr const char* kUploadPhoto = "me/photos";
std::string UserScores(const std::string& userId);      // "/" + id + "/scores"
std::string FriendPicture(const std::string& friendId);  // "/" + id + "/picture?g&width=128&height=128"
// The full address of a user's picture: the adapter's graph address + FriendPicture(id); "Null"
// without a graph address or an id.
std::string PictureAddress(const std::string& userId);
// The graph path of an address under the adapter's graph address ("/" + id + "/picture..."),
// or empty for any other address. Such addresses are fetched through GraphRequest.
std::string PathUnderGraph(const std::string& address);
}  // namespace graph

class SocialNetworkService {
 public:
  virtual ~SocialNetworkService() = default;

  virtual void Init(std::function<void()> onReady) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void ActivateApp() = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const LoginResult&)> onResult) = 0;
  virtual void LogInWithPublishPermissions(const std::vector<std::string>& permissions,
                                           std::function<void(const LoginResult&)> onResult) = 0;
  // The logged-in user's id; empty while logged out.
  virtual std::string CurrentUserId() const = 0;
  // The address graph paths are put after to make a full address (a profile picture's for
  // others to download); empty when there is none.
  virtual std::string GraphAddress() const = 0;
  virtual void GraphRequest(const std::string& path, GraphMethod method, const GraphForm& form,
                            std::function<void(const GraphResult&)> onResult) = 0;
  virtual void ShareLink(const ShareContent& content, std::function<void(const ShareResult&)> onResult) = 0;
  // onResult may be empty (a plain invitation with no result step).
  virtual void AppRequest(const AppRequestContent& content, std::function<void(const AppRequestResult&)> onResult) = 0;

  // Runs the result steps that are due; called once a frame on the main loop.
  virtual void Pump() = 0;
};

// Ready at once and never logged in: every request answers with kOfflineError.
class OfflineSocialNetwork : public SocialNetworkService {
 public:
  static constexpr const char* kOfflineError = "The social network is not available in this build";

  void Init(std::function<void()> onReady) override;
  bool IsInitialized() const override { return initialized_; }
  void ActivateApp() override {}
  bool IsLoggedIn() const override { return false; }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> onResult) override;
  void LogInWithPublishPermissions(const std::vector<std::string>& permissions,
                                   std::function<void(const LoginResult&)> onResult) override;
  std::string CurrentUserId() const override { return {}; }
  std::string GraphAddress() const override { return {}; }
  void GraphRequest(const std::string& path, GraphMethod method, const GraphForm& form,
                    std::function<void(const GraphResult&)> onResult) override;
  void ShareLink(const ShareContent& content, std::function<void(const ShareResult&)> onResult) override;
  void AppRequest(const AppRequestContent& content, std::function<void(const AppRequestResult&)> onResult) override;
  void Pump() override;

  size_t pendingCount() const { return queue_.size(); }

 private:
  bool initialized_ = false;
  std::vector<std::function<void()>> queue_;
  std::vector<std::function<void()>> running_;  // reused while pumping
};

// The adapter in use (an OfflineSocialNetwork until another is installed).
SocialNetworkService& SocialNetwork();
void InstallSocialNetwork(std::unique_ptr<SocialNetworkService> service);

// The JSON reader of graph replies. False (and out untouched) for text that is not JSON.
bool ReadGraphJson(const std::string& rawText, nlohmann::json& out);

}  // namespace velgrim
