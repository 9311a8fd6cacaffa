#include "game/social/recorder.h"

#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/flow/flow_links.h"
#include "game/flow/main_scene.h"
#include "game/runner/runner_hooks.h"
#include "game/services/video_recorder.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "game/ui/helpers/widget_helpers.h"

namespace velgrim {

Recorder* Recorder::Instance = nullptr;
bool Recorder::recordRuns = false;

void Recorder::Awake() { Instance = this; }

void Recorder::OnDestroy() {
  if (Instance == this) Instance = nullptr;
  VideoRecorder().SetEvents(nullptr, nullptr);
  VideoRecorder().SetThumbnailTarget(nullptr);
}

void Recorder::Start() {
  VideoRecorder().SetEvents([this](bool enabled) { OnReadyForRecording(enabled); },
                            [this](const std::string& id) { OnUploadCompleted(id); });
}

void Recorder::OnReadyForRecording(bool enabled) { isEnable = enabled; }
void Recorder::OnUploadCompleted(const std::string&) { isAvailableVideo = false; }

bool Recorder::StartRecord() {
  if (!isEnable || !VideoRecorder().StartRecording()) return false;
  isAvailableVideo = true;
  return true;
}

bool Recorder::StopRecord() {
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
  VideoRecorder().SetMetadata({{"name", AllLanguages::Text(AllLanguages::notifiTitle, Modules::indexLanguage)},
                               {"score", std::to_string(static_cast<long long>(Modules::totalScore))}});
  return VideoRecorder().ShowShareScreen();
}

void Recorder::SetThumbnail(vg::Image* texture) {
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
  if (!recordRuns || recordedRun_) return;
  // The command line asks for one run; later runs are the player's to record.
  if (StartRecord()) recordedRun_ = true;
}

void RecordButton::Press() {
  Recorder* r = Recorder::Instance;
  if (!r) return;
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

void AddRecorderToMainScene() {
  static bool added = false;
  if (added) return;
  added = true;
  AddMainSceneExtension([](vg::World& world, MainSceneParts&) {
    if (world.sceneName() != "MainGame") return;
    vg::Object* holder = world.CreateObject("Recorder");
    holder->AddComponent<Recorder>();
    // Through Instance, so a call that comes after the scene has gone does nothing.
    auto with = [](bool (Recorder::*op)()) {
      return [op] {
        if (Recorder::Instance) (Recorder::Instance->*op)();
      };
    };
    FlowLinks& links = Links();
    links.videoAvailable = [] { return Recorder::Instance && Recorder::Instance->isAvailableVideo; };
    links.stopRecord = with(&Recorder::StopRecord);
    links.runStarted = [] {
      if (Recorder::Instance) Recorder::Instance->RunStarted();
    };
    links.pauseRecord = with(&Recorder::PauseRecord);
    links.resumeRecord = with(&Recorder::ResumeRecord);
    Hooks().stopRecord = with(&Recorder::StopRecord);
  });
}

}  // namespace velgrim
