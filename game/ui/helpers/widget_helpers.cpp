/*
 * Behaviour of small interface widgets: button colours, selectable cards, labels that grow with
 * their text, message boxes, result backgrounds and a debug text. A card click goes up to the
 * nearest CardHandler above it and then shows the card's front. Several components share state
 * through Modules, which holds the terrain pool switched here and the debug text registered here.
 * Setup done on enabling is guarded by flags, because a component can be enabled many times.
 */
#include "game/ui/helpers/widget_helpers.h"

#include <cstdio>
#include <string_view>

#include "engine/core/log.h"
#include "game/state/modules.h"
#include "game/ui/helpers/scene_tools.h"

namespace velgrim {

namespace ui = vg::ui;

// Counts UTF-8 code points, not bytes: "é" is the two bytes C3 A9, and only the first is counted.
// A letter followed by a separate combining accent counts as two.
int CountCharacters(std::string_view text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;  // every byte that does not continue a sequence starts one
  return n;
}

// ---- ButtonStatus ---------------------------------------------------------------------------

void ButtonStatus::Apply(bool on, vg::Color background, vg::Color text) {
  if (auto* sel = object().GetComponent<ui::Selectable>()) {
    sel->interactable = on;
    // With the disabled tint equal to the normal one, the off state shows only through the colours
    // passed in.
    sel->disabledColor = sel->normalColor;
  }
  if (myBackground) myBackground->color = background;
  if (myText) myText->color = text;
  if (myIcon) myIcon->color = text;
}

void ButtonStatus::Enable() { Apply(true, enableColorBackground, enableColorText); }
void ButtonStatus::Disable() { Apply(false, disableColorBackground, disableColorText); }

// ---- ChangeImageClick -----------------------------------------------------------------------

void ChangeImageClick::Awake() {
  if (!image) image = object().GetComponent<ui::Image>();
}

void ChangeImageClick::ButtonClick(const std::string& nameFunction) {
  auto* page = object().GetComponentInParent<CardHandler>();
  if (!page || !page->OnCardAction(nameFunction, codeObject))
    vg::LogWarn("ui-helpers", "no page answers the card operation '" + nameFunction + "'");
  // Runs after the page's handler, so a page that closes its cards in OnCardAction still leaves
  // this one open. It also runs when no page answered.
  OpenImageFront();
}

void ChangeImageClick::Show(vg::TextureId sprite, vg::Color tint) {
  // Looked up again here because Show can be reached before Awake has run.
  if (!image) image = object().GetComponent<ui::Image>();
  if (!image) return;
  image->texture = sprite;
  image->color = tint;
}

void ChangeImageClick::OpenImageFront() {
  selected_ = true;
  Show(spriteFrontButton, colorFontButton);
  // Child order matters: the first child changes layer with all its descendants, the second may
  // carry the Rotator. CloseImageFront relies on the same order.
  if (object().childCount() > 0) SetLayer(object().GetChild(0), "Default", true);
  if (object().childCount() > 1)
    if (auto* r = object().GetChild(1)->GetComponent<Rotator>()) r->StartRotate();
}

void ChangeImageClick::CloseImageFront() {
  selected_ = false;
  Show(spriteOriginButton, colorOriginButton);
  if (object().childCount() > 0) SetLayer(object().GetChild(0), "ZPL-Night", true);
  if (object().childCount() > 1)
    if (auto* r = object().GetChild(1)->GetComponent<Rotator>()) r->StopRotate();
}

// ---- AutoScaleUILabel -----------------------------------------------------------------------

void AutoScaleUILabel::OnEnable() {
  if (measured_) return;
  myText_ = object().GetComponent<ui::Text>();
  ui::RectTransform* own = ui::RectOf(&object());
  // Leaving measured_ false lets the next enabling try again; until then Update does nothing.
  if (!myText_ || !background || !own) return;
  // The margin is taken once from the laid-out sizes, before Update changes either width.
  deltaWidth_ = background->size().x - own->size().x;
  measured_ = true;
}

void AutoScaleUILabel::Update() {
  if (!measured_) return;
  // With widthStart 40, widthPerUnit 12 and five characters the background becomes 100 wide; a
  // margin of 20 then leaves 80 for the label.
  const float width = widthStart + static_cast<float>(CountCharacters(myText_->text())) * widthPerUnit;
  SetRectWidth(background, width);
  SetRectWidth(ui::RectOf(&object()), width - deltaWidth_);
}

// ---- DeactiveMessageBox ---------------------------------------------------------------------

void DeactiveMessageBox::Awake() {
  auto* animator = object().GetComponent<vg::Animator>();
  if (!animator) return;
  // The animator may outlive this component; the flag keeps a late event harmless.
  std::weak_ptr<bool> alive = alive_;
  animator->AddEventListener("DialogOpen", [this, alive] {
    if (alive.lock()) PlayAudioShow();
  });
}

// Dropping the pointer makes the listener's weak copy expire, so a later "DialogOpen" never
// touches this component.
void DeactiveMessageBox::OnDestroy() { alive_.reset(); }

void DeactiveMessageBox::DeactiveBox() { object().SetActive(false); }

void DeactiveMessageBox::PlayAudioShow() {
  Modules::PlayAudioClipFree(Modules::audioShowMessage);
}

// ---- CheckActiveMain ------------------------------------------------------------------------

void CheckActiveMain::OnEnable() {
  // The record can still point at a pool that has been destroyed, so both tests are needed before
  // the call.
  if (Modules::poolTerrains && !Modules::poolTerrains->destroyed()) Modules::poolTerrains->SetActive(true);
}

void CheckActiveMain::OnDisable() {
  if (Modules::poolTerrains && !Modules::poolTerrains->destroyed()) Modules::poolTerrains->SetActive(false);
}

// ---- ColorBGWinLose -------------------------------------------------------------------------

void ColorBGWinLose::SetColor(int winStatus) {
  // Every status other than 1 gets the losing colours.
  const bool win = winStatus == 1;
  if (matBackground) matBackground->color = win ? winBackground : loseBackground;
  if (matGlow) matGlow->color = win ? winGlow : loseGlow;
}

// ---- DebugController ------------------------------------------------------------------------

void DebugController::Awake() {
  if (textDebug) Modules::textDebug = textDebug->gameObject();
}

void DebugController::OnDestroy() {
  // Cleared only while the record still holds this text, so another controller that registered
  // later keeps its entry.
  if (textDebug && Modules::textDebug == textDebug->gameObject()) Modules::textDebug = nullptr;
}

void DebugController::OnEnable() {
  // The repeating calls are set up once; scheduling them at each enabling would add duplicate FPS
  // lines. For the same reason checkFPS counts only at the first enabling.
  if (scheduled_) return;
  scheduled_ = true;
  if (checkFPS) InvokeRepeating(1, 1, [this] { AppendFps(); });
  InvokeRepeating(3, 3, [this] { TrimLines(); });
}

void DebugController::Update() {
  // Real frame time, so a paused game still reads as the frame rate it draws at.
  const float dt = world().time.unscaledDeltaTime;
  // The first frame sets the value outright, then each frame moves it a fifth of the way: from
  // 0.020 s, a 0.030 s frame gives 0.022.
  smoothed_ = smoothed_ > 0 ? smoothed_ + (dt - smoothed_) * 0.2f : dt;
}

void DebugController::AppendFps() {
  if (!textDebug) return;
  char line[48];
  // Reads 0 until Update has measured a frame; 0.02 s reads as 50.0.
  const float fps = smoothed_ > 0 ? 1.0f / smoothed_ : 0.0f;
  std::snprintf(line, sizeof line, "\nFPS:%.1f", static_cast<double>(fps));
  std::string text = textDebug->text();
  text += line;
  textDebug->SetText(text);
}

void DebugController::TrimLines() {
  if (!textDebug) return;
  const std::string& text = textDebug->text();
  int lines = 0;
  // Searches backwards for the line break that precedes the last kKeptLines lines and cuts through
  // it. If that count were 3, "a\nb\nc\nd" would become "b\nc\nd". Text with fewer breaks stays as
  // it is, and an empty one never enters the loop.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] != '\n') continue;
    if (++lines == kKeptLines) {
      const std::string kept = text.substr(i + 1);  // not a view into the text it replaces
      textDebug->SetText(kept);
      return;
    }
  }
}

}  // namespace velgrim
