#pragma once
// "FindOpponent": the matchmaking dialog the main page's online button opens. It connects to
// the room service, joins a random open room or makes one and waits there, swaps avatars with
// the second player, counts 3, 2, 1, 0 and has the room manager start the race. A search never
// times out; closing the dialog leaves the room (the opponent then leaves too). Two players
// who searched at the same moment may each have made a room and wait there alone: a search
// that has waited alone for a few seconds (drawn anew each time, per device) leaves its room
// and joins at random again, so one of them finds the other's room.
//
//   searching (indicator) -> room full: avatars sent, countdown -> StartGame -> race
#include <string>

#include "game/ui/screens/screen.h"

namespace vg::ui {
class Image;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;

class MessageFindOpponent : public Screen {
 public:
  MessageFindOpponent() : Screen(Kind::dialog) {}

  // ---- Scene settings ----------------------------------------------------------------------
  vg::ui::Image* myAvatar = nullptr;
  vg::ui::Image* enemyAvatar = nullptr;
  vg::Object* iconLoading = nullptr;
  vg::ui::Text* numLoading = nullptr;
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textSearching = nullptr;
  vg::ui::Text* textMyName = nullptr;
  vg::ui::Text* textEnemyName = nullptr;
  vg::ui::Text* textButtonRooms = nullptr;

  // ---- State ---------------------------------------------------------------------------------
  bool randomRoom = false;  // a random join was asked for since the dialog opened
  int countTime = 3;
  bool isClose = false;     // the player closed the dialog; read by the room manager

  void CallStart();
  void UpdateAvatarEnemy();
  void CheckRooms();
  void RunCountTime();
  void ButtonCloseBox();
  // The manual lobby instead: the search ends and the lobby opens.
  void ButtonRooms();
  void OnRandomJoinFailed();

  // Listens to the room manager's news (from the layout function: the dialog hears them
  // while hidden too).
  void FollowTheRoom();

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    ButtonCloseBox();
    return true;
  }
  void OnDisable() override;

 private:
  void ShowNames();
  static int AloneChecksAllowed();
  int serial_ = 0;  // a newer opening drops the timed steps of an older one
  int aloneChecks_ = 0;
  int aloneLimit_ = 0;
};

Screen* BuildFindOpponent(const ScreenPlace& place);

}  // namespace velgrim
