#pragma once
// The desktop's gameplay-video service: the renderer's own frames, read back at most
// framesPerSecond times a second of recorded time, encoded by vg::VideoEncoder (H.264 MP4,
// or VP9 WebM) on a worker thread. Videos go to the user's videos folder
// (`xdg-user-dir VIDEOS`, else ~/Videos) as velgrim-YYYYMMDD-HHMMSS.mp4, unless a path is
// given; the thumbnail is a PNG beside the video; "play" hands the file to xdg-open.
#include <memory>
#include <string>
#include <thread>

#include "engine/media/video_encoder.h"
#include "engine/render/frame_stream.h"
#include "game/services/video_recorder.h"

namespace vg {
class Renderer;
}

namespace velgrim {

struct DesktopVideoOptions {
  std::string path;            // every recording goes to this file; empty: the videos folder
  int framesPerSecond = 30;
  int queueFrames = 4;         // frames waiting for the encoder at most (bounded memory)
  // Simulated time (headless): the game waits for the encoder rather than drop frames,
  // since no player is kept waiting.
  bool waitForEncoder = false;
};

class DesktopVideoRecorder : public VideoRecorderService, public vg::FrameStream {
 public:
  // The renderer must outlive the recorder or Close must run first.
  DesktopVideoRecorder(vg::Renderer& renderer, DesktopVideoOptions options);
  ~DesktopVideoRecorder() override;

  // Stops a running recording and waits until every file is written (at shutdown).
  void Close();

  // The user's videos folder: `xdg-user-dir VIDEOS` when it names a folder other than the
  // home folder, else $HOME/Videos.
  static std::string VideosFolder();

  void SetEvents(std::function<void(bool)> ready, std::function<void(const std::string&)> uploaded) override;
  RecordingState state() const override { return state_; }
  bool StartRecording() override;
  bool PauseRecording() override;
  bool ResumeRecording() override;
  bool StopRecording() override;
  bool TakeThumbnail() override;
  void SetThumbnailTarget(std::function<void(const vg::Image&)> target) override;
  bool PlayLastRecording() override;
  bool SetMetadata(const VideoMetadataList& metadata) override;
  bool ShowShareScreen() override;
  void SetShareScreen(std::function<bool()> open) override;
  void ShareFinished(const std::string& videoId) override;
  std::string lastVideoPath() const override { return videoPath_; }
  std::string lastThumbnailPath() const override { return thumbnailPath_; }
  bool lastVideoComplete() const override;
  void Pump() override;

  // vg::FrameStream
  int64_t FrameWanted(const vg::World& world) override;
  void FrameRead(const vg::FramePixels& frame) override;

  // The encoder of the last recording (tests, benchmarks); null before the first.
  const vg::VideoEncoder* encoder() const { return encoder_.get(); }
  double recordedSeconds() const { return recordedSeconds_; }

 private:
  std::string NewVideoPath() const;
  void JoinRewrite();

  vg::Renderer* renderer_;
  DesktopVideoOptions options_;
  bool codecFound_ = false;
  vg::VideoCodec codec_ = vg::VideoCodec::H264;
  RecordingState state_ = RecordingState::Idle;
  std::shared_ptr<vg::VideoEncoder> encoder_;
  double recordedSeconds_ = 0;
  int64_t lastSlot_ = -1;
  bool firstFrame_ = false;   // the next FrameWanted is the first of a recording
  bool reportDone_ = false;   // log the finished file once
  bool thumbnailPending_ = false;
  std::string videosFolder_;
  std::string videoPath_, thumbnailPath_;
  VideoMetadataList metadata_;  // kept for the end of the running recording
  std::thread rewrite_;

  std::function<void(bool)> ready_;
  std::function<void(const std::string&)> uploaded_;
  bool readySent_ = false;
  std::function<void(const vg::Image&)> thumbnailTarget_;
  std::function<bool()> shareScreen_;
  std::vector<std::string> uploadedIds_;
};

}  // namespace velgrim
