#include "game/scores/page_achievement.h"

#include <cmath>
#include <string>

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/board_list.h"
#include "game/scores/board_names.h"
#include "game/scores/hero_stage.h"
#include "game/services/social_network.h"
#include "game/social/facebook_controller.h"
#include "game/state/loading/ads.h"
#include "game/state/loading/loading_components.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"
#include "game/ui/helpers/effect_up_score.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

namespace {

constexpr const char* kShopScreen = "Shop";
const vg::Color kTabOn{1.0f, 0.8f, 0.2f, 1};
const vg::Color kTabOff{0.16f, 0.2f, 0.34f, 1};
const vg::Color kTabInkOn{0.08f, 0.1f, 0.18f, 1};
const vg::Color kTabInkOff{0.75f, 0.8f, 0.9f, 1};

}  // namespace

PageAchievement::~PageAchievement() { *alive_ = false; }

const PageAchievement::BoardTab& PageAchievement::board(Tab t) const {
  return t == Tab::friends ? friends : t == Tab::country ? country : multiplayer;
}
PageAchievement::BoardTab& PageAchievement::boardOf(Tab t) {
  return t == Tab::friends ? friends : t == Tab::country ? country : multiplayer;
}

// ---------------------------------------------------------------- opening

void PageAchievement::ChangeAllLanguage() {
  Localize(textPlay, AllLanguages::menuPlay);
  Localize(textHome, AllLanguages::playGoHome);
  Localize(textShop, AllLanguages::menuShop);
  Localize(textScore, AllLanguages::topScore);
  Localize(textDoubleCoin, AllLanguages::topDoubleCoin);
  Localize(friends.tabLabel, AllLanguages::topTopFriend);
  Localize(country.tabLabel, AllLanguages::topTopCountry);
  Localize(multiplayer.tabLabel, AllLanguages::topTopMultiplayer);
  Localize(textLoginFB, AllLanguages::topLoginFacebook);
  ApplyFont(textNoteBonus, FontKind::Body);
  SetText(textNoteBonus, Tr(AllLanguages::topNoteGetStart) + " " + std::to_string(FacebookController::kLoginBonusCoins) + " " +
                             Tr(AllLanguages::topNoteGetEnd));
}

void PageAchievement::CallStart() {
  ++visit_;
  ChangeAllLanguage();
  CancelInvoke();  // a blink, the friends steps or a score check of an earlier visit
  videoPending_ = false;
  paidByVideo_ = 0;

  // Right after a run the run's score and coins count up and the video may double the coins.
  const bool afterRun = Modules::showScorePlay;
  doubleArmed_ = afterRun && Modules::coinPlayer > 0;
  if (doubleCoin) doubleCoin->interactable = doubleArmed_;
  blinkB_ = false;
  SetDoubleCoinLook(false);
  if (doubleArmed_) BlinkDoubleCoin();

  SetText(textKey, std::to_string(Modules::totalKey));
  SetText(textCoin, std::to_string(Modules::totalCoin));
  const float score = afterRun ? Modules::scorePlayer : Modules::totalScore;
  const float coins = static_cast<float>(afterRun ? Modules::coinPlayer : Modules::totalCoin);
  if (countScore) countScore->StartEffect(static_cast<float>(RoundHalfToEven(score)));
  if (countCoin) countCoin->StartEffect(coins);

  // After a run the hero stands stunned by its crash; from the menu it idles.
  if (stage) stage->ShowHero(afterRun ? &HeroController::aniOhNoMenu : &HeroController::aniIdleMenu);
  Modules::showScorePlay = false;

  for (BoardTab* b : {&country, &multiplayer}) {
    ShowLoading(*b, b->list == nullptr);
    ShowOwnRow(*b);
  }
  StartFriends();
  ShowTab(tab_);
  if (ScreenStack* screens = ScreenStack::Current()) Show(buttonShop, screens->Has(kShopScreen));

  // The best score goes to the server first; the boards come once it was accepted.
  if (Shown(container)) {
    const uint64_t visit = visit_;
    scores.StartPostAndCheck(*this, [this, visit] {
      if (visit == visit_ && Shown(container)) FetchBoards();
    });
  }
}

