#include "engine/core/events.h"

#include <algorithm>

#include "engine/core/object.h"

namespace vg {

namespace detail {

size_t NextEventTypeId() {
  static size_t next = 0;
  return next++;
}

// Destroy() marks the object it is given; its components and children learn it at the end
// of the frame. Listeners are silent from the mark on.
bool ComponentDestroyed(const Component* c) {
  if (c->destroyed()) return true;
  for (const Object* o = c->gameObject(); o; o = o->parent())
    if (o->destroyed()) return true;
  return false;
}

}  // namespace detail

void EventHub::Sweep(std::vector<std::shared_ptr<EventSubscription>>& channel) {
  channel.erase(std::remove_if(channel.begin(), channel.end(),
                               [](const std::shared_ptr<EventSubscription>& e) { return e->ended(); }),
                channel.end());
}

}  // namespace vg
