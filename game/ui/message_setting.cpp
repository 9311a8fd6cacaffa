/*
 * Lays out the settings dialog and keeps its widgets in step with the values in Modules. The
 * handlers that change a setting write it to Modules first and save; where the shown value or
 * other parts of the game depend on it, they then rewrite the label, apply the volumes or publish
 * an event. StartShowMessage refills the whole dialog at each opening, and on a language change
 * while it is open. The rows are built once, left to right, and turned round in place when the
 * reading direction changes.
 */
#include "game/ui/message_setting.h"

#include <cmath>

#include "engine/device/device.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/page_main_game.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/ui/helpers/scene_tools.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

// Just 1 counts as on. The on/off buttons make the same test, so the label and the next press
// agree: a stored 3 reads as off, and a press turns it to 1.
const LangText& OnOff(int value) { return value == 1 ? AllLanguages::menuOn : AllLanguages::menuOff; }

// The levels run downwards: 0 is high, 1 medium, and any other number reads as low.
const LangText& EffectLevelText(int level) {
  if (level == 0) return AllLanguages::menuHigh;
  if (level == 1) return AllLanguages::menuMedium;
  return AllLanguages::menuLow;
}

void ButtonSound() { Modules::PlayAudioClipFree(Modules::audioButton); }

// A row's children swap sides: what sat at the left edge sits at the right.
void MirrorX(vg::Object* o) {
  // Reflects the rect about the parent's vertical centre line: anchor x = 1 with position -4
  // becomes anchor x = 0 with position 4. A second call restores the first layout, which
  // MirrorRows relies on to turn a row back.
  vg::ui::RectTransform* rt = vg::ui::RectOf(o);
  if (!rt) return;
  vg::ui::Layout l = rt->layout();
  // Kept because the next line overwrites it. The anchors also trade places so that min stays
  // below max: 0.2 to 0.5 becomes 0.5 to 0.8.
  const float minX = l.anchorMin.x;
  l.anchorMin.x = 1 - l.anchorMax.x;
  l.anchorMax.x = 1 - minX;
  l.pivot.x = 1 - l.pivot.x;
  l.position.x = -l.position.x;
  rt->Apply(l);
}

}  // namespace

void MessageSetting::Awake() {
  // Open or not, the dialog shows the language just chosen.
  Listen<events::LanguageChanged>([this](const events::LanguageChanged&) {
    // A closed dialog needs no work here, since OnOpen fills it in the current language.
    if (isOpen()) StartShowMessage();
  });
}

void MessageSetting::StartShowMessage() {
  const int lang = Modules::indexLanguage;
  if (iconFlag) {
    const vg::TextureId flag = AllLanguages::IconLang(lang);
    iconFlag->texture = flag;
    iconFlag->gameObject()->SetActive(flag != vg::kNoTexture);
  }
  Localize(textTitle, AllLanguages::menuSetting);
  Localize(textLanguage, AllLanguages::menuLanguage);
  Localize(textBGMusic, AllLanguages::menuBGMusic);
  Localize(textAGMusic, AllLanguages::menuActionSound);
  Localize(textLevelEffect, AllLanguages::menuLevelEffect);
  Localize(textSkyEffect, AllLanguages::menuSkyEffect);
  Localize(textSensitivity, AllLanguages::menuSensitivity);
  Localize(textCompetitor, AllLanguages::menuCompititor);
  Localize(textCurvedWorld, AllLanguages::menuCurvedWorld);
  Localize(textButtonPrivacyPolicy, AllLanguages::menuPrivacyPolicy);
  Localize(textButtonQuitGame, AllLanguages::menuQuitGame);
  for (vg::ui::Text* label : {textLanguage, textBGMusic, textAGMusic, textLevelEffect, textSkyEffect, textSensitivity,
                              textCompetitor, textCurvedWorld})
    AlignOnScreen(label, vg::HAlign::Left);
  MirrorRows();
  FillValues();
}

