/*
 * Puts up the prompt that precedes a rewarded invitation; its button closes it and hands over to
 * FacebookController::SendInvitation. BuildInviteReward stores the three text pointers, which
 * StartShowMessage fills when the screen opens.
 */
#include "game/social/message_invite_fb.h"

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/social/facebook_controller.h"
#include "game/social/social_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void MessageInviteFB::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuInvite);
  Localize(textNote, AllLanguages::menuNoteInvite, FontKind::Body);
  Localize(textButton, AllLanguages::menuButtonInvite);
}

void MessageInviteFB::ButtonInviteClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // Closed first, so the prompt is gone before the network can open its own invitation screen. The
  // true passed next asks for the coins per friend that this prompt offers.
  Close();
  FacebookController::SendInvitation(true);
}

void MessageInviteFB::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Close();
}

bool MessageInviteFB::OnBack() {
  ButtonCloseClick();
  return true;
}

Screen* BuildInviteReward(const ScreenPlace& place) {
  vg::Object* d = DialogRoot(place, "InviteReward");
  auto* dialog = d->AddComponent<MessageInviteFB>();
  socialui::BuildPromptCard(d, "InviteNow", art::Coin(), flowui::kGold,
                  {&dialog->textTitle, &dialog->textNote, &dialog->textButton},
                  [dialog] { dialog->ButtonInviteClick(); }, [dialog] { dialog->ButtonCloseClick(); });
  return dialog;
}

}  // namespace velgrim
