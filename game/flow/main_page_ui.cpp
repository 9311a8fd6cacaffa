#include "game/flow/main_page_ui.h"

#include <algorithm>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/flow/dialogs.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/result_page.h"
#include "game/ui/helpers/ui_helpers.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;
using vg::Color;
using vg::Object;
using vg::Vec2;

namespace {

constexpr const char* kConsumableButton = "FlowConsumableButton";

const Color kBar{0.05f, 0.07f, 0.13f, 0.72f};
const Color kCard{0.11f, 0.14f, 0.24f, 0.97f};
const Color kCardEdge{1.0f, 0.72f, 0.1f, 0.9f};
const Color kGold{1.0f, 0.8f, 0.2f, 1};
const Color kKey{0.55f, 0.85f, 1.0f, 1};
const Color kBoardTint{1.0f, 0.45f, 0.55f, 1};
const Color kGreen{0.22f, 0.72f, 0.3f, 1};
const Color kBlue{0.16f, 0.52f, 0.93f, 1};
const Color kRed{0.86f, 0.26f, 0.24f, 1};
const Color kDim{0, 0, 0, 0.55f};
const Color kSoft{0.72f, 0.77f, 0.88f, 1};

vg::TextStyle Style(float size, vg::HAlign h = vg::HAlign::Center, bool title = true, bool wrap = false) {
  vg::TextStyle s;
  s.font.family = title ? "title" : "body";
  s.size = size;
  s.halign = h;
  s.valign = vg::VAlign::Middle;
  s.wrap = wrap;
  s.bestFit = true;
  return s;
}

ui::Text* Label(Object* parent, const char* name, const Layout& l, float size, Color c = Color::White(),
                vg::HAlign h = vg::HAlign::Center, bool title = true, bool wrap = false) {
  return ui::CreateText(parent, name, l, "", Style(size, h, title, wrap), c);
}

ui::Image* Icon(Object* parent, const char* name, const Layout& l, vg::TextureId tex, Color c = Color::White()) {
  ui::Image* img = ui::CreateImage(parent, name, l, c, tex);
  img->raycastTarget = false;
  return img;
}

// A rounded card with a thin accent stripe on top.
// The rounded look for a fixed-size box.
vg::TextureId RoundFor(const Layout& l, float radius = 14) {
  return art::Rounded(static_cast<int>(l.sizeDelta.x), static_cast<int>(l.sizeDelta.y), radius);
}

// A rounded card with a thin accent line along its top.
Object* Card(Object* parent, const char* name, const Layout& l) {
  Object* card = ui::CreateImage(parent, name, l, kCard, RoundFor(l, 22))->gameObject();
  ui::CreateImage(card, "Edge", Layout::TopRow(8, 4, 40, 40), kCardEdge, art::Rounded(64, 4, 2))->raycastTarget = false;
  return card;
}

ui::Button* Button(Object* parent, const char* name, const Layout& l, Color bg, std::function<void()> onClick,
                   bool clickSound = true) {
  ui::Button* b = ui::CreateButton(parent, name, l, "", std::move(onClick), bg);
  b->gameObject()->GetComponent<ui::Image>()->texture = RoundFor(l, std::min(l.sizeDelta.x, l.sizeDelta.y) * 0.3f);
  b->playClickSound = clickSound;
  return b;
}

ui::Text* ButtonLabel(ui::Button* b) { return TextOf(b->gameObject()->Find("Label")); }

// A label pulsing gently in scale, forever.
void Pulse(Object* o, float period = 1.2f, float amount = 0.08f) {
  vg::ClipPtr clip = vg::MakeClip("Pulse");
  clip->Scale("", 0, {1, 1, 1}, vg::Interp::Smooth)
      .Scale("", period * 0.5f, {1 + amount, 1 + amount, 1}, vg::Interp::Smooth)
      .Scale("", period, {1, 1, 1});
  auto* anim = o->AddComponent<vg::Animator>();
  anim->useUnscaledTime = true;
  anim->AddState("Pulse", clip, true);
}

// Counter in the top bar: an icon and a number.
ui::Text* Counter(Object* bar, const char* name, float x, vg::TextureId icon, Color tint, Vec2 iconSize,
                  Object** holder = nullptr) {
  Object* box = ui::CreateRect(bar, name, Layout::At({x, 0}, {140, 44}, ui::kLeft));
  Icon(box, "Icon", Layout::At({4, 0}, iconSize, ui::kLeft), icon, tint);
  if (holder) *holder = box;
  return Label(box, "Value", Layout::Fill(iconSize.x + 12, 0, 4, 0), 24, Color::White(), vg::HAlign::Left);
}

// ---------------------------------------------------------------- main page

void BuildMenu(Object* root, PageMainGame* page) {
  Object* menu = ui::CreateRect(root, "UIMenu", Layout::Fill());
  page->containUIMenu = menu;

  // The whole screen is the play area; the menu's buttons lie above it.
  ui::Button* tap = ui::CreateButton(menu, "ButtonTapPlay", Layout::Fill(), "", [page] { page->ClickPlayGame(true); },
                                     Color::Clear());
  tap->playClickSound = false;

  Object* bar = ui::CreateImage(menu, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  page->textTotalCoins = Counter(bar, "Coins", 12, art::Coin(), kGold, {34, 34});
  page->textTotalKeys = Counter(bar, "Keys", 170, art::Key(), kKey, {48, 24}, &page->parentKey);
  page->textTotalSkis = Counter(bar, "Hoverboards", 320, art::Board(), kBoardTint, {48, 24}, &page->parentSkis);
  page->textKey = page->textTotalKeys;
  page->textSkis = page->textTotalSkis;

  // Labels over the 3D scene sit on dark pills, so they read over a bright sky.
  const Layout bestBox = Layout::At({0, -68}, {340, 38}, ui::kTop);
  Object* best = ui::CreateImage(menu, "Best", bestBox, kBar, RoundFor(bestBox, 19))->gameObject();
  best->GetComponent<ui::Image>()->raycastTarget = false;
  page->textBestLabel = Label(best, "Label", Layout::Fill(14, 0, 150, 0), 18, kSoft, vg::HAlign::Right);
  page->textBestScore = Label(best, "Value", Layout::Fill(200, 0, 14, 0), 24, kGold, vg::HAlign::Left);

  // Left column: the pages. Right column: dialogs. Buttons whose pages come later are built
  // hidden, so none leads nowhere.
  struct MenuButton {
    const char* name;
    bool left;
    bool shown;
    Color color;
    ui::Text** label;
    std::function<void()> onClick;
  };
  const MenuButton buttons[] = {
      {"ButtonTopRun", true, true, kBlue, &page->textButTopRun, [page] { page->ButtonRankingClick(); }},
      {"ButtonHero", true, false, kBlue, &page->textButHero, {}},
      {"ButtonShop", true, false, kBlue, &page->textButShop, {}},
      {"ButtonOnline", true, false, kBlue, &page->textButOnline, {}},
      {"ButtonRate", false, true, kGreen, &page->textButRate, [page] { page->ButtonRateClick(); }},
      {"ButtonMissions", false, false, kGreen, &page->textButMission, {}},
      {"ButtonChallenge", false, false, kGreen, &page->textButChallenge, {}},
      {"ButtonUpVideo", false, false, kGreen, &page->textButUpVideo, {}},
  };
  int row[2] = {0, 0};
  for (const MenuButton& m : buttons) {
    int& r = row[m.left ? 0 : 1];
    Layout l = Layout::At({m.left ? 14.0f : -14.0f, -(116 + r * 58.0f)}, {138, 48}, m.left ? ui::kTopLeft : ui::kTopRight);
    ui::Button* b = Button(menu, m.name, l, m.color, m.onClick);
    *m.label = ButtonLabel(b);
    (*m.label)->style.size = 20;
    b->gameObject()->SetActive(m.shown);
    if (m.shown) ++r;
  }
  for (const char* hidden : {"ButtonSettings", "ButtonShare", "ButtonInvite", "ButtonGetSkis", "ButtonGetKeys"}) {
    ui::Button* b = Button(menu, hidden, Layout::At({-14, -(116 + row[1] * 58.0f)}, {138, 48}, ui::kTopRight), kGreen, {});
    b->gameObject()->SetActive(false);
  }
  ui::Text* freeNote = Label(menu, "NoteGetFree", Layout::At({0, 250}, {400, 30}, ui::kBottom), 18, kSoft, vg::HAlign::Center,
                             false);
  freeNote->gameObject()->SetActive(false);
  page->textNoteGetFree = freeNote;

  const Layout tapBox = Layout::At({0, 70}, {400, 72}, ui::kBottom);
  Object* tapBack = ui::CreateImage(menu, "TapToPlayBack", tapBox, {0.05f, 0.07f, 0.13f, 0.55f}, RoundFor(tapBox, 36))
                        ->gameObject();
  tapBack->GetComponent<ui::Image>()->raycastTarget = false;
  ui::Text* tapText = Label(tapBack, "TextTapToPlay", Layout::Fill(20, 4, 20, 4), 40, Color::White());
  page->textTapToPlay = tapText;
  Pulse(tapBack);
}

void BuildRunInterface(Object* root, PageMainGame* page, Object* sceneScoreText) {
  Object* play = ui::CreateRect(root, "UIPlay", Layout::Fill());
  page->containUIPlay = play;

  // Touches of the run go to the swipe recogniser; buttons above keep theirs.
  ui::TouchArea* touch = ui::CreateTouchArea(play, "TouchArea", Layout::Fill());
  touch->onPress.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonDown(e.screenPosition); });
  touch->onHold.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonStay(e.screenPosition); });
  touch->onRelease.push_back([page](const vg::ui::PointerEventData& e) { page->InputButtonUp(e.screenPosition); });

  ui::Button* pause = Button(play, "ButtonPause", Layout::At({12, -12}, {56, 56}, ui::kTopLeft), kBar,
                             [page] { page->ButtonPauseClick(); });
  Icon(pause->gameObject(), "Icon", Layout::Fill(10, 10, 10, 10), art::Pause());
  page->buttonPause = pause;
  auto* status = pause->gameObject()->AddComponent<ButtonStatus>();
  status->myBackground = pause->gameObject()->GetComponent<ui::Image>();
  status->myIcon = pause->gameObject()->Find("Icon")->GetComponent<ui::Image>();
  status->enableColorBackground = kBar;

  const Layout scoreBox = Layout::At({-12, -12}, {190, 96}, ui::kTopRight);
  Object* score = ui::CreateImage(play, "ScoreBox", scoreBox, kBar, RoundFor(scoreBox))->gameObject();
  if (sceneScoreText) {
    // The track writes the score into the scene's text; it moves into the box.
    sceneScoreText->SetParent(score);
    if (auto* rt = ui::RectOf(sceneScoreText)) rt->Apply(Layout::TopRow(4, 44, 10, 10));
    if (ui::Text* t = TextOf(sceneScoreText)) {
      t->style = Style(34, vg::HAlign::Right);
      t->color = Color::White();
    }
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
  const Layout rivalBox = Layout::At({12, -80}, {200, 64}, ui::kTopLeft);
  Object* rival = ui::CreateImage(play, "PanelHighScoreNow", rivalBox, kBar, RoundFor(rivalBox))->gameObject();
  ui::CreateImage(rival, "Avatar", Layout::At({8, 0}, {48, 48}, ui::kLeft), kSoft, art::Disc())->raycastTarget = false;
  Label(rival, "Name", Layout::At({64, 12}, {128, 24}, ui::kLeft), 17, kSoft, vg::HAlign::Left);
  page->textHighScore = Label(rival, "Score", Layout::At({64, -12}, {128, 26}, ui::kLeft), 22, kGold, vg::HAlign::Left)
                            ->gameObject();
  rival->SetActive(false);
  page->panelHighScoreNow = rival;

  const Layout guideBox = Layout::At({0, 200}, {340, 120}, ui::kBottom);
  Object* guide = ui::CreateImage(play, "PanelGameGuide", guideBox, kBar, RoundFor(guideBox))->gameObject();
  guide->GetComponent<ui::Image>()->raycastTarget = false;
  page->textGuide = Label(guide, "TextGuide", Layout::TopRow(10, 44, 10, 10), 30);
  ui::Image* arrow = Icon(guide, "ArrowGuide", Layout::At({0, 14}, {54, 54}, ui::kBottom), art::Play(), kGold);
  arrow->transform().localScale = {-1, 1, 1};  // the first step points left
  Icon(guide, "IconItemBuy", Layout::At({-12, 14}, {44, 44}, ui::kBottomRight), art::Disc(), kGold)->SetEnabled(false);
  guide->SetActive(false);
  page->panelGameGuide = guide;

  // Consumables on the left; power-up bars then keep to the right column.
  page->containButtonBuy = ui::CreateRect(play, "ContainButtonBuy", Layout::At({66, 120}, {110, 110}, ui::kBottomLeft));
  page->containMesItems = CreateEatItemsColumn(play, Layout::At({0, 110}, {440, 0}, ui::kBottom));
  Object* prototypes = ui::CreateRect(play, "Prototypes", Layout::Fill());
  CreateRunPanelPrototypes(prototypes);
  prototypes->SetActive(false);
  page->containEffectAddPoint = ui::CreateRect(play, "ContainEffectAddPoint", Layout::At({0, 80}, {200, 60}));

  // Banners: the second child holds the texts.
  auto banner = [&](const char* name, int texts, const char* state) {
    Object* p = ui::CreateRect(play, name, Layout::At({0, 120}, {440, 150}));
    ui::CreateImage(p, "Back", Layout::Fill(), kBar, art::Rounded(440, 150, 22))->raycastTarget = false;
    Object* holder = ui::CreateRect(p, "Texts", Layout::Fill(10, 10, 10, 10));
    for (int i = 0; i < texts; ++i) {
      float h = 130.0f / texts;
      ui::Text* t = Label(holder, ("Text" + std::to_string(i)).c_str(), Layout::TopRow(i * h, h), i == 0 ? 44 : 30);
      t->style.gradient = true;
    }
    vg::ClipPtr clip = vg::MakeClip(state);
    clip->Scale("", 0, {0.3f, 0.3f, 1}).Scale("", 0.25f, {1.08f, 1.08f, 1}, vg::Interp::Smooth)
        .Scale("", 0.4f, {1, 1, 1}).Active("", 2.4f, false);
    auto* anim = p->AddComponent<vg::Animator>();
    anim->AddState("Idle", nullptr);
    anim->AddState(state, clip);
    p->SetActive(false);
    return p;
  };
  page->panelTextEffectBonus = banner("PanelTextEffectBonus", 2, "TextEffectBonusRoadRun");
  page->panelTextEffectWinLose = banner("PanelTextEffectWinLose", 3, "TextEffectWinLoseRun");

  ui::Image* crack = ui::CreateImage(play, "PanelCrackGlass", Layout::Fill(), {1, 1, 1, 0.85f}, art::Crack());
  crack->raycastTarget = false;
  crack->gameObject()->SetActive(false);
  page->panelCrackGlass = crack->gameObject();
}

