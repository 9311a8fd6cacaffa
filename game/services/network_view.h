#pragma once
// The network identity of an object: remote calls and the observed stream addressed to its view
// number reach the object with the same number on the other device. The room manager carries
// the fixed number 1 (set by the game); networked objects get theirs from the service.
#include <functional>

#include "engine/core/object.h"

namespace velgrim {

class NetworkView : public vg::Component {
 public:
  int viewId = 0;
  int creationId = 0;
  bool isMine = true;  // this device owns the object (writes its stream)
  int ownerActor = 0;  // the owner's actor number in the room; 0 for the scene's fixed views

  // Set by the service that made the object, so it forgets the view when the object goes.
  std::function<void()> onDestroyed;
  void OnDestroy() override {
    if (auto forget = std::move(onDestroyed)) forget();
  }
};

}  // namespace velgrim
