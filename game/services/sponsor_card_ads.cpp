/*
 * Puts up a full-screen card in place of a rewarded video and reports whether it stayed up for the
 * whole countdown. ShowRewardedVideo builds the card and hands it the asker's callback; the card
 * counts in Update and ends through Close or OnDestroy, which meet in End. Service and card hold
 * plain pointers to each other, so whichever goes first clears the other's: Finished drops the
 * card, and the service's destructor drops itself from the card.
 */
#include "game/services/sponsor_card_ads.h"

#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/ui/all_languages.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

namespace {
// Above the pages (5) and the dialogs (10).
constexpr int kCardCanvasOrder = 100;
constexpr int kBackPriority = 100;
}  // namespace

// The card on screen: counts the seconds down on real time and ends once, by its close
// button, the back key or its world going.
class SponsorCard : public vg::Component {
 public:
  SponsorCardAds* service = nullptr;
  std::function<void(bool)> done;
  float seconds = 5;
  ui::Image* ring = nullptr;
  ui::Text* count = nullptr;
  ui::Text* note = nullptr;

  void Awake() override {
    if ((input_ = world().GetSubsystem<vg::Input>()))
      backListener_ = input_->AddBackListener(
          [this] {
            Close();
            return true;
          },
          kBackPriority);
    Show();
  }

  // Once watched_ is set the counting stops and the answer stays true, however late the card is
  // closed. Unscaled time keeps the countdown going while the game's own time is slowed or
  // stopped.
  void Update() override {
    if (watched_) return;
    elapsed_ += world().time.unscaledDeltaTime;
    if (elapsed_ >= seconds) {
      watched_ = true;
      Localize(note, AllLanguages::adsRewardEarned, FontKind::Body);
    }
    Show();
  }

  void Close() {
    if (closed_) return;
    // Set before Destroy, so a second press or back key that comes in during the teardown returns
    // at once.
    closed_ = true;
    world().Destroy(gameObject());
    End();
  }

  // Also the way out when the world goes without a Close: the asker then still gets its answer,
  // with watched_ as it stands. After a Close, ended_ turns this End into a no-op.
  void OnDestroy() override {
    if (input_ && backListener_) input_->RemoveListener(backListener_);
    backListener_ = 0;
    End();
  }

 private:
  // With 5 seconds and 2 gone, left is 3 and the ring is 3 / 5 = 0.6 full. The number rounds up,
  // so 4.2 left reads 5 and the check mark comes only at zero.
  void Show() {
    const float left = std::max(0.0f, seconds - elapsed_);
    if (ring) ring->fillAmount = seconds > 0 ? left / seconds : 0;
    const int whole = static_cast<int>(std::ceil(left));
    // The text is rewritten only when the whole number changes; shown_ starts at -1 so that the
    // first call writes it.
    if (whole != shown_) {
      shown_ = whole;
      SetText(count, whole > 0 ? std::to_string(whole) : std::string("\u2713"));
    }
  }
  // Tells the service and the asker once.
  void End() {
    if (ended_) return;
    ended_ = true;
    // The service goes first: Finished clears card_, so the asker's callback may ask for another
    // video straight away without being refused.
    if (service) service->Finished(watched_);
    if (auto d = std::move(done)) d(watched_);
  }

  float elapsed_ = 0;
  int shown_ = -1;
  bool watched_ = false;
  bool closed_ = false;
  bool ended_ = false;
  vg::Input* input_ = nullptr;
  vg::ListenerId backListener_ = 0;
};

