/*
 * Ties the game to the social network: login, the player's name and picture, sharing, invitations
 * and the rewards for them. Requests go to SocialNetwork() and the answers come back to static
 * functions, which write into Modules and do not need the controller object to be still there.
 * Sharing and inviting pass through WhenLoggedIn, which logs the player in first if need be.
 * Rewards are held to their limits by the saved profile values, not by the counters here.
 */
#include "game/social/facebook_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "game/flow/flow_text.h"
#include "game/services/graph_replies.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/wallet.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

FacebookController* FacebookController::Instance = nullptr;
int FacebookController::loginsDone = 0;
int FacebookController::sharesRewarded = 0;
int FacebookController::invitesPaid = 0;

namespace {
constexpr const char* kLog = "social";

// The profile picture as a texture, cut to 128 x 128 from its top-left corner.
vg::TextureId& ProfileTexture() {
  static vg::TextureId id = vg::kNoTexture;
  return id;
}

vg::Image CutTopLeft(const vg::Image& picture, int side) {
  // Cuts without scaling, so a smaller picture keeps its size: 200 x 100 with a side of 128 gives
  // 128 x 100.
  const int w = std::min(picture.width, side), h = std::min(picture.height, side);
  vg::Image out(w, h, 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = picture.Row(y);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        dst[x * 4 + c] = picture.channels == 4 ? src[x * 4 + c] : (c == 3 ? 255 : src[x * picture.channels]);
  }
  return out;
}

// A float as the share caption writes it: whole numbers without a fraction.
std::string ScoreText(float score) {
  if (!std::isfinite(score)) return "0";
  // The bound keeps the cast within range of a long long. 1250 is written as "1250" and 12.5 as
  // "12.5"; from 1e9 up %g takes over, so 2e9 reads "2e+09".
  if (score == std::floor(score) && std::fabs(score) < 1e9f) return std::to_string(static_cast<long long>(score));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(score));
  return buf;
}
}  // namespace

void ReleaseProfilePicture() {
  vg::TextureId& id = ProfileTexture();
  if (id != vg::kNoTexture) vg::TextureRegistry::Get().Release(id);
  // Both copies of the id are reset, so nothing here goes on drawing with a released texture, a
  // second call does nothing more, and the next picture creates a fresh one.
  id = vg::kNoTexture;
  Modules::fbMyAvatar = vg::kNoTexture;
}

void FacebookController::Awake() {
  Instance = this;
  gameObject()->world().DontDestroyOnLoad(gameObject());
  SocialNetworkService& network = SocialNetwork();
  // The service can outlive a controller, so one that is already set up is only activated again
  // and not initialised twice.
  if (network.IsInitialized()) {
    network.ActivateApp();
    SetInit();
    return;
  }
  network.Init([] {
    SocialNetwork().ActivateApp();
    SetInit();
  });
}

void FacebookController::OnDestroy() {
  // A newer controller may have taken Instance in its Awake; the older one's end must not clear
  // that.
  if (Instance == this) Instance = nullptr;
}

// ------------------------------------------------------------------ login and profile

bool FacebookController::PayLoginBonus() {
  // Only the exact value "No" pays. The flag turns to "Yes" together with the grant, so logging in
  // again brings no second bonus.
  if (Modules::bonusFacebook != "No") return false;
  ProfileSaveScope scope;
  Wallet::Grant(Balance::coins, kLoginBonusCoins);
  Modules::bonusFacebook = "Yes";
  SaveProfile(Modules::bonusFacebook);
  return true;
}

void FacebookController::FBlogin(std::function<void(bool)> done) {
  SocialNetwork().LogInWithReadPermissions({"user_friends", "public_profile", "email"},
                                           [done = std::move(done)](const LoginResult& result) {
    // Runs before the asker's callback, so the bonus and the profile requests are already under
    // way when a waiting share or invitation goes on.
    LoginReadCallback(result);
    // No error is not enough: the network must also report a logged-in player.
    if (done) done(result.error.empty() && SocialNetwork().IsLoggedIn());
  });
}

