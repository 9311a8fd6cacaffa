/*
 * Builds both boxes with one shared function and works out their wait afresh from the saved stamp
 * at each tick, so no countdown is kept in memory. Opening runs ShowMessageBox, which starts the
 * ticks of UpdateTime; that sets ratio_ and allowClick_, and ButtonViewAdsClick goes by the
 * latter. An accepted click saves the stamp, leaves the reward type in Modules::itemBonusViewAds
 * and hands CallReward to the video, whose callback carries just the completed flag.
 */
#include "game/economy/cooldown_reward.h"

#include <algorithm>

#include "engine/core/random.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/economy/economy_rules.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/loading/ads.h"
#include "game/state/modules.h"
#include "game/state/shop_tuning.h"
#include "game/state/wallet.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

namespace {
// 75 gives "1:15" and 3675 gives "1:01:15": minutes are padded once hours show. UpdateTime clamps
// the seconds to 0 or more before calling.
std::string Clock(int64_t seconds) {
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
  auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(sec) : std::to_string(m) + ":" + two(sec);
}
}  // namespace

void CooldownReward::ShowMessageBox() {
  if (title) Localize(textTitle, *title);
  if (info) Localize(textInfo, *info, FontKind::Body);
  // The bar fills the way the language reads.
  if (runProgress) runProgress->fillOrigin = RightToLeft() ? vg::ui::Image::Origin::Right : vg::ui::Image::Origin::Left;
  ShowTotal();
  // Drops a timer left from an earlier opening, so two do not run together. The direct UpdateTime
  // then fills the box at once instead of a second later.
  CancelInvoke();
  UpdateTime();
  InvokeRepeating(1, 1, [this] { UpdateTime(); });
}

// A rewardType other than "Key" shows the hoverboards, so the text must match exactly.
void CooldownReward::ShowTotal() {
  SetText(textTotal, std::to_string(Wallet::Amount(rewardType == "Key" ? Balance::keys : Balance::hoverboards)));
}

void CooldownReward::UpdateTime() {
  const int64_t elapsed = Economy::SecondsSinceClaim(stamp);
  if (elapsed < 0) {
    // The clock was set back before the last claim: the wait starts again from now.
    Modules::SaveNewDateTime(stamp);
    ButtonCloseClick();
    return;
  }
  // A wait of 0 or less counts as over, which also avoids dividing by zero. With a wait of 15 and
  // 6 seconds gone the ratio is 0.4 and the clock reads 0:09; from 15 on the button opens and the
  // clock is blank.
  ratio_ = secondsCooldown > 0 ? static_cast<float>(elapsed) / static_cast<float>(secondsCooldown) : 1;
  allowClick_ = ratio_ >= 1;
  ratio_ = std::min(ratio_, 1.0f);
  Localize(textStatus, allowClick_ ? AllLanguages::menuClickView : AllLanguages::menuPleaseWait);
  if (runProgress) runProgress->fillAmount = ratio_;
  SetText(textTime, allowClick_ ? std::string() : Clock(std::max<int64_t>(0, secondsCooldown - elapsed)));
  if (buttonView)
    if (auto* look = buttonView->gameObject()->GetComponent<ButtonStatus>()) allowClick_ ? look->Enable() : look->Disable();
}

void CooldownReward::ButtonViewAdsClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!allowClick_) return;
  // The wait starts again now, whatever the video does.
  Modules::SaveNewDateTime(stamp);
  Modules::itemBonusViewAds = rewardType;
  // Run after the stamp is saved, so with a positive wait allowClick_ drops at once and a second
  // tap cannot start another video.
  UpdateTime();
  Ads().ShowRewardedVideo(CallReward);
}

// Static and without a box, so the video may end after the box has closed.
void CooldownReward::CallReward(bool completed) {
  if (completed) Economy::RewardKeysSkis(vg::Random::Game());
}

// Shared by the X button, the back action and a clock found set back, so each of them also stops
// the timer and plays the button sound.
void CooldownReward::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  CancelInvoke();
  Close();
}

// Stops the timer also when the box is disabled without going through ButtonCloseClick.
void CooldownReward::OnDisable() {
  CancelInvoke();
  Screen::OnDisable();
}

