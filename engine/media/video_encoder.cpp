#include "engine/media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/render/image.h"

namespace vg {

namespace {

// swscale may read a little past the last row it converts.
constexpr size_t kReadPadding = 256;

const char* EncoderName(VideoCodec c) { return c == VideoCodec::H264 ? "libx264" : "libvpx-vp9"; }
const char* MuxerName(VideoCodec c) { return c == VideoCodec::H264 ? "mp4" : "webm"; }

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Custom keys such as "name" and "score" reach an MP4 file only with this muxer flag.
AVDictionary* MuxerOptions(const AVFormatContext* fmt) {
  AVDictionary* opts = nullptr;
  if (std::strcmp(fmt->oformat->name, "mp4") == 0 || std::strcmp(fmt->oformat->name, "mov") == 0)
    av_dict_set(&opts, "movflags", "use_metadata_tags", 0);
  return opts;
}

}  // namespace

bool FindVideoCodec(VideoCodec* codec) {
  // The encoders' banners and notes are not for the player's terminal; errors come back
  // through error().
  av_log_set_level(AV_LOG_ERROR);
  for (VideoCodec c : {VideoCodec::H264, VideoCodec::Vp9}) {
    if (avcodec_find_encoder_by_name(EncoderName(c))) {
      if (codec) *codec = c;
      return true;
    }
  }
  return false;
}

const char* VideoFileExtension(VideoCodec codec) { return codec == VideoCodec::H264 ? ".mp4" : ".webm"; }

struct VideoEncoder::Impl {
  VideoEncoderOptions options;

  // FFmpeg state: touched by the worker only once Open has returned.
  AVFormatContext* fmt = nullptr;
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  AVFrame* yuv = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* toYuv = nullptr;
  SwsContext* toRgba = nullptr;
  int64_t lastPts = -1;  // of the last frame sent to the encoder
  bool headerWritten = false;

  // Frames waiting for the worker, in fixed places made at the start.
  struct Slot {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool bottomUp = false;
    bool busy = false;
  };
  enum class JobKind { Frame, Thumbnail, Finish };
  struct Job {
    JobKind kind = JobKind::Frame;
    int slot = 0;
    int64_t pts = 0;
  };
  std::vector<Slot> slots;
  std::vector<Job> jobs;  // ring
  size_t jobHead = 0, jobCount = 0;
  std::vector<std::string> thumbnailPaths;  // in the order of the Thumbnail jobs
  VideoMetadata finishMetadata;
  bool finishQueued = false;
  bool finished = false;
  std::string error;
  VideoEncoderStats stats;
  int64_t lastSubmittedPts = -1;

  mutable std::mutex mutex;
  std::condition_variable wake;      // the worker: a job arrived
  std::condition_variable slotFree;  // Submit (waitWhenFull) and Wait
  std::thread worker;

  ~Impl() {
    sws_freeContext(toYuv);
    sws_freeContext(toRgba);
    av_packet_free(&packet);
    av_frame_free(&yuv);
    avcodec_free_context(&ctx);
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }

  bool PushJob(const Job& j) {  // mutex held
    if (jobCount == jobs.size()) return false;
    jobs[(jobHead + jobCount) % jobs.size()] = j;
    ++jobCount;
    wake.notify_one();
    return true;
  }

  // On the caller's thread: what can be refused at once (no encoder, no file).
  bool Prepare(std::string* err) {
    if (!avcodec_find_encoder_by_name(EncoderName(options.codec)))
      return Fail(err, std::string("no ") + EncoderName(options.codec) + " encoder installed");
    int r = avformat_alloc_output_context2(&fmt, nullptr, MuxerName(options.codec), options.path.c_str());
    if (r < 0 || !fmt) return Fail(err, "cannot make a " + std::string(MuxerName(options.codec)) + " file: " + AvError(r));
    if ((r = avio_open(&fmt->pb, options.path.c_str(), AVIO_FLAG_WRITE)) < 0)
      return Fail(err, "cannot write " + options.path + ": " + AvError(r));
    return true;
  }