void FacebookController::LoginReadCallback(const LoginResult& result) {
  if (!result.error.empty()) {
    vg::LogWarn(kLog, "login failed: " + result.error);
    return;
  }
  SocialNetworkService& network = SocialNetwork();
  const bool in = network.IsLoggedIn();
  if (in) {
    vg::LogInfo(kLog, "FB is logged in");
    ++loginsDone;
    // The answer is ignored, so a refusal to publish affects neither the login nor its bonus.
    network.LogInWithPublishPermissions({"publish_actions"}, [](const LoginResult&) {});
    PayLoginBonus();
  } else {
    vg::LogInfo(kLog, "FB is not logged in");
  }
  DealWithFBMenus(in);
}

void FacebookController::DealWithFBMenus(bool isLoggedIn) {
  if (!isLoggedIn) return;
  SocialNetworkService& network = SocialNetwork();
  network.GraphRequest(graph::kFirstName, GraphMethod::Get, {}, DisplayUsername);
  network.GraphRequest(graph::kMyPicture, GraphMethod::Get, {}, DisplayProfilePic);
  Modules::fbID = network.CurrentUserId();
}

void FacebookController::DisplayUsername(const GraphResult& result) {
  if (!result.ok()) {
    vg::LogWarn(kLog, "first name: " + result.error);
    return;
  }
  const std::string name = ParseFirstName(result.rawText);
  // A reply without a readable name leaves the earlier one in place.
  if (!name.empty()) Modules::fbName = name;
}

void FacebookController::DisplayProfilePic(const GraphResult& result) {
  // The earlier picture stays in every one of these cases; only a failed request is logged, while
  // a missing or empty picture passes silently.
  if (!result.ok() || !result.picture || result.picture->empty()) {
    if (!result.ok()) vg::LogWarn(kLog, "profile picture: " + result.error);
    return;
  }
  vg::Image cut = CutTopLeft(*result.picture, 128);
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  vg::TextureId& id = ProfileTexture();
  // Later pictures update the same texture, so an id already taken from Modules::fbMyAvatar stays
  // valid across logins.
  if (id == vg::kNoTexture) id = textures.Create(std::move(cut));
  else textures.Update(id, std::move(cut));
  Modules::fbMyAvatar = id;
  Modules::fbLinkAvatar = PictureAddressOf(SocialNetwork().CurrentUserId());
}

std::string FacebookController::PictureAddressOf(const std::string& userId) { return graph::PictureAddress(userId); }

// Calls at once when logged in, otherwise after a successful login. If the login fails, the action
// is dropped and its caller is not told.
void FacebookController::WhenLoggedIn(std::function<void()> then) {
  if (SocialNetwork().IsLoggedIn()) return then();
  FBlogin([then = std::move(then)](bool in) {
    if (in) then();
  });
}

// ------------------------------------------------------------------ share

bool FacebookController::CheckReceivedFB() {
  // Owning the reward hero is the only record of the share reward, so having it from elsewhere
  // counts as received too.
  const auto& owned = Modules::listHeroUnlock;
  return std::find(owned.begin(), owned.end(), Modules::codeHeroReward) != owned.end();
}

void FacebookController::ButtonShareClick() {
  if (CheckReceivedFB()) return ClickShareFB();
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open("ShareReward");
}

std::string FacebookController::ShareCaption() {
  return Tr(AllLanguages::menuInforStart) + " " + ScoreText(Modules::totalScore) + " " + Tr(AllLanguages::menuInforEnd);
}

ShareContent FacebookController::ShareContentNow() {
  ShareContent content;
  content.contentAddress = Modules::linkChange + Modules::linkStoreGame;
  content.title = kShareTitle;
  content.description = Tr(AllLanguages::menuInforDetail) + ". " + ShareCaption();
  content.pictureAddress = Modules::linkIconGame;
  return content;
}

void FacebookController::ClickShareFB() {
  // The content is put together inside the callback, so after a login it carries the score and
  // language of that moment.
  WhenLoggedIn([] { SocialNetwork().ShareLink(ShareContentNow(), RewardShareFB); });
}

void FacebookController::RewardShareFB(const ShareResult& result) {
  if (!result.error.empty()) vg::LogWarn(kLog, "share: " + result.error);
  // Keeps a repeated share from adding the hero to the list a second time.
  if (CheckReceivedFB()) return;
  Modules::listHeroUnlock.push_back(Modules::codeHeroReward);
  SaveProfile(Modules::listHeroUnlock);
  ++sharesRewarded;
}

