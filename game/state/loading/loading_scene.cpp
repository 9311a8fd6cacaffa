/*
 * Builds the object tree of the loading scene and registers the builder under the scene's name.
 * Pictures are painted into a cache that lasts as long as the process, and their texture ids go to
 * the resource holder together with fonts, token prototypes, sound sources and clips. The builder
 * then adds the pools, the canvas with its backdrop, texts and bar, and finally the controller
 * that ties pools, bar and transition panel together. Components are joined by plain pointers,
 * which have to be set before their Awake, OnEnable or Start reads them.
 */
#include "game/state/loading/loading_scene.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/random.h"
#include "engine/render/textures.h"
#include "engine/ui/ui.h"
#include "game/state/loading/game_sounds.h"
#include "game/state/loading/icons.h"
#include "game/scores/load_list_enemy.h"
#include "game/state/loading/loading_components.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/track/track_look.h"
#include "game/ui/all_languages.h"

namespace velgrim {

using vg::Color;
using vg::Object;
using vg::Vec2;
using vg::World;
namespace ui = vg::ui;

namespace {

// As many effects can overlap before the record's sound player falls back to the first source.
constexpr int kEffectPlayers = 8;

// Pictures are painted once per process; textures live as long as it does.
struct Pictures {
  std::vector<vg::TextureId> flags, items, bonus, missions;
  vg::TextureId headStart = vg::kNoTexture, scoreBooster = vg::kNoTexture, avatarNull = vg::kNoTexture;
};
// The static local is filled on the first call only, so building the scene again reuses the same
// texture ids instead of creating new textures.
const Pictures& GamePictures() {
  static const Pictures p = [] {
    Pictures out;
    auto& reg = vg::TextureRegistry::Get();
    for (const std::string& code : AllLanguages::listLangShort) out.flags.push_back(reg.Create(PaintFlag(code)));
    for (auto& img : PaintItemIcons()) out.items.push_back(reg.Create(std::move(img)));
    for (auto& img : PaintBonusIcons()) out.bonus.push_back(reg.Create(std::move(img)));
    for (auto& img : PaintMissionIcons()) out.missions.push_back(reg.Create(std::move(img)));
    out.headStart = reg.Create(PaintHeadStartIcon());
    out.scoreBooster = reg.Create(PaintScoreBoosterIcon());
    out.avatarNull = reg.Create(PaintAvatarNull());
    return out;
  }();
  return p;
}

// The resource holder: pictures, fonts, token models, the effect players and the clips.
Object* BuildResources(World& w) {
  // ListResourcesGame::Awake keeps this object across scene switches, so whatever is parented
  // under it lives on too.
  Object* holder = w.CreateObject("ListResources");
  auto* res = holder->AddComponent<ListResourcesGame>();
  const Pictures& pics = GamePictures();
  res->listIconLang = pics.flags;
  res->listFontLangA = AllLanguages::DefaultFontList("title");
  res->listFontLangB = AllLanguages::DefaultFontList("body");
  res->listIconItem = pics.items;
  res->listIconBonus = pics.bonus;
  res->iconHeadStart = pics.headStart;
  res->iconScoreBooster = pics.scoreBooster;
  res->iconAvatarNull = pics.avatarNull;
  // Token models: hidden prototypes, copied by name when a token starts.
  RegisterTokenTemplates();
  Object* models = w.CreateObject("TokenModels", holder);
  models->SetActive(false);
  for (int i = 0; i < MissionTokenCount(); ++i) {
    Object* proto = w.Instantiate(MissionTokenTemplate(i), models);
    // Tokens beyond the number of pictures start again from the first: with 5 pictures, token 6
    // gets picture 1. The picture list must not be empty, or the remainder would divide by zero.
    res->listMissions.push_back({pics.missions[static_cast<size_t>(i) % pics.missions.size()], proto, ""});
  }
  // Letters are added in alphabetical order, so a letter's index is its distance from 'A': 'C' is
  // entry 2. They have no icon, and value holds the letter.
  for (char c = 'A'; c <= 'Z'; ++c) {
    Object* proto = w.Instantiate(LetterTokenTemplate(c), models);
    res->listChallenge.push_back({vg::kNoTexture, proto, std::string(1, c)});
  }
  Object* players = w.CreateObject("AudioSources", holder);
  for (int i = 0; i < kEffectPlayers; ++i) {
    Object* o = w.CreateObject("AudioSource " + std::to_string(i), players);
    res->audioSource.push_back(o->AddComponent<vg::AudioSource>());
  }
  // ListResourcesGame looks clips up by exact text, so these names have to equal the record's
  // field names.
  for (const char* name : RecordClipNames()) res->clips.emplace_back(name, GameClip(name));
  // The rival loader lives on the holder into the main scene and starts at every run reset.
  holder->AddComponent<LoadListEnemy>();
  return holder;
}

void Backdrop(Object* root) {
  // Dusk sky in bands, then a dark skyline with a few lit windows.
  const Color top{0.09f, 0.1f, 0.26f, 1}, bottom{0.55f, 0.32f, 0.46f, 1};
  const int bands = 40;
  for (int i = 0; i < bands; ++i) {
    // Dividing by bands - 1 makes the first band exactly the top colour and the last exactly the
    // bottom one.
    const float t = static_cast<float>(i) / static_cast<float>(bands - 1);
    const float h = 800.0f / bands;
    // Each band is 800 / 40 = 20 units high and starts 20 below the one before; the extra unit
    // overlaps the next band so that no seam shows.
    ui::CreateImage(root, "Sky", ui::Layout{{0, 1}, {1, 1}, {0.5f, 1}, {0, -h * static_cast<float>(i)}, {0, h + 1}},
                    vg::Lerp(top, bottom, t))->raycastTarget = false;
  }
  // Fixed seeds give the same skyline every time the scene is built.
  vg::Pcg32 rng(11, 3);
  float x = -10;
  // Blocks start at -10 and go on to 490, past both edges of the 480-unit reference width, so no
  // gap is left at the sides.
  while (x < 490) {
    const float w = rng.Range(26.0f, 60.0f), h = rng.Range(80.0f, 250.0f);
    ui::Image* b = ui::CreateImage(root, "Block", ui::Layout::At({x, 0}, {w, h}, {0, 0}), {0.08f, 0.08f, 0.16f, 1});
    b->raycastTarget = false;
    // A block 40 wide and 100 high has rows at 14, 36, 58 and 80 and columns at 6 and 18: eight
    // places, each lit about 22 times in 100.
    for (float wy = 14; wy < h - 14; wy += 22)
      for (float wx = 6; wx < w - 10; wx += 12)
        if (rng.Range(0, 100) < 22)
          ui::CreateImage(b->gameObject(), "Window", ui::Layout::At({wx, wy}, {6, 9}, {0, 0}), {1, 0.85f, 0.45f, 1})
              ->raycastTarget = false;
    x += w + rng.Range(0.0f, 6.0f);
  }
}

void BuildLoadingScene(World& w) {
  EnsureTextEngine();
  // The start-up load runs before anything else of the scene is enabled.
  Object* loader = w.CreateObject("LoadDataGame");
  auto* load = loader->AddComponent<LoadDataGame>();

  Object* resources = BuildResources(w);
  // LoadDataGame::Awake copies this pointer into the record, so it must be set before that Awake
  // runs.
  load->listResources = resources;
  w.CreateObject("ListCharacterUse")->AddComponent<ListCharacterUse>();

  const TrackContent& content = GameTrackContent();
  Object* poolTerrains = CreatePoolTerrainsObject(w, content);
  Object* poolOthers = CreatePoolOthersObject(w, content);

  ui::Canvas* canvas = ui::CreateCanvas(w, "CanvasLoading");
  Object* root = canvas->gameObject();
  root->AddComponent<SplashManager>();
  Backdrop(root);

  const int lang = Modules::indexLanguage;
  vg::TextStyle title;
  // The game's name is a single string, not a lookup by language, so the title takes the first
  // language's font instead of the current one's.
  title.font = {"title", AllLanguages::listLangShort[0]};
  title.size = 76;
  title.halign = vg::HAlign::Center;
  title.valign = vg::VAlign::Middle;
  title.wrap = false;
  title.gradient = true;
  title.gradientEnd = {1, 0.62f, 0.1f, 1};
  // The game's name from the text table: its first words big, the rest (after " - ") below.
  const std::string& name = AllLanguages::gameName;
  // For "Alpha - Beta" dash is 5: the title is "Alpha", and skipping three characters leaves
  // "Beta" for the subtitle. Without a separator, substr takes the whole name and no subtitle is
  // made.
  const size_t dash = name.find(" - ");
  ui::CreateText(root, "Title", ui::Layout::At({0, 170}, {460, 110}), name.substr(0, dash), title, {1, 0.93f, 0.45f, 1});
  if (dash != std::string::npos) {
    vg::TextStyle sub = title;
    sub.size = 26;
    sub.gradient = false;
    ui::CreateText(root, "Subtitle", ui::Layout::At({0, 105}, {460, 40}), name.substr(dash + 3), sub, {0.9f, 0.92f, 1, 1});
  }

  // A coin turning above the bar.
  ui::Image* coin = ui::CreateImage(root, "Coin", ui::Layout::At({0, -120}, {84, 84}), Color::White(), GamePictures().bonus[0]);
  coin->raycastTarget = false;
  auto spin = vg::MakeClip("Spin");
  // Narrowing to a tenth of the width and back looks like a turn; ending on the starting scale
  // lets the clip loop without a jump.
  spin->Scale("", 0, {1, 1, 1}, vg::Interp::Smooth).Scale("", 0.6f, {0.1f, 1, 1}, vg::Interp::Smooth).Scale("", 1.2f, {1, 1, 1});
  coin->gameObject()->AddComponent<vg::Animator>()->AddState("Spin", spin, true);

  vg::TextStyle body;
  body.font = AllLanguages::FontTitle(lang);
  body.size = 30;
  // Left alignment keeps the word still while dots are added behind it.
  body.halign = vg::HAlign::Left;
  body.valign = vg::VAlign::Middle;
  body.wrap = false;
  ui::Text* loadingText = ui::CreateText(root, "TextLoading", ui::Layout::At({0, -200}, {200, 44}), "Loading", body);
  auto* textLoading = loadingText->gameObject()->AddComponent<TextLoading>();
  textLoading->textLoading = loadingText;
  // Off by default; without it Start would do nothing and no dots would appear.
  textLoading->callStartWhenShown = true;

  // Frame and track share a centre, and their sizes differ by 8 each way, which leaves a 4-unit
  // rim around the track.
  ui::CreateImage(root, "ProgressFrame", ui::Layout::At({0, -250}, {348, 38}), {0.85f, 0.82f, 0.95f, 0.9f})->raycastTarget = false;
  ui::Image* track = ui::CreateImage(root, "ProgressBack", ui::Layout::At({0, -250}, {340, 30}), {0.07f, 0.06f, 0.14f, 1});
  ui::Image* bar = ui::CreateImage(track->gameObject(), "Progress", ui::Layout::Fill(4, 4, 4, 4), Color::White());
  bar->fill = ui::Image::Fill::Horizontal;
  bar->fillOrigin = ui::Image::Origin::Left;
  // Stays empty for about a second, until CheckProgress writes the first value.
  bar->fillAmount = 0;

  vg::TextStyle note = body;
  note.size = 22;
  note.halign = vg::HAlign::Center;
  ui::Text* wait = ui::CreateText(root, "TextWaitAMoment", ui::Layout::At({0, -300}, {440, 36}), "", note, {0.85f, 0.87f, 0.95f, 1});
  // The label is created empty; ListResourcesGame::OnEnable fills it once, so the pointer has to
  // be in place by then.
  static_cast<ListResourcesGame*>(resources->GetComponent<ListResourcesGame>())->textWaitAMoment = wait;

  Object* effect = CreateEffectPanel(root, false);

  // callStartWhenShown and nameSceneLoad keep their defaults, so the controller starts by itself
  // and goes on to "MainGame".
  auto* controller = root->AddComponent<LoadController>();
  controller->poolTerrains = poolTerrains;
  controller->poolOthers = poolOthers;
  controller->imgProgress = bar;
  controller->effectPanel = effect;
  controller->colorStart = {0.96f, 0.42f, 0.18f, 1};
  controller->colorEnd = {0.36f, 0.9f, 0.4f, 1};
}

}  // namespace

void RegisterLoadingScene() { vg::Scenes::Register("Loading", BuildLoadingScene); }

}  // namespace velgrim
