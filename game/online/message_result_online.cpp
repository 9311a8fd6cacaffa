/*
 * Closes an online race: one button, also reached through the back action, keeps the run's
 * results, hides the dialog and publishes the events that lead to the main page.
 */
#include "game/online/message_result_online.h"

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/run_rules.h"
#include "game/state/loading/ads.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void MessageResultOnline::ShowMessageBox() { UpdateLanguages(); }

void MessageResultOnline::UpdateLanguages() { Localize(textButOkay, AllLanguages::playBonusButton); }

void MessageResultOnline::ButtonOkayClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Ads().RequestInterstitial();  // nothing waits for it
  // Comes before the events below, because the main page's reset sends the race's result and needs
  // it settled by then.
  RunRules::KeepRunResults();
  Hide();
  Modules::autoTapPlay = false;
  // The run is declared over before the main page is requested, so listeners hear of the end
  // first.
  Publish(events::RunOver{});
  Publish(events::MainPageRequested{});
}

Screen* BuildRaceResult(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "RaceResult");
  auto* result = d->AddComponent<MessageResultOnline>();
  ui::Button* okay = Button(d, "ButtonRaceOkay", Layout::At({0, 90}, {240, 66}, ui::kBottom), kGreen,
                            [result] { result->ButtonOkayClick(); }, false);
  result->textButOkay = ButtonLabel(okay);
  result->textButOkay->style.size = 30;
  return result;
}

}  // namespace velgrim
