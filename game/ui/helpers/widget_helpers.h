#pragma once
// Small components that several pages put on their widgets: button looks, selectable cards,
// self-sizing labels, the dialog sound, the pool holder switch and the debug overlay.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/textures.h"
#include "engine/ui/ui.h"

namespace velgrim {

// Enabled and greyed-out looks of a button (the pause button in online races, the video
// share buttons, the room buttons). Put it on the button's object; the colours are exact:
// the button's own disabled tint is switched off so it does not darken them twice.
class ButtonStatus : public vg::Component {
 public:
  vg::ui::Image* myBackground = nullptr;
  vg::ui::Text* myText = nullptr;   // optional
  vg::ui::Image* myIcon = nullptr;  // optional
  vg::Color enableColorBackground = vg::Color::White();
  vg::Color disableColorBackground{0.55f, 0.55f, 0.55f, 1};
  vg::Color enableColorText = vg::Color::White();
  vg::Color disableColorText{0.75f, 0.75f, 0.75f, 1};

  void Enable();
  void Disable();

 private:
  void Apply(bool on, vg::Color background, vg::Color text);
};

// Something that spins while its card is selected (the card's second child carries it).
class Rotator {
 public:
  virtual ~Rotator() = default;
  virtual void StartRotate() = 0;
  virtual void StopRotate() = 0;
};

// What a page answers for its selectable cards: a card's button names an operation of the
// page ("ClickChooseHero") and passes the card's code. The page component that implements it
// is an ancestor of its cards. False when the page has no such operation.
class CardHandler {
 public:
  virtual ~CardHandler() = default;
  virtual bool OnCardAction(std::string_view name, const std::string& code) = 0;
};

// A selectable card (the characters page): a click calls the page operation named by the
// button with the card's code (on the CardHandler above it), then selects the card. Selected: the front picture and tint,
// the first child's tree drawn on the "Default" layer and the second child's rotator turning.
// Deselected: the normal picture and tint, the first child's tree on "ZPL-Night", the rotator
// stopped.
class ChangeImageClick : public vg::Component {
 public:
  std::string codeObject;
  vg::TextureId spriteFrontButton = vg::kWhiteTexture;
  vg::Color colorFontButton = vg::Color::White();
  vg::TextureId spriteOriginButton = vg::kWhiteTexture;
  vg::Color colorOriginButton = vg::Color::White();
  vg::ui::Image* image = nullptr;  // the card's picture; this object's image when not set

  // Bound to the card's button. A name the page does not answer calls nothing (with a
  // warning) and still selects the card.
  void ButtonClick(const std::string& nameFunction);
  void OpenImageFront();
  void CloseImageFront();
  bool selected() const { return selected_; }

  void Awake() override;

 private:
  void Show(vg::TextureId sprite, vg::Color tint);
  bool selected_ = false;
};

// A label whose background grows with its text: width = widthStart + characters ×
// widthPerUnit, and the text keeps the margin it had against the background when first
// enabled. Put it on the text's object.
class AutoScaleUILabel : public vg::Component {
 public:
  float widthStart = 100;
  float widthPerUnit = 7;
  vg::ui::RectTransform* background = nullptr;

  void OnEnable() override;
  void Update() override;

 private:
  vg::ui::Text* myText_ = nullptr;
  float deltaWidth_ = 0;
  bool measured_ = false;
};

// The end and the start of a dialog's animations: DeactiveBox hides the dialog (for closing
// clips that do not hide it themselves), PlayAudioShow plays the message sound. On a dialog
// with the standard dialog animator (added before this component) the sound plays by itself
// whenever the opening starts.
class DeactiveMessageBox : public vg::Component {
 public:
  void DeactiveBox();
  void PlayAudioShow();

  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the track-segment pool holder while its object is enabled, hides it when disabled.
class CheckActiveMain : public vg::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

// The backdrop of the online result: win colours for 1, lose colours for anything else, on
// the background and glow materials (shared, so every mesh using them changes).
class ColorBGWinLose : public vg::Component {
 public:
  std::shared_ptr<vg::Material> matBackground;
  std::shared_ptr<vg::Material> matGlow;
  vg::Color winBackground{0.16f, 0.42f, 0.86f, 1};
  vg::Color loseBackground{0.62f, 0.14f, 0.16f, 1};
  vg::Color winGlow{0.45f, 0.85f, 1.0f, 1};
  vg::Color loseGlow{1.0f, 0.45f, 0.3f, 1};

  void SetColor(int winStatus);
};

// Debug overlay: registers its text in the record; once a second adds the frame rate, and
// every 3 s keeps only the last 30 lines.
class DebugController : public vg::Component {
 public:
  vg::ui::Text* textDebug = nullptr;
  bool checkFPS = true;

  static constexpr int kKeptLines = 30;

  float smoothedFrameTime() const { return smoothed_; }
  void AppendFps();
  void TrimLines();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  float smoothed_ = 0;
  bool scheduled_ = false;
};

// Number of characters (code points) of a UTF-8 text.
int CountCharacters(std::string_view text);

}  // namespace velgrim
