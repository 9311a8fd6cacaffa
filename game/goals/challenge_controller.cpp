/*
 * Lays out the daily challenge's dialog once and fills it again from a goal text on later
 * refreshes. BuildChallenges makes hidden tiles for the longest word; SetValueContent, reached
 * through GoalDialog::Refresh when there is an offer or an active goal, parses the text, gives the
 * first tiles to the word's letters and hides the rest. The reward line uses the same coin
 * rounding as the payout.
 */
#include "game/goals/challenge_controller.h"

#include <algorithm>

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

namespace {
constexpr float kWordWidth = 370;
constexpr float kTileGap = 6;
constexpr float kLargestTile = 52;
const vg::Color kTileCollected{1, 0.92f, 0.016f, 1};
const vg::Color kTileNeeded{0.93f, 0.95f, 1, 1};
const vg::Color kLetterInk{0, 40.0f / 255, 70.0f / 255, 1};

// What the reward can pay: the draw stops below the highest, and coins are rounded.
std::string PaidRange(int kind, int lowest, int highest) {
  // Coins go through CoinReward as they do when paid, and the top is one below highest: 300,600 in
  // coins gives 300 and 599, which rounds to 600, so it reads 300-600. Keys with 1,3 read 1-2.
  auto paid = [kind](int n) { return kind == 0 ? CoinReward(n) : n; };
  const int a = paid(lowest), b = paid(std::max(lowest, highest - 1));
  return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
}
}  // namespace

ChallengeController::ChallengeController()
    : GoalDialog(Goal::challenge, {&AllLanguages::menuChallenge, &AllLanguages::menuTitleChallenge,
                                   &AllLanguages::menuNoteChallenge, &AllLanguages::menuNoChallenge}) {}

void ChallengeController::SetValueContent(const std::string& text, int lastRun) {
  const auto c = ChallengeOfText(text);
  // A text that does not parse leaves the tiles and the reward as they were. Past this line the
  // word has at least one letter, so n is not zero in the divisions.
  if (!c) return;
  const size_t n = c->word.size();
  // Tiles shrink when the word would outgrow its width: 3 letters keep 52, 20 letters get (370 -
  // 114) / 20 = 12.8. The row is centred on 0, so three tiles stand at -58, 0 and 58.
  const float tile = std::min(kLargestTile, (kWordWidth - kTileGap * static_cast<float>(n - 1)) / static_cast<float>(n));
  const float first = -(tile + kTileGap) * 0.5f * static_cast<float>(n - 1);
  for (size_t i = 0; i < letterTiles.size(); ++i) {
    vg::Object* t = letterTiles[i];
    t->SetActive(i < n);
    if (i >= n) continue;
    if (ui::RectTransform* rt = ui::RectOf(t)) {
      rt->SetAnchoredPosition({first + (tile + kTileGap) * static_cast<float>(i), 0});
      rt->sizeDelta = {tile, tile * 1.15f};
    }
    // Letters are picked up in order, so a count is enough to tell which ones: with lastRun 2, the
    // R and U of RUN are yellow.
    const bool collected = static_cast<int>(i) < lastRun;
    if (auto* back = t->GetComponent<ui::Image>()) back->color = collected ? kTileCollected : kTileNeeded;
    if (ui::Text* letter = TextOf(t->FindChildByName("Letter"))) {
      letter->SetText(std::string(1, c->word[i]));
      letter->style.size = tile * 0.7f;
    }
  }
  if (iconResult) iconResult->texture = RewardIcon(c->rewardKind);
  SetText(numResult, "x" + PaidRange(c->rewardKind, c->lowest, c->highest));
}

Screen* BuildChallenges(const ScreenPlace& place) {
  using namespace flowui;
  auto* d = BuildGoalDialog<ChallengeController>(place, "Challenges", "Challenge", "ButtonChallenge");

  vg::Object* c = d->parentContent;
  d->textValueText = ui::CreateRect(c, "Word", Layout::At({0, 50}, {kWordWidth, 70}));
  const vg::TextureId tileLook = art::Rounded(52, 60, 10);
  // The tile's index is the letter's index in SetValueContent. The parser holds words to the same
  // kMaxWordLetters, so a word cannot run out of tiles.
  for (size_t i = 0; i < kMaxWordLetters; ++i) {
    ui::Image* tile = ui::CreateImage(d->textValueText, "Tile" + std::to_string(i), Layout::At({0, 0}, {kLargestTile, 60}),
                                      kTileNeeded, tileLook);
    tile->raycastTarget = false;
    Label(tile->gameObject(), "Letter", Layout::Fill(), 36, kLetterInk);
    tile->gameObject()->SetActive(false);
    d->letterTiles.push_back(tile->gameObject());
  }
  const Layout rewardBox = Layout::At({-70, -50}, {96, 96});
  ui::CreateImage(c, "RewardBack", rewardBox, kBar, RoundFor(rewardBox, 22))->raycastTarget = false;
  d->iconResult = Icon(c, "IconResult", Layout::At({-70, -50}, {70, 70}), vg::kWhiteTexture);
  d->numResult = Label(c, "NumResult", Layout::At({60, -50}, {170, 40}), 30, kGold, vg::HAlign::Left);
  return d;
}

}  // namespace velgrim