void MessageSetting::FillValues() {
  const int lang = Modules::indexLanguage;
  // The short name is a plain string from the table, not a LangText, so the font is set by its own
  // call. An index outside the table shows an empty text.
  if (valueLanguage) {
    ApplyFont(valueLanguage);
    valueLanguage->SetText(lang >= 0 && lang < kLanguageCount ? AllLanguages::listLangShort[static_cast<size_t>(lang)]
                                                              : std::string());
  }
  Localize(valueVolumeBG, OnOff(Modules::volumeBackground));
  Localize(valueVolumeAT, OnOff(Modules::volumeAction));
  Localize(valueReducedEffect, EffectLevelText(Modules::reducedEffect));
  Localize(valueSkyEffect, OnOff(Modules::skyEffect));
  Localize(valueCountryEnemy, Modules::countryEnemy == 1 ? AllLanguages::menuCountry : AllLanguages::menuFriend);
  Localize(valueCurvedWorld, OnOff(Modules::curvedWorld));
  if (sliderSensitivity) {
    // SliderSensitivity returns at once while this is set, so showing the stored value (37 as
    // 0.37) is not taken for a change by the player and saved again.
    filling_ = true;
    sliderSensitivity->SetValue(static_cast<float>(Modules::valueSensitivity) / 100.0f);
    filling_ = false;
  }
}

void MessageSetting::MirrorRows() {
  // Rows are built left to right; each child's side follows the reading direction.
  const bool rtl = RightToLeft();
  for (vg::Object* row : rows) {
    if (!row) continue;
    // The row remembers its own state in this child: missing or inactive means as built, active
    // means turned. Since MirrorX toggles, a row already facing the right way must be skipped, or
    // a second opening in the same language would turn it back.
    vg::Object* mark = row->Find("Mirrored");
    const bool mirrored = mark && mark->activeSelf();
    if (mirrored == rtl) continue;
    for (vg::Object* child : row->children())
      if (child != mark) MirrorX(child);
    // Made after the loop, so the row's children do not grow while they are walked.
    if (!mark) mark = vg::ui::CreateRect(row, "Mirrored", vg::ui::Layout::At({0, 0}, {0, 0}));
    mark->SetActive(rtl);
  }
}

// The settings dialog is not closed here, so it can hear LanguageChanged and refill itself when a
// language is picked.
void MessageSetting::ButtonLanguageClick() {
  ButtonSound();
  if (ScreenStack* screens = ScreenStack::Current()) screens->Open("Language");
}

void MessageSetting::ButtonVolumeBGClick() {
  Modules::volumeBackground = Modules::volumeBackground == 1 ? 0 : 1;
  SaveSettings();
  Modules::ApplyVolumeSettings();
  Localize(valueVolumeBG, OnOff(Modules::volumeBackground));
  // The music starts again from its beginning, at the new volume (silent when off).
  if (PageMainGame* page = PageMainGame::Main()) Modules::PlayAudioClipLoop(Modules::audioBackgrond, page->gameObject());
  ButtonSound();
}

void MessageSetting::ButtonVolumeATClick() {
  Modules::volumeAction = Modules::volumeAction == 1 ? 0 : 1;
  SaveSettings();
  Modules::ApplyVolumeSettings();
  Localize(valueVolumeAT, OnOff(Modules::volumeAction));
  // Comes after the volumes are applied, so the click itself plays under the new setting.
  ButtonSound();
}

void MessageSetting::ButtonReducedEffects() {
  // High -> low -> medium -> high.
  Modules::reducedEffect = Modules::reducedEffect == 0 ? 2 : Modules::reducedEffect == 2 ? 1 : 0;
  SaveSettings();
  Localize(valueReducedEffect, EffectLevelText(Modules::reducedEffect));
  // The event carries no level; listeners have to find the new value in Modules, so it is stored
  // before this line.
  Publish(events::EffectLevelChanged{});
  ButtonSound();
}

