#pragma once
// Video files from the game's own frames, on FFmpeg's libraries: H.264 in MP4, or VP9 in WebM
// where no H.264 encoder is installed.
//
//   auto enc = vg::VideoEncoder::Open({.path = "run.mp4", .width = 480, .height = 800}, &error);
//   enc->Submit(pixels, pts);    // main thread: copies the frame, never waits (unless asked to)
//   enc->Finish(endPts, {{"name", "Velgrim"}});  // returns at once; the worker ends the file
//   enc->done();                 // true once the file is complete
//
// Encoding runs on a worker thread at idle priority. At most `queueFrames` frames wait for
// it; a frame that finds no free place is dropped and counted, so the caller is never held up. Timestamps are
// in frame slots of 1 / framesPerSecond s; a dropped frame leaves its slot to the frame
// before it, so the video keeps real time.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vg {

enum class VideoCodec { H264, Vp9 };
using VideoMetadata = std::vector<std::pair<std::string, std::string>>;

// The codec this machine can encode with: H.264 when libx264 is there, else VP9; false
// when neither is.
bool FindVideoCodec(VideoCodec* codec);
const char* VideoFileExtension(VideoCodec codec);  // ".mp4" or ".webm"

struct VideoFrameView {
  const uint8_t* rgba = nullptr;  // RGBA8
  int width = 0;
  int height = 0;
  int stride = 0;         // bytes from one row to the next in memory
  bool bottomUp = false;  // rows in memory run from the bottom of the picture up (GL)
};

struct VideoEncoderOptions {
  std::string path;
  int width = 480;   // rounded down to even numbers; frames of another size are scaled
  int height = 800;
  int framesPerSecond = 30;
  VideoCodec codec = VideoCodec::H264;
  int queueFrames = 4;        // frames waiting for the worker at most
  bool waitWhenFull = false;  // wait for a place instead of dropping (simulated time only)
  VideoMetadata metadata;     // written into the file
};

struct VideoEncoderStats {
  int64_t submitted = 0;
  int64_t dropped = 0;
  int64_t encoded = 0;
  int64_t packetsWritten = 0;
};

class VideoEncoder {
 public:
  // Creates the file and starts the worker; null and a one-line reason when it cannot.
  static std::unique_ptr<VideoEncoder> Open(const VideoEncoderOptions& options, std::string* error);
  ~VideoEncoder();  // finishes the file (waiting for the worker) unless Finish already ran
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Hands a frame to the worker for slot `pts` (later than the last one submitted). The
  // pixels are copied before it returns. False when the frame was dropped (the worker is
  // behind, or the encoder has finished).
  bool Submit(const VideoFrameView& frame, int64_t pts);
  // A PNG of the most recent frame encoded before this call, written by the worker.
  void RequestThumbnail(const std::string& pngPath);
  // Ends the video at slot endPts (the last frame is held until then), with `metadata` added
  // to what Open was given. Returns at once.
  void Finish(int64_t endPts, const VideoMetadata& metadata = {});
  // Finish has run and the worker has written the whole file (or failed: see error()).
  bool done() const;
  // Blocks until done (tests, shutdown).
  void Wait();
  std::string error() const;  // empty while all went well
  VideoEncoderStats stats() const;
  const VideoEncoderOptions& options() const;

  struct Impl;

 private:
  explicit VideoEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Copies a finished video into a new file with `metadata` set (streams untouched) and puts
// it in place of the old one. Blocking: run it off the main loop.
bool RewriteVideoMetadata(const std::string& path, const VideoMetadata& metadata, std::string* error);

}  // namespace vg