namespace {

SponsorCard* BuildCard(vg::World& world, SponsorCardAds* service, float seconds) {
  using namespace flowui;
  vg::World::BuildScope scope(world);
  ui::Canvas* canvas = ui::CreateCanvas(world, "SponsorCard", kCardCanvasOrder);
  vg::Object* root = canvas->gameObject();
  auto* card = root->AddComponent<SponsorCard>();
  card->service = service;
  card->seconds = seconds;
  // Opaque and taking every press: nothing of the game shows or answers below it.
  ui::CreateImage(root, "Backdrop", Layout::Fill(), {0.04f, 0.05f, 0.1f, 1});

  const Layout tagBox = Layout::At({16, -16}, {170, 36}, ui::kTopLeft);
  vg::Object* tag = ui::CreateImage(root, "Tag", tagBox, {1, 1, 1, 0.14f}, RoundFor(tagBox, 18))->gameObject();
  Localize(Label(tag, "Text", Layout::Fill(8, 2, 8, 2), 16, kSoft), AllLanguages::adsSponsored);

  vg::Object* panel = Card(root, "Card", Layout::At({0, 70}, {400, 400}));
  ui::Text* name = Label(panel, "GameName", Layout::TopRow(26, 50, 16, 16), 32, kGold);
  ApplyFont(name);
  SetText(name, AllLanguages::gameName);
  vg::Object* art = ui::CreateRect(panel, "Art", Layout::At({0, 30}, {300, 140}));
  for (int i = 0; i < 3; ++i)
    Icon(art, ("Coin" + std::to_string(i)).c_str(), Layout::At({-80.0f + i * 80.0f, 46}, {40, 40}), art::Coin(), kGold);
  Icon(art, "Board", Layout::At({0, -22}, {150, 75}), art::Board(), kBoardTint);
  Pulse(art, 1.6f, 0.06f);
  ui::Text* house = Label(panel, "Note", Layout::Fill(28, 250, 28, 40), 22, vg::Color::White(), vg::HAlign::Center,
                          false, true);
  Localize(house, AllLanguages::adsHouseNote, FontKind::Body);

  const Layout ringBox = Layout::At({0, 130}, {110, 110}, ui::kBottom);
  // Track and countdown share one box, so the faint ring shows where the gold one has run out.
  // Neither takes presses.
  ui::CreateImage(root, "RingTrack", ringBox, {1, 1, 1, 0.12f}, art::Ring())->raycastTarget = false;
  ui::Image* ring = ui::CreateImage(root, "Countdown", ringBox, kGold, art::Ring());
  ring->raycastTarget = false;
  // The radial fill is what gives fillAmount its meaning in Show; with another fill the ring would
  // not run round from the top.
  ring->fill = ui::Image::Fill::Radial360;
  ring->fillOrigin = ui::Image::Origin::Top;
  card->ring = ring;
  card->count = Label(root, "Seconds", ringBox, 40, vg::Color::White());
  card->note = Label(root, "Status", Layout::At({0, 70}, {440, 40}, ui::kBottom), 20, kSoft, vg::HAlign::Center, false);
  Localize(card->note, AllLanguages::adsWatchToEnd, FontKind::Body);

  ui::Button* close = Button(root, "ButtonSponsorClose", Layout::At({-14, -14}, {52, 52}, ui::kTopRight), kRed,
                             [card] { card->Close(); });
  ButtonLabel(close)->SetText("X");
  return card;
}

}  // namespace

void SponsorCardAds::ShowRewardedVideo(std::function<void(bool)> done) {
  vg::World* world = vg::World::CurrentOrNull();
  if (!initialized_ || !world || card_) {
    if (done) done(false);
    return;
  }
  // Counted as soon as the card goes up, which is why rewardedClosedEarly takes off one while it
  // shows: 3 shown, 1 completed and 1 still up leaves 1 closed early.
  ++rewardedShown_;
  card_ = BuildCard(*world, this, seconds);
  card_->done = std::move(done);
}

SponsorCardAds::~SponsorCardAds() {
  // A card still up outlives the service it reported to.
  if (card_) card_->service = nullptr;
}

vg::Object* SponsorCardAds::card() const { return card_ ? card_->gameObject() : nullptr; }

void SponsorCardAds::Close() {
  if (card_) card_->Close();
}

void SponsorCardAds::Finished(bool watched) {
  card_ = nullptr;
  if (watched) ++rewardedCompleted_;
}

SponsorCardAds* DesktopAds() { return dynamic_cast<SponsorCardAds*>(&Ads()); }

}  // namespace velgrim
