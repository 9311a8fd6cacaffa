/*
 * Runs the opening of a mystery box as a small tap-driven sequence and draws it with live models
 * on a shared stage. The first tap sets timers that burst the box and then draw the reward; a
 * later tap starts over or leaves. The timed steps only create, destroy or flag things, while
 * LateUpdate moves and scales the models each frame from two clocks, openTime_ and rewardTime_.
 * The builder at the end must hand over the stage before the page opens, since the models are
 * parented to its root.
 */
#include "game/economy/page_open_mystery_box.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/ui.h"
#include "game/economy/economy_widgets.h"
#include "game/economy/show_stage.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/state/wallet.h"
#include "game/track/track_look.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;

namespace {

// Used for both the position and the length conversions in LateUpdate; if the two used different
// depths, the models would no longer match the size of the box point on screen.
constexpr float kDepth = 8;
constexpr float kBoxSize = 1.0f;  // the item model's edge, world units

// The switch has no default, so a compiler can warn when a new kind is added; mysteryBoxes and any
// value outside the enum end at the last return.
TypeItems ModelOf(Balance kind) {
  switch (kind) {
    case Balance::coins: return TypeItems::coin;
    case Balance::keys: return TypeItems::key;
    case Balance::hoverboards: return TypeItems::hoverboard;
    case Balance::headStarts: return TypeItems::headStart;
    case Balance::scoreBoosters: return TypeItems::scoreBooster;
    case Balance::mysteryBoxes: break;
  }
  return TypeItems::mysteryBox;
}

// Decides the form of the reward title: a consumable reads like "3x Name", coins and keys like "3
// Name".
bool Consumable(Balance kind) {
  return kind == Balance::hoverboards || kind == Balance::headStarts || kind == Balance::scoreBoosters;
}

// Built on the first call and then shared by all the rays and the glow, so a change to it shows on
// every aura. Being additive, the pieces brighten where they overlap.
const std::shared_ptr<vg::Material>& AuraLook() {
  static const std::shared_ptr<vg::Material> m = [] {
    auto g = vg::Material::Create({1.0f, 0.75f, 0.2f, 0.55f});
    g->blend = vg::BlendMode::Additive;
    g->lit = false;
    g->fog = false;
    g->bend = false;
    g->doubleSided = true;
    return g;
  }();
  return m;
}

// Rays of light turning behind the box (and the reward).
vg::Object* MakeAura(vg::World& world, vg::Object* parent) {
  vg::Object* aura = world.CreateObject("EffectAura", parent);
  auto ray = vg::Mesh::Box({0.16f, 2.4f, 0.01f});
  for (int i = 0; i < 10; ++i) {
    vg::Object* r = world.CreateObject("Ray", aura);
    // Steps of 18 degrees take the ten bars from 0 to 162. Each bar shows on both sides of the
    // hub, so half a turn of bars fills the whole circle.
    r->transform.SetLocalEulerAngles({0, 0, 18.0f * static_cast<float>(i)});
    r->AddComponent<vg::MeshRenderer>(ray, AuraLook());
  }
  vg::Object* glow = world.CreateObject("Glow", aura);
  glow->transform.SetLocalEulerAngles({90, 0, 0});
  glow->AddComponent<vg::MeshRenderer>(vg::Mesh::Cylinder(0.9f, 0.01f, 32), AuraLook());
  return aura;
}

// Nothing is emitted until Play is called: no play on awake, no steady rate, just one burst of 70
// at time 0, which fits under the cap of 80. Unscaled time matches the clocks in LateUpdate.
vg::Object* MakeBurst(vg::World& world, vg::Object* parent) {
  vg::Object* o = world.CreateObject("EffectExplosion", parent);
  auto* p = o->AddComponent<vg::ParticleSystem>();
  p->loop = false;
  p->playOnAwake = false;
  p->emissionRate = 0;
  p->duration = 0.1f;
  p->bursts = {{0, 70}};
  p->maxParticles = 80;
  p->shape = vg::ParticleShape::Sphere;
  p->radius = 0.3f;
  p->lifetime = {0.6f, 1.1f};
  p->speed = {3, 7};
  p->size = {0.15f, 0.35f};
  p->startColor = {1.0f, 0.82f, 0.3f, 1};
  p->colorOverLife = {vg::Color::White(), {1, 0.6f, 0.2f, 0}};
  p->endSize = 0.4f;
  p->gravity = 0.25f;
  p->additive = true;
  p->unscaledTime = true;
  return o;
}

// An item model of the track, as a reward or the box.
vg::Object* MakeModel(vg::World& world, vg::Object* parent, const char* name, TypeItems kind) {
  vg::Object* o = world.CreateObject(name, parent);
  if (kind == TypeItems::coin) {
    // A package of coins: a small fan of them.
    for (int i = 0; i < 5; ++i) {
      vg::Object* c = world.CreateObject("Coin", o);
      // The middle coin (i = 2) sits at the origin. The first (i = 0) lands at x -0.84, y -0.24
      // with a roll of 24 degrees, and the last mirrors it. Odd coins are shifted 0.1 in depth so
      // that overlapping neighbours do not share a plane.
      c->transform.localPosition = {(static_cast<float>(i) - 2) * 0.42f, std::fabs(static_cast<float>(i) - 2) * -0.12f,
                                    static_cast<float>(i % 2) * 0.1f};
      c->transform.SetLocalEulerAngles({0, 0, (static_cast<float>(i) - 2) * -12});
      AttachItemLook(world, c, kind, "");
    }
    return o;
  }
  // The look goes on a child because LateUpdate overwrites the parent's rotation and scale every
  // frame; the hoverboard's tilt would be lost if it were set on the parent.
  vg::Object* mesh = world.CreateObject("Mesh", o);
  if (kind == TypeItems::hoverboard) mesh->transform.SetLocalEulerAngles({-65, 0, 0});
  AttachItemLook(world, mesh, kind, "");
  return o;
}

}  // namespace

