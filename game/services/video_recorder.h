#pragma once
// The one door to the gameplay-video service: record the game's own frames, pause and resume,
// stop, a thumbnail, play the last video, its metadata, and the share screen. The game's
// Recorder (game/social/recorder.h) and the video-share dialog talk to VideoRecorder() only;
// nothing above this interface knows which service does the work (DesktopVideoRecorder on
// FFmpeg here, a vendor SDK elsewhere).
//
// Events reach the game on the main loop, from Pump(), never inside the call that caused them.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/image.h"

namespace velgrim {

using VideoMetadataList = std::vector<std::pair<std::string, std::string>>;

enum class RecordingState { Idle, Recording, Paused };

class VideoRecorderService {
 public:
  virtual ~VideoRecorderService() = default;

  // ready(enabled): the service can (or can no longer) record; uploaded(id): a shared video
  // has gone, so no video waits any more. Either may be empty.
  virtual void SetEvents(std::function<void(bool enabled)> ready, std::function<void(const std::string& videoId)> uploaded) = 0;

  virtual RecordingState state() const = 0;
  // Each answers whether it was done. Start begins a new video (ending one still running).
  virtual bool StartRecording() = 0;
  virtual bool PauseRecording() = 0;   // only while recording
  virtual bool ResumeRecording() = 0;  // only while paused
  virtual bool StopRecording() = 0;    // only while recording or paused
  // A picture of the latest recorded frame, kept beside the video.
  virtual bool TakeThumbnail() = 0;
  // Where each new thumbnail picture goes as well (empty: nowhere).
  virtual void SetThumbnailTarget(std::function<void(const vg::Image&)> target) = 0;
  // Opens the last video in the system's player.
  virtual bool PlayLastRecording() = 0;
  // Keys and values written into the last video (the game sets "name" and "score").
  virtual bool SetMetadata(const VideoMetadataList& metadata) = 0;
  // The sharing screen for the last video. On the desktop it is the game's own dialog, which
  // installs itself with SetShareScreen and reports back with ShareFinished.
  virtual bool ShowShareScreen() = 0;
  virtual void SetShareScreen(std::function<bool()> open) = 0;
  virtual void ShareFinished(const std::string& videoId) = 0;

  // The last video's file and thumbnail (empty before the first); complete once the
  // service has finished writing it.
  virtual std::string lastVideoPath() const = 0;
  virtual std::string lastThumbnailPath() const = 0;
  virtual bool lastVideoComplete() const = 0;

  // Delivers the events that are due; once a frame on the main loop.
  virtual void Pump() = 0;
};

// No recording in this build or on this machine: never ready, refuses everything.
class NoVideoRecorder : public VideoRecorderService {
 public:
  void SetEvents(std::function<void(bool)>, std::function<void(const std::string&)>) override {}
  RecordingState state() const override { return RecordingState::Idle; }
  bool StartRecording() override { return false; }
  bool PauseRecording() override { return false; }
  bool ResumeRecording() override { return false; }
  bool StopRecording() override { return false; }
  bool TakeThumbnail() override { return false; }
  void SetThumbnailTarget(std::function<void(const vg::Image&)>) override {}
  bool PlayLastRecording() override { return false; }
  bool SetMetadata(const VideoMetadataList&) override { return false; }
  bool ShowShareScreen() override { return false; }
  void SetShareScreen(std::function<bool()>) override {}
  void ShareFinished(const std::string&) override {}
  std::string lastVideoPath() const override { return {}; }
  std::string lastThumbnailPath() const override { return {}; }
  bool lastVideoComplete() const override { return false; }
  void Pump() override {}
};

// The service in use (a NoVideoRecorder until another is installed). Installing null puts
// a NoVideoRecorder back.
VideoRecorderService& VideoRecorder();
void InstallVideoRecorder(std::unique_ptr<VideoRecorderService> service);

}  // namespace velgrim
