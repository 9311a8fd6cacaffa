/*
 * Turns a board reply into a scrolling list of rows and finds which row is the player's. A row is
 * made from a template whose parts start at placeholder positions; filling it later writes the
 * texts and colours, resets the avatar and places the parts again for the current reading
 * direction. Parts are looked up by child name, so the names given when a row is built must match
 * those used when it is filled. The caller works out the player's index first and passes it in the
 * setup, since building the list does no matching itself.
 */
#include "game/scores/board_list.h"

#include <string>

#include "engine/core/world.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/board_names.h"
#include "game/state/modules.h"

namespace velgrim {

namespace ui = vg::ui;
using ui::Layout;
using vg::Vec2;

namespace {

const vg::Color kRowInk{0.1f, 0.13f, 0.24f, 1};
const vg::Color kRowBack{1, 1, 1, 0.96f};
const vg::Color kOwnBack{1.0f, 0.86f, 0.42f, 1};

// Gives an unset name or avatar the word that rows carry for it, so FindOwnRow can compare the
// strings directly.
std::string NullIfEmpty(const std::string& s) { return s.empty() ? std::string("Null") : s; }

// Where each part of a row sits, measured from the edge a line starts at: the left, or the
// right in a language read right to left, so rank, avatar and name come first either way.
void PlaceRowParts(vg::Object* row, bool rightToLeft) {
  const Vec2 start = rightToLeft ? ui::kRight : ui::kLeft, end = rightToLeft ? ui::kLeft : ui::kRight;
  // Offsets from the right edge must be negative to lead into the row: Index sits at 10 from the
  // left or at -10 from the right.
  const float inward = rightToLeft ? -1.0f : 1.0f;
  auto place = [row](const char* part, const Layout& layout) {
    if (ui::RectTransform* rt = ui::RectOf(row->Find(part))) rt->Apply(layout);
  };
  place("Own", Layout::At({0, 0}, {8, kBoardRowHeight - 12}, start));
  place("Index", Layout::At({10 * inward, 0}, {40, 40}, start));
  // The ring spans 54 to 100 and the avatar 56 to 98, which leaves a rim of 2 units around the
  // picture.
  place("Ring", Layout::At({54 * inward, 0}, {46, 46}, start));
  place("Avatar", Layout::At({56 * inward, 0}, {42, 42}, start));
  // The margin of 110 on the start side clears the ring, which ends at 100; the 120 on the other
  // side is kept for the value. The two swap with the direction.
  place("Name", rightToLeft ? Layout::Fill(120, 6, 110, 6) : Layout::Fill(110, 6, 120, 6));
  place("Score", Layout::At({-14 * inward, 0}, {110, 40}, end));
  AlignOnScreen(TextOf(row->Find("Name")), rightToLeft ? vg::HAlign::Right : vg::HAlign::Left);
  // The value keeps the font it was made with, whose lines read left to right.
  if (ui::Text* value = TextOf(row->Find("Score"))) value->style.halign = rightToLeft ? vg::HAlign::Left : vg::HAlign::Right;
}

vg::Object* BuildRow(vg::World& world) {
  using namespace flowui;
  vg::Object* row = world.CreateObject(kBoardRowTemplate);
  row->AddComponent<ui::RectTransform>()->Apply(Layout::TopRow(0, kBoardRowHeight));
  auto* back = row->AddComponent<ui::Image>();
  back->color = kRowBack;
  back->texture = art::Rounded(440, static_cast<int>(kBoardRowHeight), 12);
  back->raycastTarget = false;  // the list under it takes the drags
  const Layout placed = Layout::At({0, 0}, {0, 0});  // PlaceRowParts puts each part on its side
  ui::Image* own = Icon(row, "Own", placed, art::RoundedBox(), kGold);
  own->gameObject()->SetActive(false);
  Label(row, "Index", placed, 22, kRowInk);
  Icon(row, "Ring", placed, art::Disc(), {0.1f, 0.13f, 0.24f, 0.25f});
  Icon(row, "Avatar", placed, vg::kWhiteTexture);
  ui::Text* name = Label(row, "Name", placed, 21, kRowInk, vg::HAlign::Left);
  name->style.richText = false;  // names come from other players: never mark-up
  ui::Text* score = Label(row, "Score", placed, 23, kRowInk, vg::HAlign::Right);
  // The value is shown as the text received, so it must not be read as mark-up either.
  score->style.richText = false;
  PlaceRowParts(row, false);
  return row;
}

}  // namespace

void RegisterBoardRowTemplate() {
  // Both builders below call this each time; the check keeps the template from being registered
  // twice.
  if (!vg::Templates::Has(kBoardRowTemplate)) vg::Templates::Register(kBoardRowTemplate, BuildRow);
}

// Sets both states of the gold edge, the back colour and the avatar, so a row filled a second time
// keeps nothing of the player it showed before. The index counts from 0 and only picks the line
// colour; the number shown is data.rank.
void FillBoardRow(vg::Object* row, const BoardRow& data, int index, bool own) {
  if (!row) return;
  if (auto* back = row->GetComponent<ui::Image>())
    back->color = own ? kOwnBack : (index % 2 == 1 ? Modules::colorListLine : kRowBack);
  if (vg::Object* edge = row->Find("Own")) edge->SetActive(own);
  SetText(row->Find("Index"), std::to_string(data.rank));
  ui::Text* name = TextOf(row->Find("Name"));
  SetText(name, ShownName(data.name));
  ApplyFont(name);
  // Done at each fill and not just in the template, so the row follows the language in use now.
  PlaceRowParts(row, RightToLeft());
  SetText(row->Find("Score"), data.value);
  if (vg::Object* a = row->Find("Avatar"))
    if (auto* avatar = a->GetComponent<ui::Image>()) {
      avatar->texture = Modules::iconAvatarNull != vg::kNoTexture ? Modules::iconAvatarNull : vg::kWhiteTexture;
      avatar->uv = {0, 0, 1, 1};
    }
}

vg::ui::ScrollList* BuildBoardList(const Board& board, const BoardListSetup& setup) {
  if (!setup.parent) return nullptr;
  RegisterBoardRowTemplate();
  ui::ScrollList* list = ui::CreateScrollList(setup.parent, "ListTop", setup.layout, vg::Color::Clear());
  list->rowTemplate = kBoardRowTemplate;
  list->rowHeight = kBoardRowHeight;
  list->spacing = 4;
  list->paddingTop = 2;
  list->paddingBottom = 2;
  // The loop below reads the rows through rows() straight after this call, so the template and the
  // sizes have to be set before it.
  list->SetRowCount(static_cast<int>(board.rows.size()));
  for (size_t i = 0; i < board.rows.size() && i < list->rows().size(); ++i) {
    vg::Object* row = list->rows()[i];
    const int index = static_cast<int>(i);
    FillBoardRow(row, board.rows[i], index, index == setup.ownIndex);
    if (!setup.loadAvatar) continue;
    // Must follow FillBoardRow, which puts the empty avatar back and would wipe a picture that was
    // delivered at once.
    if (vg::Object* a = row->Find("Avatar")) setup.loadAvatar(board.rows[i], index, a->GetComponent<ui::Image>());
  }
  return list;
}

// The parent must not be null. The row comes back unfilled and laid out left to right until
// FillBoardRow is called on it.
vg::Object* BuildBoardRow(vg::Object* parent, const vg::ui::Layout& layout) {
  RegisterBoardRowTemplate();
  vg::Object* row = parent->world().Instantiate(kBoardRowTemplate, parent);
  if (auto* rt = ui::RectOf(row)) rt->Apply(layout);
  return row;
}

// The score is rounded half to even, so 1200.5 gives 1200 and 1201.5 gives 1202; a row matches
// only if it holds that same integer.
OwnRow OwnRowOnScoreBoard() {
  return {NullIfEmpty(Modules::fbName), NullIfEmpty(Modules::fbLinkAvatar), RoundHalfToEven(Modules::totalScore)};
}

// With no score set, FindOwnRow accepts any value beside the right name and avatar.
std::optional<OwnRow> OwnRowOnRaceBoard() {
  if (Modules::fbName.empty() || Modules::fbName == "Null") return std::nullopt;
  return OwnRow{Modules::fbName, NullIfEmpty(Modules::fbLinkAvatar), std::nullopt};
}

int FindOwnRow(const Board& board, const OwnRow& own) {
  for (size_t i = 0; i < board.rows.size(); ++i) {
    const BoardRow& r = board.rows[i];
    if (r.name != own.name || r.avatar != own.avatar) continue;
    // The score is compared only when the caller gave one; here both sides must agree as integers,
    // not as text.
    if (own.score && r.ValueAsInt() != own.score) continue;
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace velgrim
