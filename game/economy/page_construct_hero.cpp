/*
 * Runs the characters page: two tabs of cards, a button that buys or selects the picked entry, and
 * 3D models on a shared ShowStage lined up with the page's rects. OpenTab switches panels, clears
 * the stage and loads the preview; FixedUpdate then adds one thumbnail model per step, and
 * LateUpdate places the models over their rects each frame. A tab's cards, codes and thumbnails
 * share one index. Purchases go through Economy, after which ShowValue and ShowCards read the
 * state again. Opening takes the stage into use and OnDisable releases it.
 */
#include "game/economy/page_construct_hero.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/render/textures.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/economy/economy_rules.h"
#include "game/economy/show_stage.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/runner/hero_controller.h"
#include "game/state/loading/icons.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;

namespace {

constexpr float kCardSize = 76;
// Cards are laid 84 apart after a first gap: card i starts at 8 + 84 * i, so card 0 is at 8 and
// card 6 at 512. OpenTab and BuildCards both work this out and have to agree.
constexpr float kCardGap = 8;
// Model sizes the pictures are fitted by (world units): a standing hero, a board's length.
constexpr float kHeroHeight = 2.1f;
constexpr float kBoardLength = 2.0f;
// How far in front of the stage camera the preview and the thumbnails stand.
constexpr float kPreviewDepth = 8;
// Nearer than the preview, so the same size in pixels needs a smaller model here; Place makes up
// for it by the depth it is given.
constexpr float kThumbnailDepth = 5;

const vg::Color kCardIdle{1, 1, 1, 0.08f};
const vg::Color kCardPicked{1.0f, 0.8f, 0.2f, 0.32f};
const vg::Color kLocked{0.42f, 0.45f, 0.52f, 1};
const vg::Color kDarkText{0.12f, 0.09f, 0.02f, 1};

// Makes a new texture on every call, so the icons below keep their id in a static and come here
// once.
vg::TextureId Registered(const vg::Image& picture) { return vg::TextureRegistry::Get().Create(picture); }

vg::TextureId LockIcon() {
  static const vg::TextureId id = [] {
    IconPainter p(48, 48);
    p.Ring(24, 19, 8, 12, {210, 214, 224, 255});
    p.Rect(10, 20, 38, 44, {210, 214, 224, 255}, 5);
    p.Circle(24, 31, 4, {60, 64, 76, 255});
    p.Rect(22, 31, 26, 39, {60, 64, 76, 255});
    return Registered(p.image());
  }();
  return id;
}

vg::TextureId TickIcon() {
  static const vg::TextureId id = [] {
    IconPainter p(48, 48);
    p.Circle(24, 24, 22, {46, 184, 76, 255});
    p.Line({13, 25}, {21, 33}, 6, {255, 255, 255, 255});
    p.Line({21, 33}, {36, 15}, 6, {255, 255, 255, 255});
    return Registered(p.image());
  }();
  return id;
}

// Returns the shared template from the list and not a copy, so callers must not change or destroy
// it. Empty slots in the list are skipped, and an unknown code gives null.
vg::Object* BoardTemplate(const std::string& code) {
  const std::string name = "Board" + code;
  for (vg::Object* proto : Modules::listSkisUse)
    if (proto && proto->name == name) return proto;
  return nullptr;
}

const std::string& Described(const LangRows& rows, int index) {
  // The function returns a reference, so the empty answer for an index outside the rows needs a
  // string that outlives the call.
  static const std::string none;
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) return none;
  return AllLanguages::Text(rows, static_cast<size_t>(index), Modules::indexLanguage);
}

// Cards are named by their entry: CardHero001, CardBoard001.
const char* CardPrefix(bool heroTab) { return heroTab ? "CardHero" : "CardBoard"; }

