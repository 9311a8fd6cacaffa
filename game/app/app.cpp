#include "game/app/app.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/input/input.h"
#include "engine/net/web_request.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/store/settings_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_bridge.h"
#include "game/core/game_events.h"
#include "game/flow/flow_dump.h"
#include "game/state/run_tuning.h"
#include "game/ui/screens/screen_stack.h"
#include "game/services/enet_multiplayer.h"
#include "game/services/service_pump.h"
#include "game/state/language_link.h"
#include "game/scores/get_country_player.h"
#include "game/scores/score_dump.h"
#include "game/state/modules.h"
#include "game/state/startup.h"
#include "game/state/state_dump.h"
#include "game/ui/all_languages.h"
#include "game/runner/run_preview.h"
#include "game/ui/gallery.h"
#include "game/flow/main_scene.h"
#include "game/state/loading/loading_scene.h"
#include "game/track/track_dump.h"

namespace velgrim {

namespace {

// The text table and country detection answer the start-up load's language questions.
class GameLanguageFacts : public LanguageFacts {
 public:
  std::string TwoLetterCode(const std::string& lang) const override { return GetCountryPlayer::ToCountryCode(lang); }
  std::string NoNameText(int lang) const override { return AllLanguages::Text(AllLanguages::topNoName, lang); }
};

// --open: the named page or dialog opens the first time the main page shows.
class OpenOnMainPage : public vg::Component {
 public:
  std::string screen;
  void Awake() override {
    world().DontDestroyOnLoad(gameObject());
    Listen<events::MainPageShown>([this](const events::MainPageShown&) {
      if (ScreenStack* screens = ScreenStack::Current()) screens->Open(screen);
      StopListening();
    });
  }
};

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "velgrim: %s\n", message.c_str());
  return code;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

}  // namespace

int RunGame(const Options& options) {
  vg::Device::SetHeadless(options.headless);
  std::string error;
  if (!vg::Settings::Open(options.dataDir, &error)) return Fail(3, error);
  if (vg::Device::LoadOrCreateId(vg::Settings::DataDir(), &error).empty()) return Fail(3, error);

  try {
    Modules::ResetToInitialValues();  // the tuned fields take the run tuning's values
  } catch (const TuningError& e) {
    return Fail(4, e.what());
  }
  const std::string server = options.scoreServer.empty() ? DefaultServerBase() : options.scoreServer;
  ApplyServerAddresses(server, server);
  EnetMultiplayer::Settings rooms;
  if (!ParseRoomsAddress(RoomsAddress(options.rooms), &rooms))
    return Fail(2, "the room service address " + RoomsAddress(options.rooms) + " is not HOST:PORT");
  InstallMultiplayer(std::make_unique<EnetMultiplayer>(rooms));  // connects only when the game asks
  try {
    AllLanguages::EnsureBuilt(Modules::coinBonusInvite);
  } catch (const TextTableError& e) {
    return Fail(4, e.what());
  }
  static const GameLanguageFacts languageFacts;
  Languages().facts = &languageFacts;

  RegisterGalleryScene();
  RegisterLoadingScene();
  RegisterMainScene();

  vg::Random::Seed(options.seedGiven ? options.seed : 0x5eed);
  SetRunnerAutoplay(options.autoplay);
  RegisterRunPreviewScene();
  vg::PlatformOptions platformOptions;
  platformOptions.headless = options.headless;
  platformOptions.width = options.width;
  platformOptions.height = options.height;
  platformOptions.title = "Velgrim - Multiplayer Runner";
  platformOptions.screenshotPath = options.screenshotFile;
  platformOptions.screenshotFrame = options.atFrame;
  auto platform = vg::Platform::Create(platformOptions, &error);
  if (!platform) return Fail(6, error);

  vg::World world;
  // The event pump comes first so SDL events reach the input layer in the same frame.
  vg::Renderer& renderer = platform->Attach(world);
  auto* input = world.AddSubsystem<vg::Input>(options.width, options.height);
  platform->AddEventListener([input](const SDL_Event& e) { input->HandleSdlEvent(e); });
  if (!options.scriptFile.empty() && !input->LoadScriptFile(options.scriptFile, error)) return Fail(2, error);
  world.AddSubsystem<vg::ui::InputBridge>(world, *input);  // installs the animation system too
  world.AddSubsystem<vg::WebClientPump>();
  world.AddSubsystem<ServicePump>();  // social-network and room-service answers
  world.AddSubsystem<vg::PhysicsWorld>();
  vg::AudioOptions audioOptions;
  if (options.headless) audioOptions.backend = vg::AudioBackend::Silent;
  world.AddSubsystem<vg::Audio>(audioOptions);
  vg::ui::CanvasOverlay canvasOverlay(world);
  renderer.AddOverlay(&canvasOverlay);

  if (!options.open.empty()) {
    vg::World::BuildScope scope(world);
    world.CreateObject("OpenOnMainPage")->AddComponent<OpenOnMainPage>()->screen = options.open;
  }
  if (!options.scene.empty()) {
    if (!vg::Scenes::Has(options.scene)) return Fail(2, "no scene named '" + options.scene + "'");
    world.LoadScene(options.scene);
  } else if (vg::Scenes::Has("Loading")) {
    world.LoadScene("Loading");
  } else {
    RunStartupLoad();
  }

  // Headless runs step a fixed frame time as fast as they can, so a run depends only on
  // its seed and script; a window paces frames to real time at 60 per second.
  const float frameTime = 1.0f / 60.0f;
  auto next = std::chrono::steady_clock::now();
  for (int64_t frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
    world.Step(frameTime);
    if (frame == 0) {
      // Once the first frame has run the start-up load, detect the country for this start.
      vg::Object* country = world.CreateObject("CountryDetection");
      world.DontDestroyOnLoad(country);
      country->AddComponent<GetCountryPlayer>();
    }
    if (world.quitRequested()) break;
    if (!options.headless) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    } else {
      // A reply the run waits for arrives after about the game time it would take in a
      // window, however fast the frames are stepped.
      vg::WebClient::Instance().WaitForActivity(17);
    }
  }

  renderer.RemoveOverlay(&canvasOverlay);
  if (!options.screenshotFile.empty() && !renderer.screenshotDone())
    return Fail(5, "the run ended before frame " + std::to_string(options.atFrame) + ", no screenshot written");
  if (!options.dumpStateFile.empty() &&
      !WriteText(options.dumpStateFile,
                 WithScoreFacts(WithFlowFacts(WithTrackFacts(DumpStateJson(), world), world), world)))
    return Fail(5, "cannot write " + options.dumpStateFile);
  return 0;
}

}  // namespace velgrim
