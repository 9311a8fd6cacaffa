/*
 * Builds the main page's object trees and stores their widgets in PageMainGame, whose fields link
 * the layout to the behaviour. BuildMainPage prepares the text engine, the templates and the
 * screen catalog, then puts the page on the camera object and builds two canvases: one under
 * "MainGame" for the run interface and the menu, one beside it for the catalog's screens. Button
 * and touch callbacks hold a plain pointer to the page, so it must live as long as these trees.
 * The run itself begins from a timed event in the page animator's Play state.
 */
#include "game/flow/main_page_ui.h"

#include <algorithm>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/runner/world_ambience.h"
#include "game/flow/game_screens.h"
#include "game/flow/page_main_game.h"
#include "game/goals/goal_panels.h"
#include "game/runner/bonus_cover.h"
#include "game/social/video_buttons.h"
#include "game/ui/helpers/ui_helpers.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;
using vg::Color;
using vg::Object;
using vg::Vec2;

namespace {

constexpr const char* kConsumableButton = "FlowConsumableButton";

// ---------------------------------------------------------------- main page

void BuildMenu(Object* root, PageMainGame* page) {
  // Filled after UIPlay on the same canvas, so the menu lies over the run interface while both are
  // active.
  Object* menu = ui::CreateRect(root, "UIMenu", Layout::Fill());
  page->containUIMenu = menu;

  // The whole screen is the play area; the menu's buttons lie above it.
  ui::Button* tap = ui::CreateButton(menu, "ButtonTapPlay", Layout::Fill(), "", [page] { page->ClickPlayGame(true); },
                                     Color::Clear());
  // This button is invisible and covers the screen, so a tap anywhere would otherwise click
  // audibly.
  tap->playClickSound = false;

  Object* bar = ui::CreateImage(menu, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  page->textTotalCoins = Counter(bar, "Coins", 12, art::Coin(), kGold, {34, 34});
  page->textTotalKeys = Counter(bar, "Keys", 170, art::Key(), kKey, {48, 24}, &page->parentKey);
  page->textTotalSkis = Counter(bar, "Hoverboards", 320, art::Board(), kBoardTint, {48, 24}, &page->parentSkis);
  // Both names point to the same widget, so text written through one shows through the other; the
  // same holds for the boards below.
  page->textKey = page->textTotalKeys;
  page->textSkis = page->textTotalSkis;

  // Labels over the 3D scene sit on dark pills, so they read over a bright sky.
  const Layout bestBox = Layout::At({0, -68}, {340, 38}, ui::kTop);
  Object* best = ui::CreateImage(menu, "Best", bestBox, kBar, RoundFor(bestBox, 19))->gameObject();
  // The pill is decoration; with this off, a tap on it still reaches the play button behind.
  best->GetComponent<ui::Image>()->raycastTarget = false;
  page->textBestLabel = Label(best, "Label", Layout::Fill(14, 0, 150, 0), 18, kSoft, vg::HAlign::Right);
  page->textBestScore = Label(best, "Value", Layout::Fill(200, 0, 14, 0), 24, kGold, vg::HAlign::Left);

  // Left column: the pages, right column: the dialogs, one button for every screen of the
  // catalog that asks for one, in the order registered. Each opens its screen by name.
  int row[2] = {0, 0};
  for (const ScreenEntry& e : ScreenCatalog()) {
    // A screen needs both a column and an object name to get a button; others stay reachable by
    // name through the stack.
    if (e.menu.column == MenuButton::Column::none || !e.menu.objectName) continue;
    const bool left = e.menu.column == MenuButton::Column::pages;
    int& r = row[left ? 0 : 1];
    // Rows are 58 apart and buttons 48 high, which leaves a gap of 10: row 0 sits at -116, row 1
    // at -174. Each column counts its own rows, so adding a dialog never moves the pages.
    Layout l = Layout::At({left ? 14.0f : -14.0f, -(116 + r * 58.0f)}, {138, 48}, left ? ui::kTopLeft : ui::kTopRight);
    const std::string name = e.name;
    // The name and action are captured by copy because the callback runs long after this loop. An
    // entry's own action replaces opening the screen, and without a current stack the press does
    // nothing.
    ui::Button* b = Button(menu, e.menu.objectName, l, left ? kBlue : kGreen, [name, action = e.menu.action] {
      if (action) return action();
      if (ScreenStack* screens = ScreenStack::Current()) screens->Open(name);
    });
    ui::Text* label = ButtonLabel(b);
    label->style.size = 20;
    // Kept with its text entry so that the page can fill the label in the current language; no
    // text is set here.
    if (e.menu.label) page->menuLabels.push_back({label, e.menu.label});
    ++r;
  }
  BuildVideoButtons(menu, page);
  const Layout tapBox = Layout::At({0, 70}, {400, 72}, ui::kBottom);
  Object* tapBack = ui::CreateImage(menu, "TapToPlayBack", tapBox, {0.05f, 0.07f, 0.13f, 0.55f}, RoundFor(tapBox, 36))
                        ->gameObject();
  tapBack->GetComponent<ui::Image>()->raycastTarget = false;
  ui::Text* tapText = Label(tapBack, "TextTapToPlay", Layout::Fill(20, 4, 20, 4), 40, Color::White());
  page->textTapToPlay = tapText;
  // The pulse is on the backing pill, so the text, being its child, scales along with it.
  Pulse(tapBack);
}

void BuildRunInterface(Object* root, PageMainGame* page, Object* sceneScoreText) {
  Object* play = ui::CreateRect(root, "UIPlay", Layout::Fill());
  page->containUIPlay = play;

  // Touches of the run go to the swipe recogniser; buttons above keep theirs.
  ui::TouchArea* touch = ui::CreateTouchArea(play, "TouchArea", Layout::Fill());
  // Press, hold and release all pass screen positions, not canvas units, so swipe distances depend
  // on the device's resolution unless the receiver scales them.
  touch->onPress.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonDown(e.screenPosition); });
  touch->onHold.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonStay(e.screenPosition); });
  touch->onRelease.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonUp(e.screenPosition); });

  ui::Button* pause = Button(play, "ButtonPause", Layout::At({12, -12}, {56, 56}, ui::kTopLeft), kBar,
                             [page] { page->ButtonPauseClick(); });
  Icon(pause->gameObject(), "Icon", Layout::Fill(10, 10, 10, 10), art::Pause());
  page->buttonPause = pause;
  auto* status = pause->gameObject()->AddComponent<ButtonStatus>();
  status->myBackground = pause->gameObject()->GetComponent<ui::Image>();
  // The lookup needs the "Icon" child made above; creating the icon later would leave a null to
  // dereference here.
  status->myIcon = pause->gameObject()->Find("Icon")->GetComponent<ui::Image>();
  status->enableColorBackground = kBar;

  const Layout scoreBox = Layout::At({-12, -12}, {190, 96}, ui::kTopRight);
  Object* score = ui::CreateImage(play, "ScoreBox", scoreBox, kBar, RoundFor(scoreBox))->gameObject();
  if (sceneScoreText) {
    // The track writes the score into the scene's text; it moves into the box.
    sceneScoreText->SetParent(score);
    // The old layout was made for a corner of another canvas, so it is replaced by one relative to
    // the score box. The style and colour are replaced too, and the component that writes the
    // score stays on the object.
    if (auto* rt = ui::RectOf(sceneScoreText)) rt->Apply(Layout::TopRow(4, 44, 10, 10));
    if (ui::Text* t = TextOf(sceneScoreText)) {
      t->style = Style(34, vg::HAlign::Right);
      t->color = Color::White();
    }
    // Either branch leaves the page with an object holding the score text, so later code need not
    // know where it came from.
    page->textScorePlay = sceneScoreText;
  } else {
    page->textScorePlay = Label(score, "TextScore", Layout::TopRow(4, 44, 10, 10), 34, Color::White(), vg::HAlign::Right)
                              ->gameObject();
  }
  page->textXPointPlay = Label(score, "TextXPoint", Layout::At({10, 6}, {60, 36}, ui::kBottomLeft), 24, kGold,
                               vg::HAlign::Left)->gameObject();
  Icon(score, "CoinIcon", Layout::At({-86, 8}, {30, 30}, ui::kBottomRight), art::Coin(), kGold);
  page->textCoinPlay = Label(score, "TextCoin", Layout::At({-10, 6}, {74, 36}, ui::kBottomRight), 24, Color::White(),
                             vg::HAlign::Right)->gameObject();

  // The score to beat: an avatar, a name and the points still needed.
  const Layout rivalBox = Layout::At({12, -80}, {228, 64}, ui::kTopLeft);
  Object* rival = ui::CreateImage(play, "PanelHighScoreNow", rivalBox, kBar, RoundFor(rivalBox))->gameObject();
  // Siblings in this panel are placed from its left edge: the avatar takes 8 to 56 and both texts
  // start at 64.
  ui::CreateImage(rival, "Avatar", Layout::At({8, 0}, {48, 48}, ui::kLeft), kSoft, art::Disc())->raycastTarget = false;
  Label(rival, "TextHighScore", Layout::At({64, 12}, {156, 24}, ui::kLeft), 17, kSoft, vg::HAlign::Left);
  page->textHighScore = Label(rival, "Score", Layout::At({64, -12}, {156, 26}, ui::kLeft), 22, kGold, vg::HAlign::Left)
                            ->gameObject();
  // The panel starts hidden but fully built, so the page can fill it before showing it.
  rival->SetActive(false);
  page->panelHighScoreNow = rival;

  // Above the hero, never over it: the hero is what the prompt is about.
  const Layout guideBox = Layout::At({0, 424}, {340, 110}, ui::kBottom);
  Object* guide = ui::CreateImage(play, "PanelGameGuide", guideBox, kBar, RoundFor(guideBox))->gameObject();
  guide->GetComponent<ui::Image>()->raycastTarget = false;
  page->textGuide = Label(guide, "TextGuide", Layout::TopRow(8, 42, 10, 10), 30);
  ui::Image* arrow = Icon(guide, "ArrowGuide", Layout::At({0, 10}, {50, 50}, ui::kBottom), art::Play(), kGold);
  // The play triangle points right, and a negative x scale mirrors it. Code that turns the arrow
  // has to set the scale again, not assume it is 1.
  arrow->transform().localScale = {-1, 1, 1};  // the first step points left
  // Here the image component is switched off while its object stays active, so it must be shown
  // again through the component.
  Icon(guide, "IconItemBuy", Layout::At({-12, 14}, {44, 44}, ui::kBottomRight), art::Disc(), kGold)->SetEnabled(false);
  guide->SetActive(false);
  page->panelGameGuide = guide;

  // Consumables on the left; power-up bars then keep to the right column.
  page->containButtonBuy = ui::CreateRect(play, "ContainButtonBuy", Layout::At({66, 120}, {110, 110}, ui::kBottomLeft));
  page->containMesItems = CreateEatItemsColumn(play, Layout::At({0, 110}, {440, 0}, ui::kBottom));
  Object* prototypes = ui::CreateRect(play, "Prototypes", Layout::Fill());
  CreateRunPanelPrototypes(prototypes);
  // An inactive parent keeps the prototypes from being drawn, whatever their own active flags say.
  prototypes->SetActive(false);
  page->containEffectAddPoint = ui::CreateRect(play, "ContainEffectAddPoint", Layout::At({0, 80}, {200, 60}));
  BuildGoalPanels(play, page);

  // Banners: the second child holds the texts.
  auto banner = [&](const char* name, int texts, const char* state) {
    Object* p = ui::CreateRect(play, name, Layout::At({0, 120}, {440, 150}));
    ui::CreateImage(p, "Back", Layout::Fill(), kBar, art::Rounded(440, 150, 22))->raycastTarget = false;
    Object* holder = ui::CreateRect(p, "Texts", Layout::Fill(10, 10, 10, 10));
    for (int i = 0; i < texts; ++i) {
      // The holder is 150 high less 10 at the top and bottom, so 130 is shared out: 65 for each of
      // two texts, about 43 for each of three.
      float h = 130.0f / texts;
      ui::Text* t = Label(holder, ("Text" + std::to_string(i)).c_str(), Layout::TopRow(i * h, h), i == 0 ? 44 : 30);
      t->style.gradient = true;
    }
    vg::ClipPtr clip = vg::MakeClip(state);
    // Shown from its start: a lone key at the end would hide it from the first frame.
    clip->Scale("", 0, {0.3f, 0.3f, 1}).Scale("", 0.25f, {1.08f, 1.08f, 1}, vg::Interp::Smooth)
        .Scale("", 0.4f, {1, 1, 1}).Active("", 0, true).Active("", 2.4f, false);
    auto* anim = p->AddComponent<vg::Animator>();
    // The state without a clip is added first and gives the animator a place to rest; the banner's
    // motion has to be asked for by its state name.
    anim->AddState("Idle", nullptr);
    anim->AddState(state, clip);
    // The banner is made inactive before the sound component is attached, so that building the
    // page does not count as showing it. Keep this order.
    p->SetActive(false);
    p->AddComponent<PlayAudioOnEnable>();
    return p;
  };
  page->panelTextEffectBonus = banner("PanelTextEffectBonus", 2, "TextEffectBonusRoadRun");
  page->panelTextEffectWinLose = banner("PanelTextEffectWinLose", 3, "TextEffectWinLoseRun");

  ui::Image* crack = ui::CreateImage(play, "PanelCrackGlass", Layout::Fill(), {1, 1, 1, 0.85f}, art::Crack());
  // The crack covers the whole play area and would otherwise swallow the swipes of the touch area
  // beneath it.
  crack->raycastTarget = false;
  crack->gameObject()->SetActive(false);
  page->panelCrackGlass = crack->gameObject();
  page->panelBGEffectBonus = CreateBonusCover(play);
}

}  // namespace

