/*
 * Builds the page shown after a run and refills it from Modules each time it opens. BuildRunResult
 * creates the objects once and hands the page pointers to the texts and rows, so OnOpen only
 * writes into them. Both buttons clear showScorePlay and publish MainPageRequested; the page
 * itself neither resets the run nor opens another page.
 */
#include "game/flow/page_run_result.h"

#include <cmath>
#include <string>

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void PageRunResult::OnOpen() {
  Localize(textTitle, AllLanguages::topScore);
  Localize(textScoreLabel, AllLanguages::topScore);
  Localize(textCoinLabel, AllLanguages::playCoins);
  Localize(textBestLabel, AllLanguages::playHighScore);
  Localize(textHome, AllLanguages::playGoHome);
  Localize(textPlay, AllLanguages::menuPlay);
  // Numbers keep their font and direction; the labels beside them take the language's.
  for (vg::ui::Text* t : {textScoreLabel, textCoinLabel, textBestLabel}) AlignOnScreen(t, vg::HAlign::Left);
  // The run's own values are written even when their rows are about to be hidden, so visibility
  // hangs on showScorePlay alone, which RunRules::HandleGameOver sets before it opens a page.
  SetText(textScore, ScoreText(Modules::scorePlayer));
  SetText(textCoin, std::to_string(Modules::coinPlayer));
  SetText(textBest, ScoreText(Modules::totalScore));
  SetText(textTotalCoin, std::to_string(Modules::totalCoin));
  SetText(textTotalKey, std::to_string(Modules::totalKey));
  Show(runLines, Modules::showScorePlay);
  // The -220 matches the top of 220 given to this row in BuildRunResult; with the run lines hidden
  // it rises to 100, into the space they leave. Change both places together.
  if (bestLine) bestLine->transform.localPosition.y = Modules::showScorePlay ? -220.0f : -100.0f;
}

void PageRunResult::ButtonHomeClick() {
  // Cleared on leaving, so that a later opening from the menu shows just the best score.
  Modules::showScorePlay = false;
  Publish(events::MainPageRequested{});
}

void PageRunResult::ButtonPlayClick() {
  Modules::showScorePlay = false;
  // Set before the publish, so a listener that starts the next run already finds the request.
  Modules::autoTapPlay = true;
  Publish(events::MainPageRequested{});
}

namespace {
// Label and value are references to the page's own fields: the caller passes them in empty and
// they come back pointing at the new texts.
vg::Object* ResultLine(vg::Object* parent, const char* name, float top, vg::ui::Text*& label, vg::ui::Text*& value,
                       vg::Color c) {
  using namespace flowui;
  using vg::ui::Layout;
  vg::Object* line = vg::ui::CreateRect(parent, name, Layout::TopRow(top, 50, 24, 24));
  label = Label(line, "Label", Layout::Fill(0, 0, 170, 0), 24, kSoft, vg::HAlign::Left);
  value = Label(line, "Value", Layout::Fill(150, 0, 0, 0), 32, c, vg::HAlign::Right);
  return line;
}
}  // namespace

Screen* BuildRunResult(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "Achievement", &root);
  auto* page = container->AddComponent<PageRunResult>();
  ui::CreateImage(root, "Shade", Layout::Fill(), {0.03f, 0.05f, 0.1f, 0.8f});
  vg::Object* bar = ui::CreateImage(root, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  page->textTotalCoin = Counter(bar, "Coins", 60, art::Coin(), kGold, {34, 34});
  page->textTotalKey = Counter(bar, "Keys", 270, art::Key(), kKey, {48, 24});
  vg::Object* card = Card(root, "Card", Layout::At({0, 40}, {400, 320}));
  page->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 16, 16), 38, kGold);
  // The two rows share a parent so that OnOpen can hide them with one call. Rows 50 high at 0 and
  // 60 fit its 120, and it ends at 80 + 120 = 200, 20 above the best row.
  vg::Object* lines = ui::CreateRect(card, "RunLines", Layout::TopRow(80, 120));
  ResultLine(lines, "Score", 0, page->textScoreLabel, page->textScore, vg::Color::White());
  ResultLine(lines, "Coins", 60, page->textCoinLabel, page->textCoin, kGold);
  page->runLines = lines;
  page->bestLine = ResultLine(card, "Best", 220, page->textBestLabel, page->textBest, kGold);
  // The button keeps a plain pointer to the page, so the page must live as long as its buttons.
  ui::Button* home = Button(root, "ButtonResultHome", Layout::At({-100, 150}, {180, 64}, ui::kBottom), kBlue, [page] {
    page->ButtonHomeClick();
  });
  Icon(home->gameObject(), "Icon", Layout::At({14, 0}, {34, 34}, ui::kLeft), art::Home());
  page->textHome = ButtonLabel(home);
  // The icon starts at 14 and is 34 wide, ending at 48; a left inset of 54 keeps the text off it.
  ui::RectOf(home->gameObject()->Find("Label"))->Apply(Layout::Fill(54, 4, 12, 4));
  ui::Button* again = Button(root, "ButtonResultPlay", Layout::At({100, 150}, {180, 64}, ui::kBottom), kGreen, [page] {
    page->ButtonPlayClick();
  });
  page->textPlay = ButtonLabel(again);
  return page;
}

}  // namespace velgrim