// ---------------------------------------------------------------- dialogs

Object* DialogRoot(Object* canvas, const char* name) {
  Object* d = ui::CreateRect(canvas, name, Layout::Fill());
  ui::AddDialogAnimator(d);
  d->SetActive(false);
  return d;
}

void BuildSaveMe(Object* canvas, PageMainGame* page) {
  Object* d = DialogRoot(canvas, "SaveMe");
  auto* save = d->AddComponent<MessageSaveMe>();
  ui::Button* outside = ui::CreateButton(d, "PanelOutside", Layout::Fill(), "", [save] { save->PanelOutsideClick(); }, kDim);
  outside->playClickSound = false;

  Object* card = Card(d, "Card", Layout::At({0, 30}, {340, 380}));
  save->textSaveMe = Label(card, "TextSaveMe", Layout::TopRow(18, 48, 16, 16), 38, Color::White());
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
  Object* b = button->gameObject();
  Icon(b, "KeyIcon", Layout::At({0, 20}, {76, 38}), art::Key(), kKey);
  save->textKey = Label(b, "Price", Layout::At({0, -28}, {120, 44}), 36, Color::White());

  Object* owned = ui::CreateRect(card, "Owned", Layout::At({0, 18}, {300, 40}, ui::kBottom));
  Icon(owned, "KeyIcon", Layout::At({-30, 0}, {44, 22}), art::Key(), kKey);
  save->totalTextKey = Label(owned, "Total", Layout::At({30, 0}, {80, 36}), 26, Color::White(), vg::HAlign::Left);

  ui::Button* video = Button(card, "ButtonShareVideo", Layout::At({0, -70}, {200, 44}, ui::kBottom), kGreen, {});
  save->textButUpVideo = ButtonLabel(video);
  save->butShareVideo = video->gameObject();
  video->gameObject()->SetActive(false);
  page->mesSaveMeBox = d;
}