HeroController* MakeHero(vg::World& world, const std::string& code, vg::Object* parent) {
  const CharacterCatalog& cat = GameCharacters();
  const CharacterData* who = cat.FindCharacter(code);
  if (!who) return nullptr;
  const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
  // If the board in use is not in the catalog, the first board stands in, so the catalog must hold
  // at least one. An unknown character gives null instead, which callers have to check.
  HeroController* hero = BuildHero(world, *who, board ? *board : cat.boards.front());
  hero->SetupShowMenu(2);
  // Hung under the caller's parent, the stage's root, so that the model belongs to the stage and
  // not to the page.
  hero->gameObject()->SetParent(parent);
  return hero;
}

}  // namespace

// ---- opening and the tabs ---------------------------------------------------------------------------

void PageConstructHero::CallStart() {
  ChangeAllLanguage();
  top.Show(true);
  // Picks start from what is in use on each opening; an entry only looked at last time is
  // forgotten.
  heroes.chosen = Modules::codeHeroUse;
  boards.chosen = Modules::codeSkisUse;
  // The flag pairs each Use(true) with one Use(false) in OnDisable, even if CallStart runs twice
  // while the page is open.
  if (!usingStage_ && Stage()) {
    Stage()->Use(true);
    usingStage_ = true;
  }
  OpenTab(true);
}

void PageConstructHero::ChangeAllLanguage() {
  Localize(heroes.tabLabel, AllLanguages::heroCharacters);
  Localize(boards.tabLabel, AllLanguages::heroHoverboard);
  bottom.Localize();
  ApplyFont(heroes.textNote, FontKind::Body);
  ApplyFont(boards.textNote, FontKind::Body);
  ApplyFont(heroes.textValue);
  ApplyFont(boards.textValue);
}

bool PageConstructHero::heroTabShown() const { return heroes.panel && heroes.panel->activeSelf(); }

void PageConstructHero::ButtonBuyHeroClick(bool playSound) {
  if (playSound) Modules::PlayAudioClipFree(Modules::audioButton);
  OpenTab(true);
}

void PageConstructHero::ButtonBuySkisClick(bool playSound) {
  if (playSound) Modules::PlayAudioClipFree(Modules::audioButton);
  OpenTab(false);
}

void PageConstructHero::OpenTab(bool heroTab) {
  // The panels are switched first because heroTabShown reads the active panel, and LoadPreview
  // further down relies on it.
  Show(heroes.panel, heroTab);
  Show(boards.panel, !heroTab);
  for (Tab* t : {&heroes, &boards}) {
    // True for the tab being opened: for boards with heroTab false, both sides are false and
    // therefore equal.
    const bool on = (t == &heroes) == heroTab;
    if (t->tabButton)
      if (auto* bg = t->tabButton->gameObject()->GetComponent<ui::Image>()) bg->color = on ? kGold : kBar;
    if (t->tabLabel) t->tabLabel->color = on ? kDarkText : kSoft;
  }
  Tab& tab = Shown();
  BuildCards(tab, heroTab);
  // Each switch makes the tab's models from scratch, one per physics step.
  ClearStage();
  // One empty slot per card, which FixedUpdate fills by index. This must come after ClearStage,
  // which empties the lists, and after BuildCards, which sets the number of cards.
  tab.thumbnails.assign(tab.cards.size(), nullptr);
  built_ = 0;
  LoadPreview();
  ShowValue(tab, heroTab);
  ShowCards(tab, heroTab);
  for (size_t i = 0; i < tab.cards.size(); ++i)
    if (tab.codes[i] == tab.chosen && tab.strip) {
      const float left = kCardGap + static_cast<float>(i) * (kCardSize + kCardGap);
      // Asks for the card with a gap on either side, so the picked card does not stick to the
      // strip's edge. Card 6 asks for 504 to 596.
      tab.strip->ScrollIntoView(left - kCardGap, left + kCardSize + kCardGap);
    }
}

