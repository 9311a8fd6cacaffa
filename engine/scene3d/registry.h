#pragma once
// Lists of the enabled components of one kind (all worlds), kept by OnEnable/OnDisable so
// the renderer finds what to draw without walking the object tree. T has an int
// registrySlot_ (its index here, -1 when not listed).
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

 private:
  static std::vector<T*>& List() {
    static std::vector<T*> list;
    return list;
  }
};

}  // namespace vg