void PageAchievement::FetchBoards() {
  const uint64_t visit = visit_;
  StartRoutine(scores.GetScoreCountry([this, visit](const std::optional<Board>& reply) {
    if (visit == visit_) StartRoutine(TakeBoardInItsFrame(country, reply, true, visit));
  }));
  StartRoutine(scores.GetDataMultiplayer([this, visit](const std::optional<Board>& reply) {
    if (visit == visit_) StartRoutine(TakeBoardInItsFrame(multiplayer, reply, false, visit));
  }));
}

// The two boards mostly answer together; each is built in a frame of its own, so no frame
// carries both.
vg::Routine PageAchievement::TakeBoardInItsFrame(BoardTab& b, std::optional<Board> reply, bool noBoardShowsLoading,
                                                 uint64_t visit) {
  while (world().time.frameCount == lastBuildFrame_) co_await vg::NextFrame();
  if (visit != visit_) co_return;
  lastBuildFrame_ = world().time.frameCount;
  TakeBoard(b, reply, noBoardShowsLoading);
}

void PageAchievement::OnDisable() {
  // Every pending step of the page ends with it: the blink, the friends steps, the check.
  CancelInvoke();
  ++visit_;
  Screen::OnDisable();
}

// ---------------------------------------------------------------- boards

void PageAchievement::ShowLoading(BoardTab& b, bool on) {
  Show(b.loading, on);
  if (on && b.loadingText && Shown(b.loading)) b.loadingText->CallStart();
}

void PageAchievement::DropList(BoardTab& b) {
  if (b.listAlive) *b.listAlive = false;  // its pictures still on the way go nowhere
  b.listAlive.reset();
  if (b.list) world().Destroy(b.list->gameObject());
  b.list = nullptr;
}

void PageAchievement::TakeBoard(BoardTab& b, const std::optional<Board>& reply, bool noBoardShowsLoading) {
  // A board cut short by a broken row is not shown at all.
  if (!reply || !reply->complete) {
    if (!noBoardShowsLoading) return;
    DropList(b);
    b.shown = {};
    b.ownIndex = -1;
    ShowLoading(b, true);
    ShowOwnRow(b);
    return;
  }
  ++b.replies;
  DropList(b);
  b.shown = *reply;
  const bool race = &b == &multiplayer;
  const bool onFriends = &b == &friends;
  if (race) {
    const std::optional<OwnRow> own = OwnRowOnRaceBoard();
    b.ownIndex = own ? FindOwnRow(b.shown, *own) : -1;
  } else if (onFriends) {
    b.ownIndex = -1;
    const std::string self = SocialNetwork().CurrentUserId();
    for (size_t i = 0; i < b.shown.rows.size() && !self.empty(); ++i)
      if (b.shown.rows[i].avatar == self) b.ownIndex = static_cast<int>(i);
  } else {
    b.ownIndex = FindOwnRow(b.shown, OwnRowOnScoreBoard());
  }

  BoardListSetup setup;
  setup.parent = b.container;
  setup.layout = Layout::Fill(0, onFriends ? 60.0f : 0.0f, 0, onFriends ? 0.0f : 60.0f);
  setup.ownIndex = b.ownIndex;
  if (Shown(container)) {
    // A fresh picture list for the board, held by the page (the client's lists for the server's
    // boards) for as long as its rows show them. The downloads run on the page, so a tab hidden
    // meanwhile still gets its pictures; a list replaced first gets none.
    auto pictures = std::make_shared<AvatarList>(b.shown.rows.size());
    (onFriends ? friendsPictures_ : race ? scores.listAvatarMultiPlayer : scores.listAvatarCountry) = pictures;
    b.listAlive = std::make_shared<bool>(true);
    std::weak_ptr<bool> alive = b.listAlive;
    auto show = [alive](ui::Image* avatar) {
      return [alive, avatar](const AvatarPicture& picture) {
        auto on = alive.lock();
        if (!on || !*on || !picture) return;
        avatar->texture = picture->id();
        avatar->uv = {0, 0, 1, 1};
      };
    };
    if (onFriends) {
      // The network's pictures come through its own requests, answered from its pump.
      setup.loadAvatar = [pictures, show](const BoardRow& row, int index, ui::Image* avatar) {
        if (row.avatar == "Null" || !avatar) return;
        SocialNetwork().GraphRequest(graph::FriendPicture(row.avatar), GraphMethod::Get, {},
                                     [pictures, index, shown = show(avatar)](const GraphResult& r) {
          if (!r.ok() || !r.picture || r.picture->empty()) return;
          auto picture = std::make_shared<const AvatarTexture>(CropLowerLeft(*r.picture));
          if (static_cast<size_t>(index) < pictures->size()) (*pictures)[static_cast<size_t>(index)] = picture;
          shown(picture);
        });
      };
    } else {
      setup.loadAvatar = [this, pictures, show](const BoardRow& row, int index, ui::Image* avatar) {
        if (avatar) StartAvatarDownload(*this, row.avatar, index, pictures, show(avatar));
      };
    }
  }
  b.list = BuildBoardList(b.shown, setup);
  ShowLoading(b, false);
  ShowOwnRow(b);
}

