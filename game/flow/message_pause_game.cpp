/*
 * Stops the clock when the pause dialog opens and offers two ways out that treat it differently.
 * Resume leaves the clock at zero and hands it to the count, while Home starts it again itself and
 * leaves the reset to whoever listens for the page request.
 */
#include "game/flow/message_pause_game.h"

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

void MessagePauseGame::UpdateLanguages() {
  Localize(textSetting, AllLanguages::playSetting);
  Localize(textGoHome, AllLanguages::playGoHome);
  Localize(textButUpVideo, AllLanguages::menuUpVideo);
}

void MessagePauseGame::ShowMessageBox() {
  UpdateLanguages();
  // PageMainGame reads this zero too: while it lasts, its Update releases any held touch and its
  // pause button and back key do nothing.
  vg::Time().timeScale = 0;
}

void MessagePauseGame::ButtonCloseClick() {
  Close();
  ScreenStack* screens = ScreenStack::Current();
  // The clock stays at zero while the count runs. If the count cannot open, nothing else on this
  // path would start it again, so it is done here.
  if (!screens || !screens->Open("ResumeCount")) vg::Time().timeScale = 1;
  Modules::PlayAudioClipFree(Modules::audioButton);
}

bool MessagePauseGame::OnBack() {
  ButtonCloseClick();
  return true;
}

void MessagePauseGame::ButtonHomeClick() {
  vg::Time().timeScale = 1;
  // Results are kept before the request goes out, because PageMainGame answers it by resetting the
  // run.
  RunRules::KeepRunResults();
  Hide();
  // Left set, this flag would make PageMainGame start a new run at once instead of showing the
  // menu.
  Modules::autoTapPlay = false;
  Publish(events::MainPageRequested{});
}

Screen* BuildPause(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "PauseGame");
  auto* pause = d->AddComponent<MessagePauseGame>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);  // takes the presses around the card

  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {340, 320}));
  pause->textSetting = Label(card, "Title", Layout::TopRow(18, 48, 16, 16), 34, vg::Color::White());
  ui::Button* resume = Button(card, "ButtonResume", Layout::At({0, 24}, {150, 110}), kGreen, [pause] {
    pause->ButtonCloseClick();
  }, false);
  Icon(resume->gameObject(), "Icon", Layout::At({4, 0}, {64, 64}), art::Play());
  ui::Button* home = Button(card, "ButtonHome", Layout::At({0, 26}, {220, 56}, ui::kBottom), kBlue, [pause] {
    pause->ButtonHomeClick();
  });
  Icon(home->gameObject(), "Icon", Layout::At({14, 0}, {34, 34}, ui::kLeft), art::Home());
  pause->textGoHome = ButtonLabel(home);
  // The wide left inset keeps the label clear of the icon, which ends at 14 + 34 = 48.
  ui::RectOf(home->gameObject()->Find("Label"))->Apply(Layout::Fill(54, 4, 12, 4));
  // Shown once a recorded video can be shared.
  ui::Button* video = Button(card, "ButtonShareVideo", Layout::At({0, -60}, {200, 44}, ui::kBottom), kGreen, {});
  pause->textButUpVideo = ButtonLabel(video);
  pause->butShareVideo = video->gameObject();
  video->gameObject()->SetActive(false);
  return pause;
}

}  // namespace velgrim
