#pragma once
// A page of the game (rankings, new best score, shop, characters, mystery box): a component on
// the child "MainCamera" of its page container, started each time the page is opened.
#include "engine/core/object.h"

namespace velgrim {

class PageComponent : public vg::Component {
 public:
  virtual void CallStart() = 0;
};

}  // namespace velgrim
