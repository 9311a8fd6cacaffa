#pragma once
// "Characters": two tabs, characters and boards. Each has a strip of thumbnails (each a small
// live model on its card), a large preview of the entry picked, turning on the stage, its
// description, and a value button showing its price, "UNLOCKED" or "SELECTED": the button buys
// the entry for coins or puts an owned one in use for the next run. The boards tab shows the
// character picked riding the board picked.
//
// States of an entry: chosen (in use: SELECTED), owned (UNLOCKED), buyable (the price, on
// green) and locked (the price with a lock, greyed: too few coins; a press says so in red
// for 1 s and changes nothing). Cards of entries not owned carry a lock, the one in use a tick.
//
// Object paths scripts press: ButtonTabHeroes, ButtonTabBoards, CardHero<code>,
// CardBoard<code>, ButtonValueHero, ButtonValueBoard, ButtonHeroHome, ButtonHeroPlay,
// ButtonHeroRank.
#include <string>
#include <vector>

#include "game/economy/economy_widgets.h"
#include "game/ui/all_languages.h"
#include "game/economy/show_stage.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Button;
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;
class HeroController;

class PageConstructHero : public Screen {
 public:
  PageConstructHero() : Screen(Kind::page) {}

  // One tab's widgets.
  struct Tab {
    vg::Object* panel = nullptr;
    vg::ui::Button* tabButton = nullptr;
    vg::ui::Text* tabLabel = nullptr;
    econui::HorizontalStrip* strip = nullptr;
    vg::ui::Button* valueButton = nullptr;
    vg::ui::Text* textValue = nullptr;
    vg::ui::Image* valueIcon = nullptr;  // coin or lock beside a price
    vg::ui::Text* textNote = nullptr;
    std::vector<vg::ui::Button*> cards;
    std::vector<std::string> codes;       // each card's entry
    std::vector<vg::Object*> thumbnails;  // models on the stage, one per card (null until built)
    std::string chosen;                   // the code picked on this tab
    bool showError = false;
  };

  econui::TopBar top;
  econui::BottomButtons bottom;
  Tab heroes;
  Tab boards;
  vg::Color colorError{0.95f, 0.3f, 0.28f, 1};
  // Where the preview stands and how tall it shows, in reference pixels (y down).
  vg::Vec2 pointShowHero{330, 520};
  float heightShowHero = 270;
  float turnDegreesPerSecond = 35;
  float spinDegreesPerSecond = 100;  // a board thumbnail while its card is picked

  void CallStart();
  void ChangeAllLanguage();
  void ButtonBuyHeroClick(bool playSound);
  void ButtonBuySkisClick(bool playSound);
  void ButtonHeroClick(const std::string& code);
  void ButtonSkisClick(const std::string& code);
  void ButtonCoinHeroClick();
  void ButtonCoinSkisClick();
  // The value button and the cards again (coins changed).
  void RefreshValue();

  bool heroTabShown() const;
  const std::string& codeHeroChoose() const { return heroes.chosen; }
  const std::string& codeSkisChoose() const { return boards.chosen; }
  vg::Object* preview() const { return preview_; }
  int thumbnailsBuilt() const { return built_; }

  // The stage its models stand on (set when the page is built).
  void SetStage(ShowStage::Handle stage) { stage_ = std::move(stage); }

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    econui::GoHome();
    return true;
  }
  void OnDisable() override;
  void FixedUpdate() override;
  void LateUpdate() override;

 private:
  Tab& Shown() { return heroTabShown() ? heroes : boards; }
  void OpenTab(bool heroTab);
  void BuildCards(Tab& tab, bool heroTab);
  void ClearStage();
  void LoadPreview();
  void ShowValue(Tab& tab, bool heroTab);
  void ShowCards(Tab& tab, bool heroTab);
  void ShowError(Tab& tab);
  void BuyOrSelect(Tab& tab, bool heroTab);
  void Place(vg::Object* model, vg::Vec2 feet, float height, float modelHeight, float depth);

  ShowStage* Stage() const;
  ShowStage::Handle stage_;
  bool usingStage_ = false;
  vg::Object* preview_ = nullptr;
  int built_ = 0;       // thumbnails of the shown tab made so far (one per physics step)
  float turn_ = 0;      // the preview's turn, degrees
  float spin_ = 0;      // the picked board thumbnail's spin, degrees
};

Screen* BuildCharacters(const ScreenPlace& place);

}  // namespace velgrim