Object* BuildCountTime(Object* canvas) {
  // Above the screen's middle, clear of the swipe guide.
  Object* d = ui::CreateRect(canvas, "CountTime", Layout::At({0, 110}, {400, 300}));
  auto* count = d->AddComponent<MessageTimeCount>();
  count->effectTimeShow = kTemplateCountNumber;
  count->textStartIn = Label(d, "TextStartIn", Layout::At({0, 60}, {360, 50}), 34, Color::White());
  d->SetActive(false);
  return d;
}

void BuildPause(Object* canvas, PageMainGame* page) {
  Object* count = BuildCountTime(canvas);
  Object* d = DialogRoot(canvas, "PauseGame");
  d->SetSiblingIndex(count->siblingIndex());  // under the count, which shows as it closes
  auto* pause = d->AddComponent<MessagePauseGame>();
  pause->countTimeResume = count;
  pause->effectCount = kTemplateCountNumber;
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);  // takes the presses around the card

  Object* card = Card(d, "Card", Layout::At({0, 20}, {340, 320}));
  pause->textSetting = Label(card, "Title", Layout::TopRow(18, 48, 16, 16), 34, Color::White());
  ui::Button* resume = Button(card, "ButtonResume", Layout::At({0, 24}, {150, 110}), kGreen, [pause] {
    pause->ButtonCloseClick();
  }, false);
  Icon(resume->gameObject(), "Icon", Layout::At({4, 0}, {64, 64}), art::Play());
  ui::Button* home = Button(card, "ButtonHome", Layout::At({0, 26}, {220, 56}, ui::kBottom), kBlue, [pause] {
    pause->ButtonHomeClick();
  });
  Icon(home->gameObject(), "Icon", Layout::At({14, 0}, {34, 34}, ui::kLeft), art::Home());
  pause->textGoHome = ButtonLabel(home);
  ui::RectOf(home->gameObject()->Find("Label"))->Apply(Layout::Fill(54, 4, 12, 4));
  ui::Button* video = Button(card, "ButtonShareVideo", Layout::At({0, -60}, {200, 44}, ui::kBottom), kGreen, {});
  pause->textButUpVideo = ButtonLabel(video);
  pause->butShareVideo = video->gameObject();
  video->gameObject()->SetActive(false);
  page->mesPauseGame = d;
  page->mesCountTime = count;
}