void PageConstructHero::BuildCards(Tab& tab, bool heroTab) {
  // Cards are made on the first visit to a tab and reused afterwards; building them again would
  // double the entries in cards and codes.
  if (!tab.cards.empty() || !tab.strip) return;
  const CharacterCatalog& cat = GameCharacters();
  std::vector<std::string> codes;
  if (heroTab)
    for (const CharacterData& c : cat.characters) codes.push_back(c.idHero);
  else
    for (const BoardData& b : cat.boards) codes.push_back(b.idSkis);
  vg::Object* content = tab.strip->content->gameObject();
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string code = codes[i];
    const float x = kCardGap + static_cast<float>(i) * (kCardSize + kCardGap);
    const std::string name = CardPrefix(heroTab) + code;
    // The handler holds its own copy of the code, since the local list of codes ends with this
    // call.
    ui::Button* card = ui::CreateButton(content, name, Layout::At({x, 0}, {kCardSize, kCardSize}, ui::kLeft), "",
                                        [this, code, heroTab] {
                                          heroTab ? ButtonHeroClick(code) : ButtonSkisClick(code);
                                        });
    card->gameObject()->GetComponent<ui::Image>()->texture = art::Rounded(static_cast<int>(kCardSize), static_cast<int>(kCardSize), 14);
    Icon(card->gameObject(), "Picked", Layout::At({0, 3}, {kCardSize - 20, 5}, ui::kBottom), art::Rounded(56, 5, 2), kGold);
    // Starts as a lock; ShowCards decides whether it shows and swaps the picture for a tick.
    Icon(card->gameObject(), "Badge", Layout::At({-3, -3}, {22, 22}, ui::kTopRight), LockIcon());
    tab.cards.push_back(card);
    tab.codes.push_back(code);
  }
  // The first gap plus one card and gap each: 5 cards make 428 and fit the 456 wide strip without
  // scrolling, 10 make 848.
  tab.strip->SetContentWidth(kCardGap + static_cast<float>(codes.size()) * (kCardSize + kCardGap));
}

// ---- picking, buying, selecting ---------------------------------------------------------------------

void PageConstructHero::ButtonHeroClick(const std::string& code) {
  heroes.chosen = code;
  LoadPreview();
  ShowValue(heroes, true);
  ShowCards(heroes, true);
}

void PageConstructHero::ButtonSkisClick(const std::string& code) {
  if (!GameCharacters().FindBoard(code)) return;  // nothing changes
  boards.chosen = code;
  // A newly picked board begins its turn from the resting position and not from wherever the last
  // one had got to.
  spin_ = 0;
  LoadPreview();
  ShowValue(boards, false);
  ShowCards(boards, false);
}

void PageConstructHero::ButtonCoinHeroClick() { BuyOrSelect(heroes, true); }
void PageConstructHero::ButtonCoinSkisClick() { BuyOrSelect(boards, false); }

void PageConstructHero::BuyOrSelect(Tab& tab, bool heroTab) {
  // While the error is up, further taps are ignored, without sound or another timer.
  if (tab.showError) return;
  Modules::PlayAudioClipFree(Modules::audioButton);
  const Choice choice = heroTab ? Economy::ChooseHero(tab.chosen) : Economy::ChooseBoard(tab.chosen);
  if (choice == Choice::notEnoughCoins) {
    ShowError(tab);
    return;
  }
  // Needed even with the BalanceChanged listener, because selecting an owned entry moves no coins
  // and would leave the button and badges as they were.
  ShowValue(tab, heroTab);
  ShowCards(tab, heroTab);
}

void PageConstructHero::ShowError(Tab& tab) {
  tab.showError = true;
  Localize(tab.textValue, AllLanguages::heroNotEnough);
  if (tab.textValue) tab.textValue->color = colorError;
  if (tab.valueIcon) tab.valueIcon->gameObject()->SetActive(false);
  if (tab.valueButton)
    if (auto* bg = tab.valueButton->gameObject()->GetComponent<ui::Image>()) bg->color = kBar;
  // The tab is a member of the page, so its address stays good for the delayed call, and OnDisable
  // cancels that call when the page goes.
  Tab* t = &tab;
  Invoke(1, [this, t] {
    // Cleared before ShowValue, which returns at once while the flag is set.
    t->showError = false;
    ShowValue(*t, t == &heroes);
  });
}

