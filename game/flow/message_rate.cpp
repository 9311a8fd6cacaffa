/*
 * Decides when to ask for a rating and remembers the answer. The listeners set up at build time
 * start a one-second wait when the main page shows, and OfferIfIdle looks at the state again when
 * it ends. Going to the store sets clickRate in the profile, which stops later offers; closing
 * leaves it as it was, so the prompt can return.
 */
#include "game/flow/message_rate.h"

#include "engine/device/device.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

void MessageRate::OfferOnTheMainPage() {
  Listen<events::MainPageShown>([this](const events::MainPageShown&) {
    // Raised before the checks below, so even a page that offers nothing cancels an older wait. If
    // the page shows twice within a second, the first call holds 1, finds 2 and does nothing.
    const int serial = ++offerSerial_;
    playTapped_ = false;
    if (Modules::totalUseGame <= 2 || Modules::clickRate != 0) return;
    Invoke(1, [this, serial] {
      if (serial == offerSerial_) OfferIfIdle();
    });
  });
  Listen<events::PlayTapped>([this](const events::PlayTapped&) {
    playTapped_ = true;
    // The flag stops an offer still waiting; hiding covers one already on the screen.
    Hide();
  });
}

void MessageRate::OfferIfIdle() {
  // Only on the bare menu: no run starting, nothing else open.
  ScreenStack* screens = ScreenStack::Current();
  // Checked when the wait ends, since the player may have opened a screen or started a run during
  // that second.
  if (Modules::statusGame != StatusGame::menu || playTapped_ || !screens || !screens->Empty()) return;
  screens->Open(this);
}

void MessageRate::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuRate);
  Localize(textNote, AllLanguages::menuNoteRate, FontKind::Body);
  Localize(textButton, AllLanguages::menuButtonRate);
}

void MessageRate::ButtonCloseClick() {
  Close();
  Modules::PlayAudioClipFree(Modules::audioButton);
}

void MessageRate::ButtonRateClick() {
  // A failure to open the store is silent; the prompt is answered either way.
  vg::Device::OpenAddress(Modules::linkChange + Modules::linkStoreGame);
  Modules::clickRate = 1;
  SaveProfile(Modules::clickRate);
  ButtonCloseClick();
}

Screen* BuildRate(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "Rate");
  auto* rate = d->AddComponent<MessageRate>();
  // Must be done while building: the dialog is opened by these listeners, so OnOpen would be too
  // late.
  rate->OfferOnTheMainPage();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {360, 300}));
  rate->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 50, 50), 36, kGold);
  // The stars sit at x = -104, -52, 0, 52 and 104, centred on the card.
  for (int i = 0; i < 5; ++i)
    Icon(card, ("Star" + std::to_string(i)).c_str(), Layout::At({(i - 2) * 52.0f, 40}, {40, 40}), art::Disc(), kGold);
  rate->textNote = Label(card, "Note", Layout::Fill(24, 150, 24, 90), 22, vg::Color::White(), vg::HAlign::Center, false, true);
  ui::Button* store = Button(card, "ButtonRateStore", Layout::At({0, 22}, {200, 56}, ui::kBottom), kGreen, [rate] {
    rate->ButtonRateClick();
  }, false);
  rate->textButton = ButtonLabel(store);
  ui::Button* close = Button(card, "ButtonRateClose", Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed, [rate] {
    rate->ButtonCloseClick();
  }, false);
  ButtonLabel(close)->SetText("X");
  return rate;
}

}  // namespace velgrim
