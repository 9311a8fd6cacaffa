/*
 * Turns drawn frames into a video file and tells the game when that file is finished.
 * StartRecording opens an encoder and registers the recorder as the renderer's frame stream; from
 * then on FrameWanted picks frames by recorded time and FrameRead passes their pixels to the
 * encoder. StopRecording detaches the stream and lets the encoder finish on its own, so the
 * outcome is known later, when Pump sees done(). Pump must therefore be called regularly, and the
 * ready, upload and thumbnail callbacks run from it. The last encoder is kept after a stop,
 * because playing, sharing and metadata changes depend on it.
 */
#include "game/services/desktop_video_recorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/device/process.h"
#include "engine/render/renderer.h"

namespace velgrim {

namespace {

constexpr const char* kLog = "video";

// A dot before the last slash belongs to a folder name: "/a.b/clip" comes back whole, while
// "/a.b/clip.mp4" gives "/a.b/clip".
std::string WithoutExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Normalised so that "./v.mp4" and "v.mp4" compare equal in StartRecording. If no absolute path
// can be formed, the path is used as given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

DesktopVideoRecorder::DesktopVideoRecorder(vg::Renderer& renderer, DesktopVideoOptions options)
    : renderer_(&renderer), options_(std::move(options)) {
  options_.framesPerSecond = std::max(1, options_.framesPerSecond);
  codecFound_ = vg::FindVideoCodec(&codec_);
  // Asked once here: starting xdg-user-dir at a run's start would cost that frame.
  if (options_.path.empty() && codecFound_) videosFolder_ = VideosFolder();
  if (!codecFound_) vg::LogWarn(kLog, "no H.264 or VP9 encoder installed: gameplay videos cannot be recorded");
}

DesktopVideoRecorder::~DesktopVideoRecorder() { Close(); }

// The renderer is let go before the waits, so no frame is requested while the files are finished.
// StartRecording refuses from here on, because renderer_ is null.
void DesktopVideoRecorder::Close() {
  if (state_ != RecordingState::Idle) StopRecording();
  if (renderer_) renderer_->SetFrameStream(nullptr);
  renderer_ = nullptr;
  if (encoder_) encoder_->Wait();
  JoinRewrite();
  Pump();  // the last log line
}

std::string DesktopVideoRecorder::VideosFolder() { return vg::Device::UserFolder("VIDEOS", "Videos"); }

std::string DesktopVideoRecorder::NewVideoPath() const {
  if (!options_.path.empty()) return options_.path;
  const std::string& folder = videosFolder_;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return vg::Device::StampedPath(folder, "velgrim-", vg::VideoFileExtension(codec_));
}

void DesktopVideoRecorder::SetEvents(std::function<void(bool)> ready, std::function<void(const std::string&)> uploaded) {
  ready_ = std::move(ready);
  uploaded_ = std::move(uploaded);
  // A newly set handler has not been told yet, so the next Pump reports readiness again.
  readySent_ = false;
}

bool DesktopVideoRecorder::StartRecording() {
  if (!codecFound_ || !renderer_) return false;
  if (state_ != RecordingState::Idle) StopRecording();
  // A metadata rewrite may still be working on the file this recording is about to replace.
  JoinRewrite();
  vg::VideoEncoderOptions eo;
  eo.path = NewVideoPath();
  // The same file written again: the last recording's end must be on disk first.
  if (encoder_ && !encoder_->done() && Absolute(eo.path) == videoPath_) encoder_->Wait();

  const vg::Vec2 size = renderer_->screenSize();
  eo.width = static_cast<int>(size.x);
  eo.height = static_cast<int>(size.y);
  eo.framesPerSecond = options_.framesPerSecond;
  eo.codec = codec_;
  eo.queueFrames = options_.queueFrames;
  eo.waitWhenFull = options_.waitForEncoder;
  std::string error;
  std::unique_ptr<vg::VideoEncoder> enc = vg::VideoEncoder::Open(eo, &error);
  if (!enc) {
    vg::LogError(kLog, "cannot record: " + error);
    return false;
  }
  // Members change only once the encoder is open, so a failed start leaves the previous
  // recording's encoder, paths and metadata in place.
  encoder_ = std::move(enc);
  videoPath_ = Absolute(eo.path);
  thumbnailPath_ = WithoutExtension(videoPath_) + ".png";
  metadata_.clear();
  recordedSeconds_ = 0;
  lastSlot_ = -1;
  firstFrame_ = true;
  reportDone_ = false;
  thumbnailPending_ = false;
  state_ = RecordingState::Recording;
  // Attached last, because FrameWanted reads the state, clock and slot counter reset above.
  renderer_->SetFrameStream(this);
  return true;
}

// The stream stays attached during a pause. FrameWanted turns frames down without adding to
// recordedSeconds_, so the slots continue after the pause without a gap.
bool DesktopVideoRecorder::PauseRecording() {
  if (state_ != RecordingState::Recording) return false;
  state_ = RecordingState::Paused;
  return true;
}

bool DesktopVideoRecorder::ResumeRecording() {
  if (state_ != RecordingState::Paused) return false;
  state_ = RecordingState::Recording;
  return true;
}

bool DesktopVideoRecorder::StopRecording() {
  if (state_ == RecordingState::Idle || !encoder_) return false;
  // Going idle first makes FrameWanted refuse new frames, while FrameRead, which looks at encoder_
  // and not at the state, still takes those that arrive during the detach below.
  state_ = RecordingState::Idle;
  // Frames still on their way back from the GPU go into the video first.
  if (renderer_) renderer_->SetFrameStream(nullptr);
  if (!thumbnailPending_) encoder_->RequestThumbnail(thumbnailPath_);
  thumbnailPending_ = true;
  // One past the last slot reached: 2.5 s at 30 frames per second gives floor(75.000001) + 1 = 76.
  const int64_t endSlot = static_cast<int64_t>(std::floor(recordedSeconds_ * options_.framesPerSecond + 1e-6)) + 1;
  encoder_->Finish(endSlot, metadata_);
  return true;
}

bool DesktopVideoRecorder::TakeThumbnail() {
  if (!encoder_) return false;
  if (state_ != RecordingState::Idle) {
    encoder_->RequestThumbnail(thumbnailPath_);
    thumbnailPending_ = true;
    return true;
  }
  // After the recording the thumbnail of its end is already there (or on its way).
  return true;
}

void DesktopVideoRecorder::SetThumbnailTarget(std::function<void(const vg::Image&)> target) {
  thumbnailTarget_ = std::move(target);
}

bool DesktopVideoRecorder::PlayLastRecording() {
  if (!lastVideoComplete()) return false;
  return vg::Device::OpenFile(videoPath_);
}

// Merges by key: a title "A" followed by a title "B" and a level "3" leaves title "B" and level
// "3". The list starts empty with each recording, and before the first one there is nothing to
// describe, so the call fails.
bool DesktopVideoRecorder::SetMetadata(const VideoMetadataList& metadata) {
  if (!encoder_) return false;
  for (const auto& kv : metadata) {
    bool replaced = false;
    for (auto& old : metadata_)
      if (old.first == kv.first) old.second = kv.second, replaced = true;
    if (!replaced) metadata_.push_back(kv);
  }
  if (state_ != RecordingState::Idle) return true;  // written when the recording ends
  // The file is ended already: copy it with the new values, off the main loop.
  JoinRewrite();
  // The thread gets its own reference to the encoder and copies of the path and values, so it
  // reads no member that the main loop may change meanwhile.
  std::shared_ptr<vg::VideoEncoder> enc = encoder_;
  rewrite_ = std::thread([enc, path = videoPath_, values = metadata_] {
    enc->Wait();
    std::string error;
    if (!enc->error().empty() || !vg::RewriteVideoMetadata(path, values, &error))
      vg::LogError(kLog, "cannot write the video's details: " + (error.empty() ? enc->error() : error));
  });
  return true;
}

bool DesktopVideoRecorder::ShowShareScreen() { return lastVideoComplete() && shareScreen_ && shareScreen_(); }

void DesktopVideoRecorder::SetShareScreen(std::function<bool()> open) { shareScreen_ = std::move(open); }

void DesktopVideoRecorder::ShareFinished(const std::string& videoId) { uploadedIds_.push_back(videoId); }

// Stays false after a stop until the encoder has finished without an error, so playing and sharing
// refuse while the file is still being written.
bool DesktopVideoRecorder::lastVideoComplete() const {
  return encoder_ && state_ == RecordingState::Idle && encoder_->done() && encoder_->error().empty();
}

void DesktopVideoRecorder::JoinRewrite() {
  if (rewrite_.joinable()) rewrite_.join();
}

void DesktopVideoRecorder::Pump() {
  if (!readySent_ && ready_) {
    readySent_ = true;
    ready_(codecFound_ && renderer_);
  }
  // Swapped out first because a callback may call ShareFinished, which appends to uploadedIds_;
  // such an id waits for the next Pump.
  if (!uploadedIds_.empty()) {
    std::vector<std::string> ids;
    ids.swap(uploadedIds_);
    for (const std::string& id : ids)
      if (uploaded_) uploaded_(id);
  }
  if (encoder_ && !reportDone_ && encoder_->done()) {
    reportDone_ = true;
    const vg::VideoEncoderStats s = encoder_->stats();
    if (!encoder_->error().empty()) {
      vg::LogError(kLog, "the video " + videoPath_ + " failed: " + encoder_->error());
    } else {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.2f", recordedSeconds_);
      vg::LogInfo(kLog, "video written to " + videoPath_ + " (" + seconds + " s, " + std::to_string(s.encoded) +
                            " frames, " + std::to_string(s.dropped) + " dropped)");
      // The picture is read back only now, after done(), since the encoder may write it as late as
      // the end of the video.
      if (thumbnailPending_ && thumbnailTarget_) {
        vg::Image picture = vg::LoadImageFile(thumbnailPath_);
        if (!picture.empty()) thumbnailTarget_(picture);
      }
    }
  }
}

// Returns the slot this frame fills, or -1 to skip it. With 30 slots and 60 drawn frames a second,
// the times 0, 1/60 and 2/60 reach 0, 0.5 and 1, so the second frame is skipped; with 10 drawn
// frames the slots run 0, 3, 6. The added 1e-6 keeps a sum that lands just under a whole slot from
// falling into the one before.
int64_t DesktopVideoRecorder::FrameWanted(const vg::World& world) {
  if (state_ != RecordingState::Recording) return -1;
  if (firstFrame_) {
    firstFrame_ = false;
    vg::LogInfo(kLog, "recording " + videoPath_ + " from frame " + std::to_string(world.time.frameCount));
  } else {
    // Unscaled time keeps the video at real speed when the game's time is slowed. The first frame
    // adds nothing, because its delta passed before the recording began.
    recordedSeconds_ += world.time.unscaledDeltaTime;
  }
  // At most framesPerSecond frames per second of recorded time: a frame slot is taken by
  // the first drawn frame that reaches it.
  const int64_t slot = static_cast<int64_t>(std::floor(recordedSeconds_ * options_.framesPerSecond + 1e-6));
  if (slot <= lastSlot_) return -1;
  lastSlot_ = slot;
  return slot;
}

void DesktopVideoRecorder::FrameRead(const vg::FramePixels& frame) {
  if (!encoder_) return;
  vg::VideoFrameView view;
  view.rgba = frame.rgba;
  view.width = frame.width;
  view.height = frame.height;
  view.stride = frame.stride;
  view.bottomUp = true;
  encoder_->Submit(view, frame.tag);
}

}  // namespace velgrim
