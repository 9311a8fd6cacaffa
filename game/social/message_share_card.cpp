/*
 * Renders the share card, shows it in a dialog and settles the share request behind it. A request
 * arrives through the handler that BuildShareCard registers and waits in sheet_ until the button
 * saves the card and answers true, or closing answers false. With no request waiting, the button
 * starts the game's share, and startedHere_ marks that the request coming back is to be carried
 * out at once.
 */
#include "game/social/message_share_card.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/scores/score_service_client.h"
#include "game/social/facebook_controller.h"
#include "game/social/share_card.h"
#include "game/social/social_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
constexpr vg::Vec2 kCardBox{400, 210};
}

// False means there is no screen stack: the sheet is dropped and its finish is not called.
bool MessageShareCard::ShowSheet(ShareSheet sheet) {
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return false;
  // The player has already pressed the button here, so the request is shared without a second
  // press.
  if (startedHere_) {
    startedHere_ = false;
    Share(std::move(sheet));
    return true;
  }
  // A request still waiting is answered false before the new one takes its place. Its callback is
  // moved out first because reset destroys the sheet, and sheet_ is already empty while the
  // callback runs.
  if (sheet_ && sheet_->finish) {
    auto older = std::move(sheet_->finish);
    sheet_.reset();
    older(false);
  }
  sheet_ = std::move(sheet);
  if (isOpen()) StartShowMessage();
  else screens->Open(this);
  return true;
}

void MessageShareCard::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuShare);
  Localize(textButton, AllLanguages::menuButtonShare);
  Show(buttonShare, true);
  Show(textDone ? textDone->gameObject() : nullptr, false);
  Show(textPath ? textPath->gameObject() : nullptr, false);
  ShowCard(sheet_ ? sheet_->content : FacebookController::ShareContentNow());
}

void MessageShareCard::ShowCard(const ShareContent& content) {
  // Addresses and paths read left to right in every language.
  if (textLink) textLink->style.font = vg::FontRef{"body", "EN"};
  SetText(textLink, content.contentAddress);
  card_ = RenderShareCard(AllLanguages::gameName, RoundHalfToEven(Modules::totalScore), FacebookController::ShareCaption(),
                          content.contentAddress, Modules::indexLanguage);
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  // One texture serves every opening: created the first time, overwritten later, released in
  // OnDestroy.
  if (cardTexture_ == vg::kNoTexture) cardTexture_ = textures.Create(card_);
  else textures.Update(cardTexture_, card_);
  if (imgCard) imgCard->texture = cardTexture_;
}

void MessageShareCard::Share(ShareSheet sheet) {
  cardPath_ = NewShareCardPath();
  // A failed write does not stop the share: the emptied path hides the path line, while the link
  // is still copied and finish still gets true.
  if (!vg::SavePng(cardPath_, card_)) {
    vg::LogWarn("social", "the share card could not be written to " + cardPath_);
    cardPath_.clear();
  }
  vg::Device::SetClipboardText(sheet.content.contentAddress);
  Show(buttonShare, false);
  Localize(textDone, AllLanguages::socialLinkCopied, FontKind::Body);
  Show(textDone ? textDone->gameObject() : nullptr, true);
  if (textPath) textPath->style.font = vg::FontRef{"body", "EN"};
  SetText(textPath, cardPath_);
  Show(textPath ? textPath->gameObject() : nullptr, !cardPath_.empty());
  if (sheet.finish) sheet.finish(true);
}

void MessageShareCard::ButtonShareClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  if (sheet_) {
    ShareSheet sheet = std::move(*sheet_);
    // Emptied before sharing, so closing the dialog afterwards finds no request to answer with
    // false.
    sheet_.reset();
    Share(std::move(sheet));
    return;
  }
  // Opened by itself: the game's share runs and its request comes back to ShowSheet.
  startedHere_ = true;
  // The flag is set before this call, since the request may reach ShowSheet while ClickShareFB is
  // still running.
  FacebookController::ClickShareFB();
}

void MessageShareCard::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // Forget the press, so a request arriving after closing is shown instead of being shared unseen.
  startedHere_ = false;
  Close();
  if (sheet_) {
    auto finish = std::move(sheet_->finish);
    sheet_.reset();
    if (finish) finish(false);
  }
}

bool MessageShareCard::OnBack() {
  ButtonCloseClick();
  return true;
}

void MessageShareCard::OnDestroy() {
  // The handler holds a bare pointer to this dialog and must not outlive it.
  if (SocialSheets().share) SocialSheets().share = nullptr;
  if (cardTexture_ != vg::kNoTexture) vg::TextureRegistry::Get().Release(cardTexture_);
  cardTexture_ = vg::kNoTexture;
}

Screen* BuildShareCard(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "Share");
  auto* dialog = d->AddComponent<MessageShareCard>();
  vg::Object* card = socialui::SheetCard(d, {440, 560}, &dialog->textTitle, 34, "ButtonShareClose",
                                         [dialog] { dialog->ButtonCloseClick(); });
  const Layout frame = Layout::At({0, -84}, {kCardBox.x + 10, kCardBox.y + 10}, ui::kTop);
  vg::Object* holder = ui::CreateImage(card, "Frame", frame, kCardEdge, RoundFor(frame, 8))->gameObject();
  dialog->imgCard = Icon(holder, "Picture", Layout::At({0, 0}, kCardBox), vg::kNoTexture);
  dialog->textLink = Label(card, "Link", Layout::TopRow(312, 28, 24, 24), 16, kSoft, vg::HAlign::Center, false);
  dialog->textDone = Label(card, "Done", Layout::TopRow(350, 56, 24, 24), 20, kGreen, vg::HAlign::Center, false, true);
  dialog->textPath = Label(card, "Path", Layout::TopRow(408, 52, 24, 24), 16, vg::Color::White(), vg::HAlign::Center,
                           false, true);
  ui::Button* share = Button(card, "ButtonShare", Layout::At({0, 24}, {240, 58}, ui::kBottom), kGreen,
                             [dialog] { dialog->ButtonShareClick(); }, false);
  dialog->textButton = ButtonLabel(share);
  dialog->buttonShare = share->gameObject();
  SocialSheets().share = [dialog](ShareSheet sheet) { return dialog->ShowSheet(std::move(sheet)); };
  return dialog;
}

}  // namespace velgrim
