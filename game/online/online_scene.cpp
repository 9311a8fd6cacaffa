/*
 * Builds what a race needs in the scene and ties it together through the page and Modules.
 * BuildOnlineRace makes the race camera and the opponent's panel first, because the manager, made
 * last, takes the camera and the panel's live image. Camera, panel and result stage all start
 * switched off: the manager turns the camera on when a race starts and off again when the room is
 * reset. The player's own avatar can come from a picture file named in the environment.
 */
#include "game/online/online_scene.h"

#include <algorithm>
#include <cstdlib>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/render_target.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/page_main_game.h"
#include "game/online/network_magnager.h"
#include "game/online/online_look.h"
#include "game/online/result_online_stage.h"
#include "game/online/run_effect_view_enemy.h"
#include "game/online/send_view_enemy_new.h"
#include "game/state/modules.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;
using namespace flowui;

namespace {

bool g_races = false;

// The verdict grows in, stays, and ends the panel's part (HideEffect) when the clip ends.
vg::ClipPtr VerdictClip(const char* name, RunEffectViewEnemy* panel) {
  vg::ClipPtr clip = vg::MakeClip(name);
  // The equal keys at 0.45 and 2.2 hold the text still for 1.75 seconds; without the second it
  // would swell slowly all the way to 2.5. The event shares the time of the last key, so
  // HideEffect comes when the motion is done.
  clip->Scale("TextMessage", 0, {0.2f, 0.2f, 1})
      .Scale("TextMessage", 0.3f, {1.25f, 1.25f, 1}, vg::Interp::Smooth)
      .Scale("TextMessage", 0.45f, {1, 1, 1})
      .Scale("TextMessage", 2.2f, {1, 1, 1})
      .Scale("TextMessage", 2.5f, {1.1f, 1.1f, 1})
      .Event(2.5f, "HideEffect", [panel](vg::Animator&) { panel->HideEffect(); });
  return clip;
}

// Returns the panel switched off and hands out its live image through live, which is written
// without a test and so must not be null.
vg::Object* BuildOpponentPanel(vg::Object* runInterface, vg::ui::Image** live) {
  const Layout box = Layout::At({12, -80}, {236, 150}, ui::kTopLeft);
  vg::Object* panel = ui::CreateImage(runInterface, "PanelViewEnemy", box, kBar, RoundFor(box))->gameObject();
  panel->GetComponent<ui::Image>()->raycastTarget = false;
  auto* view = panel->AddComponent<RunEffectViewEnemy>();

  // The opponent's view, 60 x 80 shown half as large again.
  vg::Object* frame = ui::CreateImage(panel, "LiveFrame", Layout::At({8, 0}, {98, 128}, ui::kLeft), kCardEdge,
                                      art::Rounded(98, 128, 8))->gameObject();
  frame->GetComponent<ui::Image>()->raycastTarget = false;
  ui::CreateImage(frame, "LiveBack", Layout::Fill(4, 4, 4, 4), kCard)->raycastTarget = false;
  view->imageLoading = onlinelook::Spinner(frame, "ImageLoading", Layout::At({0, 0}, {40, 40}));
  // The inset of 4 leaves 98 - 8 = 90 by 128 - 8 = 120, which is 60 x 80 times 1.5, so the picture
  // keeps its proportions.
  view->imageCheck = Icon(frame, "ImageLive", Layout::Fill(4, 4, 4, 4), vg::kNoTexture);
  // Has no texture yet, so it stays off and leaves the spinner and the plain back in view.
  view->imageCheck->SetEnabled(false);
  *live = view->imageCheck;

  view->avatarEnemy = onlinelook::Avatar(panel, "AvatarEnemy", Layout::At({-38, -10}, {64, 64}, ui::kTopRight));
  view->textName = Label(panel, "NameEnemy", Layout::At({-8, 14}, {116, 48}, ui::kBottomRight), 18, kSoft,
                         vg::HAlign::Center, true, true);
  view->verdictBack = ui::CreateImage(panel, "VerdictBack", Layout::Fill(), {0, 0, 0, 0.7f}, RoundFor(box))
                          ->gameObject();
  view->verdictBack->GetComponent<ui::Image>()->raycastTarget = false;
  view->verdictBack->SetActive(false);
  vg::TextStyle verdict = Style(46, vg::HAlign::Center, true, true);
  view->textMessage = ui::CreateText(panel, "TextMessage", Layout::Fill(), "", verdict, vg::Color::White());

  auto* anim = panel->AddComponent<vg::Animator>();
  anim->AddState("Idle", nullptr);
  anim->AddState("Win", VerdictClip("Win", view));
  anim->AddState("Lose", VerdictClip("Lose", view));
  // Starting from "*" lets a verdict come up from any state, and lets TriClose go back to Idle
  // from either verdict.
  anim->AddTransition("*", "Win").OnTrigger("TriWin");
  anim->AddTransition("*", "Lose").OnTrigger("TriLose");
  anim->AddTransition("*", "Idle").OnTrigger("TriClose");
  panel->SetActive(false);
  return panel;
}

}  // namespace

