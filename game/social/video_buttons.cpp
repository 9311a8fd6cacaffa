/*
 * Builds the menu's record and share-video buttons and keeps their look in step with the recorder.
 * One ButtonRecord, on the record button's object, serves both: clicks on either go through it,
 * and it holds the pointer to the share button. Run events stop the recording, and a run reset
 * also decides whether the share button is enabled.
 */
#include "game/social/video_buttons.h"

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/page_main_game.h"
#include "game/services/video_recorder.h"
#include "game/ui/helpers/widget_helpers.h"

namespace velgrim {

void ButtonRecord::Awake() {
  // A crash, the online stop and the main page's reset end the recording; the recorder may
  // have stopped it first, and the button follows either way.
  Listen<events::CrashSettled>([this](const events::CrashSettled&) { Stopped(); });
  Listen<events::RaceStopped>([this](const events::RaceStopped&) { Stopped(); });
  // Stops first, so that the share button's state is read after the recording has ended.
  Listen<events::RunReset>([this](const events::RunReset&) {
    Stopped();
    SetStatusButShareVideo();
  });
}

void ButtonRecord::Stopped() {
  record.Stop();
  // The button changes only once the recorder is really idle. With statusRecord already 0 there is
  // nothing to put back, so a second event after a crash leaves the icon alone.
  if (VideoRecorder().state() != RecordingState::Idle || record.statusRecord == 0) return;
  record.statusRecord = 0;
  if (record.imgRecordIcon) record.imgRecordIcon->color = record.colorRecordStop;
}

void ButtonRecord::SetStatusButShareVideo() {
  auto* status = butUploadVideo ? butUploadVideo->GetComponent<ButtonStatus>() : nullptr;
  if (!status) return;
  // No Recorder instance counts as no video, which disables the button.
  const bool waiting = Recorder::Instance && Recorder::Instance->isAvailableVideo;
  if (waiting)
    status->Enable();
  else
    status->Disable();
}

void BuildVideoButtons(vg::Object* menu, PageMainGame* page) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  ui::Button* rec = Button(menu, "ButtonRecord", Layout::At({14, 160}, {56, 56}, ui::kBottomLeft), kBar, {});
  auto* button = rec->gameObject()->AddComponent<ButtonRecord>();
  button->record.imgRecordIcon = Icon(rec->gameObject(), "Icon", Layout::Fill(13, 13, 13, 13), art::Disc(),
                                      button->record.colorRecordStop);
  rec->onClick.push_back([button] { button->Click(); });

  ui::Button* upload = Button(menu, "ButtonUploadVideo", Layout::At({80, 162}, {176, 52}, ui::kBottomLeft), kGreen, {});
  ui::Text* label = ButtonLabel(upload);
  label->style.size = 20;
  auto* status = upload->gameObject()->AddComponent<ButtonStatus>();
  status->myBackground = upload->gameObject()->GetComponent<ui::Image>();
  status->myText = label;
  status->enableColorBackground = kGreen;
  button->butUploadVideo = upload->gameObject();
  // Captures the component that sits on the other button's object, so that object must live as
  // long as this button can be clicked.
  upload->onClick.push_back([button] { button->ClickUpload(); });
  status->Disable();
  if (page) page->menuLabels.push_back({label, &AllLanguages::menuUpVideo});
}

}  // namespace velgrim
