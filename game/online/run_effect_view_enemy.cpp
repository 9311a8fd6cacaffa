/*
 * Takes an online race's panel from its reset, through one verdict, to the result screen.
 * ResetView clears statusRun and StartView sets it, so a second verdict in the same race is
 * ignored. StartView leaves its outcome in mesWin, stringTitle and bonusCoins, and HideEffect
 * reads them later to fill the result message. Win counters live in Modules and are saved with the
 * win itself.
 */
#include "game/online/run_effect_view_enemy.h"

#include "engine/anim/animator.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/online/network_magnager.h"
#include "game/online/result_online_stage.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

// With 10 wins and nothing paid before, two milestones are reached: coins are 1000 + 5000 = 6000,
// the number is 10 and bonusWinAfter is 2. Had the first been paid already, only 5000 would come.
WinMilestone MilestoneForWin(int totalWinAfter, int bonusWinBefore) {
  // Each milestone's own worth; reaching one pays it and every lower one not yet paid.
  static constexpr int kWins[] = {3, 10, 30};
  static constexpr int kCoins[] = {1000, 5000, 10000};
  WinMilestone m;
  m.bonusWinAfter = bonusWinBefore;
  int reached = 0;
  while (reached < 3 && totalWinAfter >= kWins[reached]) ++reached;
  // Nothing new is reached: no coins, and the paid milestone goes back unchanged.
  if (reached == 0 || bonusWinBefore >= reached) return m;
  // bonusWinBefore counts the milestones paid, so it is also the index of the first unpaid one; a
  // negative value starts at 0.
  for (int i = bonusWinBefore < 0 ? 0 : bonusWinBefore; i < reached; ++i) m.coins += kCoins[i];
  m.number = kWins[reached - 1];
  m.bonusWinAfter = reached;
  return m;
}

RunEffectViewEnemy* RunEffectViewEnemy::Current() {
  return Modules::panelViewEnemy ? Modules::panelViewEnemy->GetComponent<RunEffectViewEnemy>() : nullptr;
}

void RunEffectViewEnemy::Awake() {
  if (!Modules::panelViewEnemy) Modules::panelViewEnemy = gameObject();
}

bool RunEffectViewEnemy::showing() const { return gameObject()->activeInHierarchy(); }

void RunEffectViewEnemy::PlayTrigger(const char* trigger) {
  auto* anim = gameObject()->GetComponent<vg::Animator>();
  if (!anim) return;
  // A trigger left over from an earlier state could otherwise fire after this one. The comparison
  // is by text, not by pointer.
  for (const char* t : {"TriWin", "TriLose", "TriClose"})
    if (std::string_view(t) != trigger) anim->ResetTrigger(t);
  anim->SetTrigger(trigger);
}

void RunEffectViewEnemy::ResetView() {
  if (avatarEnemy)
    avatarEnemy->texture = Modules::fbEnemyAvatar != vg::kNoTexture ? Modules::fbEnemyAvatar : Modules::iconAvatarNull;
  if (textName) {
    ApplyFont(textName);
    SetText(textName, NetworkMagnager::OpponentName());
  }
  PlayTrigger("TriClose");
  if (imageCheck) {
    // The last race's picture must not show in this one; the live view enables the widget again
    // with its first decoded picture.
    imageCheck->texture = vg::kNoTexture;
    imageCheck->SetEnabled(false);
  }
  Show(imageLoading, true);
  if (textMessage) SetText(textMessage, "");
  Show(verdictBack, false);
  statusRun = false;
}

void RunEffectViewEnemy::StartView(bool gameWin) {
  // Without this a repeated verdict would count a second win or loss.
  if (statusRun) return;
  statusRun = true;
  // A verdict before the run showed the panel still plays, and ends, on it.
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
  Show(verdictBack, true);
  if (gameWin) {
    PlayTrigger("TriWin");
    if (textMessage) {
      SetText(textMessage, "YOU\nWIN");
      textMessage->color = colorWin;
    }
    Modules::winNow += 1;
    mesWin = true;
    stringTitle.clear();
    bonusCoins = 0;
    // At 100 wins the whole block is skipped, so milestones and the save stop there while winNow
    // still counts.
    if (Modules::totalWin < kMostWinsCounted) {
      Modules::totalWin += 1;
      const WinMilestone m = MilestoneForWin(Modules::totalWin, Modules::bonusWin);
      if (m.coins > 0) {
        // Only noted here; HideEffect passes the amount on.
        bonusCoins = m.coins;
        stringTitle = Tr(AllLanguages::playWinXTimes);
        const std::string number = std::to_string(m.number);
        // Each search starts behind the number just put in, so every question mark is replaced
        // once.
        for (size_t at = stringTitle.find('?'); at != std::string::npos; at = stringTitle.find('?', at + number.size()))
          stringTitle.replace(at, 1, number);
      }
      // Must come before the save, or the milestone would be stored as unpaid and could pay again.
      Modules::bonusWin = m.bonusWinAfter;
      SaveProfile(Modules::totalWin);  // with bonusFirst and bonusWin: one stored entry
    }
  } else {
    PlayTrigger("TriLose");
    if (textMessage) {
      SetText(textMessage, "YOU\nLOSE");
      textMessage->color = colorLose;
    }
    Modules::loseNow += 1;
    mesWin = false;
  }
  Modules::PlayAudioClipFree(audioEffect ? audioEffect : Modules::audioShowMessage);
  Publish(events::RaceDecided{gameWin});
}

void RunEffectViewEnemy::HideEffect() {
  gameObject()->SetActive(false);
  Show(Modules::panelHighScoreNow, true);
  PageMainGame* page = PageMainGame::Main();
  if (mesWin) {
    if (Modules::mainCharacter)
      if (auto* hero = Modules::mainCharacter->GetComponent<HeroController>()) hero->SetStopGame();
    if (page) Show(page->containUIPlay, false);
    RunRules::ShowMessageWinLose(0, stringTitle, bonusCoins);
  } else {
    if (page) Show(page->containUIPlay, false);
    // A loss passes an empty title and zero coins, since StartView sets those fields only on a
    // win.
    RunRules::ShowMessageWinLose(1, "", 0);
  }
  if (vg::Object* stage = Modules::parentResultOnline) {
    stage->SetActive(true);
    if (auto* s = stage->GetComponent<ResultOnlineStage>()) s->ShowHero(mesWin);
  }
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open("RaceResult");
  // Both sending and reading of live pictures stop once this is false.
  Modules::startViewOnline = false;
}

}  // namespace velgrim
