/*
 * Runs the screen where the player picks friends to invite, and answers the request that asked for
 * them. A request arrives as an InviteSheet through ShowSheet; its directory supplies the code,
 * the friends and the waiting requests, and Finish hands back the picked ids, or nullopt when the
 * player backs out. Opened without a request, the screen asks the game for an invitation and fills
 * itself once that request lands. Replies may come late, so their callbacks test alive_ before
 * touching the screen.
 */
#include "game/social/message_invite_friends.h"

#include <algorithm>

#include "engine/ui/ui.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/avatar_picture.h"
#include "game/social/facebook_controller.h"
#include "game/social/social_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
const vg::Color kRowA{0.16f, 0.2f, 0.32f, 1};
const vg::Color kRowB{0.13f, 0.16f, 0.27f, 1};
constexpr float kFriendRowHeight = 46;

// The code in two groups of four, easier to read out; the server ignores the dash.
std::string Grouped(const std::string& code) {
  // Just an eight-character code is split: ABCD1234 is shown as ABCD-1234. Other lengths, the
  // empty code included, are shown as they are.
  if (code.size() != 8) return code;
  return code.substr(0, 4) + "-" + code.substr(4);
}
}  // namespace

// An older request still waiting is answered with nullopt before the new one takes its place. Its
// finish is moved out and sheet_ emptied before that call, so a callback that comes back into this
// screen finds no stale request. False means there is no screen stack, and the new request is not
// kept.
bool MessageInviteFriends::ShowSheet(InviteSheet sheet) {
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return false;
  if (sheet_ && sheet_->finish) {
    auto older = std::move(sheet_->finish);
    sheet_.reset();
    older(std::nullopt);
  }
  sheet_ = std::move(sheet);
  if (isOpen()) StartShowMessage();
  else screens->Open(this);
  return true;
}

void MessageInviteFriends::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuTitleInvite);
  Localize(textYourCode, AllLanguages::socialYourCode, FontKind::Body);
  Localize(textFriendCode, AllLanguages::socialFriendCode, FontKind::Body);
  Localize(textAdd, AllLanguages::socialAdd);
  Localize(textPick, AllLanguages::socialPickFriends, FontKind::Body);
  Localize(textNoFriends, AllLanguages::socialNoFriends, FontKind::Body);
  Localize(textButton, AllLanguages::menuButtonInvite);
  for (size_t i = 0; i < requestRows.size(); ++i) {
    Show(requestRows[i], false);
    // The button is found by the name BuildInviteFriends gave it, so the two spellings must change
    // together or the label stays untranslated.
    if (vg::Object* accept = requestRows[i]->Find("ButtonAcceptFriend" + std::to_string(i)))
      Localize(TextOf(accept->Find("Label")), AllLanguages::socialAccept);
  }
  Show(textStatus ? textStatus->gameObject() : nullptr, false);
  if (!sheet_) {
    // Opened by itself: the game asks for an invitation, which comes back here.
    if (!opening_) {
      // Keeps a nested StartShowMessage that still has no request from sending a second invitation
      // while this one is being asked for.
      opening_ = true;
      // The invitation is a rewarded one while coins are left under the cap; at 0 it goes out as a
      // plain one.
      FacebookController::SendInvitation(Modules::coinMaxInvite > 0);
      opening_ = false;
    }
    // No request came back during the call, so the screen shows an empty code and an empty list.
    // Otherwise sheet_ is now set and filling goes on below.
    if (!sheet_) {
      code_.clear();
      SetText(textCode, "");
      ShowFriends(FriendsView{});
      return;
    }
  }
  code_ = sheet_->directory ? sheet_->directory->InviteCode() : std::string();
  SetText(textCode, Grouped(code_));
  Reload();
}

void MessageInviteFriends::Reload() {
  if (!sheet_ || !sheet_->directory) return;
  // alive_ is destroyed with the screen, which makes this weak pointer expire. The callback must
  // test it before isOpen(), because by then "this" may be gone. A reply that arrives after the
  // screen has closed is dropped.
  std::weak_ptr<bool> alive = alive_;
  sheet_->directory->LoadFriends([this, alive](const FriendsView& view) {
    if (alive.expired() || !isOpen()) return;
    ShowFriends(view);
  });
}

