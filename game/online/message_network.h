#pragma once
// "Lobby": the manual way into a race. The player types an online name and a room name, sees
// up to 10 open rooms (refreshed every 3 s while not in a room), makes a room by name or joins
// one by name or at random; entering a room opens the room dialog over it. The second panel
// is the online-race ranking from the score server, fetched after the score post (with the
// race results not yet sent) is accepted.
#include <string>

#include "engine/core/math.h"
#include "game/scores/score_service_client.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class InputField;
class ScrollList;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;
class MessageNetwork;

// One entry of the lobby's room list: pressing it asks the lobby to join that room.
class ButtonRoom : public vg::Component {
 public:
  std::string nameRoom = "Room1";
  MessageNetwork* networkManagerBox = nullptr;
  void ClickButton();
};

class MessageNetwork : public Screen {
 public:
  static constexpr int kRoomsShown = 10;
  static constexpr float kRefreshSeconds = 3;
  static constexpr float kFlashSeconds = 1;
  static constexpr float kMessageSeconds = 1;

  MessageNetwork() : Screen(Kind::dialog) {}

  // ---- Scene settings ----------------------------------------------------------------------
  vg::Object* contentFullA = nullptr;
  vg::Object* loadingTextA = nullptr;
  vg::Object* contentFullB = nullptr;
  vg::Object* loadingTextB = nullptr;
  vg::ui::InputField* inputNamePlay = nullptr;
  vg::ui::InputField* inputNameRoom = nullptr;
  vg::ui::ScrollList* contentListRoom = nullptr;
  vg::ui::ScrollList* contentListRanking = nullptr;  // the online-race board shown, under contentFullB
  vg::Object* quickMessageBox = nullptr;
  vg::ui::Text* textContentMessage = nullptr;
  vg::Object* panelNetwork = nullptr;
  vg::Object* panelRanking = nullptr;
  vg::ui::Image* tabNetwork = nullptr;  // the panels' tabs: the shown one is lit
  vg::ui::Image* tabRanking = nullptr;
  struct Label {
    vg::ui::Text* text;
    const LangText* entry;
  };
  std::vector<Label> labels;  // relabelled at every opening

  // ---- State ---------------------------------------------------------------------------------
  vg::Color originColorPlay;
  vg::Color originColorRoom;
  ScoreServiceClient scores;  // statusPost and the ranking's pictures

  void CallStart();
  void UpdateRooms();
  void ShowQuickMessage(const std::string& messageInput, float timeHide);
  void HideQuickMessage();
  void ReturnColorPlay();
  void ReturnColorRoom();
  bool CheckAndSavePlay();
  bool CheckAndSaveRoom();
  void ButtonCreateRoom();
  void ButtonJoinRandom();
  void ButtonJoinSelect(const std::string& nameRoom);
  void ButtonCloseBox();
  void ButtonNetwork();
  void ButtonRanking();
  void StartLoadRanking();

  // Listens to the room manager's news (from the layout function).
  void FollowTheRoom();

  // Rooms listed now (tests).
  int roomsListed() const { return roomsListed_; }
  int rankingRows() const { return rankingRows_; }

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    ButtonCloseBox();
    return true;
  }
  void OnDisable() override;

 private:
  bool CheckAndSave(vg::ui::InputField* field, std::string& value, vg::Color origin, int* flashSerial);
  void ShowRanking(const struct Board& board);
  bool asked_ = false;        // a room request of this dialog is on its way
  bool shownContent_ = false;
  int refreshSerial_ = 0;
  int hideSerial_ = 0;
  int flashPlay_ = 0, flashRoom_ = 0;
  int rankingSerial_ = 0;
  int roomsListed_ = 0;
  int rankingRows_ = 0;
};

Screen* BuildLobby(const ScreenPlace& place);

}  // namespace velgrim
