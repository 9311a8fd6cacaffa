/*
 * Turns button presses and run events into guarded calls on the video service. Awake publishes the
 * Recorder and subscribes it to the run's events, Start subscribes it to the service, and
 * OnDestroy detaches it again. RecordButton reaches it through Instance and keeps a status of its
 * own, which moves only when the Recorder answers that the request was done.
 */
#include "game/social/recorder.h"

#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/core/game_events.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_save_me.h"
#include "game/services/video_recorder.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

Recorder* Recorder::Instance = nullptr;
bool Recorder::recordRuns = false;

void Recorder::Awake() {
  Instance = this;
  // Recording follows the run: it may start with the run, pauses with the pause dialog and
  // stops at a crash, at the online stop and when the main page is back.
  Listen<events::RunStarted>([this](const events::RunStarted&) { RunStarted(); });
  Listen<events::CrashSettled>([this](const events::CrashSettled&) { StopRecord(); });
  Listen<events::RaceStopped>([this](const events::RaceStopped&) { StopRecord(); });
  Listen<events::RunReset>([this](const events::RunReset&) { StopRecord(); });
  Listen<events::ScreenOpened>([this](const events::ScreenOpened& e) {
    // Without a running recording this is refused and changes nothing, so the dialog needs no
    // check of its own.
    if (e.name == "Pause") PauseRecord();
    if (e.name == "Pause" || e.name == "SaveMe") SetStatusButShareVideo(e.name);
  });
  Listen<events::ScreenClosed>([this](const events::ScreenClosed& e) {
    if (e.name == "Pause") ResumeRecord();
  });
}

// Tries the named screen as each of the two dialogs that have the button; when neither is found,
// nothing changes.
void Recorder::SetStatusButShareVideo(std::string_view screen) {
  ScreenStack* screens = ScreenStack::Current();
  if (!screens) return;
  vg::Object* button = nullptr;
  if (auto* pause = screens->Find<MessagePauseGame>(screen)) button = pause->butShareVideo;
  if (auto* save = screens->Find<MessageSaveMe>(screen)) button = save->butShareVideo;
  if (button) button->SetActive(isAvailableVideo);
}

void Recorder::OnDestroy() {
  // A newer Recorder may have taken Instance over, and it must stay reachable.
  if (Instance == this) Instance = nullptr;
  // The service's callbacks capture this object, so they are removed before it goes.
  VideoRecorder().SetEvents(nullptr, nullptr);
  VideoRecorder().SetThumbnailTarget(nullptr);
}

void Recorder::Start() {
  // Until the service reports through the first callback, isEnable stays false and requests are
  // refused.
  VideoRecorder().SetEvents([this](bool enabled) { OnReadyForRecording(enabled); },
                            [this](const std::string& id) { OnUploadCompleted(id); });
}

void Recorder::OnReadyForRecording(bool enabled) { isEnable = enabled; }
void Recorder::OnUploadCompleted(const std::string&) { isAvailableVideo = false; }

bool Recorder::StartRecord() {
  if (!isEnable || !VideoRecorder().StartRecording()) return false;
  // Set at the start, not at the stop, so a pause dialog opened during the recording already shows
  // its share button.
  isAvailableVideo = true;
  return true;
}

bool Recorder::StopRecord() {
  // Only Idle is refused: a paused recording can be stopped too.
  if (!isEnable || VideoRecorder().state() == RecordingState::Idle) return false;
  // The video carries the game's name and the best score from its end on.
  VideoRecorder().SetMetadata({{"name", AllLanguages::Text(AllLanguages::notifiTitle, Modules::indexLanguage)},
                               {"score", std::to_string(static_cast<long long>(Modules::totalScore))}});
  return VideoRecorder().StopRecording();
}

bool Recorder::PauseRecord() {
  return isEnable && VideoRecorder().state() == RecordingState::Recording && VideoRecorder().PauseRecording();
}

bool Recorder::ResumeRecord() {
  return isEnable && VideoRecorder().state() == RecordingState::Paused && VideoRecorder().ResumeRecording();
}

bool Recorder::TakeThumbnail() { return isEnable && VideoRecorder().TakeThumbnail(); }
bool Recorder::PlayRecord() { return isEnable && VideoRecorder().PlayLastRecording(); }

bool Recorder::ShareRecord() {
  if (!isEnable) return false;
  // Written again because the best score or the language may have changed since StopRecord. The
  // cast drops any fraction: 1234.9 becomes "1234".
  VideoRecorder().SetMetadata({{"name", AllLanguages::Text(AllLanguages::notifiTitle, Modules::indexLanguage)},
                               {"score", std::to_string(static_cast<long long>(Modules::totalScore))}});
  return VideoRecorder().ShowShareScreen();
}

void Recorder::SetThumbnail(vg::Image* texture) {
  // The image stays the caller's and must live until another target or null is set, because the
  // callback writes into it whenever a picture arrives.
  thumbnail_ = texture;
  if (!texture) {
    VideoRecorder().SetThumbnailTarget(nullptr);
    return;
  }
  VideoRecorder().SetThumbnailTarget([this](const vg::Image& picture) {
    if (thumbnail_) *thumbnail_ = picture;
  });
}

void Recorder::RunStarted() {
  // recordedRun_ is set only by a start that succeeded, so a refused one is tried again at the
  // next run.
  if (!recordRuns || recordedRun_) return;
  // The command line asks for one run; later runs are the player's to record.
  if (StartRecord()) recordedRun_ = true;
}

void RecordButton::Press() {
  Recorder* r = Recorder::Instance;
  if (!r) return;
  // Accepted presses take the status from 0 to 1, then back and forth between 2 and 1; only Stop
  // or Upload returns it to 0.
  if (statusRecord == 0 && r->StartRecord()) {
    statusRecord = 1;
    if (imgRecordIcon) imgRecordIcon->color = colorRecordStart;
  } else if (statusRecord == 1 && r->PauseRecord()) {
    statusRecord = 2;
    if (imgRecordIcon) imgRecordIcon->color = colorRecordStop;
  } else if (statusRecord == 2 && r->ResumeRecord()) {
    statusRecord = 1;
    if (imgRecordIcon) imgRecordIcon->color = colorRecordStart;
  }
}

void RecordButton::Stop() {
  if (!Recorder::Instance || !Recorder::Instance->StopRecord()) return;
  statusRecord = 0;
  if (imgRecordIcon) imgRecordIcon->color = colorRecordStop;
}

void RecordButton::Upload(vg::Object* button) {
  Recorder* r = Recorder::Instance;
  if (!r || !r->isAvailableVideo) {
    // ButtonStatus is preferred, with the plain Selectable as fallback; a null button is passed
    // over.
    if (auto* status = button ? button->GetComponent<ButtonStatus>() : nullptr)
      status->Disable();
    else if (auto* selectable = button ? button->GetComponent<vg::ui::Selectable>() : nullptr)
      selectable->interactable = false;
    return;
  }
  if (!r->ShareRecord()) return;
  statusRecord = 0;
  if (imgRecordIcon) imgRecordIcon->color = colorRecordStop;
}

void BuildRecorder(vg::World& world) {
  // Other scenes get no Recorder from here, so users of Instance must check it for null.
  if (world.sceneName() != "MainGame") return;
  world.CreateObject("Recorder")->AddComponent<Recorder>();
}

}  // namespace velgrim
