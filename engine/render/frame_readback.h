#pragma once
// The ring of pixel-pack buffers behind FrameStream. Internal to the renderer: includes GL.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>

#include "engine/render/frame_stream.h"

namespace vg {

class FrameReadback {
 public:
  // A read waits this many later reads (or drawn frames) before it is mapped: by then the
  // GPU finished it long ago and mapping does not block.
  static constexpr int kRing = 3;

  // Starts copying the bound read framebuffer (w x h) into the next buffer of the ring.
  // The oldest read is handed over first when the ring is full.
  void Read(int width, int height, int64_t tag, FrameStream& to);
  // Hands over the reads that are at least kRing - 1 drawn frames old.
  void DeliverAged(FrameStream& to);
  // Hands over every pending read now (blocking until they are done).
  void DeliverAll(FrameStream& to);
  // Forgets pending reads and frees the buffers (the GL context must be current).
  void Release();
  bool pending() const { return pendingCount_ > 0; }

 private:
  struct Slot {
    GLuint buffer = 0;
    size_t capacity = 0;
    int width = 0, height = 0;
    int64_t tag = 0;
    int64_t readAt = 0;  // drawn-frame count when the copy was issued
    bool pending = false;
  };
  void Deliver(Slot& s, FrameStream& to);

  std::array<Slot, kRing> slots_{};
  int next_ = 0;          // slot the next read goes to
  int pendingCount_ = 0;
  int64_t frames_ = 0;    // drawn frames seen by DeliverAged
};

}  // namespace vg