  // On the worker: starting the encoder takes milliseconds the game's frame does not have.
  bool StartCodec(std::string* err) {
    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(options.codec));
    stream = avformat_new_stream(fmt, nullptr);
    ctx = avcodec_alloc_context3(codec);
    packet = av_packet_alloc();
    yuv = av_frame_alloc();
    if (!stream || !ctx || !packet || !yuv) return Fail(err, "out of memory");
    ctx->width = options.width;
    ctx->height = options.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, options.framesPerSecond};
    ctx->framerate = AVRational{options.framesPerSecond, 1};
    ctx->gop_size = options.framesPerSecond * 2;
    // One thread, the worker itself, which yields to the game's threads (see Run).
    ctx->thread_count = 1;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codecOpts = nullptr;
    if (options.codec == VideoCodec::H264) {
      // Fast and with no frames held back, so the encoder keeps up and a stop ends quickly.
      av_dict_set(&codecOpts, "preset", "veryfast", 0);
      av_dict_set(&codecOpts, "tune", "zerolatency", 0);
      av_dict_set(&codecOpts, "crf", "23", 0);
    } else {
      av_dict_set(&codecOpts, "deadline", "realtime", 0);
      av_dict_set(&codecOpts, "cpu-used", "8", 0);
      av_dict_set(&codecOpts, "crf", "32", 0);
      ctx->bit_rate = 0;
    }
    int r = avcodec_open2(ctx, codec, &codecOpts);
    av_dict_free(&codecOpts);
    if (r < 0) return Fail(err, std::string("cannot start the ") + EncoderName(options.codec) + " encoder: " + AvError(r));
    if ((r = avcodec_parameters_from_context(stream->codecpar, ctx)) < 0) return Fail(err, AvError(r));
    stream->time_base = ctx->time_base;
    yuv->format = ctx->pix_fmt;
    yuv->width = ctx->width;
    yuv->height = ctx->height;
    if ((r = av_frame_get_buffer(yuv, 0)) < 0) return Fail(err, AvError(r));
    for (const auto& [k, v] : options.metadata) av_dict_set(&fmt->metadata, k.c_str(), v.c_str(), 0);
    AVDictionary* muxOpts = MuxerOptions(fmt);
    r = avformat_write_header(fmt, &muxOpts);
    av_dict_free(&muxOpts);
    if (r < 0) return Fail(err, "cannot start " + options.path + ": " + AvError(r));
    headerWritten = true;
    return true;
  }

  static bool Fail(std::string* err, const std::string& why) {
    if (err) *err = why;
    return false;
  }

  // ---- Worker side --------------------------------------------------------------------
  void Run() {
    // The encoder is the least urgent work of the game: it runs only on time no other thread
    // wants (a software renderer splits each frame over every core, so even a niced
    // neighbour delays the frame), and when it gets too little, frames are dropped.
    // When the caller waits for places instead (simulated time), nobody plays in real time
    // and a starved encoder would only hold the game up: normal priority then.
    sched_param idle{};
    if (!options.waitWhenFull && ::sched_setscheduler(0, SCHED_IDLE, &idle) != 0)
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    std::string why;
    if (!StartCodec(&why)) SetError(why);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return jobCount > 0; });
        job = jobs[jobHead];
        jobHead = (jobHead + 1) % jobs.size();
        --jobCount;
      }
      switch (job.kind) {
        case JobKind::Frame: EncodeSlot(job.slot, job.pts); break;
        case JobKind::Thumbnail: {
          std::string path;
          {
            std::lock_guard lock(mutex);
            path = thumbnailPaths.front();
            thumbnailPaths.erase(thumbnailPaths.begin());
          }
          WriteThumbnail(path);
          break;
        }
        case JobKind::Finish:
          End(job.pts);
          return;
      }
    }
  }

  void SetError(const std::string& why) {
    std::lock_guard lock(mutex);
    if (error.empty()) error = why;
  }
  bool failed() const {
    std::lock_guard lock(mutex);
    return !error.empty();
  }

  void EncodeSlot(int index, int64_t pts) {
    Slot& s = slots[static_cast<size_t>(index)];
    if (!failed()) {
      toYuv = sws_getCachedContext(toYuv, s.width, s.height, AV_PIX_FMT_RGBA, ctx->width, ctx->height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      int r = toYuv ? av_frame_make_writable(yuv) : AVERROR(ENOMEM);
      if (r >= 0) {
        const int stride = s.width * 4;
        const uint8_t* src[1] = {s.bottomUp ? s.pixels.data() + static_cast<size_t>(s.height - 1) * stride : s.pixels.data()};
        const int srcStride[1] = {s.bottomUp ? -stride : stride};
        sws_scale(toYuv, src, srcStride, 0, s.height, yuv->data, yuv->linesize);
      }
      {
        std::lock_guard lock(mutex);
        s.busy = false;
      }
      slotFree.notify_all();
      if (r < 0) return SetError("cannot convert a frame: " + AvError(r));
      Send(yuv, pts);
    } else {
      std::lock_guard lock(mutex);
      s.busy = false;
      slotFree.notify_all();
    }
  }

  void Send(AVFrame* frame, int64_t pts) {
    if (frame) {
      frame->pts = pts;
      lastPts = pts;
    }
    int r = avcodec_send_frame(ctx, frame);
    if (r < 0) return SetError("the encoder refused a frame: " + AvError(r));
    if (frame) {
      std::lock_guard lock(mutex);
      ++stats.encoded;
    }
    Drain();
  }

  void Drain() {
    for (;;) {
      int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) return SetError("the encoder failed: " + AvError(r));
      // Every frame lasts one slot; the muxer takes the true spacing from the timestamps, and
      // the last frame's slot ends the file where the recording ended.
      packet->duration = 1;
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(fmt, packet);
      if (r < 0) return SetError("cannot write the video: " + AvError(r));
      std::lock_guard lock(mutex);
      ++stats.packetsWritten;
    }
  }

  void WriteThumbnail(const std::string& path) {
    if (lastPts < 0) return;  // nothing encoded yet
    toRgba = sws_getCachedContext(toRgba, ctx->width, ctx->height, AV_PIX_FMT_YUV420P, ctx->width, ctx->height,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!toRgba) return SetError("cannot convert the thumbnail");
    // swscale may write past a row's end: convert into a padded frame, then copy the rows.
    AVFrame* rgba = av_frame_alloc();
    if (!rgba) return SetError("out of memory");
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = ctx->width;
    rgba->height = ctx->height;
    Image img(ctx->width, ctx->height, 4);
    if (av_frame_get_buffer(rgba, 0) >= 0) {
      sws_scale(toRgba, yuv->data, yuv->linesize, 0, ctx->height, rgba->data, rgba->linesize);
      for (int y = 0; y < ctx->height; ++y) std::memcpy(img.Row(y), rgba->data[0] + static_cast<ptrdiff_t>(y) * rgba->linesize[0], img.width * 4u);
    }
    av_frame_free(&rgba);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    if (!SavePng(path, img)) SetError("cannot write the thumbnail " + path);
  }

  void End(int64_t endPts) {
    // Hold the last picture to the end of the recording, so a frame dropped near the end
    // does not shorten the video.
    if (!failed() && lastPts >= 0 && endPts - 1 > lastPts) {
      if (av_frame_make_writable(yuv) >= 0) Send(yuv, endPts - 1);
    }
    if (headerWritten) {
      if (!failed()) Send(nullptr, 0);  // flush
      VideoMetadata extra;
      {
        std::lock_guard lock(mutex);
        extra = finishMetadata;
      }
      // MP4 writes its metadata with the index at the end; WebM wrote its tags with the
      // header, so late values there need a copy of the finished file.
      const bool late = std::strcmp(fmt->oformat->name, "mp4") == 0;
      if (late)
        for (const auto& [k, v] : extra) av_dict_set(&fmt->metadata, k.c_str(), v.c_str(), 0);
      const int r = av_write_trailer(fmt);
      if (r < 0) SetError("cannot end " + options.path + ": " + AvError(r));
      if (fmt->pb) avio_closep(&fmt->pb);
      std::string why;
      if (r >= 0 && !late && !extra.empty() && !RewriteVideoMetadata(options.path, extra, &why)) SetError(why);
    }
    if (fmt && fmt->pb) avio_closep(&fmt->pb);
    if (!headerWritten) std::remove(options.path.c_str());  // no video was ever started
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    slotFree.notify_all();
  }
};

