#pragma once
// "VideoShare": the game's own sharing screen for the last recorded video, which the video
// service opens when the game asks it to share (Recorder::ShareRecord). It shows the video's
// thumbnail and where the file is saved (the user's videos folder), copies that path to the
// clipboard so it can be pasted anywhere, and plays the video in the system's player. Closing
// it tells the service the video has been shared.
#include <string>

#include "engine/render/textures.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageVideoShare : public Screen {
 public:
  MessageVideoShare() : Screen(Kind::dialog) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textSaved = nullptr;
  vg::ui::Text* textPath = nullptr;
  vg::ui::Text* textCopied = nullptr;
  vg::ui::Text* textButtonPlay = nullptr;
  vg::ui::Image* imgThumbnail = nullptr;
  vg::Object* buttonPlay = nullptr;

  // The video shown (empty when none is complete yet).
  const std::string& videoPath() const { return shown_; }

  void StartShowMessage();
  void ButtonPlayClick();
  void ButtonCloseClick();

  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void ShowThumbnail(const std::string& path);
  void ShowFrame(bool on);
  std::string shown_;
  vg::TextureId thumbnail_ = vg::kNoTexture;
};

Screen* BuildVideoShare(const ScreenPlace& place);

}  // namespace velgrim