// ------------------------------------------------------------------ invite

void FacebookController::ButtonInviteClick() {
  // coinMaxInvite is what invitations may still pay. Once it is used up the button skips the
  // reward screen and sends an unpaid invitation.
  if (Modules::coinMaxInvite > 0) {
    if (ScreenStack* screens = ScreenStack::Current()) screens->Open("InviteReward");
    return;
  }
  SendInvitation(false);
}

AppRequestContent FacebookController::InviteContent() {
  AppRequestContent content;
  content.message = Tr(AllLanguages::menuMessageInvite);
  content.title = Tr(AllLanguages::menuTitleInvite);
  content.maxRecipients = kMaxInviteRecipients;
  return content;
}

void FacebookController::SendInvitation(bool rewarded) {
  WhenLoggedIn([rewarded] {
    if (rewarded) SocialNetwork().AppRequest(InviteContent(), [](const AppRequestResult& r) { RewardInviteFB(r); });
    else SocialNetwork().AppRequest(InviteContent(), {});
  });
}

int FacebookController::CountInvited(const std::string& rawReply) { return CountInvitedIds(rawReply); }

int FacebookController::RewardInviteFB(const AppRequestResult& result) {
  if (!result.error.empty()) vg::LogWarn(kLog, "invitation: " + result.error);
  const int count = CountInvited(result.rawText);
  if (count <= 0) return 0;
  // Multiplied as long long so that a large count cannot overflow an int before the limit is
  // applied.
  const long long earned = static_cast<long long>(count) * Modules::coinBonusInvite;
  // With 5 invited at 20 coins each and 60 left, 100 is cut to 60. The inner max keeps the upper
  // limit from falling below 0, which clamp does not allow.
  const int reward = static_cast<int>(std::clamp<long long>(earned, 0, std::max(0, Modules::coinMaxInvite)));
  if (reward <= 0) return 0;
  ProfileSaveScope scope;
  Wallet::Grant(Balance::coins, reward);
  // Lowered by just what was paid, so repeated invitations together cannot pay more than the
  // allowance.
  Modules::coinMaxInvite -= reward;
  SaveProfile(Modules::coinMaxInvite);
  invitesPaid += reward;
  return reward;
}

// ------------------------------------------------------------------ without a caller

void FacebookController::InviteFriends() {
  AppRequestContent content;
  content.message = kPlainInviteMessage;
  content.title = kPlainInviteTitle;
  content.maxRecipients = kMaxInviteRecipients;
  // The content is captured by value because the login may answer after this function has
  // returned.
  WhenLoggedIn([content] { SocialNetwork().AppRequest(content, {}); });
}

void FacebookController::TakeScreenshot() {
  vg::Renderer* renderer = gameObject()->world().GetSubsystem<vg::Renderer>();
  if (!renderer) return;
  // Only a request: the picture comes later through the callback, which captures nothing of the
  // controller.
  renderer->RequestCapture([](const vg::Image& screen) {
    if (screen.empty()) return;
    // RGB: the screen's own pixels without its alpha.
    vg::Image rgb(screen.width, screen.height, 4);
    // Takes the buffer over whole, so the capture must have four channels to match the image just
    // made; the loop then sets every fourth byte, the alpha, to opaque.
    rgb.pixels = screen.pixels;
    for (size_t i = 3; i < rgb.pixels.size(); i += 4) rgb.pixels[i] = 255;
    GraphForm form;
    form.fileField = "image";
    form.fileName = "Screenshot.png";
    form.fileMimeType = "image/png";
    std::vector<uint8_t> png = vg::EncodePng(rgb);
    form.fileBytes.assign(png.begin(), png.end());
    SocialNetwork().GraphRequest(graph::kUploadPhoto, GraphMethod::Post, form, OnPostScreenShot);
  });
}

void FacebookController::OnPostScreenShot(const GraphResult& result) {
  if (result.ok()) vg::LogInfo(kLog, "Post image OK");
  else vg::LogWarn(kLog, "photo: " + result.error);
}

}  // namespace velgrim