void SetAutoplayRaces(bool on) { g_races = on; }
bool AutoplayRaces() { return g_races; }

void LoadDesktopAvatar() {
  const char* path = std::getenv("VELGRIM_AVATAR");
  // An unset or empty variable does nothing, and an avatar that is already there is not replaced.
  if (!path || !*path || Modules::fbMyAvatar != vg::kNoTexture) return;
  const vg::Image file = vg::LoadImageFile(path);
  // The copy below moves four bytes per pixel, and SyncAvatar sends only pictures with four
  // channels.
  if (file.empty() || file.channels != 4) {
    vg::LogWarn("online", std::string("VELGRIM_AVATAR: ") + path + " is no PNG or JPEG picture");
    return;
  }
  // The middle square, sampled down to the avatar's size.
  const int side = std::min(file.width, file.height);
  // A picture of 640 x 480 gives side 480, out 128, x0 80 and y0 0. One smaller than 128 keeps its
  // size, since SyncAvatar asks for at most that, not exactly that.
  const int out = std::min(side, NetworkMagnager::kAvatarSide);
  const int x0 = (file.width - side) / 2, y0 = (file.height - side) / 2;
  vg::Image avatar(out, out, 4);
  for (int y = 0; y < out; ++y)
    for (int x = 0; x < out; ++x) {
      // Takes the nearest source pixel, rounded down. With side 480 and out 128 the last column
      // reads 127 * 480 / 128 = 476, plus x0 80 makes 556, still inside the square that ends at
      // 560.
      const uint8_t* src = file.Row(y0 + y * side / out) + static_cast<size_t>(x0 + x * side / out) * 4;
      std::copy(src, src + 4, avatar.Row(y) + static_cast<size_t>(x) * 4);
    }
  Modules::fbMyAvatar = vg::TextureRegistry::Get().Create(std::move(avatar));
}

void BuildOnlineRace(vg::World& world, PageMainGame& page, vg::Object* mainCamera) {
  vg::World::BuildScope scope(world);
  RegisterLiveViewTemplates();
  LoadDesktopAvatar();

  // The race camera sees what the player sees, into a picture the size of the live view.
  vg::Object* camObject = world.CreateObject("CameraRender", mainCamera);
  auto* cam = camObject->AddComponent<vg::Camera>();
  // The lens is copied so that both cameras show the same view; without a main camera the new one
  // keeps its defaults.
  if (auto* main = mainCamera ? mainCamera->GetComponent<vg::Camera>() : nullptr) {
    cam->fieldOfView = main->fieldOfView;
    cam->nearClip = main->nearClip;
    cam->farClip = main->farClip;
  }
  // Made only to read the default picture size, so the camera's target and the live view take it
  // from one place.
  SendViewEnemyNew sizes;
  cam->target = std::make_shared<vg::RenderTarget>(sizes.widthImage, sizes.heighImage);
  cam->depth = -1;
  // Stays off outside a race; SendStartGame enables it and ResetRoom disables it.
  cam->SetEnabled(false);

  vg::ui::Image* live = nullptr;
  page.panelViewEnemy = BuildOpponentPanel(page.containUIPlay, &live);
  Modules::panelViewEnemy = page.panelViewEnemy;
  // The win or lose banner stays on screen when the run's interface goes at the result, above
  // the hero the result shows.
  if (page.panelTextEffectWinLose && page.containUIPlay) {
    // Moved up one level, because a child of containUIPlay would disappear with it. The new parent
    // is a different frame, so the place is set anew below.
    page.panelTextEffectWinLose->SetParent(page.containUIPlay->parent(), false);
    if (auto* rect = page.panelTextEffectWinLose->GetComponent<ui::RectTransform>())
      rect->Apply(Layout::At({0, -40}, {440, 150}, ui::kTop));
  }

  vg::Object* stage = world.CreateObject("ParentResultOnline", page.containMainGame);
  stage->AddComponent<ResultOnlineStage>();
  stage->SetActive(false);
  page.parentResultOnline = stage;
  Modules::parentResultOnline = stage;

  vg::Object* manager = world.CreateObject("NetworkManager");
  auto* rooms = manager->AddComponent<NetworkMagnager>();
  rooms->imageShowLive = live;
  rooms->cameraRender = cam;
  // The manager's Awake stores the same object; setting it here as well means Current() does not
  // depend on when Awake runs.
  Modules::networkManager = manager;
}

}  // namespace velgrim
