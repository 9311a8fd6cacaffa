/*
 * Presents the last complete recording, or a notice that there is none. Each opening asks the
 * video service afresh and keeps the path in shown_, which decides what is visible, what goes to
 * the clipboard and whether closing reports a share. The thumbnail is loaded from its own file,
 * and a missing one hides only the picture. BuildVideoShare also gives the service the way to open
 * this screen.
 */
#include "game/social/message_video_share.h"

#include <filesystem>

#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/render/image.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/services/video_recorder.h"
#include "game/social/recorder.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
constexpr const char* kLog = "video";
constexpr vg::Vec2 kThumbnailBox{216, 300};
}  // namespace

void MessageVideoShare::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuUpVideo);
  Localize(textButtonPlay, AllLanguages::menuPlay);
  VideoRecorderService& service = VideoRecorder();
  // An incomplete recording counts as none, so an unfinished file is neither offered nor copied.
  shown_ = service.lastVideoComplete() ? service.lastVideoPath() : std::string();
  const bool hasVideo = !shown_.empty();
  if (buttonPlay) buttonPlay->SetActive(hasVideo);
  if (textPath) textPath->gameObject()->SetActive(hasVideo);
  if (textCopied) textCopied->gameObject()->SetActive(hasVideo);
  if (!hasVideo) {
    Localize(textSaved, AllLanguages::menuVideoNone, FontKind::Body);
    // Returning here leaves the player's clipboard as it was.
    ShowFrame(false);
    return;
  }
  Localize(textSaved, AllLanguages::menuVideoSaved, FontKind::Body);
  // Paths are the file system's: the body font of the interface, left to right as written.
  ApplyFont(textPath, FontKind::Body);
  SetText(textPath, shown_);
  Localize(textCopied, AllLanguages::menuVideoCopied, FontKind::Body);
  // The copy is made on opening, without a button press; ButtonCloseClick relies on it when it
  // reports the share.
  vg::Device::SetClipboardText(shown_);
  ShowThumbnail(service.lastThumbnailPath());
}

void MessageVideoShare::ShowThumbnail(const std::string& path) {
  if (!imgThumbnail) return;
  std::error_code ec;
  vg::Image picture;
  // The error code overload keeps a failed file check from throwing. With no file the picture
  // stays empty and takes the warning path below, which also keeps a zero size out of the
  // divisions.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) picture = vg::LoadImageFile(path);
  if (picture.width <= 0 || picture.height <= 0) {
    vg::LogWarn(kLog, "no thumbnail picture beside the video");
    ShowFrame(false);
    return;
  }
  // Fit the picture into its box, keeping its shape.
  const float scale = std::min(kThumbnailBox.x / static_cast<float>(picture.width),
                               kThumbnailBox.y / static_cast<float>(picture.height));
  // The smaller ratio wins, so neither side leaves the box. A 720 by 1280 picture gives min(0.3,
  // 0.234) and is shown at about 169 by 300; a 108 by 100 one is enlarged twice, to 216 by 200.
  if (auto* rt = vg::ui::RectOf(imgThumbnail->gameObject()))
    rt->sizeDelta = {static_cast<float>(picture.width) * scale, static_cast<float>(picture.height) * scale};
  // The picture is moved into the registry below, so its size has to be read before this point.
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  if (thumbnail_ == vg::kNoTexture)
    thumbnail_ = textures.Create(std::move(picture));
  else
    textures.Update(thumbnail_, std::move(picture));
  imgThumbnail->texture = thumbnail_;
  ShowFrame(true);
}

void MessageVideoShare::ShowFrame(bool on) {
  // The thumbnail and its frame go together: no empty frame without a picture.
  if (imgThumbnail && imgThumbnail->gameObject()->parent()) imgThumbnail->gameObject()->parent()->SetActive(on);
}

void MessageVideoShare::ButtonPlayClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // Goes through the Recorder, which refuses while the service is not ready; without a Recorder
  // the press only makes its sound.
  if (Recorder::Instance) Recorder::Instance->PlayRecord();
}

void MessageVideoShare::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // The path went to the clipboard: for the service the video is shared.
  if (!shown_.empty()) VideoRecorder().ShareFinished(shown_);
  Close();
}

bool MessageVideoShare::OnBack() {
  ButtonCloseClick();
  return true;
}

// Clearing the id after the release keeps a second call from releasing the texture again.
void MessageVideoShare::OnDestroy() {
  if (thumbnail_ != vg::kNoTexture) vg::TextureRegistry::Get().Release(thumbnail_);
  thumbnail_ = vg::kNoTexture;
}

Screen* BuildVideoShare(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "VideoShare");
  auto* dialog = d->AddComponent<MessageVideoShare>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 0}, {440, 660}));
  dialog->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 60, 60), 34, kGold);
  CloseCross(card, "ButtonVideoClose", [dialog] { dialog->ButtonCloseClick(); });

  // The frame is 12 larger than the thumbnail's box on each axis, 228 by 312.
  const Layout frame = Layout::At({0, -80}, {kThumbnailBox.x + 12, kThumbnailBox.y + 12}, ui::kTop);
  vg::Object* holder = ui::CreateImage(card, "Frame", frame, kBar, RoundFor(frame, 10))->gameObject();
  dialog->imgThumbnail = Icon(holder, "Thumbnail", Layout::At({0, 0}, kThumbnailBox), vg::kNoTexture);
  dialog->textSaved = Label(card, "Saved", Layout::TopRow(404, 30, 24, 24), 21, kSoft, vg::HAlign::Center, false);
  dialog->textPath = Label(card, "Path", Layout::TopRow(436, 56, 24, 24), 17, vg::Color::White(), vg::HAlign::Center,
                           false, true);
  dialog->textCopied = Label(card, "Copied", Layout::TopRow(494, 52, 24, 24), 18, kGreen, vg::HAlign::Center, false,
                             true);
  ui::Button* play = Button(card, "ButtonVideoPlay", Layout::At({0, 24}, {200, 56}, ui::kBottom), kGreen,
                            [dialog] { dialog->ButtonPlayClick(); }, false);
  dialog->textButtonPlay = ButtonLabel(play);
  dialog->buttonPlay = play->gameObject();

  // The service opens this screen when the game shares a video.
  VideoRecorder().SetShareScreen([] {
    // The stack is looked up at each call and no dialog pointer is captured, so this handler needs
    // no clearing in OnDestroy. Without a stack it answers false.
    ScreenStack* screens = ScreenStack::Current();
    return screens && screens->Open("VideoShare");
  });
  return dialog;
}

}  // namespace velgrim
