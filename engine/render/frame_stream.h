#pragma once
// Frames read back from the renderer while something (a video recorder) wants them.
//
// Each drawn frame the renderer asks the stream whether it wants this one. A wanted frame is
// copied on the GPU side into a ring of pixel-pack buffers and handed to FrameRead a few
// frames later, when the copy has long finished, so the frame that asked never waits for the
// GPU. Headless, a wanted frame is drawn even when nothing else asks for a picture.
#include <cstdint>

namespace vg {

class World;

// One read-back picture: RGBA, rows bottom to top (as GL reads them), `stride` bytes apart.
// Valid only during FrameRead.
struct FramePixels {
  const uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int64_t tag = 0;  // what FrameWanted returned for this frame
};

class FrameStream {
 public:
  virtual ~FrameStream() = default;
  // Called once per rendered frame, before drawing: a tag >= 0 to read this frame back,
  // or a negative number for no.
  virtual int64_t FrameWanted(const World& world) = 0;
  // A frame asked for earlier, in the order asked. On the render thread.
  virtual void FrameRead(const FramePixels& frame) = 0;
};

}  // namespace vg