// ---- the page ---------------------------------------------------------------------------------------

void PageOpenMysteryBox::ShowBalances() {
  SetText(textKey, std::to_string(Modules::totalKey));
  SetText(textCoin, std::to_string(Modules::totalCoin));
  SetText(textBox, std::to_string(Wallet::Amount(Balance::mysteryBoxes)));
}

void PageOpenMysteryBox::ClearModels() {
  if (!Stage()) return;
  // Goes through the addresses of the members, so each one is also reset to null; LateUpdate tests
  // these pointers and would otherwise use a destroyed object.
  for (vg::Object** o : {&mysteryBoxUse_, &effectAuraUse_, &itemBonus_, &burst_}) {
    if (*o) world().Destroy(*o);
    *o = nullptr;
  }
}

// Puts the page back to a closed box. TapScene also calls it to go on to the next box, so it has
// to undo everything the previous opening left. Timers are cancelled first so that none fires on
// the new models.
void PageOpenMysteryBox::CallStart() {
  CancelInvoke();
  openDone_ = false;
  allowTap_ = true;
  // -1 means the clock is stopped: LateUpdate advances a clock only from 0 up.
  openTime_ = rewardTime_ = -1;
  ShowBalances();
  // This can run several times before the page is disabled; the flag keeps it to one Use(true),
  // matched by one Use(false) in OnDisable.
  if (!usingStage_ && Stage()) {
    Stage()->Use(true);
    usingStage_ = true;
  }
  ClearModels();
  mysteryBoxUse_ = MakeModel(world(), Stage()->root, "MysteryBox", TypeItems::mysteryBox);
  effectAuraUse_ = MakeAura(world(), Stage()->root);
  burst_ = MakeBurst(world(), Stage()->root);
  Show(textTitleItem ? textTitleItem->gameObject() : nullptr, false);
  Show(textNoteItem ? textNoteItem->gameObject() : nullptr, false);
  Localize(textStatus, AllLanguages::otherTapOpen);
}

void PageOpenMysteryBox::TapScene() {
  if (!allowTap_) return;
  if (!openDone_) {
    allowTap_ = false;
    Modules::PlayAudioClipFree(Modules::audioOpenBox);
    openTime_ = 0;
    vg::Object* box = mysteryBoxUse_;
    Invoke(timeBurst, [this, box] {
      // The box is captured by value and compared with the member, so a box that has since been
      // replaced is not destroyed a second time.
      if (box && box == mysteryBoxUse_) {
        world().Destroy(box);
        mysteryBoxUse_ = nullptr;
      }
      if (burst_)
        if (auto* p = burst_->GetComponent<vg::ParticleSystem>()) p->Play();
    });
    Invoke(timeCreateItem, [this] { CreateItemBonus(); });
    Invoke(timeAllowTap, [this] { AllowClickTap(); });
    return;
  }
  Modules::PlayAudioClipFree(Modules::audioButton);
  // The wallet is read at the moment of the tap, after the reward was drawn: with boxes left the
  // page restarts in place, at 0 it closes.
  if (Wallet::Amount(Balance::mysteryBoxes) > 0)
    CallStart();
  else
    LeavePage();
}