// Registers recipes, not objects: the function given for the consumable button runs for each
// instance and returns a new tree without a parent.
void RegisterFlowTemplates() {
  RegisterCountNumberTemplate();
  vg::Templates::Register(kConsumableButton, [](vg::World& world) {
    Object* o = world.CreateObject("ConsumableButton");
    o->AddComponent<ui::RectTransform>()->Apply(Layout::At({0, 0}, {100, 100}, ui::kBottom));
    auto* bg = o->AddComponent<ui::Image>();
    bg->color = kBar;
    bg->texture = art::Rounded(100, 100, 22);
    // The button needs a graphic of its own to react with, so the background is made first.
    o->AddComponent<ui::Button>()->targetGraphic = bg;
    // The white texture holds the place until an instance is given the picture of its item.
    Icon(o, "Icon", Layout::Fill(16, 10, 16, 26), vg::kWhiteTexture);
    Label(o, "Number", Layout::At({0, 4}, {90, 26}, ui::kBottom), 20, kGold);
    // Shown while a head start may not be used (in a tunnel, under a roof): a padlock, which
    // reads as "not now" where a red cross read as "close".
    ui::Image* lock = Icon(o, "IconLock", Layout::At({-4, -4}, {34, 34}, ui::kTopRight), art::Disc(), kLockBack);
    Icon(lock->gameObject(), "Padlock", Layout::Fill(6, 5, 6, 7), art::Padlock(), kSoft);
    lock->SetEnabled(false);
    // The disc is hidden by its component and the padlock by its object, since disabling the
    // disc's image does not hide a child. Showing the lock takes both switches.
    lock->gameObject()->Find("Padlock")->SetActive(false);
    ui::AddDialogAnimator(o);
    return o;
  });
}

