#include "game/scores/rival_markers.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/track/terrain_controller.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;

namespace {

RivalRecord& Record() {
  static RivalRecord record;
  return record;
}

// The effect: the rival's avatar and name in a gold-edged card that swells over the panel,
// rises and fades within the second the track gives it.
vg::Object* BuildPassEffect(vg::World& world) {
  using namespace flowui;
  vg::Object* root = world.CreateObject(kRivalPassTemplate);
  root->AddComponent<ui::RectTransform>()->Apply(Layout::At({0, 0}, {200, 64}, ui::kTopLeft));
  root->AddComponent<ui::CanvasGroup>()->blocksRaycasts = false;
  const Layout box = Layout::Fill();
  ui::CreateImage(root, "Glow", Layout::Fill(-10, -10, -10, -10), {1, 0.8f, 0.2f, 0.45f}, art::Rounded(220, 84, 26))
      ->raycastTarget = false;
  ui::CreateImage(root, "Back", box, kCard, art::Rounded(200, 64, 16))->raycastTarget = false;
  ui::CreateImage(root, "Ring", Layout::At({6, 0}, {52, 52}, ui::kLeft), kGold, art::Disc())->raycastTarget = false;
  ui::CreateImage(root, "Avatar", Layout::At({8, 0}, {48, 48}, ui::kLeft), vg::Color::White(), art::Disc())
      ->raycastTarget = false;
  ui::Text* name = Label(root, "TextHighScore", Layout::At({64, 0}, {128, 40}, ui::kLeft), 20, kGold, vg::HAlign::Left);
  name->style.richText = false;  // a name from the server is never mark-up

  vg::ClipPtr clip = vg::MakeClip("Pass");
  clip->Scale("", 0, {0.6f, 0.6f, 1}, vg::Interp::Smooth)
      .Scale("", 0.18f, {1.25f, 1.25f, 1}, vg::Interp::Smooth)
      .Scale("", 0.4f, {1.1f, 1.1f, 1})
      .Position("", 0, {12, -80, 0}, vg::Interp::Smooth)
      .Position("", 1.0f, {40, -20, 0})
      .Alpha("", 0, 1)
      .Alpha("", 0.55f, 1, vg::Interp::Smooth)
      .Alpha("", 1.0f, 0);
  auto* anim = root->AddComponent<vg::Animator>();
  anim->AddState("Pass", clip);
  return root;
}

}  // namespace

void AttachRivalPassEffect(TerrainController& chain, vg::Object* runInterface) {
  if (!runInterface) return;
  if (!vg::Templates::Has(kRivalPassTemplate)) vg::Templates::Register(kRivalPassTemplate, BuildPassEffect);
  vg::World& world = runInterface->world();
  // The chain copies its prototype by the prototype's name.
  vg::Object* prototype = world.Instantiate(kRivalPassTemplate, runInterface);
  prototype->SetActive(false);
  chain.effectAvatar = prototype;
  chain.containEffectAvatar = ui::CreateRect(runInterface, "ContainEffectAvatar", Layout::Fill());
  // Copies the chain shows again and again: a run builds none.
  for (int i = 0; i < 2; ++i) world.Instantiate(kRivalPassTemplate, chain.containEffectAvatar)->SetActive(false);
  runInterface->AddComponent<RivalRecorder>();
}

const RivalRecord& RivalsOfTheRun() { return Record(); }

void RivalRecorder::Awake() {
  Listen<events::RunReset>([](const events::RunReset&) {
    // Room for a run's worth, so the run itself adds to them without allocating.
    Record().chased.clear();
    Record().passed.clear();
    Record().chased.reserve(64);
    Record().passed.reserve(64);
  });
  Listen<events::RivalPassed>([this](const events::RivalPassed& e) {
    Record().passed.push_back({std::string(e.name), e.score, e.ownBest, e.effectShown, world().time.frameCount});
  });
  // The countdown text is written by the track after the score moves; this looks at it as it
  // stands each time the score changes.
  Listen<events::ScoreChanged>([this](const events::ScoreChanged&) { Sample(); });
}

void RivalRecorder::Sample() {
  if (!Shown(Modules::panelHighScoreNow)) return;
  ui::Text* countdown = TextOf(Modules::textHighScore);
  if (!countdown || countdown->text().empty()) return;
  auto& chased = Record().chased;
  if (chased.empty() || chased.back().target != Modules::totalScoreNow) {
    chased.push_back({Modules::totalScoreNow, countdown->text(), countdown->text()});
    chased.back().last.reserve(24);
    return;
  }
  if (chased.back().last != countdown->text()) chased.back().last.assign(countdown->text());
}

}  // namespace velgrim