void PageOpenMysteryBox::LeavePage() {
  ScreenStack* screens = ScreenStack::Current();
  Hide();
  if (!screens) return;
  // Only the exact value "ShopItems" leads to the shop; anything else, an empty string included,
  // goes to the leaderboards.
  screens->Open(Modules::nextPageOpenBox == "ShopItems" ? "Shop" : "Leaderboards");
}

// The reward is drawn here, not at the tap, so if the page is disabled before the timer fires,
// OpenBox is not called. The openDone_ check keeps one opening from drawing twice.
void PageOpenMysteryBox::CreateItemBonus() {
  if (openDone_) return;
  rewardTime_ = 0;
  lastReward_ = Economy::OpenBox(vg::Random::Game());
  ++opened_;
  if (Stage()) {
    if (itemBonus_) world().Destroy(itemBonus_);
    itemBonus_ = MakeModel(world(), Stage()->root, "ItemBonus", ModelOf(lastReward_.kind));
  }
  ShowBalances();
  // The enum's number picks both the name and the description, so the order of Balance must match
  // the order of those text tables.
  const int index = static_cast<int>(lastReward_.kind);
  std::string title = std::to_string(lastReward_.amount);
  if (Consumable(lastReward_.kind)) title += "x";
  title += " " + AllLanguages::Text(AllLanguages::otherNameItemBonus, static_cast<size_t>(index), Modules::indexLanguage);
  Show(textTitleItem ? textTitleItem->gameObject() : nullptr, true);
  Show(textNoteItem ? textNoteItem->gameObject() : nullptr, true);
  ApplyFont(textTitleItem);
  SetText(textTitleItem, title);
  ApplyFont(textNoteItem, FontKind::Body);
  SetText(textNoteItem,
          AllLanguages::Text(AllLanguages::otherInfoItemBonus, static_cast<size_t>(index), Modules::indexLanguage));
  Localize(textStatus, AllLanguages::otherTapContinue);
  // From here TapScene takes its second branch, to restart or leave.
  openDone_ = true;
}

void PageOpenMysteryBox::OnDisable() {
  CancelInvoke();
  // Hidden now, destroyed when the page opens again: the scene may be ending, and the stage
  // then goes with everything on it.
  if (Stage())
    for (vg::Object* o : {mysteryBoxUse_, effectAuraUse_, itemBonus_, burst_})
      if (o) o->SetActive(false);
  if (usingStage_ && Stage()) Stage()->Use(false);
  usingStage_ = false;
  Screen::OnDisable();
}

void PageOpenMysteryBox::LateUpdate() {
  if (!Stage() || !boxPoint) return;
  const float dt = world().time.unscaledDeltaTime;
  // Unscaled time keeps the animation moving when the game's time scale is 0.
  time_ += dt;
  if (openTime_ >= 0) openTime_ += dt;
  if (rewardTime_ >= 0) rewardTime_ += dt;
  auto* rt = ui::RectOf(boxPoint);
  if (!rt) return;
  // Where the page lays the box out now (headless, nothing else lays it out before a picture).
  if (auto* canvas = gameObject()->GetComponentInChildren<ui::Canvas>()) canvas->UpdateLayout();
  const vg::Rect r = rt->screenRect();
  const vg::Vec2 size = ui::Canvas::ScreenSize();
  const vg::Vec3 middle = Stage()->ScreenToStage({r.x + r.w * 0.5f, r.y + r.h * 0.5f}, size, kDepth);
  const float edge = Stage()->PixelsToLength(r.h, size, kDepth);  // the box's edge on screen
  if (Stage()->floor) {
    Stage()->floor->transform.SetPosition(middle - vg::Vec3{0, edge * 0.62f, 0});
    const float k = edge * 0.42f;
    Stage()->floor->transform.localScale = {k, k, k};
  }
  if (mysteryBoxUse_) {
    // Bobbing gently; once tapped it shakes and swells until it bursts.
    float k = edge / kBoxSize * 0.62f;
    float roll = 0;
    vg::Vec3 at = middle + vg::Vec3{0, std::sin(time_ * 2.2f) * edge * 0.04f, 0};
    // t runs from 0 to 1 over timeBurst: the box grows to 1.3 times its size and the shake widens
    // from 5.6 to 19.6 degrees. The bobbing is dropped so that it shakes about a fixed point.
    if (openTime_ >= 0) {
      const float t = std::min(1.0f, openTime_ / timeBurst);
      k *= 1 + 0.3f * t;
      roll = std::sin(openTime_ * 60) * 14 * (0.4f + t);
      at = middle;
    }
    mysteryBoxUse_->transform.SetPosition(at);
    mysteryBoxUse_->transform.localScale = {k, k, k};
    mysteryBoxUse_->transform.SetLocalEulerAngles({-12, 25 + std::sin(time_ * 0.8f) * 20, roll});
  }
  if (effectAuraUse_) {
    // It flares when the reward shows.
    float k = edge * 0.55f;
    // The factor jumps from 1 to 1.75 as the reward appears, is about 1.27 a second later and
    // settles at 1.25.
    if (rewardTime_ >= 0) k *= 1 + 0.5f * std::exp(-rewardTime_ * 3) + 0.25f;
    effectAuraUse_->transform.SetPosition(middle + vg::Vec3{0, 0, edge * 0.8f});
    effectAuraUse_->transform.localScale = {k, k, k};
    effectAuraUse_->transform.SetLocalEulerAngles({0, 0, time_ * 25});
  }
  if (burst_) burst_->transform.SetPosition(middle);
  if (itemBonus_ && rewardTime_ >= 0) {
    // Pops out, overshoots a little, settles, and turns slowly.
    const float t = rewardTime_ / 0.35f;
    // Over 0.35 s the size rises from 0 to a peak of 1.12 at about 0.29 s, comes back to about
    // 1.06, and is then held at 1.
    const float pop = t >= 1 ? 1 : std::sin(t * 1.9f) * 1.12f;
    const float k = edge * 0.62f * std::max(0.0f, pop);
    itemBonus_->transform.SetPosition(middle + vg::Vec3{0, edge * 0.08f, 0});
    itemBonus_->transform.localScale = {k, k, k};
    itemBonus_->transform.SetLocalEulerAngles({0, std::sin(time_ * 1.1f) * 35, 0});
  }
}

