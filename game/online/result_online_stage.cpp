/*
 * Builds a small set with its own camera and a glow, and stands a copy of the chosen hero on it
 * for the result of a race. Awake makes the camera and the glow once; each ShowHero then recolours
 * them and replaces the hero. The opponent panel activates the stage's object before it calls
 * ShowHero.
 */
#include "game/online/result_online_stage.h"

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/scene3d.h"
#include "game/flow/flow_art.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
const vg::Vec3 kStagePlace{0, -500, 0};  // far below the track and its scenery
}  // namespace

void ResultOnlineStage::Awake() {
  vg::World& w = world();
  transform().SetPosition(kStagePlace);
  vg::Object* eye = w.CreateObject("StageCamera", gameObject());
  eye->transform.localPosition = {0, 1.7f, -6.5f};
  eye->transform.SetLocalEulerAngles({6, 0, 0});
  camera_ = eye->AddComponent<vg::Camera>();
  camera_->fieldOfView = 45;
  camera_->nearClip = 0.5f;
  camera_->farClip = 30;
  camera_->clearMode = vg::ClearMode::SolidColor;
  camera_->depth = 5;  // over the run's camera

  // A soft light behind the hero.
  glow_ = vg::Material::Create(vg::Color::White(), art::Disc());
  glow_->blend = vg::BlendMode::Additive;
  glow_->lit = glow_->fog = glow_->bend = false;
  glow_->doubleSided = true;
  vg::Object* glow = w.CreateObject("Glow", gameObject());
  // Seen from the camera at z -6.5, the hero at 0 comes first and the glow at 2.5 behind it, 9
  // units away and well inside the far clip of 30.
  glow->transform.localPosition = {0, 1.5f, 2.5f};
  glow->AddComponent<vg::MeshRenderer>(vg::Mesh::Quad(6.5f, 6.5f), glow_);
  SetColor(true);
}

void ResultOnlineStage::SetColor(bool win) {
  // The null checks let ShowHero set colours even when Awake has not made the camera and glow.
  if (camera_) camera_->backgroundColor = win ? backgroundWin : backgroundLose;
  if (glow_) glow_->color = win ? glowWin : glowLose;
}

void ResultOnlineStage::ShowHero(bool win) {
  SetColor(win);
  if (hero_) world().Destroy(hero_->gameObject());
  // Cleared at once because the return below can leave the stage without a hero, and hero() must
  // not hand out the destroyed one.
  hero_ = nullptr;
  const CharacterCatalog& cat = GameCharacters();
  const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
  // An unknown hero leaves only the coloured background. An unknown board falls back to the first
  // in the catalog, which is why the list must not be empty.
  if (!who || cat.boards.empty()) return;
  const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
  hero_ = BuildHero(world(), *who, board ? *board : cat.boards.front());
  hero_->gameObject()->name = win ? "ModelIdelWin" : "ModelIdelLose";
  hero_->SetupShowMenu(2);  // a display copy: no body, no contacts
  hero_->gameObject()->SetParent(gameObject());
  // Set after the parent, so place, turn and scale are relative to the stage.
  hero_->transform().localPosition = {0, 0, 0};
  hero_->transform().SetLocalEulerAngles({0, 180, 0});  // facing the stage's camera
  hero_->transform().localScale = {1, 1, 1};
  hero_->CallAniMenu(win ? hero_->aniActionMenu : hero_->aniOhNoMenu, 1, true);
}

void ResultOnlineStage::OnDestroy() { hero_ = nullptr; }

}  // namespace velgrim