// What the value button says of the entry picked on a tab.
void PageConstructHero::ShowValue(Tab& tab, bool heroTab) {
  // Keeps the error readable for its full second, even when a coin change asks for a refresh
  // meanwhile.
  if (tab.showError) return;
  const CharacterCatalog& cat = GameCharacters();
  float price = 0;
  if (heroTab) {
    const CharacterData* c = cat.FindCharacter(tab.chosen);
    if (!c) return;  // the button keeps what it said
    price = c->costHero;
  } else {
    const BoardData* b = cat.FindBoard(tab.chosen);
    if (!b) return;
    price = b->costSkis;
  }
  const bool inUse = tab.chosen == (heroTab ? Modules::codeHeroUse : Modules::codeSkisUse);
  const bool owned = heroTab ? Economy::OwnsHero(tab.chosen) : Economy::OwnsBoard(tab.chosen);
  // Rounds halves to even just as the purchase does, so the price shown is the price charged: 2.5
  // reads 2 and costs 2.
  const int coins = static_cast<int>(std::nearbyint(price));
  // Only changes the looks. The button stays live, and a tap without enough coins leads to
  // ShowError.
  const bool affordable = Wallet::Amount(Balance::coins) >= coins;
  vg::Color bg = kGreen;
  vg::Color text = vg::Color::White();
  if (inUse) {
    Localize(tab.textValue, AllLanguages::heroSelected);
    bg = kGold;
    text = kDarkText;
  } else if (owned) {
    Localize(tab.textValue, AllLanguages::heroUnlocked);
  } else {
    ApplyFont(tab.textValue);
    SetText(tab.textValue, std::to_string(coins));
    if (!affordable) bg = kLocked;
  }
  if (tab.textValue) tab.textValue->color = text;
  if (tab.valueIcon) {
    // The icon goes with a price; "selected" and "unlocked" stand without one.
    tab.valueIcon->gameObject()->SetActive(!inUse && !owned);
    tab.valueIcon->texture = affordable ? art::Coin() : LockIcon();
    tab.valueIcon->color = affordable ? kGold : vg::Color::White();
  }
  if (tab.valueButton)
    if (auto* image = tab.valueButton->gameObject()->GetComponent<ui::Image>()) image->color = bg;
}

void PageConstructHero::ShowCards(Tab& tab, bool heroTab) {
  const std::string& inUse = heroTab ? Modules::codeHeroUse : Modules::codeSkisUse;
  for (size_t i = 0; i < tab.cards.size(); ++i) {
    ui::Button* card = tab.cards[i];
    const std::string& code = tab.codes[i];
    const bool picked = code == tab.chosen;
    if (auto* bg = card->gameObject()->GetComponent<ui::Image>()) bg->color = picked ? kCardPicked : kCardIdle;
    Show(card->gameObject()->Find("Picked"), picked);
    vg::Object* badge = card->gameObject()->Find("Badge");
    const bool owned = heroTab ? Economy::OwnsHero(code) : Economy::OwnsBoard(code);
    // An entry in use gets a tick and one not owned a lock; an owned entry that is not in use
    // shows no badge.
    Show(badge, code == inUse || !owned);
    if (badge)
      if (auto* img = badge->GetComponent<ui::Image>()) img->texture = code == inUse ? TickIcon() : LockIcon();
  }
}

// ---- the stage --------------------------------------------------------------------------------------

void PageConstructHero::ClearStage() {
  if (!Stage()) return;
  // Both tabs are emptied whichever is shown, as the models to remove belong to the tab being
  // left.
  for (Tab* t : {&heroes, &boards}) {
    for (vg::Object*& m : t->thumbnails)
      if (m) world().Destroy(m);
    t->thumbnails.clear();
  }
  if (preview_) world().Destroy(preview_);
  preview_ = nullptr;
  // Makes FixedUpdate start again from the first card.
  built_ = 0;
}

