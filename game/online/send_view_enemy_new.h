#pragma once
// SendViewEnemyNew: the live picture of an online race, on the two networked objects the start
// handshake makes ("PreSyncServer" by the master, "PreSyncClient" by the other device). On the
// own object it writes: every 0.1 s, while the race runs and the ping is at most maxPing, the
// race camera's picture is read, encoded as a JPEG file and left for the observed stream,
// which sends only the newest one. On the opponent's copy it reads: each JPEG file that comes
// is decoded and shown in the opponent panel; one that does not decode as a picture of
// exactly widthImage x heighImage is dropped and the last good picture stays.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/media/jpeg_codec.h"
#include "engine/render/image.h"
#include "engine/render/textures.h"

namespace vg {
class RenderTarget;
namespace ui {
class Image;
}
}  // namespace vg

namespace velgrim {

class ObservedStream;

// The networked templates' names; the copy on the other device is the name + "(Clone)".
inline constexpr const char* kSyncServerTemplate = "PreSyncServer";
inline constexpr const char* kSyncClientTemplate = "PreSyncClient";
// Registers both templates (an object with a SendViewEnemyNew); the race camera's target is
// handed to the writers when the handshake starts them.
void RegisterLiveViewTemplates();

// Pictures through the live views since the program started (the state dump shows them).
struct LivePictureCounts {
  int captured = 0;  // read from the race camera and encoded
  int sent = 0;      // written to the stream
  int received = 0;  // decoded and shown
  int dropped = 0;   // came, but were no picture of the live view's size
};
const LivePictureCounts& LivePictureTotals();

class SendViewEnemyNew : public vg::Component {
 public:
  static constexpr size_t kLargestPictureBytes = 16 * 1024;
  static constexpr int kQuality = 75;

  std::shared_ptr<vg::RenderTarget> myRender;  // what the race camera draws
  vg::ui::Image* myImage = nullptr;            // where a received picture shows
  int widthImage = 60;
  int heighImage = 80;
  bool isWriting = true;
  int maxPing = 500;  // milliseconds
  float captureEvery = 0.1f;

  // Started by the handshake once myImage and isWriting are set.
  void CallStart();
  void UpdateSendImage();
  // Called by the room service with the object's stream: writing on the owner, reading on the copy.
  void SerializeView(ObservedStream& stream);

  void OnDestroy() override;

 private:
  void Receive(const std::vector<uint8_t>& bytes);

  bool started_ = false;
  bool statusSend = false;
  vg::Image frame_;  // the render target read back
  vg::Image receiveImage_;
  std::vector<uint8_t> byteImage_;
  vg::JpegCodec jpeg_;
  vg::TextureId texture_ = vg::kNoTexture;
};

}  // namespace velgrim