PageMainGame* BuildMainPage(vg::World& world, Object* mainCamera, Object* scoreText) {
  vg::World::BuildScope scope(world);
  vg::TextEngine& text = vg::TextEngine::Get();
  std::string error;
  // A failed start of the text engine is logged and building goes on, so the page works without
  // visible text.
  if (!text.ready() && !text.Init(&error)) vg::LogError("flow", "text will not show: " + error);
  // One template stands for the whole set here, so a second build of the scene does not register
  // them again.
  if (!vg::Templates::Has(kConsumableButton)) RegisterFlowTemplates();

  // Must come before BuildMenu and BuildScreens, which both read the catalog; with an empty one
  // the menu would have no screen buttons.
  RegisterGameScreens();
  if (!mainCamera) mainCamera = world.CreateObject("MainCamera");
  auto* page = mainCamera->AddComponent<PageMainGame>();
  // This is the template's name, not an object; the buttons are made from it later.
  page->panelShowBuyItems = kConsumableButton;

  Object* main = world.CreateObject("MainGame");
  // The page component sits on the camera object, outside this one, so hiding "MainGame" does not
  // switch the page off.
  page->containMainGame = main;
  auto* anim = world.CreateObject("PageAnimation", main)->AddComponent<vg::Animator>();
  vg::ClipPtr playClip = vg::MakeClip("Play");
  // StartMainGame is called 0.35 s into the Play state, not at the moment of the trigger, which
  // leaves time for the change from menu to run. Removing this event would leave the run unstarted
  // by the animator.
  playClip->Event(0.35f, "StartMainGame", [page](vg::Animator&) { page->StartMainGame(); });
  anim->AddState("Menu", nullptr);
  anim->AddState("Play", playClip);
  // The star matches whichever state is current, so TriReset returns to Menu even in the middle of
  // Play.
  anim->AddTransition("*", "Play").OnTrigger("TriPlay");
  anim->AddTransition("*", "Menu").OnTrigger("TriReset");

  ui::Canvas* canvas = ui::CreateCanvas(world, "MainCanvas", 0);
  // Under "MainGame" this canvas disappears together with it when a page covers the main page.
  canvas->gameObject()->SetParent(main);
  BuildRunInterface(canvas->gameObject(), page, scoreText);
  BuildMenu(canvas->gameObject(), page);

  // The pages and dialogs of the catalog, on the scene's stack; pages hide the main page.
  ui::Canvas* dialogs = ui::CreateCanvas(world, "DialogCanvas", 10);
  BuildScreens(world, dialogs->gameObject(), main);
  return page;
}

}  // namespace velgrim