void BuildBonusFirst(Object* canvas, PageMainGame* page) {
  Object* d = DialogRoot(canvas, "BonusFirst");
  auto* bonus = d->AddComponent<MessageBonusFirst>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  Object* card = Card(d, "Card", Layout::At({0, 20}, {380, 360}));
  page->textTitleBonusFirst = Label(card, "Title", Layout::TopRow(18, 52, 16, 16), 40, kGold);
  Icon(card, "Coin", Layout::At({-60, 50}, {64, 64}), art::Coin(), kGold);
  Icon(card, "Board", Layout::At({50, 50}, {110, 55}), art::Board(), kBoardTint);
  ui::Text* content = Label(card, "Content", Layout::Fill(24, 150, 24, 90), 22, Color::White(), vg::HAlign::Center, false,
                            true);
  content->style.bestFit = true;
  page->textContentBonusFirst = content;
  ui::Button* ok = Button(card, "ButtonBonusOk", Layout::At({0, 22}, {200, 56}, ui::kBottom), kGreen, [bonus] {
    bonus->ButtonCloseBox();
  }, false);
  page->textButtonBonusFirst = ButtonLabel(ok);
  page->bonusFirstBox = d;
}

void BuildRate(Object* canvas, PageMainGame* page) {
  Object* d = DialogRoot(canvas, "Rate");
  auto* rate = d->AddComponent<MessageRate>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  Object* card = Card(d, "Card", Layout::At({0, 20}, {360, 300}));
  rate->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 50, 50), 36, kGold);
  for (int i = 0; i < 5; ++i)
    Icon(card, ("Star" + std::to_string(i)).c_str(), Layout::At({(i - 2) * 52.0f, 40}, {40, 40}), art::Disc(), kGold);
  rate->textNote = Label(card, "Note", Layout::Fill(24, 150, 24, 90), 22, Color::White(), vg::HAlign::Center, false, true);
  ui::Button* store = Button(card, "ButtonRateStore", Layout::At({0, 22}, {200, 56}, ui::kBottom), kGreen, [rate] {
    rate->ButtonRateClick();
  }, false);
  rate->textButton = ButtonLabel(store);
  ui::Button* close = Button(card, "ButtonRateClose", Layout::At({-10, -14}, {44, 44}, ui::kTopRight), kRed, [rate] {
    rate->ButtonCloseClick();
  }, false);
  ButtonLabel(close)->SetText("X");
  page->rateBox = d;
}

