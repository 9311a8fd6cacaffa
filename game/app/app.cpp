#include "game/app/app.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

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
#include "game/economy/economy_dump.h"
#include "game/flow/flow_dump.h"
#include "game/goals/goals_dump.h"
#include "game/services/desktop_video_recorder.h"
#include "game/state/run_tuning.h"
#include "game/ui/screens/screen_stack.h"
#include "game/services/enet_multiplayer.h"
#include "game/online/online_dump.h"
#include "game/online/online_scene.h"
#include "game/services/service_pump.h"
#include "game/social/recorder.h"
#include "game/notify/call_notifications.h"
#include "game/services/systemd_reminders.h"
#include "game/state/language_link.h"
#include "game/scores/get_country_player.h"
#include "game/scores/score_dump.h"
#include "game/state/modules.h"
#include "game/state/startup.h"
#include "game/state/state_dump.h"
#include "game/ui/all_languages.h"
#include "game/runner/pickup_tour.h"
#include "game/runner/run_preview.h"
#include "game/ui/gallery.h"
#include "game/flow/main_scene.h"
#include "game/runner/character_data.h"
#include "game/state/loading/game_sounds.h"
#include "game/state/shop_tuning.h"
#include "game/state/loading/loading_scene.h"
#include "game/track/track_content.h"
#include "game/track/track_dump.h"
#include "game/services/graph_social_network.h"
#include "game/social/facebook_controller.h"
#include "game/social/social_dump.h"
#include "game/runner/camera_tuning.h"
#include "game/runner/view_audit.h"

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