// Null in two cases, no handle set or a handle whose stage pointer is null, which is why callers
// test the result.
ShowStage* PageOpenMysteryBox::Stage() const { return stage_ ? *stage_ : nullptr; }

// ---- layout -----------------------------------------------------------------------------------------

Screen* BuildMysteryBox(const ScreenPlace& place) {
  ShowStage::Handle stage = ShowStage::Get(place.world);  // before the page: it outlives it
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "OpenBox", &root);
  auto* page = container->AddComponent<PageOpenMysteryBox>();
  page->SetStage(stage);
  // The whole page takes the tap; nothing above it takes presses.
  ui::Button* tap = ui::CreateButton(root, "ButtonTapBox", Layout::Fill(), "", [page] { page->TapScene(); },
                                     vg::Color::Clear());
  tap->playClickSound = false;  // the page plays its own sounds

  vg::Object* bar = ui::CreateImage(root, "TopBar", Layout::TopRow(0, 60), kBar)->gameObject();
  // The bar is created after the full-page button and lies over it; as a raycast target it would
  // swallow taps meant for the box.
  bar->GetComponent<ui::Image>()->raycastTarget = false;
  page->textCoin = Counter(bar, "Coins", 12, art::Coin(), kGold, {34, 34});
  page->textKey = Counter(bar, "Keys", 170, art::Key(), kKey, {48, 24});
  page->textBox = Counter(bar, "Boxes", 330, econui::ChestIcon(), vg::Color::White(), {32, 32});

  // Draws nothing itself. LateUpdate uses only its centre and its height: 230 high gives a resting
  // box of about 143 (0.62 of it), and the width of 10 affects nothing but the centre.
  page->boxPoint = ui::CreateRect(root, "BoxPoint", Layout::At({0, 40}, {10, 230}));
  page->textTitleItem = Label(root, "TitleItem", Layout::At({0, 190}, {440, 56}, ui::kBottom), 40, kGold);
  page->textNoteItem = Label(root, "NoteItem", Layout::At({0, 130}, {420, 60}, ui::kBottom), 22, vg::Color::White(),
                             vg::HAlign::Center, false, true);
  const Layout statusBox = Layout::At({0, 46}, {360, 56}, ui::kBottom);
  vg::Object* status = ui::CreateImage(root, "StatusBack", statusBox, {0.05f, 0.07f, 0.13f, 0.6f},
                                       RoundFor(statusBox, 28))->gameObject();
  status->GetComponent<ui::Image>()->raycastTarget = false;
  page->textStatus = Label(status, "Status", Layout::Fill(16, 4, 16, 4), 30);
  Pulse(status);
  return page;
}

}  // namespace velgrim