void PageAchievement::ShowOwnRow(BoardTab& b) {
  if (!b.ownRow) return;
  const bool onFriends = &b == &friends;
  if (onFriends && !SocialNetwork().IsLoggedIn()) {
    Show(b.ownRow, false);
    return;
  }
  Show(b.ownRow, true);
  BoardRow me;
  me.name = Modules::fbName;
  me.avatar = Modules::fbLinkAvatar;
  if (&b == &multiplayer)
    me.value = b.ownIndex >= 0 ? b.shown.rows[static_cast<size_t>(b.ownIndex)].value : std::to_string(Modules::totalWin);
  else
    me.value = ScoreText(Modules::totalScore);
  me.rank = b.ownIndex >= 0 ? b.ownIndex + 1 : (onFriends ? 1 : 0);
  FillBoardRow(b.ownRow, me, 0, true);
  // Outside the board's top rows the player has no rank to show.
  if (me.rank == 0) SetText(b.ownRow->Find("Index"), "-");
  if (vg::Object* a = b.ownRow->Find("Avatar"))
    if (auto* img = a->GetComponent<ui::Image>(); img && Modules::fbMyAvatar != vg::kNoTexture)
      img->texture = Modules::fbMyAvatar;
}

// ---------------------------------------------------------------- friends

void PageAchievement::StartFriends() {
  const bool in = SocialNetwork().IsLoggedIn();
  Show(panelFBLogin, !in);
  ShowLoading(friends, in && !friends.list);
  ShowOwnRow(friends);
  if (!in) {
    // Until the player logs in, look again every second while the page shows.
    Invoke(1, [this] { StartFriends(); });
    return;
  }
  const uint64_t visit = visit_;
  std::weak_ptr<bool> alive = alive_;
  friendsScores_.Start([this, visit, alive](const std::optional<Board>& reply) {
    if (alive.expired() || visit != visit_) return;
    TakeBoard(friends, reply, false);
  });
}

void PageAchievement::ButtonLoginFacebook() {
  std::weak_ptr<bool> alive = alive_;
  // The game's login: the profile, and the bonus of a first login, whose coins show here.
  FacebookController::FBlogin([this, alive](bool loggedIn) {
    if (alive.expired() || !loggedIn) return;
    if (Shown(container)) {
      SetText(textCoin, std::to_string(Modules::totalCoin));
      CancelInvoke();
      StartFriends();
    }
  });
}

