#pragma once
// "Settings": the player's settings, each changed and saved at once (all eight settings entries
// go out together): language (opens "Language"), music, sound effects, effect level, the sky
// effect (shown only), swipe sensitivity, the source of the run's rivals and world bending;
// and the privacy-policy page in the browser and quitting the game. Opened from the main
// page's menu or by the back key there.
#include <vector>

#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class Slider;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageSetting : public Screen {
 public:
  MessageSetting() : Screen(Kind::dialog) {}

  vg::ui::Image* iconFlag = nullptr;
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textLanguage = nullptr;
  vg::ui::Text* textBGMusic = nullptr;
  vg::ui::Text* textAGMusic = nullptr;
  vg::ui::Text* textLevelEffect = nullptr;
  vg::ui::Text* textSkyEffect = nullptr;
  vg::ui::Text* textSensitivity = nullptr;
  vg::ui::Text* textCompetitor = nullptr;
  vg::ui::Text* textCurvedWorld = nullptr;
  vg::ui::Text* textButtonPrivacyPolicy = nullptr;
  vg::ui::Text* textButtonQuitGame = nullptr;
  vg::ui::Text* valueLanguage = nullptr;
  vg::ui::Text* valueVolumeBG = nullptr;
  vg::ui::Text* valueVolumeAT = nullptr;
  vg::ui::Text* valueReducedEffect = nullptr;
  vg::ui::Text* valueSkyEffect = nullptr;
  vg::ui::Text* valueCountryEnemy = nullptr;
  vg::ui::Text* valueCurvedWorld = nullptr;
  vg::ui::Slider* sliderSensitivity = nullptr;
  // The rows, mirrored for a right-to-left language (label and value swap sides).
  std::vector<vg::Object*> rows;

  // Fills the flag, labels and values in the current language.
  void StartShowMessage();

  void ButtonLanguageClick();
  void ButtonVolumeBGClick();
  void ButtonVolumeATClick();
  void ButtonReducedEffects();
  void ButtonCountryEnemy();
  void ButtonCurvedWorld();
  // Every change of the slider (0..1).
  void SliderSensitivity(float value);
  void ButtonPrivacyPolicy();
  void ButtonQuitGame();
  void ButtonCloseMessage();

  void Awake() override;
  void OnOpen() override { StartShowMessage(); }
  bool OnBack() override;

 private:
  void FillValues();
  void MirrorRows();
  bool filling_ = false;  // the slider is being set from the record, not by the player
};

Screen* BuildSettings(const ScreenPlace& place);

}  // namespace velgrim
