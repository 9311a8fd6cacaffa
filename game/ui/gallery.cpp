/*
 * Builds one page by hand, section by section, at fixed places in a 480-unit-wide column.
 * RegisterGalleryScene stores a row template and the scene's builder; when the scene starts,
 * BuildGallery readies the text engine, makes the canvas and page, then calls one builder per
 * group of widgets. The builders share the margins and colours below and place each section by its
 * distance from the page's top. The row template has to be registered before the page is built,
 * because the scroll list refers to it by name.
 */
#include "game/ui/gallery.h"

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/render/textures.h"
#include "engine/ui/ui.h"

namespace velgrim {

namespace ui = vg::ui;
using vg::Color;
using vg::Object;
using vg::Vec2;
using ui::Layout;

namespace {

constexpr float kMargin = 16;
constexpr float kCaptionWidth = 108;
// Captions take 16 to 124 and the content starts at 124, which leaves 480 - 124 - 16 = 340 units
// for it. The x positions and widths in the section builders are chosen to end at or before 340.
constexpr float kContentLeft = kMargin + kCaptionWidth;
constexpr float kContentWidth = 480 - kContentLeft - kMargin;

const Color kBackground{0.07f, 0.09f, 0.15f, 1};
const Color kHeader{0.12f, 0.16f, 0.27f, 1};
const Color kCaption{0.62f, 0.68f, 0.8f, 1};
const Color kCard{0.17f, 0.21f, 0.33f, 1};
const Color kRowA{0.15f, 0.18f, 0.28f, 1};
const Color kRowB{0.12f, 0.15f, 0.24f, 1};
const Color kOrange{1.0f, 0.62f, 0.15f, 1};
const Color kLime{0.6f, 1.0f, 0.3f, 1};

// "Tap to play" in every language of the game, the verb tagged in the accent colour.
struct Sample {
  // Used three ways: as the label in the cell, as part of the cell's object name and as the font
  // language of the phrase, so it must be a code the text engine's fonts are set up for.
  const char* code;
  const char* text;
};
// BuildLanguages loops over a fixed count of 11, so an added or removed entry needs that loop
// changed too.
constexpr Sample kSamples[] = {
    {"EN", "Tap to <color=orange>play</color>"},
    {"RU", "Нажми, чтобы <color=orange>играть</color>"},
    {"FR", "Touchez pour <color=orange>jouer</color>"},
    {"DE", "Tippen zum <color=orange>Spielen</color>"},
    {"ES", "Toca para <color=orange>jugar</color>"},
    {"PT", "Toque para <color=orange>jogar</color>"},
    {"SA", "اضغط <color=orange>للعب</color>"},
    {"JP", "タップして<color=orange>プレイ</color>"},
    {"KR", "탭하여 <color=orange>플레이</color>"},
    {"CN", "点击<color=orange>开始游戏</color>"},
    {"VN", "Chạm để <color=orange>chơi</color>"},
};

// A soft-edged white ring, for the radial fill.
vg::TextureId RingTexture() {
  // Built on the first call and kept for the life of the program; the dim track and the bright
  // ring on top of it share the one texture.
  static vg::TextureId id = [] {
    const int n = 96;
    vg::Image img(n, n, 4);
    // For n = 96 the centre is 47.5, the outer radius 46.5 and the inner one 46.5 - 15.36 = 31.14.
    // The 1.5 taken off the outer radius keeps the soft edge inside the image.
    const float c = (n - 1) * 0.5f, outer = n * 0.5f - 1.5f, inner = outer - n * 0.16f;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float d = std::hypot(x - c, y - c);
        // Each factor ramps from 0 to 1 over one pixel at its edge, which smooths the outline. At
        // d = 46.5 the first factor is 0.5, so the pixel is half transparent; at d = 40 both are 1
        // and it is solid.
        float a = vg::Clamp01(outer - d + 0.5f) * vg::Clamp01(d - inner + 0.5f);
        uint8_t* p = img.Row(y) + x * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(a * 255 + 0.5f);
      }
    return vg::TextureRegistry::Get().Create(std::move(img));
  }();
  return id;
}

// Shared starting point for the page's text: one line, centred vertically, shrinking to fit its
// box. A caller that needs wrapped text has to turn wrap on and bestFit off itself, as the
// dialog's note does.
vg::TextStyle Style(float size, vg::HAlign h = vg::HAlign::Left, const char* family = "body",
                    const char* language = "EN") {
  vg::TextStyle s;
  s.font.family = family;
  s.font.language = language;
  s.size = size;
  s.halign = h;
  s.valign = vg::VAlign::Middle;
  s.wrap = false;
  s.bestFit = true;
  return s;
}

// A section row: caption on the left, its content area on the right.
Object* Section(Object* root, const char* name, const char* caption, float top, float height) {
  // The caption's right inset of 480 - 124 = 356 ends it exactly where the content area starts.
  ui::CreateText(root, std::string(name) + "Caption", Layout::TopRow(top, height, kMargin, 480 - kContentLeft),
                 caption, Style(16), kCaption);
  return ui::CreateRect(root, name, Layout::TopRow(top, height, kContentLeft, kMargin));
}

// A box in a section row, x from the row's left; height 0 fills the row's height.
Layout InRow(float x, float width, float height = 0) {
  // The anchors span the row from bottom to top, so the height of 0 here is an addition to the
  // row's own height, not an empty box.
  if (height <= 0) return {{0, 0}, {0, 1}, {0, 0.5f}, {x, 0}, {width, 0}};
  return {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {x, 0}, {width, height}};
}

void BuildImages(Object* root) {
  Object* row = Section(root, "Images", "Images", 62, 64);
  const Color swatches[] = {{0.95f, 0.33f, 0.33f, 1}, {0.3f, 0.8f, 0.42f, 1}, {0.26f, 0.56f, 0.96f, 1}};
  for (int i = 0; i < 3; ++i)
    ui::CreateImage(row, "Swatch" + std::to_string(i), InRow(i * 56.0f, 48, 48), swatches[i]);
  // Horizontal fill over a dim track.
  ui::CreateImage(row, "BarTrack", InRow(176, 88, 18), {0.25f, 0.28f, 0.38f, 1});
  // Same box as the track and created after it, so it is drawn on top and the unfilled 35 percent
  // shows the track.
  ui::Image* bar = ui::CreateImage(row, "Bar", InRow(176, 88, 18), kOrange);
  bar->fill = ui::Image::Fill::Horizontal;
  bar->fillAmount = 0.65f;
  // Radial fill from the top, clockwise, sweeping round on a loop.
  ui::CreateImage(row, "RingTrack", InRow(284, 56, 56), {0.25f, 0.28f, 0.38f, 1}, RingTexture());
  ui::Image* ring = ui::CreateImage(row, "Ring", InRow(284, 56, 56), kLime, RingTexture());
  ring->fill = ui::Image::Fill::Radial360;
  ring->fillOrigin = ui::Image::Origin::Top;
  ring->fillAmount = 0.7f;
  vg::ClipPtr sweep = vg::MakeClip("Sweep");
  // The fill reaches 1 at 2.5 s and is held there until 3 s, so the full ring rests for half a
  // second before the loop starts again from empty.
  sweep->Fill("", 0, 0, vg::Interp::Smooth).Fill("", 2.5f, 1).Fill("", 3.0f, 1);
  auto* anim = ring->gameObject()->AddComponent<vg::Animator>();
  anim->useUnscaledTime = true;
  anim->AddState("Sweep", sweep, true);
}

// The dialog must already exist: its pointer is copied into the open button's callback here, and a
// null passed in would stay null there.
void BuildControls(Object* root, Object* dialog) {
  Object* buttons = Section(root, "Buttons", "Buttons", 136, 48);
  ui::CreateButton(buttons, "OpenDialog", InRow(0, 164), "Open dialog", [dialog] { ui::OpenDialog(dialog); });
  ui::Button* locked = ui::CreateButton(buttons, "Locked", InRow(176, 164), "Locked");
  locked->interactable = false;
  // The label is greyed by hand to match the locked state; the lookup relies on the button having
  // a child named "Label".
  locked->gameObject()->Find("Label")->GetComponent<ui::Text>()->color = kCaption;

  Object* controls = Section(root, "Controls", "Controls", 194, 40);
  ui::CreateToggle(controls, "Music", InRow(0, 112), "Music", true);
  ui::Slider* slider = ui::CreateSlider(controls, "Volume", InRow(120, 164), 0, 10, 7, true);
  // The starting text "7" repeats the slider's starting value and has to be changed along with it;
  // the callback below rewrites it when the slider moves.
  ui::Text* value = ui::CreateText(controls, "VolumeValue", InRow(292, 48), "7", Style(20, vg::HAlign::Right, "title"),
                                   kOrange);
  slider->onValueChanged.push_back([value](float v) { value->SetText(std::to_string(static_cast<int>(v))); });

  Object* input = Section(root, "Input", "Input field", 244, 44);
  ui::CreateInputField(input, "Name", InRow(0, kContentWidth), "Your name");
}

void BuildListAndDialog(Object* root, Object*& dialog) {
  // Scroll list on the left, the dialog card on the right.
  ui::ScrollList* list = ui::CreateScrollList(root, "List", Layout::At({kMargin, -300}, {264, 220}, ui::kTopLeft), kRowB);
  // Set before SetRowCount, because the rows are used straight after that call and must come from
  // this template. Twelve rows of 44 with gaps of 2 come to 550 units, well over the list's 220,
  // so there is something to scroll.
  list->rowTemplate = "GalleryRow";
  list->rowHeight = 44;
  list->spacing = 2;
  list->SetRowCount(12);
  for (int i = 0; i < 12; ++i) {
    Object* row = list->rows()[i];
    // The children "Label" and "Value" come from the template made in RegisterGalleryScene; the
    // lookups are used unchecked, so the names must stay the same in both places.
    row->GetComponent<ui::Image>()->color = (i % 2) ? kRowB : kRowA;
    row->Find("Label")->GetComponent<ui::Text>()->SetText("Mission " + std::to_string(i + 1));
    // Appended, not "+" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
    row->Find("Value")->GetComponent<ui::Text>()->SetText(std::string("+").append(std::to_string((i + 1) * 250)));
  }

  ui::Image* card = ui::CreateImage(root, "Dialog", Layout::At({-kMargin, -300}, {172, 220}, ui::kTopRight), kCard);
  // Handed back through the reference parameter, so that BuildControls can wire its button to the
  // same object.
  dialog = card->gameObject();
  ui::CreateImage(dialog, "Stripe", Layout::TopRow(0, 6), kOrange)->raycastTarget = false;
  ui::CreateText(dialog, "Title", Layout::TopRow(16, 32, 12, 12), "Dialog", Style(22, vg::HAlign::Center, "title"),
                 Color::White());
  vg::TextStyle note = Style(16, vg::HAlign::Center);
  note.wrap = true;
  note.bestFit = false;
  note.valign = vg::VAlign::Top;
  ui::CreateText(dialog, "Note", Layout::TopRow(56, 96, 14, 14), "Opens with a pop, closes with a fade.", note, kCaption);
  ui::CreateButton(dialog, "Close", Layout::At({0, 16}, {120, 40}, ui::kBottom), "Close",
                   [d = dialog] { ui::CloseDialog(d); });
  ui::AddDialogAnimator(dialog);
}

void BuildLanguages(Object* root) {
  ui::CreateText(root, "LanguagesCaption", Layout::TopRow(530, 22, kMargin, kMargin), "Languages", Style(16), kCaption);
  // Two columns of (480 - 32 - 8) / 2 = 220 units. The sixth line starts at 556 + 5 * 39 = 751 and
  // ends at 786, just inside a page 800 high.
  const float top = 556, rowH = 39, colW = (480 - 2 * kMargin - 8) / 2;
  for (int i = 0; i < 11; ++i) {
    int col = i / 6, line = i % 6;
    float x = kMargin + col * (colW + 8);
    Object* cell = ui::CreateImage(root, std::string("Lang") + kSamples[i].code,
                                   Layout::At({x, -(top + line * rowH)}, {colW, rowH - 4}, ui::kTopLeft), kRowA)
                       ->gameObject();
    ui::CreateText(cell, "Code", {{0, 0}, {0, 1}, {0, 0.5f}, {8, 0}, {34, 0}}, kSamples[i].code,
                   Style(15, vg::HAlign::Left, "title"), kLime);
    // Taller than the cell: scripts with tall lines (Arabic) shrink only to fit the width.
    ui::CreateText(cell, "Phrase", Layout::Fill(44, -8, 8, -8), kSamples[i].text,
                   Style(17, vg::HAlign::Left, "body", kSamples[i].code), Color::White());
  }
}

}  // namespace