void PageConstructHero::LoadPreview() {
  if (!Stage()) return;
  const bool heroTab = heroTabShown();
  if (heroTab) {
    const CharacterData* who = GameCharacters().FindCharacter(heroes.chosen);
    // The old preview goes before the code is checked, so an unknown character leaves the stage
    // empty. The boards branch below checks first and keeps the old preview when the board is
    // unknown or has no template.
    if (preview_) world().Destroy(preview_);
    preview_ = nullptr;
    if (!who) return;
    HeroController* hero = MakeHero(world(), heroes.chosen, Stage()->root);
    if (!hero) return;
    preview_ = hero->gameObject();
    hero->CallAniMenu(hero->aniIdleMenu, 1, true);
    SetText(heroes.textNote, Described(AllLanguages::heroInfoHero, who->noteHero));
    return;
  }
  // The boards tab: the character picked rides the board picked.
  const BoardData* board = GameCharacters().FindBoard(boards.chosen);
  vg::Object* look = BoardTemplate(boards.chosen);
  if (!board || !look) return;
  if (preview_) world().Destroy(preview_);
  preview_ = nullptr;
  HeroController* hero = MakeHero(world(), heroes.chosen, Stage()->root);
  if (!hero) return;
  preview_ = hero->gameObject();
  // MakeHero built the hero with the board in use, so the picked board's template is set over it
  // before UseSkisForShow runs.
  hero->mySkis = look;
  hero->UseSkisForShow();
  hero->CallAniMenu(hero->aniRunSkis, 1, true);
  for (vg::Object* o : hero->listObjectHide)
    if (o) o->SetActive(false);
  SetText(boards.textNote, Described(AllLanguages::heroInfoHoverboard, board->noteSkis));
}

void PageConstructHero::FixedUpdate() {
  Tab& tab = Shown();
  // Building every model in one go would stall the page, so each physics step makes one until all
  // cards have had their turn.
  if (!Stage() || built_ >= static_cast<int>(tab.cards.size())) return;
  const bool heroTab = &tab == &heroes;
  const std::string& code = tab.codes[static_cast<size_t>(built_)];
  vg::Object* model = nullptr;
  if (heroTab) {
    if (HeroController* hero = MakeHero(world(), code, Stage()->root)) {
      hero->CallAniMenu(hero->aniIdleMenu, 1, true);
      model = hero->gameObject();
    }
  } else {
    model = world().Instantiate("Board" + code, Stage()->root);
  }
  // A model that could not be made is stored as null and the count still moves on, so it is not
  // tried again; LateUpdate passes over the empty slot.
  if (static_cast<size_t>(built_) < tab.thumbnails.size()) tab.thumbnails[static_cast<size_t>(built_)] = model;
  ++built_;
}

// A model's feet (or middle) at a screen point, as tall (or long) as `height` pixels.
void PageConstructHero::Place(vg::Object* model, vg::Vec2 at, float height, float modelHeight, float depth) {
  const vg::Vec2 size = ui::Canvas::ScreenSize();
  model->transform.SetPosition(Stage()->ScreenToStage(at, size, depth));
  // Turns pixels into a length at this depth and divides by the model's own size: if the height
  // asked for comes to 1.05 units, a 2.1 unit hero is scaled by 0.5. Position and length must use
  // the same depth, or the model misses its rect.
  const float k = Stage()->PixelsToLength(height, size, depth) / modelHeight;
  model->transform.localScale = {k, k, k};
}