// ---------------------------------------------------------------- pages after a run

// A page container: a plain object with the page component on its child "MainCamera" and
// its widgets on a canvas above the main page.
PageRunResult* PageContainer(vg::World& world, const char* name, PageRunResult::Kind kind, Object*& canvasRoot) {
  Object* container = world.CreateObject(name);
  Object* cam = world.CreateObject("MainCamera", container);
  auto* page = cam->AddComponent<PageRunResult>();
  page->kind = kind;
  page->container = container;
  ui::Canvas* canvas = ui::CreateCanvas(world, std::string(name) + "Canvas", 5);
  canvas->gameObject()->SetParent(container);
  canvasRoot = canvas->gameObject();
  ui::CreateImage(canvasRoot, "Shade", Layout::Fill(), {0.03f, 0.05f, 0.1f, 0.8f});
  container->SetActive(false);
  return page;
}

Object* ResultLine(Object* parent, const char* name, float top, ui::Text*& label, ui::Text*& value, Color c) {
  Object* line = ui::CreateRect(parent, name, Layout::TopRow(top, 50, 24, 24));
  label = Label(line, "Label", Layout::Fill(0, 0, 170, 0), 24, kSoft, vg::HAlign::Left);
  value = Label(line, "Value", Layout::Fill(150, 0, 0, 0), 32, c, vg::HAlign::Right);
  return line;
}