void MessageSetting::ButtonCountryEnemy() {
  Modules::countryEnemy = Modules::countryEnemy != 0 ? 0 : 1;
  SaveSettings();
  Localize(valueCountryEnemy, Modules::countryEnemy == 1 ? AllLanguages::menuCountry : AllLanguages::menuFriend);
  ButtonSound();
}

void MessageSetting::ButtonCurvedWorld() {
  Modules::curvedWorld = Modules::curvedWorld == 1 ? 0 : 1;
  SaveSettings();
  Localize(valueCurvedWorld, OnOff(Modules::curvedWorld));
  Publish(events::CurvedWorldChanged{});
  ButtonSound();
}

void MessageSetting::SliderSensitivity(float value) {
  if (filling_) return;
  // The slider's 0..1 becomes a whole percentage: 0.376 gives 38, and 0.125, exactly 12.5, gives
  // 12.
  const int v = static_cast<int>(std::nearbyint(value * 100.0f));  // halves to even
  // A drag reports many values within one percent, such as 0.371 and 0.374, both 37; these stop
  // here and cause no save.
  if (v == Modules::valueSensitivity) return;
  Modules::valueSensitivity = v;
  SaveSettings();
  UpdateValueSensitivity();
}

void MessageSetting::ButtonPrivacyPolicy() {
  ButtonSound();
  // A page that does not open says nothing: the player is still in the dialog.
  vg::Device::OpenAddress(Modules::linkPrivacyPolicy);
}

void MessageSetting::ButtonQuitGame() {
  ButtonSound();
  vg::Device::Quit();
}

void MessageSetting::ButtonCloseMessage() {
  ButtonSound();
  Close();
}

bool MessageSetting::OnBack() {
  ButtonCloseMessage();
  return true;
}