// ---------------------------------------------------------------- tabs

void PageAchievement::ShowTab(Tab t) {
  tab_ = t;
  for (Tab each : {Tab::friends, Tab::country, Tab::multiplayer}) {
    BoardTab& b = boardOf(each);
    const bool on = each == t;
    Show(b.container, on);
    if (b.tabButton)
      if (auto* img = b.tabButton->gameObject()->GetComponent<ui::Image>()) img->color = on ? kTabOn : kTabOff;
    if (b.tabLabel) b.tabLabel->color = on ? kTabInkOn : kTabInkOff;
  }
  // A loading text shown again starts its dots again.
  ShowLoading(boardOf(t), Shown(boardOf(t).loading));
}

// ---------------------------------------------------------------- double coins

void PageAchievement::SetDoubleCoinLook(bool blinkB) {
  if (doubleCoinImage) doubleCoinImage->color = blinkB ? colorBlinkCoinB : colorBlinkCoinA;
  if (textDoubleCoin) textDoubleCoin->color = blinkB ? colorBlinkTextB : colorBlinkTextA;
  if (doubleCoinIcon) doubleCoinIcon->color = blinkB ? colorBlinkTextB : colorBlinkCoinB;
}

void PageAchievement::BlinkDoubleCoin() {
  blinkB_ = !blinkB_;
  SetDoubleCoinLook(blinkB_);
  Invoke(0.5f, [this] { BlinkDoubleCoin(); });
}

void PageAchievement::DoubleCoins() {
  if (!doubleArmed_ || videoPending_) return;
  videoPending_ = true;
  Modules::itemBonusViewAds = "DoubleCoins";
  std::weak_ptr<bool> alive = alive_;
  const uint64_t visit = visit_;
  Ads().ShowRewardedVideo([this, alive, visit](bool watched) {
    if (alive.expired()) return;
    videoPending_ = false;
    // A video that ends after the page was left pays nothing.
    if (visit != visit_) return;
    CallReward(watched);
  });
}

void PageAchievement::CallReward(bool obj) {
  if (!Shown(container) || !obj || !doubleArmed_) return;
  doubleArmed_ = false;
  const int runCoins = Modules::coinPlayer;
  if (Wallet::Grant(Balance::coins, runCoins)) paidByVideo_ += runCoins;
  SetText(textCoin, std::to_string(Modules::totalCoin));
  if (countCoin) countCoin->StartEffect(static_cast<float>(runCoins) * 2);
  CancelInvoke();  // the blink; the friends steps start again below
  blinkB_ = false;
  SetDoubleCoinLook(false);
  if (doubleCoin) doubleCoin->interactable = false;
  if (!SocialNetwork().IsLoggedIn()) Invoke(1, [this] { StartFriends(); });
}

// ---------------------------------------------------------------- leaving

void PageAchievement::LeavePage(bool play) {
  if (play) {
    Modules::PlayAudioClipFree(Modules::audioTapPlay);
    Modules::autoTapPlay = true;
  }
  Modules::showScorePlay = false;
  // The main page resets and, after Play, starts the next run by itself.
  Publish(events::MainPageRequested{});
}

void PageAchievement::ButtonPlayClick() { LeavePage(true); }
void PageAchievement::ButtonGoHomeClick() { LeavePage(false); }

void PageAchievement::ButtonShopClick() {
  ScreenStack* screens = ScreenStack::Current();
  if (!screens || !screens->Has(kShopScreen)) return;
  Hide();
  screens->Open(kShopScreen);
}

// ---------------------------------------------------------------- layout

