// Pointer routing and the widgets that answer it: buttons, sliders, scroll lists, input
// fields, touch areas and presses by object path. Screen 480 x 800, so pixels are units.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

using namespace vg;
using namespace vg::ui;

namespace {

// Drives the interface with made-up pointer events, typing and frames, and checks what the widgets
// report back. Each test builds its own Scene: a world with one canvas and a list in which buttons
// record their names when clicked. Pointer calls take effect at once, while holds and gliding
// advance when Frame steps the world. Layout positions are measured with y up and pointer
// positions in pixels with y down, so Layout::At({0, 100}, ...) centres a widget at pixel (240,
// 300).
struct Scene {
  World world;
  Canvas* canvas;
  Object* root;
  std::vector<std::string> clicks;

  Scene() {
    Canvas::SetScreenSize({480, 800});
    canvas = CreateCanvas(world, "Canvas");
    root = canvas->gameObject();
  }
  // Pointer calls are static on Canvas, so a press left open must not reach the next Scene. This
  // body runs before the members are destroyed, so the world still exists while pointers are
  // cancelled.
  ~Scene() { Canvas::CancelPointers(); }
  // The click listener keeps a copy of the name but points back at this Scene, so a Scene must
  // stay where it was built while its buttons can be clicked.
  Button* AddButton(Object* parent, const std::string& name, const Layout& l) {
    return CreateButton(parent, name, l, name, [this, name] { clicks.push_back(name); });
  }
  void Press(Vec2 p) { Canvas::PointerDown(world, p); }
  void Move(Vec2 p) { Canvas::PointerMove(world, p); }
  void Release(Vec2 p) { Canvas::PointerUp(world, p); }
  // No frame runs between press and release, so a click has to work without the world being
  // stepped.
  void Tap(Vec2 p) {
    Press(p);
    Release(p);
  }
  void Frame() { world.Step(1.0f / 60); }
};

TEST(UiRouting, PressGoesToTheTopMostWidgetThatTakesInput) {
  // Back spans x 140..340, Front (a later sibling, so on top) 190..390; both y 350..450.
  const Vec2 overlap{300, 400}, backOnly{160, 400};
  struct Case {
    const char* what;
    // An empty setup leaves the two buttons as built; otherwise it changes them or adds something
    // over or under them before the tap.
    std::function<void(Scene&, Button* back, Button* front)> setup;
    Vec2 at;
    std::vector<std::string> clicked;
  };
  const Case cases[] = {
      {"later sibling wins", nullptr, overlap, {"Front"}},
      {"uncovered part of the lower one", nullptr, backOnly, {"Back"}},
      {"disabled button still covers", [](Scene&, Button*, Button* f) { f->interactable = false; }, overlap, {}},
      {"hidden button lets it through", [](Scene&, Button*, Button* f) { f->gameObject()->SetActive(false); },
       overlap, {"Back"}},
      {"disabled graphic is not hit", [](Scene&, Button*, Button* f) { f->targetGraphic->SetEnabled(false); },
       overlap, {"Back"}},
      {"panel on top swallows the press",
       [](Scene& s, Button*, Button*) { CreateImage(s.root, "Panel", Layout::Fill(), Color(0, 0, 0, 0.5f)); },
       overlap, {}},
      {"hidden panel does not",
       [](Scene& s, Button*, Button*) {
         // The panel is made active and hidden afterwards, so this covers an object that would
         // take the press if it were shown.
         CreateImage(s.root, "Panel", Layout::Fill())->gameObject()->SetActive(false);
       },
       overlap, {"Front"}},
      {"panel whose group lets presses through",
       [](Scene& s, Button*, Button*) {
         ui::Image* p = CreateImage(s.root, "Panel", Layout::Fill());
         // Same full-screen panel as in the swallowing case; only the group's flag differs, so
         // that flag alone decides whether Front is reached.
         p->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
       },
       overlap, {"Front"}},
      {"non-interactable group above the button",
       [](Scene&, Button*, Button* f) { f->gameObject()->AddComponent<CanvasGroup>()->interactable = false; },
       overlap, {}},
      {"higher canvas on top, though made first",
       [](Scene& s, Button*, Button*) {
         Canvas* top = CreateCanvas(s.world, "Overlay", 5);
         // Moving the canvas to the first sibling place rules out creation and sibling order as
         // the reason it wins; only the 5 given to CreateCanvas is left.
         top->gameObject()->SetSiblingIndex(0);
         s.AddButton(top->gameObject(), "Overlay", Layout::Fill());
       },
       overlap, {"Overlay"}},
      {"lower canvas stays below",
       [](Scene& s, Button*, Button*) {
         // Made after the main canvas, so sibling order alone would favour it; the -1 has to keep
         // it below.
         Canvas* below = CreateCanvas(s.world, "Under", -1);
         s.AddButton(below->gameObject(), "Under", Layout::Fill());
       },
       overlap, {"Front"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Scene per case keeps the clicks and the changes made by one setup out of the next.
    Scene s;
    Button* back = s.AddButton(s.root, "Back", Layout::At({0, 0}, {200, 100}));
    Button* front = s.AddButton(s.root, "Front", Layout::At({50, 0}, {200, 100}));
    // Runs after both buttons exist, so a panel created here is a later sibling of both and lies
    // over them.
    if (c.setup) c.setup(s, back, front);
    s.Tap(c.at);
    EXPECT_EQ(s.clicks, c.clicked);
  }
}

TEST(UiRouting, ButtonClicksOnlyOnReleaseOverItAndShowsItsState) {
  Scene s;
  int sounds = 0;
  // The sound callback is set for the whole program, not for this Scene, and it refers to a local
  // counter. It has to be cleared before the test returns, or a later click would call it with a
  // dead reference.
  SetClickSound([&] { ++sounds; });
  Button* b = s.AddButton(s.root, "Ok", Layout::At({0, 0}, {200, 100}));  // x 140..340, y 350..450
  ui::Image* bg = static_cast<ui::Image*>(b->targetGraphic);

  s.Press({200, 400});
  EXPECT_TRUE(s.clicks.empty()) << "nothing on the press itself";
  // The tint is read after a layout pass because no frame is stepped in this test.
  s.canvas->UpdateLayout();
  EXPECT_EQ(bg->tint(), b->pressedColor);
  s.Move({460, 400});
  s.canvas->UpdateLayout();
  EXPECT_EQ(bg->tint(), b->normalColor) << "pressed look only while over it";
  s.Release({460, 400});
  EXPECT_TRUE(s.clicks.empty()) << "released outside";

  s.Press({460, 400});  // starts outside (on nothing)
  s.Release({200, 400});
  EXPECT_TRUE(s.clicks.empty()) << "released over it, but pressed elsewhere";

  s.Press({200, 400});
  s.Move({460, 400});
  s.Move({210, 410});
  s.Release({210, 410});
  EXPECT_EQ(s.clicks, std::vector<std::string>{"Ok"}) << "back over it before the release";
  // Of the four presses so far only the last one ended as a click, so the sound played once.
  EXPECT_EQ(sounds, 1);

  s.Press({200, 400});
  // Hidden and shown again with no frame in between: the button looks the same at release, yet the
  // press must already be forgotten.
  b->gameObject()->SetActive(false);
  b->gameObject()->SetActive(true);
  s.Release({200, 400});
  EXPECT_EQ(s.clicks.size(), 1u) << "hiding it in between drops the press";

  b->interactable = false;
  s.canvas->UpdateLayout();
  EXPECT_EQ(bg->tint(), b->disabledColor);
  SetClickSound({});
}

TEST(UiSlider, FollowsPressAndDragClampedAndSnapped) {
  Scene s;
  // x 40..440 on screen.
  Slider* whole = CreateSlider(s.root, "Whole", Layout::At({0, 0}, {400, 40}), 0, 10, 5, true);
  std::vector<float> seen;
  // Records every callback in order, so the list shows missing calls as well as repeated ones.
  whole->onValueChanged.push_back([&](float v) { seen.push_back(v); });

  // The value comes from the place along the 400 wide track: (140 - 40) / 400 * 10 = 2.5 before
  // snapping.
  s.Press({140, 400});  // a quarter: 2.5 snaps to the even 2
  EXPECT_EQ(whole->value(), 2);
  // x 600 would give 14 and x -50 would give -2.25; both are outside the track and are clamped to
  // the range, while the drag keeps hold of the slider.
  s.Move({600, 400});   // past the end
  EXPECT_EQ(whole->value(), 10);
  s.Move({-50, 400});
  EXPECT_EQ(whole->value(), 0);
  s.Move({260, 400});   // 5.5 snaps to 6
  s.Move({262, 400});   // still 6: no callback
  s.Release({262, 400});
  EXPECT_EQ(whole->value(), 6);
  // The starting 5 is absent because creating the slider came before the listener, and the release
  // adds nothing because the value stays 6.
  EXPECT_EQ(seen, (std::vector<float>{2, 10, 0, 6}));
  // Fill and handle are placed by anchors as a share of the range: 6 out of 0..10 is 0.6.
  EXPECT_FLOAT_EQ(whole->fillRect->anchorMax.x, 0.6f);
  EXPECT_FLOAT_EQ(whole->handleRect->anchorMin.x, 0.6f);

  whole->SetValue(11.7f);
  EXPECT_EQ(whole->value(), 10);
  whole->SetValue(-3);
  EXPECT_EQ(whole->value(), 0);

  whole->interactable = false;
  // If it were enabled, x 340 would give 7.5, so a value still at 0 shows the press was refused.
  s.Press({340, 400});
  s.Move({400, 400});
  s.Release({400, 400});
  EXPECT_EQ(whole->value(), 0) << "a disabled slider ignores the pointer";

  Slider* smooth = CreateSlider(s.root, "Smooth", Layout::At({0, -200}, {400, 40}), 0, 1, 0);  // y 580..620
  // A press without a move is enough to set the value: (340 - 40) / 400 = 0.75, kept as it is
  // because this slider does not snap.
  s.Press({340, 600});
  s.Release({340, 600});
  EXPECT_NEAR(smooth->value(), 0.75f, 1e-5f);
}

TEST(UiScrollList, RowsFromTemplateClampedDragInertiaAndClipping) {
  Templates::Register("UiTestRow", [](World& w) {
    Object* row = w.CreateObject("Row");
    row->AddComponent<RectTransform>();
    row->AddComponent<ui::Image>();
    row->AddComponent<Button>();
    return row;
  });
  Scene s;
  // Viewport x 90..390, y 200..600 (400 tall).
  ScrollList* list = CreateScrollList(s.root, "List", Layout::At({0, 0}, {300, 400}));
  // The template and the measurements are set before SetRowCount, which builds the rows.
  list->rowTemplate = "UiTestRow";
  list->rowHeight = 60;
  list->spacing = 10;
  list->paddingTop = list->paddingBottom = 5;
  list->SetRowCount(10);
  ASSERT_EQ(list->rows().size(), 10u);
  for (int i = 0; i < 10; ++i) {
    Object* row = list->rows()[i];
    EXPECT_EQ(row->parent(), list->content->gameObject());
    // The index is captured by value so each row reports its own number; the Scene is captured by
    // reference and outlives the rows.
    row->GetComponent<Button>()->AddListener([&s, i] { s.clicks.push_back("row" + std::to_string(i)); });
  }
  // Padding, ten rows and the nine gaps between them: 5 + 600 + 90 + 5 = 700. Less the 400 tall
  // viewport, that leaves 300 to scroll.
  EXPECT_FLOAT_EQ(list->contentHeight(), 5 + 10 * 60 + 9 * 10 + 5);
  EXPECT_FLOAT_EQ(list->maxScroll(), 300);
  // Each row starts 60 + 10 = 70 below the one before, so row 3 sits at -(5 + 210) = -215,
  // negative because y points up.
  EXPECT_FLOAT_EQ(RectOf(list->rows()[3])->anchoredPosition().y, -(5 + 3 * 70));

  s.Tap({240, 240});  // row 0 spans y 205..265
  EXPECT_EQ(s.clicks, std::vector<std::string>{"row0"});

  // A drag that starts on a row's button scrolls and never clicks; it stops at the end.
  s.clicks.clear();
  // The press lands on row 5, which spans y 555..615. The finger then travels 500 up, more than
  // the 300 available, and lets go above the viewport.
  s.Press({240, 590});
  for (int y = 570; y >= 90; y -= 20) s.Move({240, static_cast<float>(y)});
  s.Release({240, 90});
  EXPECT_TRUE(s.clicks.empty());
  EXPECT_FLOAT_EQ(list->scrollOffset(), 300);
  // The way back is 490 in a single move, again more than 300, so the offset must stop at 0.
  s.Press({240, 210});
  s.Move({240, 700});
  s.Release({240, 700});
  EXPECT_FLOAT_EQ(list->scrollOffset(), 0);

  // A flick keeps gliding after the release, slows down, and stays within the ends.
  s.Frame();
  s.Press({240, 500});
  for (int i = 1; i <= 6; ++i) {
    s.Move({240, 500.0f - i * 10});
    // Stepping a frame after each move gives the drag a speed: 10 pixels per 1/60 s is 600 a
    // second, well over the 100 checked below.
    s.Frame();
  }
  s.Release({240, 440});
  float atRelease = list->scrollOffset();
  EXPECT_GT(list->velocity(), 100);
  for (int i = 0; i < 10; ++i) s.Frame();
  EXPECT_GT(list->scrollOffset(), atRelease);
  // Four more seconds are enough for the glide to come to a full stop, so the offset set next is
  // not disturbed by leftover speed.
  for (int i = 0; i < 240; ++i) s.Frame();
  EXPECT_EQ(list->velocity(), 0);
  EXPECT_LE(list->scrollOffset(), list->maxScroll());

  // Row 0 scrolled above the viewport is clipped: it can't be hit there.
  list->SetScrollOffset(100);
  s.clicks.clear();
  s.Tap({240, 130});
  EXPECT_TRUE(s.clicks.empty());
  s.Tap({240, 210});  // row 1 now spans 175..235, the visible part answers
  EXPECT_EQ(s.clicks, std::vector<std::string>{"row1"});

  // Fewer rows: the removed ones are gone at once and the offset re-clamps.
  list->SetRowCount(3);
  EXPECT_EQ(list->rows().size(), 3u);
  EXPECT_FLOAT_EQ(list->contentHeight(), 5 + 3 * 60 + 2 * 10 + 5);
  EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
  // The row list is checked straight after the change, the child count of the content object only
  // once a frame has run.
  s.Frame();
  EXPECT_EQ(list->content->gameObject()->childCount(), 3);

  // Without a template name, the builder makes the rows.
  list->rowTemplate.clear();
  list->rowBuilder = [](World& w, int index) { return w.CreateObject("Built" + std::to_string(index)); };
  // Three rows remain, numbered 0 to 2, so the builder is called with index 3.
  ASSERT_NE(list->AddRow(), nullptr);
  EXPECT_EQ(list->rows().back()->name, "Built3");
  // The builder above adds no RectTransform itself, yet the row must have one once it is in the
  // list.
  EXPECT_NE(RectOf(list->rows().back()), nullptr);
}

TEST(UiInputField, FocusTypingAndSubmit) {
  Scene s;
  InputField* name = CreateInputField(s.root, "Name", Layout::At({0, 0}, {300, 50}), "Your name");  // y 375..425
  // The limit counts characters, not bytes: the text accepted below has 6 characters in 9 bytes.
  name->characterLimit = 6;
  std::vector<std::string> submitted, ended;
  name->onSubmit.push_back([&](std::string_view t) { submitted.emplace_back(t); });
  name->onEndEdit.push_back([&](std::string_view t) { ended.emplace_back(t); });

  // Typing goes through static calls that name no field; the one with the focus receives it.
  InputField::OnTextInput("ignored");
  EXPECT_EQ(name->text(), "") << "no focus, no typing";
  s.Tap({240, 400});
  ASSERT_TRUE(name->focused());
  EXPECT_TRUE(InputField::WantsTextInput());
  InputField::OnTextInput("Zo\xC3\xAB");          // Zoë
  // Adds nothing: 0x01 is a control code, 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte
  // character whose second byte is absent.
  InputField::OnTextInput("\x01\xFF\xC3");        // control, stray and cut-off bytes
  InputField::OnTextInput("\xE6\x97\xA5!!!");     // 日!!! : the limit stops at 6 characters
  EXPECT_EQ(name->text(), "Zo\xC3\xAB\xE6\x97\xA5!!");
  // Three steps take off both exclamation marks and then the three bytes of the last character
  // together.
  InputField::OnBackspace();
  InputField::OnBackspace();
  InputField::OnBackspace();
  EXPECT_EQ(name->text(), "Zo\xC3\xAB") << "backspace removes whole characters";
  EXPECT_EQ(name->textComponent->text(), name->text());
  InputField::OnEnter();
  EXPECT_FALSE(name->focused());
  EXPECT_EQ(submitted, std::vector<std::string>{"Zo\xC3\xAB"});

  s.Tap({240, 400});
  ASSERT_TRUE(name->focused());
  s.Tap({240, 100});  // a press anywhere else
  EXPECT_FALSE(name->focused());
  // Enter ended the first edit and losing the focus ended the second, so both ways report through
  // onEndEdit.
  EXPECT_EQ(ended.size(), 2u);
}

TEST(UiTouchArea, ReportsPressHoldAndReleaseUnlessCovered) {
  Scene s;
  TouchArea* area = CreateTouchArea(s.root, "PlayArea", Layout::Fill());
  // Added after the area that fills the screen, so it lies on top; in the other order the area
  // would cover it.
  s.AddButton(s.root, "Pause", Layout::At({-10, -10}, {60, 60}, kTopRight));  // x 410..470, y 10..70
  std::vector<Vec2> presses, holds, releases;
  area->onPress.push_back([&](const PointerEventData& e) { presses.push_back(e.position); });
  area->onHold.push_back([&](const PointerEventData& e) { holds.push_back(e.position); });
  area->onRelease.push_back([&](const PointerEventData& e) { releases.push_back(e.position); });

  s.Press({100, 700});
  // The press alone reports no hold; holds come from stepped frames.
  EXPECT_TRUE(holds.empty());
  s.Frame();
  s.Move({100, 600});
  s.Frame();
  s.Release({100, 500});
  // A frame after the release must add no third hold.
  s.Frame();
  ASSERT_EQ(presses.size(), 1u);
  // The canvas is 800 tall, so pixel y 700 becomes 800 - 700 = 100. The move to 600 and the
  // release at 500 become 200 and 300 in the same way.
  EXPECT_EQ(presses[0], Vec2(100, 100)) << "canvas units, y up";
  EXPECT_EQ(holds, (std::vector<Vec2>{{100, 100}, {100, 200}})) << "once a frame while held";
  EXPECT_EQ(releases, std::vector<Vec2>{Vec2(100, 300)});

  s.Tap({440, 40});
  EXPECT_EQ(presses.size(), 1u) << "the button above it takes the press";
  EXPECT_EQ(s.clicks, std::vector<std::string>{"Pause"});
}

TEST(UiClickByPath, PressesOnlyWhatAPlayerCouldPress) {
  Scene s;
  Object* panel = CreateRect(s.root, "Panel", Layout::Fill());
  s.AddButton(panel, "Play", Layout::At({0, 0}, {100, 50}));
  Button* shop = s.AddButton(panel, "Shop", Layout::At({0, 100}, {100, 50}));
  Toggle* music = CreateToggle(panel, "Music", Layout::At({0, -100}, {200, 40}), "Music", true);

  EXPECT_TRUE(ClickByPath(s.world, "Canvas/Panel/Play"));
  EXPECT_TRUE(ClickByPath(s.world, "Play")) << "an active object's name also works";
  EXPECT_TRUE(ClickByPath(s.world, "Canvas/Panel/Music"));
  // The toggle was created on, so a single press by path turns it off.
  EXPECT_FALSE(music->isOn());
  shop->interactable = false;
  EXPECT_FALSE(ClickByPath(s.world, "Canvas/Panel/Shop"));
  EXPECT_FALSE(ClickByPath(s.world, "Canvas/Panel/Missing"));
  // The panel exists and is active but is a bare rect with nothing to press, so finding the object
  // is not enough.
  EXPECT_FALSE(ClickByPath(s.world, "Canvas/Panel"));
  // Only the parent is hidden; Play itself is untouched and must still be out of reach.
  panel->SetActive(false);
  EXPECT_FALSE(ClickByPath(s.world, "Canvas/Panel/Play"));
  // The two successful presses of Play are the only entries, so the refused calls ran no button
  // listener.
  EXPECT_EQ(s.clicks, (std::vector<std::string>{"Play", "Play"}));
}

TEST(UiText, DrawsGlyphsOnlyWithAFontAndKeepsItsLayout) {
  Scene s;
  Text* label = CreateText(s.root, "Label", Layout::At({0, 0}, {300, 60}), "Tap to <color=#00FF00>play</color>");
  DrawList2D out;
  // Drawn before the engine is started here, so that with no font available the list can be
  // checked for staying empty.
  s.canvas->Draw2D(out, {480, 800});
  // The text engine is shared by the whole program and may be ready already; Init is tried only
  // when it is not, and its failure selects the checks for running without fonts.
  if (!TextEngine::Get().ready() && !TextEngine::Get().Init()) {
    EXPECT_TRUE(out.vertices.empty()) << "no font: nothing drawn, nothing broken";
    EXPECT_EQ(label->preferredWidth(), 0);
    return;
  }
  // The first draw may have left vertices if the engine was ready, so the list is emptied before
  // drawing again.
  out.Clear();
  s.canvas->Draw2D(out, {480, 800});
  ASSERT_FALSE(out.vertices.empty());
  bool green = false, white = false;
  // One vertex of each colour is enough: green from the tag, white from the untagged words around
  // it.
  for (const Vertex2D& v : out.vertices) {
    green |= v.rgba == PackColor({0, 1, 0, 1});
    white |= v.rgba == PackColor(Color::White());
  }
  EXPECT_TRUE(green && white) << "the tagged word keeps its colour";
  float width = label->preferredWidth();
  EXPECT_GT(width, 0);
  EXPECT_LE(width, 300);
  label->SetText("Tap to play, and play again, and again, and again");
  EXPECT_GT(label->preferredHeight(), 30) << "a longer text wraps in the same box";
}

}  // namespace
