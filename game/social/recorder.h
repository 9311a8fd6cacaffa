#pragma once
// Recorder: the game's thin wrapper around the gameplay-video service (VideoRecorder()).
// One in the main scene, reachable through Instance. It remembers whether the service is
// ready (isEnable) and whether a recorded video waits to be shared (isAvailableVideo), and
// turns each request into one service call, answering whether it was done; everything is
// refused while the service is not ready.
//
// It follows the run's events: with recordRuns set (the --record option) the first run of
// the process is recorded from its start; the pause dialog pauses and resumes the recording;
// a crash, the online stop and the main page's reset stop it.
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/image.h"

namespace vg::ui {
class Graphic;
}

namespace velgrim {

class Recorder : public vg::Component {
 public:
  static Recorder* Instance;
  // Record the next run from its start (set once by the command line).
  static bool recordRuns;

  bool isEnable = false;
  bool isAvailableVideo = false;

  bool StartRecord();
  bool StopRecord();
  bool PauseRecord();
  bool ResumeRecord();
  bool TakeThumbnail();
  bool PlayRecord();
  // Writes "name" (the localized game title) and "score" (the best score) into the video,
  // then opens the sharing screen.
  bool ShareRecord();
  void SetThumbnail(vg::Image* texture);

  // The service's events.
  void OnReadyForRecording(bool enabled);
  void OnUploadCompleted(const std::string& videoId);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void RunStarted();
  // The video share button of the pause or save-me dialog shows while a video waits.
  void SetStatusButShareVideo(std::string_view screen);

 private:
  vg::Image* thumbnail_ = nullptr;
  bool recordedRun_ = false;
};

// The main page's record button and its recording status: 0 not recording, 1 recording,
// 2 paused; the icon takes colorRecordStart while recording and colorRecordStop otherwise.
struct RecordButton {
  int statusRecord = 0;
  vg::ui::Graphic* imgRecordIcon = nullptr;
  vg::Color colorRecordStart{1, 0.27f, 0.27f, 1};
  vg::Color colorRecordStop{1, 1, 1, 1};

  // ButtonRecord: start, pause or resume by the status; nothing changes when refused.
  void Press();
  // ButtonStopRecord: at a crash, the online stop and the main page's reset.
  void Stop();
  // ButtonUploadVideo: shares the waiting video; `button` is disabled when none waits.
  void Upload(vg::Object* button);
};

// Puts the Recorder into the main scene.
void BuildRecorder(vg::World& world);

}  // namespace velgrim