// Every data file is read and checked before the first frame: a damaged one stops the game with
// the one line naming it, never mid-run. Sounds are the exception: a bad recipe is a silent
// sound and a line, and the game goes on.
bool LoadGameData(std::string* error) {
  try {
    AllLanguages::EnsureBuilt(Modules::coinBonusInvite);
    GameTrackContent();
    GameCharacters();
    GameShopTuning();  // the run's tuning is read with the record's initial values, before this
  } catch (const TuningError& e) {
    *error = e.what();
    return false;
  } catch (const TextTableError& e) {
    *error = e.what();
    return false;
  } catch (const TrackContentError& e) {
    *error = e.what();
    return false;
  } catch (const CharacterDataError& e) {
    *error = e.what();
    return false;
  }
  GameSounds();
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

constexpr float kFrameTime = 1.0f / 60.0f;

// --frame-times: per frame, the time from its start to the next frame's start (what the
// screen shows) and the time the frame's own work took, in milliseconds.
class FrameClock {
 public:
  FrameClock(std::string path, int64_t frames) : path_(std::move(path)) {
    if (!path_.empty()) samples_.reserve(static_cast<size_t>(frames > 0 && frames < (1 << 20) ? frames : 1 << 16));
  }
  void FrameStarts() {
    if (path_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!samples_.empty() && samples_.back().interval < 0) samples_.back().interval = Ms(now - start_);
    start_ = now;
  }
  void WorkDone() {
    if (!path_.empty()) samples_.push_back({-1, Ms(std::chrono::steady_clock::now() - start_)});
  }
  bool Write() const {
    if (path_.empty()) return true;
    std::string text = "# frame interval_ms work_ms\n";
    char line[64];
    for (size_t i = 0; i < samples_.size(); ++i) {
      std::snprintf(line, sizeof line, "%zu %.3f %.3f\n", i, samples_[i].interval, samples_[i].work);
      text += line;
    }
    return WriteText(path_, text);
  }

 private:
  static double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  struct Sample {
    double interval, work;
  };
  std::string path_;
  std::vector<Sample> samples_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<GameSession> GameSession::Start(const Options& options, std::string* error, int* status) {
  auto fail = [&](int code, const std::string& message) -> std::unique_ptr<GameSession> {
    *error = message;
    *status = code;
    return nullptr;
  };
  vg::Device::SetHeadless(options.headless);
  std::string why;
  if (!vg::Settings::Open(options.dataDir, &why)) return fail(3, why);
  // The device id first: a damaged one is restored (or said to be new) before any value is read.
  vg::Device::UniqueIdentifier();

  try {
    Modules::ResetToInitialValues();  // the tuned fields take the run tuning's values
    GameCameraTuning();               // read now, so a broken file stops the start with its line
  } catch (const TuningError& e) {
    return fail(4, e.what());
  }
  const std::string server = options.scoreServer.empty() ? DefaultServerBase() : options.scoreServer;
  ApplyServerAddresses(server, server);
  // The social network is the same server's friends service when the game is given one.
  if (options.scoreServer.empty()) InstallSocialNetwork(nullptr);
  else InstallSocialNetwork(std::make_unique<GraphSocialNetwork>(options.scoreServer));
  EnetMultiplayer::Settings rooms;
  if (!ParseRoomsAddress(RoomsAddress(options.rooms), &rooms))
    return fail(2, "the room service address " + RoomsAddress(options.rooms) + " is not HOST:PORT");
  InstallMultiplayer(std::make_unique<EnetMultiplayer>(rooms));  // connects only when the game asks
  if (!LoadGameData(&why)) return fail(4, why);
  static const GameLanguageFacts languageFacts;
  Languages().facts = &languageFacts;

  RegisterGalleryScene();
  RegisterLoadingScene();
  RegisterMainScene();
  // Headless runs are checks and tools: their reminders are only logged.
  std::unique_ptr<GameSession> s(new GameSession);
  if (!options.headless) InstallNotifications(std::make_unique<SystemdReminders>());
  s->notificationsInstalled_ = true;

  vg::Random::Seed(options.seedGiven ? options.seed : 0x5eed);
  SetRunnerAutoplay(options.autoplay);
  SetAutoplayRaces(options.autoplay && options.race);
  RegisterRunPreviewScene();
  RegisterPickupTourScenes();
  vg::PlatformOptions platformOptions;
  platformOptions.headless = options.headless;
  platformOptions.width = options.width;
  platformOptions.height = options.height;
  platformOptions.title = "Velgrim - Multiplayer Runner";
  platformOptions.screenshotPath = options.screenshotFile;
  platformOptions.screenshotFrame = options.atFrame;
  if (options.drawEveryFrame) {
    platformOptions.headlessGraphics = vg::HeadlessGraphics::Always;
    platformOptions.drawEveryFrame = true;
  }
  s->platform_ = vg::Platform::Create(platformOptions, &why);
  if (!s->platform_) return fail(6, why);

  s->world_ = std::make_unique<vg::World>();
  vg::World& world = *s->world_;
  // The event pump comes first so SDL events reach the input layer in the same frame.
  s->renderer_ = &s->platform_->Attach(world);
  auto* input = world.AddSubsystem<vg::Input>(options.width, options.height);
  s->platform_->AddEventListener([input](const SDL_Event& e) { input->HandleSdlEvent(e); });
  if (!options.scriptFile.empty() && !input->LoadScriptFile(options.scriptFile, why)) return fail(2, why);
  world.AddSubsystem<vg::ui::InputBridge>(world, *input);  // installs the animation system too
  world.AddSubsystem<vg::WebClientPump>();
  world.AddSubsystem<ServicePump>();  // social-network and room-service answers
  world.AddSubsystem<vg::PhysicsWorld>();
  vg::AudioOptions audioOptions;
  if (options.headless) audioOptions.backend = vg::AudioBackend::Silent;
  world.AddSubsystem<vg::Audio>(audioOptions);
  // Headless runs audit the view (last: it sees the frame as it will be drawn).
  if (options.headless) world.AddSubsystem<ViewAudit>();
  s->canvas_ = std::make_unique<vg::ui::CanvasOverlay>(world);
  s->renderer_->AddOverlay(s->canvas_.get());

  // Videos of the game's own frames; headless the clock is simulated, so nothing is dropped.
  DesktopVideoOptions videoOptions;
  videoOptions.path = options.recordFile;
  videoOptions.waitForEncoder = options.headless;
  auto videoService = std::make_unique<DesktopVideoRecorder>(*s->renderer_, videoOptions);
  s->video_ = videoService.get();
  InstallVideoRecorder(std::move(videoService));
  Recorder::recordRuns = !options.recordFile.empty();

  if (!options.open.empty()) {
    vg::World::BuildScope scope(world);
    world.CreateObject("OpenOnMainPage")->AddComponent<OpenOnMainPage>()->screen = options.open;
  }
  if (!options.scene.empty()) {
    if (!vg::Scenes::Has(options.scene)) return fail(2, "no scene named '" + options.scene + "'");
    world.LoadScene(options.scene);
  } else if (vg::Scenes::Has("Loading")) {
    world.LoadScene("Loading");
  } else {
    RunStartupLoad();
  }
  return s;
}

GameSession::~GameSession() {
  // In the order the game ends: the video, the interface, the world, the platform, and last the
  // notifications (the world's last components may still schedule a reminder).
  if (video_) {
    video_->Close();
    InstallVideoRecorder(nullptr);
  }
  if (renderer_ && canvas_) renderer_->RemoveOverlay(canvas_.get());
  canvas_.reset();
  world_.reset();
  ReleaseProfilePicture();
  InstallSocialNetwork(nullptr);
  platform_.reset();
  if (notificationsInstalled_) InstallNotifications(nullptr);
}

void GameSession::Step() {
  world_->Step(kFrameTime);
  if (frame_ == 0) {
    // Once the first frame has run the start-up load, detect the country for this start.
    vg::Object* country = world_->CreateObject("CountryDetection");
    world_->DontDestroyOnLoad(country);
    country->AddComponent<GetCountryPlayer>();
    world_->CreateObject("SocialNetwork")->AddComponent<FacebookController>();
  }
  ++frame_;
}

int RunGame(const Options& options) {
  std::string error;
  int status = 0;
  std::unique_ptr<GameSession> session = GameSession::Start(options, &error, &status);
  if (!session) return Fail(status, error);

  // Headless runs step a fixed frame time as fast as they can, so a run depends only on
  // its seed and script; a window paces frames to real time at 60 per second.
  FrameClock clock(options.frameTimesFile, options.frames);
  auto next = std::chrono::steady_clock::now();
  while (options.frames < 0 || session->frame() < options.frames) {
    clock.FrameStarts();
    session->Step();
    clock.WorkDone();
    if (session->world().quitRequested()) break;
    // Headless, the frames keep to real time while the room service's link is open: the
    // service, the opponent and the link's timeout all count real time.
    const bool realTime = options.headless ? Multiplayer().IsLinkOpen() : !options.unpaced;
    if (realTime) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    } else {
      next = std::chrono::steady_clock::now();
      // A reply the run waits for arrives after about the game time it would take in a
      // window, however fast the frames are stepped.
      if (options.headless) vg::WebClient::Instance().WaitForActivity(17);
    }
  }
  clock.FrameStarts();  // the last frame's interval ends here

  // A recording still running at the end is ended the way the game ends one.
  if (Recorder::Instance) Recorder::Instance->StopRecord();
  DesktopVideoRecorder& video = session->video();
  video.Close();
  const bool videoComplete = video.lastVideoComplete();
  const bool nothingRecorded = video.lastVideoPath().empty();
  const bool screenshotDone = session->renderer().screenshotDone();
  vg::World& world = session->world();
  const std::string facts =
      options.dumpStateFile.empty()
          ? std::string()
          : WithOnlineFacts(WithSocialFacts(
                WithScoreFacts(WithViewAuditFacts(WithGoalsFacts(WithEconomyFacts(
                                   WithFlowFacts(WithTrackFacts(DumpStateJson(), world), world), world))),
                               world),
                world));
  session.reset();
  if (!options.recordFile.empty() && !videoComplete)
    return Fail(5, nothingRecorded ? "no run started, nothing recorded to " + options.recordFile
                                   : "the video " + options.recordFile + " could not be written");
  if (!options.screenshotFile.empty() && !screenshotDone)
    return Fail(5, "the run ended before frame " + std::to_string(options.atFrame) + ", no screenshot written");
  if (!options.dumpStateFile.empty() && !WriteText(options.dumpStateFile, facts))
    return Fail(5, "cannot write " + options.dumpStateFile);
  if (!clock.Write()) return Fail(5, "cannot write " + options.frameTimesFile);
  return 0;
}

}  // namespace velgrim
