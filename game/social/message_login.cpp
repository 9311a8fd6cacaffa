/*
 * Collects a first name and a picture for a login and hands them to whoever asked. A request
 * arrives through ShowSheet and is answered by the login button or, with nullopt, by closing. When
 * the player opened the screen without a request, the button first stores the profile in prepared_
 * and then starts the game's login, whose request ShowSheet answers from there. ReadProfile checks
 * the input for both routes and shows the error when it is refused.
 */
#include "game/social/message_login.h"

#include <filesystem>
#include <fstream>

#include "engine/render/image.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/avatar_picture.h"
#include "game/social/avatar_art.h"
#include "game/social/facebook_controller.h"
#include "game/social/social_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
const vg::Color kPicked{1.0f, 0.8f, 0.2f, 1};
const vg::Color kUnpicked{0.2f, 0.24f, 0.36f, 1};
}  // namespace

bool MessageLogin::ShowSheet(LoginSheet sheet) {
  // A login the player started here: the entered profile answers at once.
  if (prepared_) {
    LoginProfile profile = std::move(*prepared_);
    // Emptied before the answer goes out, which is how ButtonLoginClick sees, once FBlogin
    // returns, that the profile was taken.
    prepared_.reset();
    Close();
    sheet.finish(std::move(profile));
    return true;
  }
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return false;
  if (sheet_ && sheet_->finish) {
    // One login at a time: an older request still open is answered as backed out.
    auto older = std::move(sheet_->finish);
    sheet_.reset();
    older(std::nullopt);
  }
  sheet_ = std::move(sheet);
  // A screen already open is left as it is, so what the player has typed stays.
  if (!isOpen()) screens->Open(this);
  return true;
}

void MessageLogin::StartShowMessage() {
  Localize(textTitle, AllLanguages::socialLogIn);
  Localize(textName, AllLanguages::socialFirstName, FontKind::Body);
  Localize(textPick, AllLanguages::socialPickAvatar, FontKind::Body);
  Localize(textFile, AllLanguages::socialPictureFile, FontKind::Body);
  Localize(textButton, AllLanguages::socialLogIn);
  ShowError(nullptr);
  // The name the player goes by, when one was set before.
  if (fieldName && fieldName->text().empty() && Modules::fbName != "Null" &&
      Modules::fbName != Tr(AllLanguages::topNoName))
    fieldName->SetText(Modules::fbName, false);
  // Repaints the frames; the portrait picked earlier stays picked when the screen opens again.
  SelectAvatar(selected_);
}

void MessageLogin::ShowError(const LangText* text) {
  if (!textError) return;
  textError->gameObject()->SetActive(text != nullptr);
  if (text) Localize(textError, *text, FontKind::Body);
}

// An index without a frame is ignored and the earlier pick stands. The index is also the one
// ReadProfile passes to GeneratedAvatar, so frames must be stored in avatar order.
void MessageLogin::SelectAvatar(int index) {
  if (index < 0 || index >= static_cast<int>(avatarFrames.size())) return;
  selected_ = index;
  for (size_t i = 0; i < avatarFrames.size(); ++i)
    avatarFrames[i]->color = static_cast<int>(i) == selected_ ? kPicked : kUnpicked;
}

// Returns the picture as a squared PNG, or an empty vector on failure. The reason is set up front,
// so each early return already carries it, and it is cleared once the picture is known to be good.
std::vector<unsigned char> MessageLogin::PictureFromFile(const std::string& path, const LangText** why) {
  *why = &AllLanguages::socialBadPicture;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // With the error code, a missing file is reported here instead of throwing. The size limit comes
  // before the buffer is allocated, so a huge file is never read into memory.
  if (ec || size == 0 || size > kMaxPictureFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
  // The header's size is checked before anything is decoded (DecodeAvatar), so a small file
  // cannot unpack into a huge picture.
  vg::Image picture = DecodeAvatar(bytes);
  vg::Image square = SquareProfilePicture(picture);
  if (square.empty()) return {};
  *why = nullptr;
  return vg::EncodePng(square);
}

// Gives a complete profile or nullopt with the error already on screen. The name is checked first,
// so a bad name hides a bad picture until it is corrected.
std::optional<LoginProfile> MessageLogin::ReadProfile() {
  LoginProfile profile;
  std::optional<std::string> name = CleanFirstName(fieldName ? fieldName->text() : std::string());
  if (!name) {
    ShowError(&AllLanguages::socialBadName);
    return std::nullopt;
  }
  profile.firstName = *name;
  const std::string file = fieldFile ? fieldFile->text() : std::string();
  // A path that is empty or just spaces and tabs means no file, and the picked portrait is drawn
  // instead. Any other text takes precedence over the portrait, and if the file fails the login
  // stops rather than falling back to it.
  if (file.find_first_not_of(" \t") != std::string::npos) {
    const LangText* why = nullptr;
    profile.picture = PictureFromFile(file, &why);
    if (profile.picture.empty()) {
      ShowError(why);
      return std::nullopt;
    }
  } else {
    profile.picture = vg::EncodePng(GeneratedAvatar(selected_));
  }
  ShowError(nullptr);
  return profile;
}

void MessageLogin::ButtonLoginClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  std::optional<LoginProfile> profile = ReadProfile();
  if (!profile) return;
  if (sheet_) {
    auto finish = std::move(sheet_->finish);
    // The request is cleared and the screen closed before the answer, so a new login started by
    // the callback meets neither.
    sheet_.reset();
    Close();
    if (finish) finish(std::move(profile));
    return;
  }
  // Opened by itself: the game's login runs and its request comes back to ShowSheet.
  prepared_ = std::move(profile);
  // Must follow the line that sets prepared_, because the request can reach ShowSheet while this
  // call is still running.
  FacebookController::FBlogin([this, alive = std::weak_ptr<bool>(alive_)](bool in) {
    if (alive.expired() || in) return;
    if (ScreenStack* screens = ScreenStack::Current()) screens->Open(this);
    // Comes after Open, since opening runs StartShowMessage, which hides the error.
    ShowError(&AllLanguages::socialLoginFailed);
  });
  // Already logged in: nothing asked for the profile.
  if (prepared_) {
    // Left in place, the profile would answer some later login without asking the player. This
    // counts on ShowSheet being reached before FBlogin returns.
    prepared_.reset();
    Close();
  }
}

