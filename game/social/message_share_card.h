#pragma once
// "Share": the network's share screen. It shows the share card (the best score, the game's
// name and the caption), and its button writes the card as a PNG in the pictures folder, copies
// the link to the clipboard and tells the network of the share. The adapter opens it for a
// share it was asked for; opened by itself, its button starts the game's share
// (FacebookController::ClickShareFB), whose request lands on this open screen.
#include <optional>
#include <string>

#include "engine/render/image.h"
#include "engine/render/textures.h"
#include "game/services/graph_social_network.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageShareCard : public Screen {
 public:
  MessageShareCard() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textLink = nullptr;
  vg::ui::Text* textDone = nullptr;
  vg::ui::Text* textPath = nullptr;
  vg::ui::Text* textButton = nullptr;
  vg::ui::Image* imgCard = nullptr;
  vg::Object* buttonShare = nullptr;

  bool ShowSheet(ShareSheet sheet);

  void StartShowMessage();
  void ButtonShareClick();
  void ButtonCloseClick();

  // The card written by the last share (empty before one).
  const std::string& cardPath() const { return cardPath_; }

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void ShowCard(const ShareContent& content);
  void Share(ShareSheet sheet);
  std::optional<ShareSheet> sheet_;
  bool startedHere_ = false;  // the share button of a screen opened by itself was pressed
  vg::Image card_;
  vg::TextureId cardTexture_ = vg::kNoTexture;
  std::string cardPath_;
};

Screen* BuildShareCard(const ScreenPlace& place);

}  // namespace velgrim