VideoEncoder::VideoEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoEncoderOptions& options, std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->options.width &= ~1;
  impl->options.height &= ~1;
  impl->options.queueFrames = std::max(1, options.queueFrames);
  impl->options.framesPerSecond = std::max(1, options.framesPerSecond);
  if (impl->options.width < 16 || impl->options.height < 16) {
    if (error) *error = "the video needs at least 16 x 16 pixels";
    return nullptr;
  }
  if (!impl->Prepare(error)) {
    Impl& d = *impl;
    if (d.fmt && d.fmt->pb) {
      avio_closep(&d.fmt->pb);
      std::remove(options.path.c_str());
    }
    return nullptr;
  }
  const size_t frameBytes = static_cast<size_t>(impl->options.width) * impl->options.height * 4;
  impl->slots.resize(static_cast<size_t>(impl->options.queueFrames));
  for (auto& s : impl->slots) s.pixels.resize(frameBytes + kReadPadding);
  impl->jobs.resize(impl->slots.size() + 17);  // frames, 16 thumbnails and the end
  impl->thumbnailPaths.reserve(16);
  Impl* raw = impl.get();
  impl->worker = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(impl)));
}

VideoEncoder::~VideoEncoder() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->finishQueued) {
      impl_->finishQueued = true;
      impl_->PushJob({Impl::JobKind::Finish, 0, impl_->lastSubmittedPts + 1});
    }
  }
  if (impl_->worker.joinable()) impl_->worker.join();
}

