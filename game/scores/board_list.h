#pragma once
// The board lists: a scrolling list of rows (rank, avatar, name, value) built from a board
// reply, for the tabs of the leaderboards page and the lobby's ranking panel. Rows come in the
// reply's order, numbered from 1; every second row has the record's colorListLine; the player's
// own row, when the board holds it, is marked in gold.
//
//   BoardListSetup setup{tabContainer, Layout::Fill(0, 0, 0, 70)};
//   setup.ownIndex = FindOwnRow(board, OwnRowOnScoreBoard());
//   setup.loadAvatar = [this](const BoardRow& row, int i, vg::ui::Image* avatar) {
//     scores.LoadImageCountry(row.avatar, i, avatar);
//   };
//   vg::ui::ScrollList* shown = BuildBoardList(board, setup);
#include <functional>
#include <optional>
#include <string>

#include "engine/ui/ui.h"
#include "game/scores/score_service_client.h"

namespace velgrim {

inline constexpr const char* kBoardRowTemplate = "BoardRow";
inline constexpr float kBoardRowHeight = 54;

// The row template: a background with children "Index", "Avatar" (an image showing the empty
// avatar until a picture arrives), "Name", "Score" and "Own" (the gold edge, hidden).
void RegisterBoardRowTemplate();

struct BoardListSetup {
  vg::Object* parent = nullptr;  // the tab container the list goes in
  vg::ui::Layout layout = vg::ui::Layout::Fill();
  int ownIndex = -1;             // row of the player, marked; -1 for none
  // Starts the download of row index's picture into its "Avatar" (none when empty).
  std::function<void(const BoardRow& row, int index, vg::ui::Image* avatar)> loadAvatar;
};

// Builds the list of the board's rows under setup.parent and returns it (its object is named
// "ListTop"); the caller destroys the list it replaces.
vg::ui::ScrollList* BuildBoardList(const Board& board, const BoardListSetup& setup);
// A single row outside a list (the player's own line under a board), from the template.
vg::Object* BuildBoardRow(vg::Object* parent, const vg::ui::Layout& layout);
// Fills a row: rank, name (ShownName), value as received, the line colour by position and
// the gold look when it is the player's. The avatar is set to the empty one.
void FillBoardRow(vg::Object* row, const BoardRow& data, int index, bool own);

// What identifies the player's row on a board: the name and avatar sent with the score post
// and, on score boards, the best score as posted. Rows carry no player id, so two rows alike
// in all three are the same to the game; the first is taken.
struct OwnRow {
  std::string name;
  std::string avatar;
  std::optional<int> score;
};
// The player on the world and country boards (name, avatar and best score).
OwnRow OwnRowOnScoreBoard();
// The player on the online-race board (name and avatar); nullopt while the player has no
// name (every anonymous player would look the same).
std::optional<OwnRow> OwnRowOnRaceBoard();
// The index of the first row that is the player's, or -1.
int FindOwnRow(const Board& board, const OwnRow& own);

}  // namespace velgrim
