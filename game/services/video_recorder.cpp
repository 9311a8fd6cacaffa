/*
 * Keeps the current recorder in a function-local static, never null; installing another destroys
 * the old one, so references from VideoRecorder() must not be kept.
 */
#include "game/services/video_recorder.h"

namespace velgrim {

namespace {
std::unique_ptr<VideoRecorderService>& Slot() {
  static std::unique_ptr<VideoRecorderService> service = std::make_unique<NoVideoRecorder>();
  return service;
}
}  // namespace

VideoRecorderService& VideoRecorder() { return *Slot(); }

void InstallVideoRecorder(std::unique_ptr<VideoRecorderService> service) {
  Slot() = service ? std::move(service) : std::make_unique<NoVideoRecorder>();
}

}  // namespace velgrim
