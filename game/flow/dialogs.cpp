/*
 * Runs the dialogs that interrupt or end a run, plus the rate prompt. The save-me offer counts
 * down in FixedUpdate and ends by a continue, a timeout or a press outside; the last two go
 * through GiveUp, which leads to the first-game bonus or straight to game over. The pause dialog
 * stops the game clock, then either hands over to the resume count or banks the run's gains and
 * resets the main page. Calls out through Links() are tested first, since an entry may be empty.
 */
#include "game/flow/dialogs.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/ui/dialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/helpers/count_number.h"
#include "game/ui/helpers/scene_tools.h"

namespace velgrim {

namespace {

// The button is hidden both when no video link is set and when the link reports none available.
void SetVideoButton(vg::Object* button) {
  if (!button) return;
  const bool available = Links().videoAvailable && Links().videoAvailable();
  button->SetActive(available);
}

}  // namespace

void OpenDialogObject(vg::Object* dialog) {
  if (dialog) vg::ui::OpenDialog(dialog);
}

// ---------------------------------------------------------------- save me

void MessageSaveMe::StartShowMessage() {
  SetVideoButton(butShareVideo);
  Localize(textSaveMe, AllLanguages::playSaveMe);
  Localize(textButUpVideo, AllLanguages::menuUpVideo);
  SetText(totalTextKey, std::to_string(Modules::totalKey));
  SetText(textKey, std::to_string(RunRules::PriceSaveMe()));
  if (iconCooldown) iconCooldown->fillAmount = 1;
  // The wait is kept as a number of physics steps, so FixedUpdate can count it with whole numbers.
  totalTime_ = SecondsToTimePerFrame(timeCooldown);
  tunTime_ = 0;
  mesShow_ = true;
}

// The bonus path still reaches game over, because closing the bonus box calls HandleGameOver
// itself.
void MessageSaveMe::GiveUp() {
  if (Modules::bonusFirst <= 0)
    RunRules::ShowBonusFirst();
  else
    RunRules::HandleGameOver();
}

void MessageSaveMe::FixedUpdate() {
  if (!mesShow_) return;
  if (tunTime_ < totalTime_) {
    ++tunTime_;
    // The casts keep the fraction: at step 75 of 150 the ring is 1 - 0.5 = half full, where
    // integer division would leave it at 1 until the last step.
    if (iconCooldown) iconCooldown->fillAmount = 1.0f - static_cast<float>(tunTime_) / static_cast<float>(totalTime_);
    return;
  }
  // Reached one step after the ring empties. Clearing the flag first means that neither a later
  // step nor a press can settle the same offer again.
  mesShow_ = false;
  GiveUp();
  gameObject()->SetActive(false);
}

void MessageSaveMe::ButtonSaveMeClick() {
  // Once the ring is empty the offer is gone, even before the step that closes it has run.
  if (!mesShow_ || tunTime_ >= totalTime_) return;
  RunRules::PlayAudioClipFree(Modules::audioButton);
  if (!RunRules::HandleReborn()) {
    // With no dialog to sell keys the refused continue ends the run like a timeout.
    const bool shown = Links().showNotEnoughKey && Links().showNotEnoughKey();
    if (!shown) GiveUp();
  }
  vg::ui::CloseDialog(gameObject());
  tunTime_ = 0;
  mesShow_ = false;
}

// A press outside gives up at once, with the same outcome as letting the ring run out.
void MessageSaveMe::PanelOutsideClick() {
  if (!mesShow_) return;
  mesShow_ = false;
  GiveUp();
  gameObject()->SetActive(false);
}

// ---------------------------------------------------------------- pause and resume count

void MessagePauseGame::UpdateLanguages() {
  Localize(textSetting, AllLanguages::playSetting);
  Localize(textGoHome, AllLanguages::playGoHome);
  Localize(textButUpVideo, AllLanguages::menuUpVideo);
}

void MessagePauseGame::ShowMessageBox() {
  SetVideoButton(butShareVideo);
  UpdateLanguages();
  vg::Time().timeScale = 0;
  if (Links().pauseRecord) Links().pauseRecord();
}

void MessagePauseGame::ButtonCloseClick() {
  vg::ui::CloseDialog(gameObject());
  if (Links().resumeRecord) Links().resumeRecord();
  if (countTimeResume) {
    // The game clock is not restarted on this path, so the run stays frozen while the count
    // begins.
    countTimeResume->SetActive(true);
    if (auto* count = countTimeResume->GetComponent<MessageTimeCount>()) {
      // StartCount instantiates this template at once, so it must be set before the call.
      count->effectTimeShow = effectCount;
      count->StartCount();
    }
  } else {
    vg::Time().timeScale = 1;
  }
  RunRules::PlayAudioClipFree(Modules::audioButton);
}

void MessagePauseGame::ButtonHomeClick() {
  // ShowMessageBox set the scale to 0; going home skips the resume count, so it is restored here.
  vg::Time().timeScale = 1;
  Modules::UpdateIndexRunTerrain();
  // The stored score only rises: 1200 replaces 900, but 700 leaves it alone. Coins are added
  // whatever the score.
  if (Modules::scorePlayer > Modules::totalScore) {
    Modules::totalScore = Modules::scorePlayer;
    Modules::SaveScore();
  }
  Modules::totalCoin += Modules::coinPlayer;
  Modules::SaveCoin();
  gameObject()->SetActive(false);
  Modules::autoTapPlay = false;
  if (PageMainGame* page = PageMainGame::Main()) page->ResetGame();
}

void MessageTimeCount::StartCount() {
  Localize(textStartIn, AllLanguages::playStartIn);
  vg::Object* number = world().Instantiate(effectTimeShow, gameObject());
  if (!number) {
    // No number to count with: the run goes on at once.
    vg::Time().timeScale = 1;
    gameObject()->SetActive(false);
    return;
  }
  number->transform.localPosition = pointShow;
  // The template may already carry the counter; one is added only if it does not.
  auto* count = number->GetComponent<UpdateCountTime>();
  if (!count) count = number->AddComponent<UpdateCountTime>();
  count->parentMe = gameObject();
  count->timeBegin = numberBegin;
}

// ---------------------------------------------------------------- first-game bonus, rate

void MessageBonusFirst::ButtonCloseBox() {
  gameObject()->SetActive(false);
  RunRules::HandleGameOver();
  RunRules::PlayAudioClipFree(Modules::audioButton);
}

void MessageRate::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuRate);
  Localize(textNote, AllLanguages::menuNoteRate, FontKind::Body);
  Localize(textButton, AllLanguages::menuButtonRate);
}

void MessageRate::ButtonCloseClick() {
  vg::ui::CloseDialog(gameObject());
  RunRules::PlayAudioClipFree(Modules::audioButton);
}

void MessageRate::ButtonRateClick() {
  // A failure to open the store is silent; the prompt is answered either way.
  vg::Device::OpenAddress(Modules::linkChange + Modules::linkStoreGame);
  Modules::clickRate = 1;
  Modules::SaveRateGame();
  // Shares the close path, so both answers shut the prompt and play the click.
  ButtonCloseClick();
}

}  // namespace velgrim
