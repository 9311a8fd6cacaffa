#pragma once
// "Login": the network's login screen. The player types a first name and picks one of the
// drawn portraits or a picture file of their own (PNG or JPEG, checked and squared here; the
// server checks and re-encodes it again). The adapter opens it for a login it was asked for;
// opened by itself (velgrim --open Login), its button starts the game's login
// (FacebookController::FBlogin), whose request lands on this open screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/textures.h"
#include "game/services/graph_social_network.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class InputField;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageLogin : public Screen {
 public:
  MessageLogin() : Screen(Kind::dialog) {}

  // Picture files bigger than this are refused before they are read.
  static constexpr size_t kMaxPictureFileBytes = 8u << 20;

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textName = nullptr;
  vg::ui::Text* textPick = nullptr;
  vg::ui::Text* textFile = nullptr;
  vg::ui::Text* textError = nullptr;
  vg::ui::Text* textButton = nullptr;
  vg::ui::InputField* fieldName = nullptr;
  vg::ui::InputField* fieldFile = nullptr;
  std::vector<vg::ui::Image*> avatarFrames;
  std::vector<vg::TextureId> avatarTextures;

  // The adapter's request: shows this screen and answers sheet.finish when the player is done.
  bool ShowSheet(LoginSheet sheet);

  void StartShowMessage();
  void SelectAvatar(int index);
  void ButtonLoginClick();
  void ButtonCloseClick();
  int selectedAvatar() const { return selected_; }

  // The profile the fields describe; nullopt (and the reason shown) when they do not make one.
  std::optional<LoginProfile> ReadProfile();
  // A picture file's bytes as a PNG ready to upload; empty, with *why set, when it is none.
  static std::vector<unsigned char> PictureFromFile(const std::string& path, const LangText** why);

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void ShowError(const LangText* text);
  std::optional<LoginSheet> sheet_;
  std::optional<LoginProfile> prepared_;  // entered on a screen opened by itself
  int selected_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

Screen* BuildLogin(const ScreenPlace& place);

}  // namespace velgrim