namespace {

// The keys flag picks the stamp, reward, wait, texts and colours together, so they cannot get
// mixed. The suffix goes into the button names: "Keys" makes "ButtonCloseKeys" and
// "ButtonViewAdsKeys".
Screen* BuildCooldown(const ScreenPlace& place, const char* name, const char* suffix, const ShopTuning& tuning,
                      bool keys) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, name);
  auto* box = d->AddComponent<CooldownReward>();
  box->stamp = keys ? "GetKey" : "GetSkis";
  box->rewardType = keys ? "Key" : "Skis";
  box->secondsCooldown = keys ? tuning.freeKeysWaitSeconds : tuning.freeHoverboardsWaitSeconds;
  box->title = keys ? &AllLanguages::menuGetKeys : &AllLanguages::menuGetHoverboard;
  box->info = keys ? &AllLanguages::menuNoteKeys : &AllLanguages::menuNoteHoverboard;
  const vg::Color tint = keys ? kKey : kBoardTint;
  const std::string s = suffix;

  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 20}, {380, 440}));
  box->textTitle = Label(card, "Title", Layout::TopRow(20, 48, 62, 62), 34, kGold);
  ui::Button* close = Button(card, ("ButtonClose" + s).c_str(), Layout::At({-10, -10}, {42, 42}, ui::kTopRight), kRed,
                             [box] { box->ButtonCloseClick(); }, false);
  ButtonLabel(close)->SetText("X");

  vg::Object* owned = ui::CreateRect(card, "Owned", Layout::TopRow(80, 70));
  if (keys)
    Icon(owned, "Icon", Layout::At({-50, 0}, {96, 48}), art::Key(), tint);
  else
    Icon(owned, "Icon", Layout::At({-50, 0}, {110, 55}), art::Board(), tint);
  box->textTotal = Label(owned, "Total", Layout::At({66, 0}, {100, 48}), 34, vg::Color::White(), vg::HAlign::Left);

  box->textInfo = Label(card, "Info", Layout::TopRow(160, 100, 26, 26), 22, vg::Color::White(), vg::HAlign::Center,
                        false, true);

  // The waiting bar.
  const Layout track = Layout::TopRow(278, 26, 40, 40);
  ui::CreateImage(card, "BarTrack", track, {1, 1, 1, 0.14f}, art::Rounded(300, 26, 13))->raycastTarget = false;
  // Uses the track's own rectangle and shape, so the coloured part lies exactly over it as
  // fillAmount goes from 0 to 1.
  ui::Image* bar = ui::CreateImage(card, "RunProgress", track, tint, art::Rounded(300, 26, 13));
  bar->raycastTarget = false;
  bar->fill = ui::Image::Fill::Horizontal;
  box->runProgress = bar;
  box->textTime = Label(card, "Time", Layout::TopRow(306, 30, 40, 40), 20, kSoft);

  ui::Button* view = Button(card, ("ButtonViewAds" + s).c_str(), Layout::At({0, 26}, {250, 64}, ui::kBottom), kGreen,
                            [box] { box->ButtonViewAdsClick(); }, false);
  Icon(view->gameObject(), "Icon", Layout::At({16, 0}, {30, 30}, ui::kLeft), art::Play());
  box->textStatus = ButtonLabel(view);
  ui::RectOf(view->gameObject()->Find("Label"))->Apply(Layout::Fill(54, 4, 14, 4));
  // UpdateTime looks this component up on the button to switch its look; the click itself is held
  // back by allowClick_.
  auto* look = view->gameObject()->AddComponent<ButtonStatus>();
  look->myBackground = view->gameObject()->GetComponent<ui::Image>();
  look->myText = box->textStatus;
  look->enableColorBackground = kGreen;
  box->buttonView = view;

  // The total follows every change the box or anything else makes while it is open.
  box->Listen<events::BalanceChanged>([box](const events::BalanceChanged&) {
    // A closed box can skip this, because ShowMessageBox reads the total again at the next
    // opening.
    if (box->isOpen()) box->ShowTotal();
  });
  return box;
}

}  // namespace

Screen* BuildFreeKeys(const ScreenPlace& place) {
  return BuildCooldown(place, "FreeKeys", "Keys", GameShopTuning(), true);
}

Screen* BuildFreeHoverboards(const ScreenPlace& place) {
  return BuildCooldown(place, "FreeHoverboards", "Hoverboards", GameShopTuning(), false);
}

}  // namespace velgrim