// friends_ keeps the order of the rows, so one index serves the list, ticks_ and the pictures. Of
// the requests, those sent to this player go into incoming_, and its first two (kRequestRows) get
// a row. A third one moves up when an accepted request has gone from a reloaded view.
void MessageInviteFriends::ShowFriends(const FriendsView& view) {
  friends_ = view.friends;
  incoming_.clear();
  for (const FriendRequestEntry& r : view.requests)
    if (r.incoming) incoming_.push_back(r);
  for (size_t i = 0; i < requestRows.size(); ++i) {
    const bool shown = i < incoming_.size();
    Show(requestRows[i], shown);
    if (shown) {
      ApplyFont(TextOf(requestRows[i]->Find("Name")), FontKind::Body);
      SetText(requestRows[i]->Find("Name"), incoming_[i].name + " " + Tr(AllLanguages::socialWantsFriend));
    }
  }
  // These pointers belong to the rows that ClearRows is about to drop, so they are forgotten
  // first. The new rows get new toggles, so ticks set before a reload are not carried over.
  ticks_.clear();
  pictures_.clear();
  // Raised before the rows are built, so that new picture requests carry the new number and late
  // replies for the old rows no longer match.
  ++listGeneration_;
  if (listFriends) {
    listFriends->ClearRows();
    listFriends->rowHeight = kFriendRowHeight;
    listFriends->spacing = 2;
    namespace ui = vg::ui;
    listFriends->rowBuilder = [this](vg::World&, int i) {
      const std::string name = friends_[static_cast<size_t>(i)].name;
      ui::Toggle* tick = ui::CreateToggle(listFriends->content->gameObject(), "InviteFriend" + std::to_string(i),
                                          ui::Layout::TopRow(0, kFriendRowHeight), name, false);
      tick->gameObject()->AddComponent<ui::Image>()->color = i % 2 ? kRowB : kRowA;
      ApplyFont(TextOf(tick->gameObject()->Find("Label")), FontKind::Body);
      // The index is captured rather than the toggle; it relies on rows being built from 0
      // upwards, since ticks_ grows by one per row.
      tick->onValueChanged.push_back([this, i](bool on) { FriendTicked(i, on); });
      ticks_.push_back(tick);
      ui::Image* face = flowui::Icon(tick->gameObject(), "Picture", ui::Layout::At({-8, 0}, {38, 38}, {1, 0.5f}),
                                     vg::kNoTexture);
      // The picture takes no clicks itself, so a tap on it still reaches the row's toggle. It
      // stays hidden until ShowPicture has a texture for it.
      face->raycastTarget = false;
      face->gameObject()->SetActive(false);
      ShowPicture(i, face);
      return tick->gameObject();
    };
    listFriends->SetRowCount(static_cast<int>(friends_.size()));
    listFriends->rowBuilder = nullptr;
  }
  Show(textNoFriends ? textNoFriends->gameObject() : nullptr, friends_.empty());
}

// Sends one request per friend and fills the face when the reply comes. The face is a bare pointer
// into a row, so the reply may use it just while the screen lives and the generation is unchanged.
void MessageInviteFriends::ShowPicture(int index, vg::ui::Image* face) {
  const std::string id = friends_[static_cast<size_t>(index)].id;
  std::weak_ptr<bool> alive = alive_;
  const int generation = listGeneration_;
  SocialNetwork().GraphRequest(graph::FriendPicture(id), GraphMethod::Get, {},
                               [this, alive, generation, face](const GraphResult& r) {
    // A friend without a picture keeps the empty corner; a list rebuilt since has other rows.
    if (alive.expired() || generation != listGeneration_ || !r.ok() || !r.picture) return;
    auto texture = std::make_shared<const AvatarTexture>(*r.picture);
    face->texture = texture->id();
    face->gameObject()->SetActive(true);
    // The face stores the texture's id alone; this shared pointer keeps the texture alive until
    // the list is rebuilt or the screen destroyed.
    pictures_.push_back(std::move(texture));
  });
}