void PageConstructHero::LateUpdate() {
  if (!Stage() || !isOpen()) return;
  // Unscaled, so the models keep turning when the game's time is stopped.
  const float dt = world().time.unscaledDeltaTime;
  // Wrapped at 360 so the angle stays small and keeps its precision however long the page is open.
  turn_ = std::fmod(turn_ + turnDegreesPerSecond * dt, 360.0f);
  // Brings the layout up to date before any screenRect is read; otherwise the models would trail
  // the cards while the strip scrolls.
  if (auto* canvas = gameObject()->GetComponentInChildren<ui::Canvas>()) canvas->UpdateLayout();
  // Screen pixels per 800th of the screen's height: on a screen 1600 high it is 2, and the 6 used
  // for the thumbnails becomes 12 pixels.
  const float pixels = ui::Canvas::ScreenSize().y / 800.0f;

  if (vg::Object* point = gameObject()->FindChildByName("PreviewPoint")) {
    if (auto* rt = ui::RectOf(point)) {
      const vg::Rect r = rt->screenRect();
      // The middle of the rect's lower edge; screen y grows downwards, so the bottom is r.y + r.h.
      const vg::Vec2 feet{r.x + r.w * 0.5f, r.y + r.h};
      if (preview_) {
        Place(preview_, feet, r.h, kHeroHeight, kPreviewDepth);
        // Place sets only position and scale, so the turn is applied separately. The 180 is the
        // same facing the thumbnails have.
        preview_->transform.SetLocalEulerAngles({0, 180 + turn_, 0});
        // The shadow's ground is moved to the feet, whose height changes with the screen's size.
        if (auto* shadow = preview_->GetComponent<vg::BlobShadow>()) shadow->groundHeight = preview_->transform.position().y;
      }
      if (Stage()->floor) {
        Place(Stage()->floor, feet, r.h * 0.55f, kHeroHeight, kPreviewDepth);
        // Lowers the floor a little below the feet, by a share of its scale so that the distance
        // looks the same on every screen.
        Stage()->floor->transform.localPosition.y -= 0.1f * Stage()->floor->transform.localScale.y;
      }
    }
  }

  Tab& tab = Shown();
  const bool heroTab = &tab == &heroes;
  spin_ = std::fmod(spin_ + spinDegreesPerSecond * dt, 360.0f);
  // The strip clips only its interface children. The models stand on the stage, so those whose
  // card has scrolled away are hidden by hand against this rect.
  const vg::Rect view = tab.strip ? ui::RectOf(tab.strip->gameObject())->screenRect() : vg::Rect{};
  for (size_t i = 0; i < tab.thumbnails.size() && i < tab.cards.size(); ++i) {
    vg::Object* model = tab.thumbnails[i];
    if (!model) continue;
    const vg::Rect r = ui::RectOf(tab.cards[i]->gameObject())->screenRect();
    const float cx = r.x + r.w * 0.5f;
    // Goes by the card's centre: a card cut by the edge keeps its model until more than half of it
    // is out.
    const bool inView = cx >= view.x && cx <= view.x + view.w;
    if (model->activeSelf() != inView) model->SetActive(inView);
    if (!inView) continue;
    if (heroTab) {
      // Feet just above the card's lower edge. On a screen 800 high, a card 76 pixels tall gets a
      // hero of about 65 pixels standing 6 up, which ends at 71 and stays inside the card.
      Place(model, {cx, r.y + r.h - 6 * pixels}, r.h * 0.86f, kHeroHeight, kThumbnailDepth);
      model->transform.SetLocalEulerAngles({0, 180, 0});
    } else {
      // Boards are fitted by length to the card's width and centred, where heroes are fitted by
      // height and stand on their feet.
      Place(model, {cx, r.y + r.h * 0.5f}, r.w * 0.9f, kBoardLength, kThumbnailDepth);
      const bool picked = tab.codes[i] == tab.chosen;
      // Deck towards the camera, lying across the card; the picked one turns on its deck.
      model->transform.localRotation =
          vg::Quat::Euler({0, 0, 35}) * vg::Quat::Euler({-70, 0, 0}) * vg::Quat::Euler({0, picked ? spin_ : 0, 0});
    }
  }
}

void PageConstructHero::RefreshValue() {
  const bool heroTab = heroTabShown();
  ShowValue(Shown(), heroTab);
  ShowCards(Shown(), heroTab);
}

void PageConstructHero::OnDisable() {
  // Also drops the timer that ends an error, which is why showError is cleared by hand on the next
  // line; left set, the value button would ignore taps after the page is opened again.
  CancelInvoke();
  heroes.showError = boards.showError = false;
  // Hidden now, destroyed when the page opens again: the scene may be ending, and the stage
  // then goes with everything on it.
  if (Stage()) {
    for (Tab* t : {&heroes, &boards})
      for (vg::Object* m : t->thumbnails)
        if (m) m->SetActive(false);
    if (preview_) preview_->SetActive(false);
  }
  // Runs only if this page took the stage into use, so disabling a page that was never opened
  // releases nothing.
  if (usingStage_ && Stage()) Stage()->Use(false);
  usingStage_ = false;
  Screen::OnDisable();
}