void BuildResultPages(vg::World& world, PageMainGame* page) {
  Object* root = nullptr;
  PageRunResult* best = PageContainer(world, "HighScore", PageRunResult::Kind::NewBestScore, root);
  ui::Button* tap = ui::CreateButton(root, "ButtonTapContinue", Layout::Fill(), "", [best] { best->TapToContinue(); },
                                     Color::Clear());
  (void)tap;
  best->textTitle = Label(root, "Title", Layout::At({0, 140}, {440, 70}), 46, kGold);
  Pulse(best->textTitle->gameObject(), 1.0f, 0.06f);
  best->textBest = Label(root, "Best", Layout::At({0, 40}, {440, 110}), 88, Color::White());
  Icon(root, "CoinIcon", Layout::At({-60, -60}, {36, 36}), art::Coin(), kGold);
  best->textCoin = Label(root, "Coins", Layout::At({30, -60}, {140, 44}), 32, Color::White(), vg::HAlign::Left);
  best->textTapToContinue = Label(root, "TapToContinue", Layout::At({0, 120}, {400, 40}, ui::kBottom), 26, kSoft,
                                  vg::HAlign::Center, false);
  Pulse(best->textTapToContinue->gameObject());
  page->containHighScore = best->gameObject()->parent();

  PageRunResult* ranks = PageContainer(world, "Achievement", PageRunResult::Kind::Rankings, root);
  Object* bar = ui::CreateImage(root, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  ranks->textTotalCoin = Counter(bar, "Coins", 60, art::Coin(), kGold, {34, 34});
  ranks->textTotalKey = Counter(bar, "Keys", 270, art::Key(), kKey, {48, 24});
  Object* card = Card(root, "Card", Layout::At({0, 40}, {400, 320}));
  ranks->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 16, 16), 38, kGold);
  Object* lines = ui::CreateRect(card, "RunLines", Layout::TopRow(80, 120));
  ResultLine(lines, "Score", 0, ranks->textScoreLabel, ranks->textScore, Color::White());
  ResultLine(lines, "Coins", 60, ranks->textCoinLabel, ranks->textCoin, kGold);
  ranks->runLines = lines;
  ranks->bestLine = ResultLine(card, "Best", 220, ranks->textBestLabel, ranks->textBest, kGold);
  ui::Button* home = Button(root, "ButtonResultHome", Layout::At({-100, 150}, {180, 64}, ui::kBottom), kBlue, [ranks] {
    ranks->ButtonHomeClick();
  });
  Icon(home->gameObject(), "Icon", Layout::At({14, 0}, {34, 34}, ui::kLeft), art::Home());
  ranks->textHome = ButtonLabel(home);
  ui::RectOf(home->gameObject()->Find("Label"))->Apply(Layout::Fill(54, 4, 12, 4));
  ui::Button* again = Button(root, "ButtonResultPlay", Layout::At({100, 150}, {180, 64}, ui::kBottom), kGreen, [ranks] {
    ranks->ButtonPlayClick();
  });
  ranks->textPlay = ButtonLabel(again);
  page->containAchievement = ranks->gameObject()->parent();
}

}  // namespace