namespace {

using namespace flowui;

ui::Text* PageButton(vg::Object* parent, const char* name, const Layout& l, vg::Color c, vg::TextureId icon,
                     std::function<void()> onClick, vg::Object** made = nullptr) {
  ui::Button* b = Button(parent, name, l, c, std::move(onClick));
  if (made) *made = b->gameObject();
  ui::Text* label = ButtonLabel(b);
  if (icon != vg::kNoTexture) {
    Icon(b->gameObject(), "Icon", Layout::At({12, 0}, {30, 30}, ui::kLeft), icon);
    ui::RectOf(label->gameObject())->Apply(Layout::Fill(46, 4, 10, 4));
  }
  label->style.size = 24;
  return label;
}

void BuildTab(vg::Object* tabs, vg::Object* boards, PageAchievement::BoardTab& b,
              const char* button, const char* name, int column, std::function<void()> onClick) {
  const float w = 148, gap = 8;
  const Layout l = Layout::At({10 + column * (w + gap), 0}, {w, 48}, ui::kLeft);
  b.tabButton = Button(tabs, button, l, kTabOff, std::move(onClick));
  b.tabLabel = ButtonLabel(b.tabButton);
  b.tabLabel->style.size = 18;
  b.container = ui::CreateRect(boards, name, Layout::Fill());
  // The no-content state: the loading text in the middle of the tab.
  vg::Object* loading = ui::CreateRect(b.container, "PanelLoading", Layout::At({0, 0}, {300, 120}));
  Icon(loading, "Ring", Layout::At({0, 24}, {54, 54}), art::Ring(), kGold);
  ui::Text* text = Label(loading, "TextLoading", Layout::At({0, -34}, {300, 40}), 24, kSoft);
  b.loading = loading;
  b.loadingText = text->gameObject()->AddComponent<TextLoading>();
  b.loadingText->textLoading = text;
  Pulse(loading->Find("Ring"), 1.0f, 0.12f);
}

}  // namespace

