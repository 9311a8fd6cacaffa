/*
 * Decides which goal texts count as offers, turns the active ones into run counters, shows those
 * counters on the run's panels and pays the rewards. The state lives in the static record Modules:
 * ResetMissions and ResetChallenge parse the saved text into it, and UpdateValueMissions and
 * UpdateValueChallenge copy it to the panels, so they have to run after a reset or a pickup to
 * show it. BonusMissionsChallenge grants a reward first and then shows the amount paid through
 * ShowBonusPanel.
 */
#include "game/goals/goal_rules.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/state/modules.h"
#include "game/state/save_load_data.h"
#include "game/state/wallet.h"

namespace velgrim {

namespace {

// Collected letters in yellow, the ones still needed in dark blue, each on a tile it reads on.
const vg::Color kLetterCollected{1, 0.92f, 0.016f, 1};
const vg::Color kLetterNeeded{0, 40.0f / 255, 70.0f / 255, 1};
const vg::Color kTileCollected{0.05f, 0.07f, 0.13f, 1};
const vg::Color kTileNeeded{0.93f, 0.95f, 1, 1};
constexpr float kLetterStep = 30;  // the challenge panel's letters, canvas units apart
constexpr float kLettersWidth = 290;  // closer together when a long word needs it

vg::ui::Image* ImageOf(vg::Object* o) { return o ? o->GetComponent<vg::ui::Image>() : nullptr; }

// A kind outside the list gives no texture instead of an index past its end.
vg::TextureId MissionIcon(int kind) {
  if (kind < 0 || kind >= static_cast<int>(Modules::listMissions.size())) return vg::kNoTexture;
  return Modules::listMissions[static_cast<size_t>(kind)].icon;
}

}  // namespace

// Both branches must list their fields in the same order, as callers use the result without
// knowing which goal it belongs to.
GoalFields FieldsOf(Goal g) {
  if (g == Goal::missions)
    return {Modules::dataMissionsUse, Modules::dataMissionsNew, Modules::dataMissionsOld, Modules::newMissions,
            Modules::autoGetMissions};
  return {Modules::dataChallengeUse, Modules::dataChallengeNew, Modules::dataChallengeOld, Modules::newChallenge,
          Modules::autoGetChallenge};
}

const char* GoalName(Goal g) { return g == Goal::missions ? "missions" : "challenge"; }

// A text the store cannot keep is refused before parsing, so it never counts as an offer. The size
// of listMissions bounds the token kind: with an empty list no mission is accepted.
std::optional<MissionOffer> MissionOfText(std::string_view text) {
  if (!SaveLoadData::Keeps(text)) return std::nullopt;
  return ParseMissionText(text, static_cast<int>(Modules::listMissions.size()));
}

std::optional<ChallengeOffer> ChallengeOfText(std::string_view text) {
  if (!SaveLoadData::Keeps(text)) return std::nullopt;
  std::string letters;
  // The parser compares single characters, so entries of any other length are left out. With R, U
  // and N in the list, RUN is accepted and RUNS is not.
  for (const MissionDisplay& d : Modules::listChallenge)
    if (d.value.size() == 1) letters += d.value;
  return ParseChallengeText(text, letters);
}

bool IsOffer(Goal g, std::string_view text) {
  return g == Goal::missions ? MissionOfText(text).has_value() : ChallengeOfText(text).has_value();
}

// Rounds to whole hundreds, at least 100, with an exact half going to the even hundred: 40 gives
// 100, 250 gives 200, 350 gives 400 and 260 gives 300. The dialog's range and the payout both rely
// on it.
int CoinReward(int amount) {
  const int n = std::max(amount, 100);
  int hundreds = n / 100;
  const int rest = n % 100;
  if (rest > 50 || (rest == 50 && hundreds % 2 == 1)) ++hundreds;
  return hundreds * 100;
}

vg::TextureId RewardIcon(int kind) {
  if (kind < 0 || kind >= static_cast<int>(Modules::listIconBonus.size())) return vg::kNoTexture;
  return Modules::listIconBonus[static_cast<size_t>(kind)];
}

void ShowBonusPanel(int kind, const std::string& title, int amount) {
  vg::Object* panel = Modules::panelBonus;
  // The children are taken by index below, so a panel of another shape is left alone.
  if (!panel || panel->childCount() < 2 || kind < 0) return;
  vg::Object* content = panel->GetChild(1);
  if (content->childCount() < 3) return;
  if (vg::ui::Image* icon = ImageOf(content->GetChild(0))) icon->texture = RewardIcon(kind);
  SetText(content->GetChild(1), "x" + std::to_string(amount));
  vg::Object* titleLine = content->GetChild(2);
  // The title line is reused between shows, so it is hidden for an empty title and switched back
  // on for the next one that has text.
  titleLine->SetActive(!title.empty());
  if (!title.empty()) {
    ApplyFont(TextOf(titleLine));
    SetText(titleLine, title);
  }
  // The clip ends by switching the panel off, so each show has to switch it on again before
  // playing.
  panel->SetActive(true);
  if (auto* anim = panel->GetComponent<vg::Animator>()) anim->Play(kBonusShowState);
}

// ------------------------------------------------------------------ the record's operations

void Modules::ResetMissions() {
  // The count goes back to zero even when no mission is active. The goal's other numbers change
  // only when its text parses.
  runItemMissions = 0;
  if (dataMissionsUse.empty()) return;
  const auto m = MissionOfText(dataMissionsUse);
  if (!m) {
    // Kept on the device as it is, but nothing can be counted for it.
    dataMissionsUse.clear();
    return;
  }
  indexItemMissions = m->tokenKind;
  totalItemMissions = m->tokens;
  indexBonusMissions = m->rewardKind;
  totalBonusMissions = m->amount;
}

// Sets up the word and draws the reward: 300,600 draws from 300 to 599. The draw is stored
// unrounded; BonusMissionsChallenge rounds coins when it pays, so 599 pays 600.
void Modules::ResetChallenge() {
  listTextColect.clear();
  if (dataChallengeUse.empty()) return;
  const auto c = ChallengeOfText(dataChallengeUse);
  if (!c) {
    dataChallengeUse.clear();
    listTextRequire.clear();
    return;
  }
  // Emptied first, or the new word would be appended to the letters of the previous reset.
  listTextRequire.clear();
  for (char letter : c->word) listTextRequire.emplace_back(1, letter);
  indexBonusChallenge = c->rewardKind;
  // Drawn again for every run.
  totalBonusChallenge = vg::Random::Range(c->lowest, c->highest);
}

void Modules::UpdateValueMissions() {
  if (!panelMissions) return;
  if (vg::ui::Image* icon = ImageOf(panelMissions->FindChildByName(kMissionIcon)))
    icon->texture = MissionIcon(indexItemMissions);
  SetText(panelMissions->FindChildByName(kMissionText),
          std::to_string(runItemMissions) + "/" + std::to_string(totalItemMissions));
}

void Modules::UpdateValueChallenge() {
  if (!panelChallenge) return;
  vg::Object* content = panelChallenge->FindChildByName(kChallengeContent);
  if (!content) return;
  // The panel holds a letter slot for the longest word; the word's letters use the first ones.
  const size_t n = listTextRequire.size();
  // Up to 9 letters keep the step of 30; 10 get 29 and 20 get 14.5. An empty word skips the
  // division. The row is centred, so three letters stand at -30, 0 and 30.
  const float step = n > 0 ? std::min(kLetterStep, kLettersWidth / static_cast<float>(n)) : kLetterStep;
  const float first = -step * 0.5f * static_cast<float>(n > 0 ? n - 1 : 0);
  for (size_t i = 0; i < content->children().size(); ++i) {
    vg::Object* slot = content->children()[i];
    const bool used = i < n;
    slot->SetActive(used);
    if (!used) continue;
    if (vg::ui::RectTransform* rt = vg::ui::RectOf(slot)) {
      rt->SetAnchoredPosition({first + step * static_cast<float>(i), 0});
      rt->sizeDelta.x = step - 4;
    }
    // The number of letters collected marks the leading slots, which holds because the word is
    // picked up in order.
    const bool collected = i < listTextColect.size();
    if (vg::ui::Image* tile = ImageOf(slot)) tile->color = collected ? kTileCollected : kTileNeeded;
    if (vg::ui::Text* t = TextOf(slot->FindChildByName(kChallengeLetter))) {
      t->SetText(listTextRequire[i]);
      t->color = collected ? kLetterCollected : kLetterNeeded;
    }
  }
}

int Modules::BonusMissionsChallenge(int kind, const std::string& title, int amount) {
  // The kind is cast straight to Balance, so the order of that enum must match the reward kinds in
  // the goal texts. An unknown kind pays nothing, shows nothing and returns 0.
  if (kind < 0 || kind >= kRewardKindCount) return 0;
  const Balance balance = static_cast<Balance>(kind);
  // Because of the rounding, a coin reward of 0 still pays 100, while 0 of another kind grants
  // nothing.
  const int paid = balance == Balance::coins ? CoinReward(amount) : amount;
  if (paid > 0) Wallet::Grant(balance, paid);
  // During play the page's item buttons are made again for these two kinds, after the grant so
  // that they can take in the new balance.
  if (balance == Balance::headStarts || balance == Balance::scoreBoosters)
    if (statusGame == StatusGame::play)
      if (PageMainGame* page = PageMainGame::Main()) page->ReCreateButtonItemBuys();

  // The panel gets the amount paid, not the one asked for: 250 coins show as x200.
  ShowBonusPanel(kind, title, paid);
  return paid;
}

}  // namespace velgrim