void RegisterFlowTemplates() {
  RegisterCountNumberTemplate();
  vg::Templates::Register(kConsumableButton, [](vg::World& world) {
    Object* o = world.CreateObject("ConsumableButton");
    o->AddComponent<ui::RectTransform>()->Apply(Layout::At({0, 0}, {100, 100}, ui::kBottom));
    auto* bg = o->AddComponent<ui::Image>();
    bg->color = kBar;
    bg->texture = art::Rounded(100, 100, 22);
    o->AddComponent<ui::Button>()->targetGraphic = bg;
    Icon(o, "Icon", Layout::Fill(16, 10, 16, 26), vg::kWhiteTexture);
    Label(o, "Number", Layout::At({0, 4}, {90, 26}, ui::kBottom), 20, kGold);
    // Shown while a head start may not be used (in a tunnel, under a roof).
    ui::Image* lock = Icon(o, "IconLock", Layout::At({-6, -6}, {30, 30}, ui::kTopRight), art::Disc(), kRed);
    Label(lock->gameObject(), "X", Layout::Fill(), 18)->SetText("X");
    lock->SetEnabled(false);
    lock->gameObject()->Find("X")->SetActive(false);
    ui::AddDialogAnimator(o);
    return o;
  });
}

PageMainGame* BuildMainPage(vg::World& world, Object* mainCamera, Object* scoreText) {
  vg::World::BuildScope scope(world);
  vg::TextEngine& text = vg::TextEngine::Get();
  std::string error;
  if (!text.ready() && !text.Init(&error)) vg::LogError("flow", "text will not show: " + error);
  if (!vg::Templates::Has(kConsumableButton)) RegisterFlowTemplates();

  if (!mainCamera) mainCamera = world.CreateObject("MainCamera");
  auto* page = mainCamera->AddComponent<PageMainGame>();
  page->panelShowBuyItems = kConsumableButton;

  Object* main = world.CreateObject("MainGame");
  page->containMainGame = main;
  auto* anim = world.CreateObject("PageAnimation", main)->AddComponent<vg::Animator>();
  vg::ClipPtr playClip = vg::MakeClip("Play");
  playClip->Event(0.35f, "StartMainGame", [page](vg::Animator&) { page->StartMainGame(); });
  anim->AddState("Menu", nullptr);
  anim->AddState("Play", playClip);
  anim->AddTransition("*", "Play").OnTrigger("TriPlay");
  anim->AddTransition("*", "Menu").OnTrigger("TriReset");

  ui::Canvas* canvas = ui::CreateCanvas(world, "MainCanvas", 0);
  canvas->gameObject()->SetParent(main);
  BuildRunInterface(canvas->gameObject(), page, scoreText);
  BuildMenu(canvas->gameObject(), page);

  ui::Canvas* dialogs = ui::CreateCanvas(world, "DialogCanvas", 10);
  BuildSaveMe(dialogs->gameObject(), page);
  BuildPause(dialogs->gameObject(), page);
  BuildBonusFirst(dialogs->gameObject(), page);
  BuildRate(dialogs->gameObject(), page);

  BuildResultPages(world, page);
  return page;
}

}  // namespace velgrim
