#pragma once
// Lists of the enabled components of one kind (all worlds), kept by OnEnable/OnDisable so
// the renderer finds what to draw without walking the object tree. T has an int
// registrySlot_ (its index here, -1 when not listed) and a RegistryRoom<T>, so a list always
// has room for every component of its kind: showing a pooled one during play allocates nothing.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vg {

template <class T>
class ComponentRegistry {
 public:
  static const std::vector<T*>& All() { return List(); }
  static void Add(T* c) {
    if (c->registrySlot_ >= 0) return;
    c->registrySlot_ = static_cast<int>(List().size());
    List().push_back(c);
  }
  static void Remove(T* c) {
    if (c->registrySlot_ < 0) return;
    auto& l = List();
    T* last = l.back();
    l[static_cast<size_t>(c->registrySlot_)] = last;
    last->registrySlot_ = c->registrySlot_;
    l.pop_back();
    c->registrySlot_ = -1;
  }
  static void Exists(int delta) {
    static size_t count = 0;
    count = static_cast<size_t>(static_cast<long>(count) + delta);
    auto& l = List();
    if (l.capacity() < count) l.reserve(std::max(count, l.capacity() * 2));
  }

 private:
  static std::vector<T*>& List() {
    static std::vector<T*> list;
    return list;
  }
};

template <class T>
struct RegistryRoom {
  RegistryRoom() { ComponentRegistry<T>::Exists(1); }
  ~RegistryRoom() { ComponentRegistry<T>::Exists(-1); }
  RegistryRoom(const RegistryRoom&) = delete;
  RegistryRoom& operator=(const RegistryRoom&) = delete;
};

}  // namespace vg
