#include "game/flow/message_save_me.h"

#include "engine/ui/dialog.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/helpers/scene_tools.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
// Only a run that ended by a crash offers a continue, and not an online race.
bool RunAwaitsOffer() { return Modules::statusGame == StatusGame::over && !Modules::startViewOnline; }
}  // namespace

void MessageSaveMe::OfferAfterCrashes() {
  Listen<events::CrashSettled>([this](const events::CrashSettled&) {
    if (!RunAwaitsOffer()) return;
    if (ScreenStack* screens = ScreenStack::Current()) screens->Open(this);
  });
}

void MessageSaveMe::StartShowMessage() {
  Localize(textSaveMe, AllLanguages::playSaveMe);
  Localize(textButUpVideo, AllLanguages::menuUpVideo);
  SetText(totalTextKey, std::to_string(Modules::totalKey));
  SetText(textKey, std::to_string(RunRules::PriceSaveMe()));
  if (iconCooldown) iconCooldown->fillAmount = 1;
  totalTime_ = SecondsToTimePerFrame(timeCooldown);
  tunTime_ = 0;
  mesShow_ = true;
}

void MessageSaveMe::GiveUp() {
  // Shown without a crashed run (a check of the dialog): it just goes.
  if (!RunAwaitsOffer()) return;
  if (Modules::bonusFirst <= 0)
    RunRules::ShowBonusFirst();
  else
    RunRules::HandleGameOver();
}

void MessageSaveMe::FixedUpdate() {
  if (!mesShow_) return;
  if (tunTime_ < totalTime_) {
    ++tunTime_;
    if (iconCooldown) iconCooldown->fillAmount = 1.0f - static_cast<float>(tunTime_) / static_cast<float>(totalTime_);
    return;
  }
  mesShow_ = false;
  GiveUp();
  Hide();
}

void MessageSaveMe::ButtonSaveMeClick() {
  // Once the ring is empty the offer is gone, even before the step that closes it has run.
  if (!mesShow_ || tunTime_ >= totalTime_) return;
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (RunAwaitsOffer() && !RunRules::HandleReborn()) {
    // Short of keys: the dialog that sells them, else the run ends as on a timeout.
    ScreenStack* screens = ScreenStack::Current();
    if (!screens || !screens->Open("BuyKeys")) GiveUp();
  }
  Close();
  tunTime_ = 0;
  mesShow_ = false;
}

void MessageSaveMe::PanelOutsideClick() {
  if (!mesShow_) return;
  mesShow_ = false;
  GiveUp();
  Hide();
}

bool MessageSaveMe::OnBack() {
  PanelOutsideClick();
  return true;
}

Screen* BuildSaveMe(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "SaveMe");
  auto* save = d->AddComponent<MessageSaveMe>();
  save->OfferAfterCrashes();
  ui::Button* outside = ui::CreateButton(d, "PanelOutside", Layout::Fill(), "", [save] { save->PanelOutsideClick(); }, kDim);
  outside->playClickSound = false;

  // High enough that the crashed hero shows under it.
  vg::Object* card = Card(d, "Card", Layout::At({0, 78}, {340, 380}));
  save->textSaveMe = Label(card, "TextSaveMe", Layout::TopRow(18, 48, 16, 16), 38, vg::Color::White());
  ui::CreateImage(card, "RingTrack", Layout::At({0, 10}, {200, 200}), {1, 1, 1, 0.12f}, art::Ring())->raycastTarget = false;
  ui::Image* ring = ui::CreateImage(card, "Cooldown", Layout::At({0, 10}, {200, 200}), kGold, art::Ring());
  ring->raycastTarget = false;
  ring->fill = ui::Image::Fill::Radial360;
  ring->fillOrigin = ui::Image::Origin::Top;
  save->iconCooldown = ring;

  ui::Button* button = ui::CreateButton(card, "ButtonSaveMe", Layout::At({0, 10}, {150, 150}), "", [save] {
    save->ButtonSaveMeClick();
  }, kBlue);
  button->gameObject()->GetComponent<ui::Image>()->texture = art::Disc();
  button->playClickSound = false;  // the dialog plays it
  vg::Object* b = button->gameObject();
  Icon(b, "KeyIcon", Layout::At({0, 20}, {76, 38}), art::Key(), kKey);
  save->textKey = Label(b, "Price", Layout::At({0, -28}, {120, 44}), 36, vg::Color::White());

  vg::Object* owned = ui::CreateRect(card, "Owned", Layout::At({0, 18}, {300, 40}, ui::kBottom));
  Icon(owned, "KeyIcon", Layout::At({-30, 0}, {44, 22}), art::Key(), kKey);
  save->totalTextKey = Label(owned, "Total", Layout::At({30, 0}, {80, 36}), 26, vg::Color::White(), vg::HAlign::Left);

  // Shown once a recorded video can be shared.
  ui::Button* video = Button(card, "ButtonShareVideo", Layout::At({0, -70}, {200, 44}, ui::kBottom), kGreen, {});
  save->textButUpVideo = ButtonLabel(video);
  save->butShareVideo = video->gameObject();
  video->gameObject()->SetActive(false);
  return save;
}

}  // namespace velgrim