// Unticking needs no check. With a limit of 100, a tick that brings the count to 101 is taken back
// at once, and the earlier 100 stay.
void MessageInviteFriends::FriendTicked(int index, bool on) {
  if (!on || !sheet_) return;
  const int limit = sheet_->content.maxRecipients;
  const auto ticked = std::count_if(ticks_.begin(), ticks_.end(), [](const vg::ui::Toggle* t) { return t->isOn(); });
  if (ticked > limit && index >= 0 && index < static_cast<int>(ticks_.size())) ticks_[static_cast<size_t>(index)]->SetIsOn(false, false);
}

std::vector<std::string> MessageInviteFriends::PickedIds() const {
  std::vector<std::string> ids;
  for (size_t i = 0; i < ticks_.size() && i < friends_.size(); ++i)
    if (ticks_[i]->isOn()) ids.push_back(friends_[i].id);
  return ids;
}

void MessageInviteFriends::ShowStatus(const LangText& text, bool good, const std::string& name) {
  if (!textStatus) return;
  textStatus->gameObject()->SetActive(true);
  ApplyFont(textStatus, FontKind::Body);
  textStatus->color = good ? flowui::kGreen : flowui::kRed;
  SetText(textStatus, name.empty() ? Tr(text) : name + ": " + Tr(text));
}

void MessageInviteFriends::ButtonAddClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!sheet_ || !sheet_->directory || !fieldCode || fieldCode->text().empty()) return;
  std::weak_ptr<bool> alive = alive_;
  sheet_->directory->AddFriendByCode(fieldCode->text(), [this, alive](const FriendAnswer& a) {
    if (alive.expired() || !isOpen()) return;
    // A refused code stays in the field for the player to correct; an accepted one is cleared. The
    // friends are reloaded if both sides have now agreed, since a request merely sent adds no
    // friend to the list.
    if (!a.error.empty()) return ShowStatus(AllLanguages::socialCodeRefused, false);
    fieldCode->SetText("", false);
    ShowStatus(a.friends ? AllLanguages::socialFriendAdded : AllLanguages::socialRequestSent, true, a.name);
    if (a.friends) Reload();
  });
}

// The row is an index into incoming_, in the order ShowFriends laid the rows out. Reloading after
// the answer updates both the requests and the friends.
void MessageInviteFriends::ButtonAcceptClick(int row) {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (!sheet_ || !sheet_->directory || row < 0 || row >= static_cast<int>(incoming_.size())) return;
  std::weak_ptr<bool> alive = alive_;
  sheet_->directory->AcceptFriend(incoming_[static_cast<size_t>(row)].id, [this, alive](const FriendAnswer& a) {
    if (alive.expired() || !isOpen()) return;
    if (!a.error.empty()) return ShowStatus(AllLanguages::socialCodeRefused, false);
    ShowStatus(AllLanguages::socialFriendAdded, true, a.name);
    Reload();
  });
}

void MessageInviteFriends::Finish(std::optional<std::vector<std::string>> ids) {
  // Closing and emptying sheet_ both come before the callback. If that callback leads to a new
  // invitation, ShowSheet can open the screen afresh, without it being closed again here or the
  // finished request being answered twice.
  Close();
  if (!sheet_) return;
  auto finish = std::move(sheet_->finish);
  sheet_.reset();
  if (finish) finish(std::move(ids));
}

void MessageInviteFriends::ButtonInviteClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  std::vector<std::string> ids = PickedIds();
  if (ids.empty()) return;  // nobody ticked: the screen stays for the player to pick
  Finish(std::move(ids));
}

void MessageInviteFriends::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Finish(std::nullopt);
}

bool MessageInviteFriends::OnBack() {
  ButtonCloseClick();
  return true;
}