Screen* BuildLeaderboards(const ScreenPlace& place) {
  RegisterBoardRowTemplate();
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "Achievement", &root);
  auto* page = container->AddComponent<PageAchievement>();
  page->container = container;

  // The hero stands on the show stage, left of the score; the boards lie on a darker ground.
  ui::CreateImage(root, "Shade", Layout::Fill(0, 330, 0, 0), {0.03f, 0.05f, 0.1f, 0.9f});
  page->stage = container->AddComponent<HeroStage>();
  page->stage->stage = ShowStage::Get(place.world);
  page->stage->point = ui::CreateRect(root, "HeroPoint", Layout::At({22, -84}, {190, 226}, ui::kTopLeft));

  vg::Object* bar = ui::CreateImage(root, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  page->textCoin = Counter(bar, "Coins", 60, art::Coin(), kGold, {34, 34});
  page->textKey = Counter(bar, "Keys", 270, art::Key(), kKey, {48, 24});

  // The run's score and coins, and the double-coins button, beside the hero.
  const Layout cardBox = Layout::At({-12, -72}, {236, 246}, ui::kTopRight);
  vg::Object* card = Card(root, "ScoreCard", cardBox);
  page->textScore = Label(card, "TextScore", Layout::TopRow(16, 30, 12, 12), 22, kSoft);
  page->textHighScore = Label(card, "TextHighScore", Layout::TopRow(46, 64, 10, 10), 52, vg::Color::White());
  page->countScore = page->textHighScore->gameObject()->AddComponent<EffectUpScore>();
  Icon(card, "CoinIcon", Layout::At({38, -134}, {34, 34}, ui::kTop), art::Coin(), kGold);
  page->textHighCoin = Label(card, "TextHighCoin", Layout::At({-52, -134}, {118, 44}, ui::kTop), 34, kGold,
                             vg::HAlign::Left);
  // The coin icon sits left of the number on screen in every language.
  ui::RectOf(card->Find("CoinIcon"))->Apply(Layout::At({-78, -134}, {34, 34}, ui::kTop));
  ui::RectOf(page->textHighCoin->gameObject())->Apply(Layout::At({18, -134}, {120, 44}, ui::kTop));
  page->countCoin = page->textHighCoin->gameObject()->AddComponent<EffectUpScore>();
  const Layout dbl = Layout::At({0, 16}, {208, 58}, ui::kBottom);
  page->doubleCoin = Button(card, "ButtonDoubleCoin", dbl, vg::Color::White(), [page] { page->DoubleCoins(); });
  page->doubleCoinImage = page->doubleCoin->gameObject()->GetComponent<ui::Image>();
  page->doubleCoinIcon = Icon(page->doubleCoin->gameObject(), "Icon", Layout::At({12, 0}, {30, 30}, ui::kLeft),
                              art::Play(), page->colorBlinkCoinB);
  page->textDoubleCoin = ButtonLabel(page->doubleCoin);
  ui::RectOf(page->textDoubleCoin->gameObject())->Apply(Layout::Fill(46, 4, 10, 4));
  page->textDoubleCoin->style.size = 22;

  // The boards: tabs, then the tab's list with the player's own line.
  vg::Object* tabs = ui::CreateRect(root, "Tabs", Layout::TopRow(340, 52));
  vg::Object* boards = ui::CreateRect(root, "Boards", Layout::TopRow(400, 310, 10, 10));
  BuildTab(tabs, boards, page->friends, "ButtonTopFriend", "TopFriend", 0, [page] { page->ButtonTopFacebookClick(); });
  BuildTab(tabs, boards, page->country, "ButtonTopCountry", "TopCountry", 1, [page] { page->ButtonTopCountryClick(); });
  BuildTab(tabs, boards, page->multiplayer, "ButtonTopMultiplayer", "TopMultiplayer", 2,
           [page] { page->ButtonTopMultiplayerClick(); });
  page->friends.ownRow = BuildBoardRow(page->friends.container, Layout::TopRow(0, kBoardRowHeight));
  // Along the bottom of the tab, the full width.
  const Layout bottomRow{{0, 0}, {1, 0}, {0.5f, 0}, {0, 2}, {0, kBoardRowHeight}};
  for (PageAchievement::BoardTab* b : {&page->country, &page->multiplayer})
    b->ownRow = BuildBoardRow(b->container, bottomRow);

  // Not logged in: the login prompt in place of the friends' list.
  const Layout loginBox = Layout::At({0, 0}, {380, 200});
  vg::Object* login = Card(page->friends.container, "PanelFBLogin", loginBox);
  page->panelFBLogin = login;
  page->textNoteBonus = Label(login, "TextNoteBonus", Layout::TopRow(30, 70, 20, 20), 24, kGold, vg::HAlign::Center,
                              false, true);
  ui::Button* fb = Button(login, "ButtonLoginFacebook", Layout::At({0, 24}, {300, 60}, ui::kBottom),
                          {0.23f, 0.35f, 0.6f, 1}, [page] { page->ButtonLoginFacebook(); });
  page->textLoginFB = ButtonLabel(fb);
  page->textLoginFB->style.size = 22;

  // Home, the shop and a new run.
  vg::Object* buttons = ui::CreateRect(root, "Buttons", Layout::At({0, 16}, {460, 66}, ui::kBottom));
  page->textHome = PageButton(buttons, "ButtonResultHome", Layout::At({0, 0}, {140, 62}, ui::kLeft), kBlue, art::Home(),
                              [page] { page->ButtonGoHomeClick(); });
  page->textShop = PageButton(buttons, "ButtonAchievementShop", Layout::At({150, 0}, {130, 62}, ui::kLeft),
                              {0.55f, 0.32f, 0.86f, 1}, art::Coin(), [page] { page->ButtonShopClick(); },
                              &page->buttonShop);
  page->textPlay = PageButton(buttons, "ButtonResultPlay", Layout::At({0, 0}, {170, 62}, ui::kRight), kGreen,
                              art::Play(), [page] { page->ButtonPlayClick(); });
  return page;
}

}  // namespace velgrim
