#include "game/online/send_view_enemy_new.h"

#include <variant>

#include "engine/core/world.h"
#include "engine/render/render_target.h"
#include "engine/ui/graphic.h"
#include "game/flow/flow_text.h"
#include "game/online/run_effect_view_enemy.h"
#include "game/services/multiplayer_service.h"
#include "game/services/network_view.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {

LivePictureCounts& Totals() {
  static LivePictureCounts counts;
  return counts;
}

vg::Object* MakeLiveView(vg::World& world, const char* name) {
  vg::Object* o = world.CreateObject(name);
  o->AddComponent<SendViewEnemyNew>();
  return o;
}

}  // namespace

const LivePictureCounts& LivePictureTotals() { return Totals(); }

void RegisterLiveViewTemplates() {
  for (const char* name : {kSyncServerTemplate, kSyncClientTemplate})
    vg::Templates::Register(name, [name](vg::World& world) { return MakeLiveView(world, name); });
}

void SendViewEnemyNew::CallStart() {
  if (started_) return;
  started_ = true;
  statusSend = false;
  auto* view = gameObject()->GetComponent<NetworkView>();
  if (view) Multiplayer().Observe(view->viewId, [this](ObservedStream& s) { SerializeView(s); });
  if (isWriting) {
    frame_ = vg::Image(widthImage, heighImage, 4);
    byteImage_.reserve(kLargestPictureBytes);
    InvokeRepeating(captureEvery, captureEvery, [this] { UpdateSendImage(); });
  } else {
    receiveImage_ = vg::Image(widthImage, heighImage, 4);
  }
}

void SendViewEnemyNew::UpdateSendImage() {
  if (!Modules::startViewOnline || !myRender) return;
  if (Multiplayer().Ping() > maxPing) return;
  // Nothing is sent before the race camera has drawn a picture of its own.
  if (!myRender->Read(frame_)) return;
  if (frame_.width != widthImage || frame_.height != heighImage) return;
  if (!jpeg_.Encode(frame_, kQuality, byteImage_) || byteImage_.size() > kLargestPictureBytes) return;
  statusSend = true;  // a picture not yet written is replaced: only the newest goes
  ++Totals().captured;
}

void SendViewEnemyNew::SerializeView(ObservedStream& stream) {
  if (!Modules::startViewOnline) return;
  if (stream.isWriting) {
    if (!isWriting || !statusSend) return;
    statusSend = false;
    stream.SendNext(byteImage_);
    ++Totals().sent;
    return;
  }
  if (isWriting || !myImage || !stream.HasNext()) return;
  RpcArg value = stream.ReceiveNext();
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value))
    Receive(*bytes);
  else
    ++Totals().dropped;
}

void SendViewEnemyNew::Receive(const std::vector<uint8_t>& bytes) {
  // The picture must be the live view's own size: the buffer shown is made for it.
  if (bytes.size() > kLargestPictureBytes ||
      !jpeg_.Decode(bytes.data(), bytes.size(), widthImage, heighImage, receiveImage_) ||
      receiveImage_.width != widthImage || receiveImage_.height != heighImage) {
    ++Totals().dropped;
    return;
  }
  vg::TextureRegistry& textures = vg::TextureRegistry::Get();
  if (texture_ == vg::kNoTexture)
    texture_ = textures.Create(receiveImage_);
  else
    textures.UpdateRegion(texture_, 0, 0, widthImage, heighImage, receiveImage_.pixels.data());
  myImage->texture = texture_;
  myImage->SetEnabled(true);
  if (RunEffectViewEnemy* panel = RunEffectViewEnemy::Current()) Show(panel->imageLoading, false);
  ++Totals().received;
}

void SendViewEnemyNew::OnDestroy() {
  // The picture widget may already be gone with the scene; the room manager takes the
  // picture off it before it destroys the live views.
  if (texture_ == vg::kNoTexture) return;
  vg::TextureRegistry::Get().Release(texture_);
  texture_ = vg::kNoTexture;
}

}  // namespace velgrim
