// The loading scene's parts: the dots of the loading text, the bar and its colour while the
// pool builds, the closing transition and the switch, what survives it, and the resources
// registered in the record.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/ui/ui.h"
#include "game/state/loading/ads.h"
#include "game/state/loading/loading_components.h"
#include "game/state/loading/loading_scene.h"
#include "game/ui/all_languages.h"
#include "track_fixture.h"

namespace velgrim {
namespace {

const float kFrame = 1.0f / 60.0f;

// The word alone is followed by one, two and three dots, and then the count wraps to none. The
// waits add up: nothing at 0.2 s, the first dot by 0.3 s, still one at 1.2 s, two by 1.35 s, then
// one change a second.
TEST_F(TrackTest, LoadingTextCountsDotsOncePerSecond) {
  Modules::indexLanguage = 2;  // French
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(*world, "Canvas");
  vg::ui::Text* text = vg::ui::CreateText(canvas->gameObject(), "Text", vg::ui::Layout::Fill(), "");
  auto* loading = text->gameObject()->AddComponent<TextLoading>();
  loading->textLoading = text;
  world->Step(0);
  loading->CallStart();
  const std::string word = AllLanguages::Text(AllLanguages::topLoading, 2);
  EXPECT_EQ(loading->originText, word);
  auto after = [&](float seconds) {
    // Adding 0.5 before the cast rounds to the nearest frame, so a product a hair under a whole
    // number does not lose one.
    for (int f = 0; f < static_cast<int>(seconds * 60 + 0.5f); ++f) world->Step(kFrame);
    return text->text();
  };
  EXPECT_EQ(after(0.2f), word);
  EXPECT_EQ(after(0.1f), word + ".");
  EXPECT_EQ(after(0.9f), word + ".");
  EXPECT_EQ(after(0.15f), word + "..");
  EXPECT_EQ(after(1.0f), word + "...");
  EXPECT_EQ(after(1.0f), word);
  EXPECT_EQ(after(1.0f), word + ".");
  loading->CallStart();  // a page starting it again begins anew
  // The restart also resets the timer: the first dot is back within 0.3 s instead of following the
  // old one-second beat.
  EXPECT_EQ(loading->numDots, 0);
  EXPECT_EQ(after(0.3f), word + ".");
}

TEST_F(TrackTest, BarFillsAndTurnsColourThenTheSceneCloses) {
  vg::Scenes::Register("test/next", [](vg::World& w) { w.CreateObject("NextSceneRoot"); });
  // With no scenes given, this call only registers the four templates and creates the pool.
  BuildPool({{"A"}, {"B"}, {"C"}, {"D"}}, {});  // nothing listed yet: built below
  pool->listSceneTerrain = {{{"A", "B"}}, {{"C", "D"}}};
  // Cleared so that the loader has to start the build itself.
  pool->mesStart = false;
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(*world, "Canvas");
  vg::ui::Image* bar = vg::ui::CreateImage(canvas->gameObject(), "Bar", vg::ui::Layout::Fill());
  vg::Object* panel = CreateEffectPanel(canvas->gameObject(), false);
  vg::Object* others = world->CreateObject("PoolOthers");
  vg::Object* ctl = world->CreateObject("Loader");
  auto* load = ctl->AddComponent<LoadController>();
  load->nameSceneLoad = "test/next";
  load->poolTerrains = poolObject;
  load->poolOthers = others;
  load->imgProgress = bar;
  load->effectPanel = panel;
  load->colorStart = {1, 0, 0, 1};
  load->colorEnd = {0, 1, 0, 1};
  // BuildPool has already set this global, so it is cleared to show that the loader fills it in.
  Modules::poolTerrains = nullptr;
  world->Step(0);  // Start: CallStart
  EXPECT_EQ(Modules::poolTerrains, poolObject);
  EXPECT_EQ(Modules::poolOthers, others);
  EXPECT_TRUE(Ads().initialized());
  for (int i = 0; i < 50; ++i) world->Step(0.02f);  // the 1 s wait
  // The build has not begun when the fiftieth step ends. The next twelve steps are enough for four
  // segments at one per physics step.
  EXPECT_FALSE(pool->mesStart);
  std::vector<float> fills;
  for (int i = 0; i < 12; ++i) {
    world->Step(0.02f);
    fills.push_back(bar->fillAmount);
  }
  EXPECT_TRUE(pool->Complete());
  EXPECT_FLOAT_EQ(bar->fillAmount, 1);
  EXPECT_FLOAT_EQ(bar->color.g, 1);
  EXPECT_FLOAT_EQ(bar->color.r, 0);
  bool halfway = false;
  // Two of four segments make exactly 0.5, so the value can be compared without a tolerance.
  for (float f : fills) halfway = halfway || (f == 0.5f);
  EXPECT_TRUE(halfway) << "one quarter per physics step";
  EXPECT_TRUE(panel->activeSelf()) << "the closing transition covers the screen";
  EXPECT_EQ(panel->GetComponent<vg::Animator>()->currentState(), "Close");
  // The build takes four of the twelve steps above, leaving at most about 0.16 s for the
  // transition. Another 1 s brings it to 1.16 s, just short of the 1.2 s, and the twenty steps
  // after that carry it over.
  for (int i = 0; i < 50; ++i) world->Step(0.02f);
  EXPECT_EQ(world->sceneName(), "");  // 1.2 s not over yet
  for (int i = 0; i < 20; ++i) world->Step(0.02f);
  EXPECT_EQ(world->sceneName(), "test/next");
  EXPECT_NE(world->Find("NextSceneRoot"), nullptr);
  // The pool was created in the old scene, so finding the same pointer shows it was carried over
  // and not rebuilt.
  EXPECT_EQ(world->Find("PoolTerrains"), poolObject) << "the pool lives on";
  // The loader was not kept, so it goes with its scene.
  EXPECT_EQ(world->Find("Loader"), nullptr);
}

TEST_F(TrackTest, TheLoadingSceneRegistersItsResourcesAndItsObjectsSurvive) {
  RegisterLoadingScene();
  // This scene builds nothing, so whatever is found after the switch must have survived from the
  // loading scene.
  vg::Scenes::Register("test/after", [](vg::World&) {});
  // The fixture's startup load has already filled the globals; resetting them lets the checks
  // below see what the loading scene itself sets.
  Modules::ResetToInitialValues();
  world->LoadScene("Loading");
  world->Step(kFrame);
  EXPECT_EQ(Modules::totalUseGame, 2) << "counted again by the loading scene";
  ASSERT_NE(Modules::listResources, nullptr);
  EXPECT_EQ(Modules::listIconItem.size(), 6u);
  EXPECT_EQ(Modules::listIconBonus.size(), 5u);
  EXPECT_EQ(Modules::listChallenge.size(), 26u);
  EXPECT_EQ(Modules::listChallenge.front().value, "A");
  EXPECT_GE(Modules::listMissions.size(), 1u);
  EXPECT_NE(Modules::iconAvatarNull, vg::kNoTexture);
  EXPECT_EQ(AllLanguages::listIconLang.size(), static_cast<size_t>(kLanguageCount));
  EXPECT_EQ(Modules::audioSource.size(), 8u);
  EXPECT_NE(Modules::audioBackgrond, nullptr);
  EXPECT_NE(Modules::audioPoFar, nullptr);
  vg::Object* wait = world->Find("TextWaitAMoment");
  ASSERT_NE(wait, nullptr);
  // Language index 0 is used here, the one in force after the reset.
  EXPECT_EQ(wait->GetComponent<vg::ui::Text>()->text(), AllLanguages::Text(AllLanguages::menuWaitMoment, 0));
  world->LoadScene("test/after");
  world->Step(kFrame);
  for (const char* name : {"ListResources", "ListCharacterUse", "PoolTerrains", "PoolOthers"})
    EXPECT_NE(world->Find(name), nullptr) << name << " lives on";
  EXPECT_EQ(world->Find("CanvasLoading"), nullptr);
}

}  // namespace
}  // namespace velgrim