void BuildGallery(vg::World& world) {
  vg::TextEngine& text = vg::TextEngine::Get();
  std::string error;
  // A failed start of the text engine is only logged; the page is still built, so the other
  // widgets can be looked at.
  if (!text.ready() && !text.Init(&error)) vg::LogError("gallery", "text will not show: " + error);

  ui::Canvas* canvas = ui::CreateCanvas(world, "GalleryCanvas");
  Object* root = canvas->gameObject();
  ui::CreateImage(root, "Background", Layout::Fill(), kBackground);
  ui::CreateImage(root, "Header", Layout::TopRow(0, 52), kHeader);
  // The page keeps its 480-unit width, centred, when a wide screen gives the canvas more.
  Object* page = ui::CreateRect(root, "Page", {{0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {480, 0}});
  ui::CreateText(page, "Title", Layout::TopRow(0, 52, kMargin, kMargin), "Widget gallery",
                 Style(26, vg::HAlign::Center, "title"), Color::White());

  BuildImages(page);
  Object* dialog = nullptr;
  // Runs before BuildControls although its section lies lower on the page, because it fills in the
  // dialog pointer that BuildControls needs.
  BuildListAndDialog(page, dialog);
  BuildControls(page, dialog);
  BuildLanguages(page);
  ui::OpenDialog(dialog);
}

void RegisterGalleryScene() {
  // The colour and the empty texts are placeholders that BuildListAndDialog overwrites for each
  // row.
  vg::Templates::Register("GalleryRow", [](vg::World& world) {
    Object* row = world.CreateObject("GalleryRow");
    row->AddComponent<ui::RectTransform>();
    row->AddComponent<ui::Image>()->color = kRowA;
    ui::CreateText(row, "Label", Layout::Fill(12, 0, 90, 0), "", Style(17), Color::White());
    ui::CreateText(row, "Value", Layout::Fill(170, 0, 12, 0), "", Style(17, vg::HAlign::Right, "title"), kOrange);
    return row;
  });
  vg::Scenes::Register(kGallerySceneName, [](vg::World& world) { BuildGallery(world); });
}

}  // namespace velgrim
