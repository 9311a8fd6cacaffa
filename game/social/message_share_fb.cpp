/*
 * Asks the player to share and passes a yes on to FacebookController, keeping no state of its own.
 * BuildShareReward connects the prompt's two buttons to the click methods, and opening the dialog
 * fills in its texts in the current language.
 */
#include "game/social/message_share_fb.h"

#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/social/facebook_controller.h"
#include "game/social/social_widgets.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void MessageShareFB::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuShare);
  Localize(textNote, AllLanguages::menuNoteShare, FontKind::Body);
  Localize(textButton, AllLanguages::menuButtonShare);
}

void MessageShareFB::ButtonShareClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // The share is started before this prompt closes; closing by the cross or by back starts none.
  FacebookController::ClickShareFB();
  Close();
}

void MessageShareFB::ButtonCloseClick() {
  Modules::PlayAudioClipFree(Modules::audioButton);
  Close();
}

// Back takes the same path as the cross, click sound included.
bool MessageShareFB::OnBack() {
  ButtonCloseClick();
  return true;
}

Screen* BuildShareReward(const ScreenPlace& place) {
  vg::Object* d = DialogRoot(place, "ShareReward");
  auto* dialog = d->AddComponent<MessageShareFB>();
  socialui::BuildPromptCard(d, "ShareNow", art::Disc(), flowui::kBlue,
                  {&dialog->textTitle, &dialog->textNote, &dialog->textButton},
                  [dialog] { dialog->ButtonShareClick(); }, [dialog] { dialog->ButtonCloseClick(); });
  return dialog;
}

}  // namespace velgrim
