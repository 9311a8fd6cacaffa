/*
 * Copies frames into a ring of GL buffers and maps each one later, oldest first. Read issues a
 * copy into slot next_, DeliverAged hands over those old enough, and DeliverAll empties the ring.
 * Pending slots are the pendingCount_ ones just before next_, which is how the oldest is found.
 */
#include "engine/render/frame_readback.h"

namespace vg {

void FrameReadback::Deliver(Slot& s, FrameStream& to) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
  const size_t bytes = static_cast<size_t>(s.width) * s.height * 4;
  const void* p = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  if (p) {
    FramePixels frame;
    frame.rgba = static_cast<const uint8_t*>(p);
    frame.width = s.width;
    frame.height = s.height;
    frame.stride = s.width * 4;
    frame.tag = s.tag;
    to.FrameRead(frame);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Freed even when mapping failed and the frame was skipped; otherwise DeliverAll would loop
  // forever.
  s.pending = false;
  --pendingCount_;
}

void FrameReadback::DeliverAged(FrameStream& to) {
  ++frames_;
  while (pendingCount_ > 0) {
    // With next_ 0 and two pending, (0 - 2 + 3) % 3 is slot 1.
    Slot& oldest = slots_[static_cast<size_t>((next_ - pendingCount_ + kRing) % kRing)];
    // A copy issued at frame count 10 is handed over at 12.
    if (frames_ - oldest.readAt < kRing - 1) break;
    Deliver(oldest, to);
  }
}

void FrameReadback::DeliverAll(FrameStream& to) {
  while (pendingCount_ > 0) Deliver(slots_[static_cast<size_t>((next_ - pendingCount_ + kRing) % kRing)], to);
}

void FrameReadback::Read(int width, int height, int64_t tag, FrameStream& to) {
  Slot& s = slots_[static_cast<size_t>(next_)];
  if (s.pending) Deliver(s, to);  // the ring is full: the oldest goes first
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (!s.buffer) glGenBuffers(1, &s.buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
  if (s.capacity != bytes) {
    // Only when the frame size changes (a resized window), never per frame.
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    s.capacity = bytes;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer means offset 0 in that buffer.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  s.width = width;
  s.height = height;
  s.tag = tag;
  s.readAt = frames_;
  s.pending = true;
  ++pendingCount_;
  next_ = (next_ + 1) % kRing;
}

void FrameReadback::Release() {
  for (Slot& s : slots_) {
    if (s.buffer) glDeleteBuffers(1, &s.buffer);
    s = Slot{};
  }
  next_ = 0;
  pendingCount_ = 0;
}

}  // namespace vg