Screen* BuildSettings(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  // The root comes back hidden, so the widgets are built out of sight; StartShowMessage gives them
  // their texts at the first opening.
  vg::Object* d = DialogRoot(place, "Setting");
  auto* dialog = d->AddComponent<MessageSetting>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  // The mixer follows the stored settings from the first frame of the scene.
  Modules::ApplyVolumeSettings();

  vg::Object* card = Card(d, "Card", Layout::At({0, 0}, {448, 700}));
  dialog->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 60, 60), 36, kGold);
  CloseCross(card, "ButtonSettingClose", [dialog] { dialog->ButtonCloseMessage(); });

  // Running top edge of the next row, moved on by each call of row(), so the order of the calls is
  // the order on the card. The 52-high rows step by 58 (80, 138, 196...), the 66-high one by 72,
  // and the last ends at 552, above the bottom buttons, which start at 700 - 22 - 56 = 622.
  float top = 80;
  // A row: its label on the reading side, its control on the other.
  auto row = [&](const char* name, float height, ui::Text** label) {
    vg::Object* r = ui::CreateRect(card, name, Layout::TopRow(top, height, 18, 18));
    top += height + 6;
    *label = Label(r, "Label", Layout::At({0, 0}, {236, height}, ui::kLeft), 21, vg::Color::White(), vg::HAlign::Left,
                   true, true);
    // MirrorRows walks this list; a row missing from it would keep its left-to-right layout.
    dialog->rows.push_back(r);
    return r;
  };
  // The row is 448 - 36 = 412 wide, so the 236 label and this 160 button leave 16 between them.
  auto valueButton = [&](vg::Object* r, const char* name, vg::Color color, void (MessageSetting::*click)(),
                         ui::Text** value) {
    ui::Button* b = Button(r, name, Layout::At({0, 0}, {160, 46}, ui::kRight), color, [dialog, click] {
      (dialog->*click)();
    }, false);
    *value = ButtonLabel(b);
    (*value)->style.size = 22;
    return b;
  };

  vg::Object* lang = row("RowLanguage", 52, &dialog->textLanguage);
  ui::Button* langButton = valueButton(lang, "ButtonLanguage", kBlue, &MessageSetting::ButtonLanguageClick,
                                       &dialog->valueLanguage);
  dialog->iconFlag = Icon(langButton->gameObject(), "Flag", Layout::At({10, 0}, {40, 28}, ui::kLeft), vg::kNoTexture);
  // Replaces the label's default area so that the text starts at 56, past the flag, which ends at
  // 50.
  ui::RectOf(dialog->valueLanguage->gameObject())->Apply(Layout::Fill(56, 2, 8, 2));

  vg::Object* music = row("RowMusic", 52, &dialog->textBGMusic);
  valueButton(music, "ButtonMusic", kGreen, &MessageSetting::ButtonVolumeBGClick, &dialog->valueVolumeBG);
  vg::Object* sound = row("RowSound", 52, &dialog->textAGMusic);
  valueButton(sound, "ButtonSound", kGreen, &MessageSetting::ButtonVolumeATClick, &dialog->valueVolumeAT);
  vg::Object* effects = row("RowEffects", 52, &dialog->textLevelEffect);
  valueButton(effects, "ButtonEffects", kGreen, &MessageSetting::ButtonReducedEffects, &dialog->valueReducedEffect);

  // The sky effect is shown, not changed.
  vg::Object* sky = row("RowSky", 52, &dialog->textSkyEffect);
  // The same box as the buttons of the other rows, so the value lines up with them though it
  // cannot be pressed.
  const Layout skyBox = Layout::At({0, 0}, {160, 46}, ui::kRight);
  vg::Object* skyValue = ui::CreateImage(sky, "ValueSky", skyBox, kBar, RoundFor(skyBox))->gameObject();
  dialog->valueSkyEffect = Label(skyValue, "Label", Layout::Fill(6, 2, 6, 2), 22, kSoft);

  vg::Object* sens = row("RowSensitivity", 52, &dialog->textSensitivity);
  ui::Slider* slider = ui::CreateSlider(sens, "SliderSensitivity", Layout::At({-4, 0}, {168, 30}, ui::kRight), 0, 1,
                                        static_cast<float>(Modules::valueSensitivity) / 100.0f);
  // Attached after the slider has received its starting value, so building the dialog does not run
  // the handler.
  slider->onValueChanged.push_back([dialog](float v) { dialog->SliderSensitivity(v); });
  dialog->sliderSensitivity = slider;

  vg::Object* rivals = row("RowRivals", 66, &dialog->textCompetitor);
  valueButton(rivals, "ButtonRivals", kBlue, &MessageSetting::ButtonCountryEnemy, &dialog->valueCountryEnemy);
  vg::Object* curved = row("RowCurvedWorld", 52, &dialog->textCurvedWorld);
  valueButton(curved, "ButtonCurvedWorld", kGreen, &MessageSetting::ButtonCurvedWorld, &dialog->valueCurvedWorld);

  // This button and the quit button hang on the card, not on a row, so they keep their sides in a
  // right-to-left language. Together they take 436 of the card's 448.
  ui::Button* privacy = Button(card, "ButtonPrivacyPolicy", Layout::At({18, 22}, {200, 56}, ui::kBottomLeft), kBlue,
                               [dialog] { dialog->ButtonPrivacyPolicy(); }, false);
  dialog->textButtonPrivacyPolicy = ButtonLabel(privacy);
  dialog->textButtonPrivacyPolicy->style.size = 19;
  ui::Button* quit = Button(card, "ButtonQuitGame", Layout::At({-18, 22}, {200, 56}, ui::kBottomRight), kRed,
                            [dialog] { dialog->ButtonQuitGame(); }, false);
  dialog->textButtonQuitGame = ButtonLabel(quit);
  dialog->textButtonQuitGame->style.size = 19;
  return dialog;
}

}  // namespace velgrim