void MessageLogin::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Close();
  // Without a request, closing has nobody to answer.
  if (sheet_) {
    auto finish = std::move(sheet_->finish);
    sheet_.reset();
    if (finish) finish(std::nullopt);
  }
}

bool MessageLogin::OnBack() {
  ButtonCloseClick();
  return true;
}

void MessageLogin::OnDestroy() {
  if (SocialSheets().login) SocialSheets().login = nullptr;
  // BuildLogin created one texture per portrait in the registry; they are given back here.
  for (vg::TextureId id : avatarTextures) vg::TextureRegistry::Get().Release(id);
  avatarTextures.clear();
}

Screen* BuildLogin(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "Login");
  auto* dialog = d->AddComponent<MessageLogin>();
  vg::Object* card = socialui::SheetCard(d, {440, 640}, &dialog->textTitle, 34, "ButtonLoginClose",
                                         [dialog] { dialog->ButtonCloseClick(); });

  dialog->textName = Label(card, "NameLabel", Layout::TopRow(82, 28, 28, 28), 20, kSoft, vg::HAlign::Left, false);
  vg::TextStyle field = ui::DefaultTheme().bodyStyle;
  field.size = 22;
  dialog->fieldName = ui::CreateInputField(card, "FieldName", Layout::TopRow(114, 48, 28, 28), "", field);
  dialog->fieldName->characterLimit = 64;

  dialog->textPick = Label(card, "PickLabel", Layout::TopRow(178, 28, 28, 28), 20, kSoft, vg::HAlign::Left, false);
  // Two rows of three portraits; the picked one has a gold frame.
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  for (int i = 0; i < kGeneratedAvatarCount; ++i) {
    const int col = i % 3, row = i / 3;
    // Portrait 4 has column 1 and row 1, so it sits at x 0 and 332 below the top. Frames of 108
    // leave gaps of 16 across and 10 down.
    const Layout frame = Layout::At({(col - 1) * 124.0f, -(214.0f + row * 118.0f)}, {108, 108}, ui::kTop);
    ui::Button* b = Button(card, ("ButtonAvatar" + std::to_string(i)).c_str(), frame, kUnpicked,
                           [dialog, i] { dialog->SelectAvatar(i); });
    dialog->avatarFrames.push_back(b->gameObject()->GetComponent<ui::Image>());
    const vg::TextureId tex = textures.Create(GeneratedAvatar(i));
    dialog->avatarTextures.push_back(tex);
    // The 96 picture inside the 108 button leaves a border of 6, where the picked colour shows.
    // Clicks pass through to the button.
    Icon(b->gameObject(), "Picture", Layout::At({0, 0}, {96, 96}), tex)->raycastTarget = false;
  }

  dialog->textFile = Label(card, "FileLabel", Layout::TopRow(454, 28, 28, 28), 18, kSoft, vg::HAlign::Left, false);
  vg::TextStyle path = field;
  path.size = 17;
  dialog->fieldFile = ui::CreateInputField(card, "FieldPictureFile", Layout::TopRow(484, 40, 28, 28), "", path);
  dialog->textError = Label(card, "Error", Layout::TopRow(528, 30, 20, 20), 17, kRed, vg::HAlign::Center, false, true);

  ui::Button* login = Button(card, "ButtonLogin", Layout::At({0, 22}, {240, 58}, ui::kBottom), kBlue,
                             [dialog] { dialog->ButtonLoginClick(); }, false);
  dialog->textButton = ButtonLabel(login);

  SocialSheets().login = [dialog](LoginSheet sheet) { return dialog->ShowSheet(std::move(sheet)); };
  return dialog;
}

}  // namespace velgrim