void MessageInviteFriends::OnDestroy() {
  // The hook set by BuildInviteFriends holds a bare pointer to this screen, so it must go before
  // the screen does.
  if (SocialSheets().invite) SocialSheets().invite = nullptr;
  pictures_.clear();
}

Screen* BuildInviteFriends(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "Invite");
  auto* dialog = d->AddComponent<MessageInviteFriends>();
  vg::Object* card = socialui::SheetCard(d, {452, 720}, &dialog->textTitle, 32, "ButtonInviteClose",
                                         [dialog] { dialog->ButtonCloseClick(); });

  dialog->textYourCode = Label(card, "YourCodeLabel", Layout::TopRow(78, 26, 24, 24), 19, kSoft, vg::HAlign::Center, false);
  const Layout codeBox = Layout::TopRow(106, 50, 96, 96);
  // The rounding is worked out for a box of 260 by 50: the card's 452 less 96 on either side. A
  // change to the card's width or these margins has to be made here too.
  vg::Object* codeBack = ui::CreateImage(card, "CodeBox", codeBox, kBar, RoundFor(Layout::At({}, {260, 50}), 12))->gameObject();
  dialog->textCode = Label(codeBack, "Code", Layout::Fill(), 32, kGold);

  dialog->textFriendCode = Label(card, "FriendCodeLabel", Layout::TopRow(168, 26, 24, 24), 19, kSoft, vg::HAlign::Left, false);
  vg::TextStyle field = ui::DefaultTheme().bodyStyle;
  field.size = 22;
  dialog->fieldCode = ui::CreateInputField(card, "FieldFriendCode", Layout::TopRow(198, 48, 24, 150), "", field);
  dialog->fieldCode->characterLimit = 16;
  ui::Button* add = Button(card, "ButtonAddFriend", Layout::At({-24, -198}, {116, 48}, ui::kTopRight), kBlue,
                           [dialog] { dialog->ButtonAddClick(); }, false);
  dialog->textAdd = ButtonLabel(add);
  dialog->textStatus = Label(card, "Status", Layout::TopRow(250, 44, 24, 24), 16, kGreen, vg::HAlign::Center, false, true);

  for (int i = 0; i < MessageInviteFriends::kRequestRows; ++i) {
    // The two rows start at 298 and 348 and are 46 high, so the last ends at 394, just above the
    // label at 402. A third row would run over it.
    const Layout box = Layout::TopRow(298.0f + i * 50.0f, 46, 20, 20);
    vg::Object* row = ui::CreateImage(card, "Request" + std::to_string(i), box, kRowA)->gameObject();
    Label(row, "Name", Layout::Fill(10, 0, 130, 0), 17, vg::Color::White(), vg::HAlign::Left, false, true);
    Button(row, ("ButtonAcceptFriend" + std::to_string(i)).c_str(), Layout::At({-6, 0}, {116, 38}, {1, 0.5f}),
           kGreen, [dialog, i] { dialog->ButtonAcceptClick(i); }, false);
    dialog->requestRows.push_back(row);
  }

  dialog->textPick = Label(card, "PickLabel", Layout::TopRow(402, 26, 24, 24), 19, kSoft, vg::HAlign::Left, false);
  dialog->listFriends = ui::CreateScrollList(card, "Friends", Layout::Fill(20, 432, 20, 96), {0, 0, 0, 0.25f});
  dialog->listFriends->Awake();
  dialog->textNoFriends = Label(card, "NoFriends", Layout::Fill(30, 440, 30, 110), 18, kSoft, vg::HAlign::Center, false, true);

  ui::Button* send = Button(card, "ButtonInviteSend", Layout::At({0, 22}, {240, 58}, ui::kBottom), kGreen,
                            [dialog] { dialog->ButtonInviteClick(); }, false);
  dialog->textButton = ButtonLabel(send);
  // From here on, an invitation asked of the network can reach this dialog.
  SocialSheets().invite = [dialog](InviteSheet sheet) { return dialog->ShowSheet(std::move(sheet)); };
  return dialog;
}

}  // namespace velgrim
