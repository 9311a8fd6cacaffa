#pragma once
// Typed events: a part of the scene says what happened and the parts that care react,
// without either knowing the other.
//
//   struct CoinsChanged { int coins; };                  // any struct is an event type
//   world.events().Publish(CoinsChanged{12});            // every live listener, now, in order
//
//   void Awake() override {                               // inside a component
//     Listen<CoinsChanged>([this](const CoinsChanged& e) { ShowCoins(e.coins); });
//   }
//
// A subscription belongs to the component that made it and ends with it: from the moment the
// component (or its object) is destroyed, even before the end of the frame frees it, its
// handlers are never called again. Nothing has to be removed by hand.
//
// Listeners are called in the order they subscribed. A handler may publish (the inner event
// is delivered at once), subscribe (the new listener hears the next event, not this one) and
// destroy objects. Publishing allocates nothing; subscribing does, once.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vg {

class Component;

namespace detail {
size_t NextEventTypeId();
template <class E>
size_t EventTypeId() {
  static const size_t id = NextEventTypeId();
  return id;
}
bool ComponentDestroyed(const Component* c);
}  // namespace detail

// One subscription as its owner keeps it; Ended() is final.
class EventSubscription {
 public:
  virtual ~EventSubscription() = default;
  void End() { ended_ = true; }
  bool ended() const { return ended_; }

 protected:
  explicit EventSubscription(const Component* owner) : owner_(owner) {}
  bool Live() const { return !ended_ && !(owner_ && detail::ComponentDestroyed(owner_)); }

 private:
  const Component* owner_;
  bool ended_ = false;
};

class EventHub {
 public:
  EventHub() = default;
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  template <class E>
  void Publish(const E& event) {
    const size_t id = detail::EventTypeId<E>();
    if (id >= channels_.size()) return;
    ++depth_;
    // By index and up to the count at the start: handlers may subscribe, which grows the list.
    const size_t count = channels_[id].size();
    for (size_t i = 0; i < count; ++i) {
      auto* entry = static_cast<Entry<E>*>(channels_[id][i].get());
      if (entry->Live()) entry->handler(event);
    }
    if (--depth_ == 0) Sweep(channels_[id]);
  }

  // Whether anyone would hear an event of this type now.
  template <class E>
  bool HasListeners() const {
    const size_t id = detail::EventTypeId<E>();
    if (id >= channels_.size()) return false;
    for (const auto& e : channels_[id])
      if (static_cast<const Entry<E>*>(e.get())->Live()) return true;
    return false;
  }

  // A subscription whose handler runs while `owner` lives and the returned handle has not
  // ended it. Components use Component::Listen, which keeps the handle for them; a null owner
  // (tests, code outside any component) lives until the handle is ended.
  template <class E>
  std::shared_ptr<EventSubscription> Subscribe(const Component* owner, std::function<void(const E&)> handler) {
    const size_t id = detail::EventTypeId<E>();
    if (id >= channels_.size()) channels_.resize(id + 1);
    if (depth_ == 0) Sweep(channels_[id]);
    auto entry = std::make_shared<Entry<E>>(owner, std::move(handler));
    channels_[id].push_back(entry);
    return entry;
  }

 private:
  template <class E>
  struct Entry final : EventSubscription {
    Entry(const Component* owner, std::function<void(const E&)> h) : EventSubscription(owner), handler(std::move(h)) {}
    using EventSubscription::Live;
    std::function<void(const E&)> handler;
  };

  // Drops the ended subscriptions of a channel (never while a publish walks the lists).
  static void Sweep(std::vector<std::shared_ptr<EventSubscription>>& channel);

  std::vector<std::vector<std::shared_ptr<EventSubscription>>> channels_;
  int depth_ = 0;
};

}  // namespace vg
