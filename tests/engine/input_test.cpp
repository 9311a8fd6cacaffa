/*
 * Drives the Input subsystem with hand-made SDL events and with scripts, and checks what its
 * listeners receive. HandleSdlEvent takes events in between frames, and World::Step then delivers
 * them to the pointer listeners, so tests queue first, step next and look at the results last.
 * Positions are reported both in real screen pixels and in a fixed 480x800 reference space.
 * Scripts, keys, mouse and touch all end up as the same pointer events. Frame numbers start at 1
 * with the first step, and many checks depend on the exact frame.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "engine/input/input.h"

using namespace vg;

namespace {

constexpr float kDt = 1.0f / 60;

// One world with an Input of the given screen size. Record captures this, so a Rig must stay where
// it was built once it is recording.
struct Rig {
  Rig(int w, int h) { input = world.AddSubsystem<Input>(w, h); }
  // Records every pointer event without consuming it.
  void Record(int priority = 0) {
    // Returning false leaves the press unclaimed, so recording does not change which other
    // listener gets it.
    input->AddPointerListener([this](const PointerEvent& e) {
      seen.push_back(e);
      return false;
    }, priority);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kDt);
  }
  World world;
  Input* input = nullptr;
  std::vector<PointerEvent> seen;
};

// The event is zeroed first, so fields that are not set here hold zero and not leftover memory.
SDL_Event Key(SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, so the fields to fill depend on the type: motion events use one member
  // and button events another. The button argument has no effect for motion.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
  }
  return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1, where the mouse helper above
// takes pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 5) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// Writes each event as frame:phase(x,y) followed by a space, which is why the expected strings end
// in one. Coordinates are in reference space and cut to whole numbers.
std::string Describe(const std::vector<PointerEvent>& events) {
  std::string s;
  for (const auto& e : events) {
    s += std::to_string(e.frame) + ":" + (e.phase == PointerPhase::Down ? "down" : e.phase == PointerPhase::Up ? "up" : "move") +
         "(" + std::to_string(static_cast<int>(e.reference.x)) + "," + std::to_string(static_cast<int>(e.reference.y)) + ") ";
  }
  return s;
}

}  // namespace

TEST(Input, ScriptPlaysBackThroughThePointerPathOnItsFrames) {
  Rig rig(960, 1000);  // x scaled by 2, y by 1.25
  rig.Record();
  std::vector<std::pair<int64_t, std::string>> clicks;
  int backs = 0;
  // The result tells Input whether the path was found; false for Canvas/Missing is what produces
  // the one warning checked below.
  rig.input->SetClickHandler([&](std::string_view path) {
    clicks.emplace_back(rig.world.time.frameCount, std::string(path));
    return path == "Canvas/Play";
  });
  rig.input->AddBackListener([&] {
    ++backs;
    // Back arrives on its own frame even though a swipe is being played then: it is not a gesture
    // and does not wait for the pointer.
    EXPECT_EQ(rig.world.time.frameCount, 9);
    return true;
  });
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("3 tap 240 400\n"
                               "5 swipe right\n"
                               "6 key left      # starts when the swipe is done\n"
                               "8 click Canvas/Play\n"
                               "8 click Canvas/Missing\n"
                               "9 key escape\n"
                               "20 press 100 100\n21 move 110 90\n22 release 120 80\n",
                               script, error))
      << error;
  rig.input->SetScript(std::move(script));

  // Stops after frame 16, before the lines for frame 20, so the script must still count as
  // unfinished. A swipe takes six frames: down, four moves of 30 pixels and up. The right swipe
  // fills frames 5 to 10, so the left key of frame 6 has to wait and plays on frames 11 to 16.
  rig.Frames(16);
  EXPECT_EQ(Describe(rig.seen),
            "3:down(240,400) 4:up(240,400) "
            "5:down(240,480) 6:move(270,480) 7:move(300,480) 8:move(330,480) 9:move(360,480) 10:up(360,480) "
            "11:down(240,480) 12:move(210,480) 13:move(180,480) 14:move(150,480) 15:move(120,480) 16:up(120,480) ");
  ASSERT_FALSE(rig.seen.empty());
  // 240 times 2 and 400 times 1.25.
  EXPECT_EQ(rig.seen[0].screen, Vec2(480, 500));  // reference scaled to the real screen
  EXPECT_EQ(rig.seen[0].id, Input::kSyntheticPointer);
  EXPECT_EQ(rig.seen[0].source, PointerSource::Synthetic);
  EXPECT_EQ(clicks, (std::vector<std::pair<int64_t, std::string>>{{8, "Canvas/Play"}, {8, "Canvas/Missing"}}));
  EXPECT_EQ(rig.input->scriptWarnings(), 1);  // the button that was not there
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(rig.input->scriptFinished());

  rig.seen.clear();
  // Runs frames 17 to 22, just enough for the press, move and release.
  rig.Frames(6);
  EXPECT_EQ(Describe(rig.seen), "20:down(100,100) 21:move(110,90) 22:up(120,80) ");
  EXPECT_TRUE(rig.input->scriptFinished());
}

// A line added while a script plays (the built-in player's press) slots in by frame and keeps
// the lines still to come, including one on the same frame.
TEST(Input, AddedScriptLineJoinsTheScriptBeingPlayed) {
  Rig rig(480, 800);
  std::vector<std::pair<int64_t, std::string>> clicks;
  rig.input->SetClickHandler([&](std::string_view path) {
    clicks.emplace_back(rig.world.time.frameCount, std::string(path));
    return true;
  });
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 click A\n10 click C\n12 click D\n", script, error)) << error;
  rig.input->SetScript(std::move(script));
  // Frame 2 has passed and A has been clicked; C and D are still to come.
  rig.Frames(4);
  // The later line is added first, so the order of the calls cannot produce the right result by
  // itself. B must land before C, and E must come after D, which was already there for frame 12.
  for (auto [frame, path] : {std::pair<int64_t, const char*>{12, "E"}, {6, "B"}}) {
    ScriptLine line;
    line.frame = frame;
    line.action = ScriptAction::Click;
    line.path = path;
    rig.input->AddScriptLine(line);
  }
  rig.Frames(10);
  EXPECT_EQ(clicks, (std::vector<std::pair<int64_t, std::string>>{{2, "A"}, {6, "B"}, {10, "C"}, {12, "D"}, {12, "E"}}));
  EXPECT_TRUE(rig.input->scriptFinished());
}

TEST(Input, ArrowKeysAndSpaceBecomeTouchGestures) {
  Rig rig(1080, 1920);  // 2.25 and 2.4 screen pixels per reference pixel
  rig.Record();
  rig.input->HandleSdlEvent(Key(SDLK_RIGHT));
  rig.input->HandleSdlEvent(Key(SDLK_RIGHT, true));  // auto-repeat of the held key: no second swipe
  // A swipe needs six frames. The two extra ones would show the start of a second swipe if the
  // repeated key had made one.
  rig.Frames(8);
  ASSERT_EQ(rig.seen.size(), 6u) << Describe(rig.seen);
  const PointerEvent& down = rig.seen.front();
  const PointerEvent& up = rig.seen.back();
  EXPECT_EQ(down.phase, PointerPhase::Down);
  EXPECT_EQ(down.frame, 1);
  EXPECT_EQ(up.phase, PointerPhase::Up);
  EXPECT_EQ(up.frame, 6);
  // A rightward drag of 120 reference pixels, well past the widest swipe threshold (60).
  EXPECT_FLOAT_EQ(up.screen.x - down.screen.x, 120 * 2.25f);
  EXPECT_FLOAT_EQ(up.screen.y, down.screen.y);
  for (size_t i = 1; i + 1 < rig.seen.size(); ++i) {
    EXPECT_EQ(rig.seen[i].phase, PointerPhase::Move);
    EXPECT_GT(rig.seen[i].screen.x, rig.seen[i - 1].screen.x);
  }

  // Up is toward the top of the screen: y gets smaller.
  rig.seen.clear();
  rig.input->HandleSdlEvent(Key(SDLK_UP));
  rig.Frames(6);
  ASSERT_EQ(rig.seen.size(), 6u);
  // The drag has the same length in reference pixels in both directions, although the two axes
  // have different scales on this screen.
  EXPECT_FLOAT_EQ(rig.seen.back().reference.y - rig.seen.front().reference.y, -120);

  // Space: two taps at one spot, three frames (0.05 s) apart.
  rig.seen.clear();
  rig.input->HandleSdlEvent(Key(SDLK_SPACE));
  rig.Frames(6);
  ASSERT_EQ(rig.seen.size(), 4u) << Describe(rig.seen);
  // The first frame is read from the event, so the check depends on the spacing of the taps and
  // not on how many frames ran before.
  const int64_t f = rig.seen[0].frame;
  EXPECT_EQ(Describe(rig.seen), std::to_string(f) + ":down(240,480) " + std::to_string(f + 1) + ":up(240,480) " +
                                    std::to_string(f + 3) + ":down(240,480) " + std::to_string(f + 4) + ":up(240,480) ");
}

TEST(Input, TextFieldTakesTypingAndBackStaysBack) {
  Rig rig(480, 800);
  rig.Record();
  std::string typed;
  int backs = 0;
  // The comma counts the call and then returns true, which marks Back as handled.
  rig.input->AddBackListener([&] { return ++backs, true; });
  rig.input->SetTextListener([&](const TextEvent& e) {
    if (e.kind == TextEventKind::Text) typed += e.text;
    else if (e.kind == TextEventKind::Backspace) typed += "<bs>";
    else {
      typed += "<enter>";
      // The listener is removed while it is still running, so Input has to cope with losing it in
      // the middle of a call.
      rig.input->SetTextListener(nullptr);  // the field gives up focus from inside the call
    }
  });
  ASSERT_TRUE(rig.input->textInputActive());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // SDL's text field is a fixed array of UTF-8 bytes, so the copy is bounded by its size. The last
  // letter takes two bytes and must come through whole.
  SDL_strlcpy(text.text.text, "Zoë", sizeof(text.text.text));
  rig.input->HandleSdlEvent(text);
  rig.input->HandleSdlEvent(Key(SDLK_SPACE));  // typed as text by SDL, no gesture
  rig.input->HandleSdlEvent(Key(SDLK_LEFT));
  rig.input->HandleSdlEvent(Key(SDLK_BACKSPACE));
  rig.input->HandleSdlEvent(Key(SDLK_BACKSPACE, true));  // held Backspace keeps deleting
  // Escape is not given to the text field: it still reaches the Back listener while the field has
  // focus.
  rig.input->HandleSdlEvent(Key(SDLK_ESCAPE));
  rig.input->HandleSdlEvent(Key(SDLK_RETURN));
  rig.input->HandleSdlEvent(text);  // no field has focus any more
  // Eight frames are enough for a whole swipe or double tap to show, so the empty list below
  // proves that Space and Left made no gesture.
  rig.Frames(8);
  EXPECT_EQ(typed, "Zoë<bs><bs><enter>");
  EXPECT_FALSE(rig.input->textInputActive());
  EXPECT_TRUE(rig.seen.empty()) << Describe(rig.seen);
  EXPECT_EQ(backs, 1);
}

TEST(Input, MouseIsFingerZeroAndTouchesAreFingers) {
  Rig rig(800, 600);
  rig.Record();
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 10, 10));  // hovering: nothing
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 100, 300));
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 100, 300, SDL_BUTTON_RIGHT));  // other buttons: nothing
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 160, 300));
  // SDL also reports touches as mouse events under this id. They are dropped because the finger
  // events already carry the touch.
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 1, 1, 0, SDL_TOUCH_MOUSEID));  // a touch's emulated mouse
  rig.Frames(1);
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_EQ(rig.seen[0].phase, PointerPhase::Down);
  EXPECT_EQ(rig.seen[0].id, Input::kMousePointer);
  EXPECT_EQ(rig.seen[0].source, PointerSource::Mouse);
  EXPECT_EQ(rig.seen[0].screen, Vec2(100, 300));
  // On this 800x600 screen x is multiplied by 0.6 and y by 4/3, so 100,300 becomes 60,400.
  EXPECT_EQ(rig.seen[0].reference, Vec2(60, 400));
  EXPECT_EQ(rig.seen[1].phase, PointerPhase::Move);
  ASSERT_TRUE(rig.input->FindPointer(Input::kMousePointer));
  // The press point stays fixed while the current position follows the drag, so a listener can
  // measure the distance between them.
  EXPECT_EQ(rig.input->FindPointer(Input::kMousePointer)->downScreen, Vec2(100, 300));
  EXPECT_EQ(rig.input->FindPointer(Input::kMousePointer)->screen, Vec2(160, 300));
  EXPECT_EQ(rig.input->frameEvents().size(), 2u);

  rig.seen.clear();
  rig.input->HandleSdlEvent(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f));
  rig.input->HandleSdlEvent(Finger(SDL_FINGERDOWN, 78, 0.1f, 0.1f));
  // The reverse case of the emulated mouse above: SDL marks touches made from the mouse with this
  // id, and they are dropped so that one press is not counted twice.
  rig.input->HandleSdlEvent(Finger(SDL_FINGERDOWN, 9, 0.3f, 0.3f, SDL_MOUSE_TOUCHID));  // the mouse as touch
  rig.input->HandleSdlEvent(Finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f));
  rig.input->HandleSdlEvent(Finger(SDL_FINGERUP, 77, 0.5f, 0.5f));
  rig.Frames(1);
  // frameEvents holds the events of the latest frame alone: four here, not six with the two from
  // frame 1.
  EXPECT_TRUE(rig.input->frameEvents().size() == 4u && rig.input->frameEvents().back().frame == 2);
  ASSERT_EQ(rig.seen.size(), 4u);
  // Fingers get small ids in the order they touch: SDL's 77 becomes 1 and 78 becomes 2.
  EXPECT_EQ(rig.seen[0].id, 1);
  EXPECT_EQ(rig.seen[0].source, PointerSource::Touch);
  // Half of 800 and a quarter of 600.
  EXPECT_EQ(rig.seen[0].screen, Vec2(400, 150));
  EXPECT_EQ(rig.seen[1].id, 2);
  EXPECT_EQ(rig.seen[2].id, 1);
  EXPECT_EQ(rig.seen[2].screen, Vec2(400, 300));
  EXPECT_EQ(rig.seen[3].phase, PointerPhase::Up);
  EXPECT_EQ(rig.input->pointers().size(), 2u);  // the mouse and finger 2 are still down

  // Losing focus lifts every real pointer, so nothing stays pressed.
  rig.seen.clear();
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // The mouse and the second finger are still down, so two releases are expected, with no release
  // event from SDL for either.
  rig.input->HandleSdlEvent(focus);
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 200, 300));  // after the release: hover
  rig.Frames(1);
  ASSERT_EQ(rig.seen.size(), 2u) << Describe(rig.seen);
  EXPECT_EQ(rig.seen[0].phase, PointerPhase::Up);
  EXPECT_EQ(rig.seen[1].phase, PointerPhase::Up);
  EXPECT_TRUE(rig.input->pointers().empty());

  // A resize rescales what follows.
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 480;
  resize.window.data2 = 400;
  rig.input->HandleSdlEvent(resize);
  // The screen is now 480x400, so y is doubled: 200 becomes 400. The press comes after the resize
  // and must already use the new size.
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 240, 200));
  rig.seen.clear();
  rig.Frames(1);
  ASSERT_EQ(rig.seen.size(), 1u);
  EXPECT_EQ(rig.seen[0].reference, Vec2(240, 400));
}

TEST(Input, ListenerThatTakesThePressKeepsThePointer) {
  Rig rig(480, 800);
  std::vector<std::string> log;
  // A button near the top (the interface) over a touch area covering the screen.
  rig.input->AddPointerListener([&](const PointerEvent& e) {
    // The button turns down a press below y 100 but accepts moves and releases anywhere, so a drag
    // that began on it stays with it after leaving its area.
    if (e.phase == PointerPhase::Down && e.reference.y > 100) return false;
    log.push_back("button " + std::to_string(static_cast<int>(e.phase)));
    return true;
  }, 10);
  // Declared before the listener so that the listener can remove itself: the reference is read
  // when the call runs, after the id has been assigned.
  ListenerId area = 0;
  bool areaLeaves = false;
  area = rig.input->AddPointerListener([&](const PointerEvent& e) {
    log.push_back("area " + std::to_string(static_cast<int>(e.phase)));
    if (areaLeaves) rig.input->RemoveListener(area);
    return true;
  });

  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50));
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 50, 400));  // dragged off the button: still its
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 50, 400));
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 50, 400));
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 50, 30));  // dragged onto the button: still the area's
  rig.Frames(1);
  // The digits are the phases: 0 down, 1 move, 2 up. The first press stays with the button to its
  // release; the second was turned down by the button and went to the area, which keeps the move
  // at y 30 too.
  EXPECT_EQ(log, (std::vector<std::string>{"button 0", "button 1", "button 2", "area 0", "area 1"}));

  // The holder goes away mid-press, from inside its own call: the press is free again.
  log.clear();
  // Priority 20 puts this listener ahead of the button, but it has no say while the area still
  // holds the press.
  rig.input->AddPointerListener([&](const PointerEvent&) {
    log.push_back("late");
    return false;
  }, 20);
  areaLeaves = true;
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 60, 30));
  rig.input->HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 60, 30));
  rig.Frames(1);
  // The area takes the move and removes itself. The release then has no holder, so it is offered
  // by priority: the late listener sees it and declines, and the button takes it.
  EXPECT_EQ(log, (std::vector<std::string>{"area 1", "late", "button 2"}));
}