bool VideoEncoder::Submit(const VideoFrameView& frame, int64_t pts) {
  Impl& d = *impl_;
  if (!frame.rgba || frame.width <= 0 || frame.height <= 0) return false;
  int index = -1;
  {
    std::unique_lock lock(d.mutex);
    ++d.stats.submitted;
    auto freeSlot = [&] {
      for (size_t i = 0; i < d.slots.size(); ++i)
        if (!d.slots[i].busy) return static_cast<int>(i);
      return -1;
    };
    if (!d.finishQueued && d.options.waitWhenFull)
      d.slotFree.wait(lock, [&] { return freeSlot() >= 0 || !d.error.empty() || d.finishQueued; });
    index = freeSlot();
    if (d.finishQueued || !d.error.empty() || pts <= d.lastSubmittedPts || index < 0) {
      ++d.stats.dropped;
      return false;
    }
    d.slots[static_cast<size_t>(index)].busy = true;
  }
  Impl::Slot& s = d.slots[static_cast<size_t>(index)];
  const size_t row = static_cast<size_t>(frame.width) * 4;
  // Grows only when the window grows during a recording.
  if (s.pixels.size() < row * frame.height + kReadPadding) s.pixels.resize(row * frame.height + kReadPadding);
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(s.pixels.data() + row * y, frame.rgba + static_cast<ptrdiff_t>(frame.stride) * y, row);
  s.width = frame.width;
  s.height = frame.height;
  s.bottomUp = frame.bottomUp;
  std::lock_guard lock(d.mutex);
  d.lastSubmittedPts = pts;
  if (!d.PushJob({Impl::JobKind::Frame, index, pts})) {
    s.busy = false;
    ++d.stats.dropped;
    return false;
  }
  return true;
}