// The handle leads to a pointer that may itself be null, so both are checked, and callers have to
// test the result each time.
ShowStage* PageConstructHero::Stage() const { return stage_ ? *stage_ : nullptr; }

// ---- layout -----------------------------------------------------------------------------------------

namespace {

void BuildTab(PageConstructHero* page, PageConstructHero::Tab& tab, vg::Object* root, bool heroTab) {
  const char* key = heroTab ? "Hero" : "Board";
  tab.tabButton = Button(root, heroTab ? "ButtonTabHeroes" : "ButtonTabBoards",
                         Layout::At({heroTab ? -114.0f : 114.0f, -70}, {220, 54}, ui::kTop), kBar,
                         [page, heroTab] { heroTab ? page->ButtonBuyHeroClick(true) : page->ButtonBuySkisClick(true); },
                         false);
  tab.tabLabel = ButtonLabel(tab.tabButton);

  tab.panel = ui::CreateRect(root, std::string("Panel") + key, Layout::Fill());
  const Layout noteBox = Layout::At({14, -140}, {196, 300}, ui::kTopLeft);
  vg::Object* note = ui::CreateImage(tab.panel, "NoteCard", noteBox, kBar, RoundFor(noteBox, 16))->gameObject();
  tab.textNote = Label(note, "Note", Layout::Fill(12, 12, 12, 12), 17, vg::Color::White(), vg::HAlign::Left, false, true);
  tab.textNote->style.valign = vg::VAlign::Top;
  tab.textNote->style.lineSpacing = 1.15f;

  tab.valueButton = Button(tab.panel, heroTab ? "ButtonValueHero" : "ButtonValueBoard",
                           Layout::At({0, 196}, {250, 60}, ui::kBottom), kGreen,
                           [page, heroTab] { heroTab ? page->ButtonCoinHeroClick() : page->ButtonCoinSkisClick(); }, false);
  tab.valueIcon = Icon(tab.valueButton->gameObject(), "Icon", Layout::At({18, 0}, {30, 30}, ui::kLeft), art::Coin(), kGold);
  tab.textValue = ButtonLabel(tab.valueButton);
  tab.textValue->style.size = 26;

  // The strip is 84 high for cards of 76, which leaves 4 above and below.
  tab.strip = econui::CreateHorizontalStrip(tab.panel, heroTab ? "StripHeroes" : "StripBoards",
                                            Layout::At({0, 100}, {456, 84}, ui::kBottom), {0, 0, 0, 0.28f});
}

}  // namespace

Screen* BuildCharacters(const ScreenPlace& place) {
  ShowStage::Handle stage = ShowStage::Get(place.world);  // before the page: it outlives it
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "HeroConstruct", &root);
  auto* page = container->AddComponent<PageConstructHero>();
  page->SetStage(stage);
  page->top = econui::BuildTopBar(root);
  // Where the preview's feet are and how tall it stands: the stage shows through here.
  ui::CreateRect(root, "PreviewPoint",
                 Layout::At({page->pointShowHero.x - 240, -(page->pointShowHero.y - page->heightShowHero)},
                            {10, page->heightShowHero}, ui::kTop));
  BuildTab(page, page->heroes, root, true);
  BuildTab(page, page->boards, root, false);
  // The tabs' panels cover the same area, so one starts hidden; this also makes heroTabShown true
  // before the first OpenTab.
  page->boards.panel->SetActive(false);
  page->bottom = econui::BuildBottomButtons(root, "ButtonHero", page);
  // Prices turn from locked to buyable (and back) as coins change.
  page->Listen<events::BalanceChanged>([page](const events::BalanceChanged& e) {
    // A closed page ignores the change, because CallStart shows all of this afresh on opening.
    if (!page->isOpen() || e.balance != Balance::coins) return;
    page->top.Show(false);
    page->RefreshValue();
  });
  return page;
}

}  // namespace velgrim
