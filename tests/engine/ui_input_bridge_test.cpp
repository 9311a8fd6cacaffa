// The interface behind the platform input: what it covers it keeps, the rest reaches the
// game's listeners; typing reaches the focused field; script clicks press by path.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/ui.h"

using namespace vg;

namespace {

TEST(UiInputBridge, InterfaceTakesWhatItCoversAndTheFocusedFieldTakesTyping) {
  // The window reports mouse coordinates at half the renderer's pixels (a high-density screen).
  ui::Canvas::SetScreenSize({960, 1600});
  World world;
  Input* input = world.AddSubsystem<Input>(480, 800);
  world.AddSubsystem<ui::InputBridge>(world, *input);
  std::vector<Vec2> gameSaw;
  input->AddPointerListener([&](const vg::PointerEvent& e) {
    if (e.phase == PointerPhase::Down) gameSaw.push_back(e.reference);
    return true;
  });

  ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas");
  int plays = 0;
  ui::CreateButton(canvas->gameObject(), "Play", ui::Layout::At({0, 0}, {200, 100}), "Play", [&] { ++plays; });
  ui::InputField* name = ui::CreateInputField(canvas->gameObject(), "Name", ui::Layout::At({0, 200}, {300, 50}), "");

  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 tap 240 400\n"      // the button, in the middle
                               "6 tap 240 700\n"      // nothing of the interface there
                               "10 click Canvas/Play\n"
                               "12 tap 240 200\n",    // the field
                               script, error))
      << error;
  input->SetScript(std::move(script));
  for (int i = 0; i < 16; ++i) world.Step(1.0f / 60);

  EXPECT_EQ(plays, 2) << "the tap and the scripted click";
  EXPECT_EQ(gameSaw, std::vector<Vec2>{Vec2(240, 700)}) << "only the uncovered tap reaches the game";
  ASSERT_TRUE(name->focused());
  EXPECT_TRUE(input->textInputActive());

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "Ana", sizeof(text.text.text));
  input->HandleSdlEvent(text);
  SDL_Event enter{};
  enter.type = SDL_KEYDOWN;
  enter.key.keysym.sym = SDLK_RETURN;
  input->HandleSdlEvent(enter);
  world.Step(1.0f / 60);
  EXPECT_EQ(name->text(), "Ana");
  EXPECT_FALSE(name->focused());
  EXPECT_FALSE(input->textInputActive()) << "giving up the focus ends text entry";
  ui::Canvas::SetScreenSize({480, 800});
}

TEST(UiInputBridge, ScriptedTypingGoesToTheFocusedFieldOnly) {
  World world;
  Input* input = world.AddSubsystem<Input>(480, 800);
  world.AddSubsystem<ui::InputBridge>(world, *input);
  ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas");
  ui::InputField* name = ui::CreateInputField(canvas->gameObject(), "Name", ui::Layout::At({0, 200}, {300, 50}), "");
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 type lost\n"  // no field has the focus yet
                               "3 click Canvas/Name\n"
                               "4 type Bo Lee\n"
                               "5 type  \xc3\xa9\n",
                               script, error))
      << error;
  input->SetScript(std::move(script));
  for (int i = 0; i < 8; ++i) world.Step(1.0f / 60);
  EXPECT_EQ(name->text(), "Bo Lee\xc3\xa9");
  EXPECT_EQ(input->scriptWarnings(), 1);
}

}  // namespace