void VideoEncoder::RequestThumbnail(const std::string& pngPath) {
  Impl& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (d.finishQueued || d.thumbnailPaths.size() >= 16) return;
  d.thumbnailPaths.push_back(pngPath);
  if (!d.PushJob({Impl::JobKind::Thumbnail, 0, 0})) d.thumbnailPaths.pop_back();
}

void VideoEncoder::Finish(int64_t endPts, const VideoMetadata& metadata) {
  Impl& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (d.finishQueued) return;
  d.finishQueued = true;
  d.finishMetadata = metadata;
  // The ring always keeps room for the jobs that are not frames.
  d.PushJob({Impl::JobKind::Finish, 0, std::max(endPts, d.lastSubmittedPts + 1)});
  d.slotFree.notify_all();
}

bool VideoEncoder::done() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->finished;
}

void VideoEncoder::Wait() {
  std::unique_lock lock(impl_->mutex);
  impl_->slotFree.wait(lock, [&] { return impl_->finished || !impl_->finishQueued; });
}

std::string VideoEncoder::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

VideoEncoderStats VideoEncoder::stats() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

const VideoEncoderOptions& VideoEncoder::options() const { return impl_->options; }

// ---------------------------------------------------------------- metadata afterwards

bool RewriteVideoMetadata(const std::string& path, const VideoMetadata& metadata, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  const std::string ext = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(dot) : "";
  const std::string temp = path.substr(0, path.size() - ext.size()) + ".rewrite" + ext;

  AVFormatContext* in = nullptr;
  int r = avformat_open_input(&in, path.c_str(), nullptr, nullptr);
  if (r < 0) return fail("cannot read " + path + ": " + AvError(r));
  struct Closer {
    AVFormatContext*& in;
    AVFormatContext* out = nullptr;
    AVPacket* pkt = nullptr;
    ~Closer() {
      av_packet_free(&pkt);
      if (out) {
        if (out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
      }
      avformat_close_input(&in);
    }
  } c{in};
  if ((r = avformat_find_stream_info(in, nullptr)) < 0) return fail("cannot read " + path + ": " + AvError(r));
  if ((r = avformat_alloc_output_context2(&c.out, nullptr, nullptr, temp.c_str())) < 0 || !c.out)
    return fail("cannot make " + temp + ": " + AvError(r));
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(c.out, nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) return fail("cannot copy the streams");
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
  }
  av_dict_copy(&c.out->metadata, in->metadata, 0);
  for (const auto& [k, v] : metadata) av_dict_set(&c.out->metadata, k.c_str(), v.c_str(), 0);
  if ((r = avio_open(&c.out->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0) return fail("cannot write " + temp + ": " + AvError(r));
  AVDictionary* muxOpts = MuxerOptions(c.out);
  r = avformat_write_header(c.out, &muxOpts);
  av_dict_free(&muxOpts);
  if (r < 0) return fail("cannot write " + temp + ": " + AvError(r));
  c.pkt = av_packet_alloc();
  while ((r = av_read_frame(in, c.pkt)) >= 0) {
    const int si = c.pkt->stream_index;
    av_packet_rescale_ts(c.pkt, in->streams[si]->time_base, c.out->streams[si]->time_base);
    c.pkt->pos = -1;
    if ((r = av_interleaved_write_frame(c.out, c.pkt)) < 0) break;
  }
  if (r < 0 && r != AVERROR_EOF) {
    std::remove(temp.c_str());
    return fail("cannot copy " + path + ": " + AvError(r));
  }
  if ((r = av_write_trailer(c.out)) < 0) {
    std::remove(temp.c_str());
    return fail("cannot end " + temp + ": " + AvError(r));
  }
  avio_closep(&c.out->pb);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return fail("cannot replace " + path);
  }
  return true;
}

}  // namespace vg
