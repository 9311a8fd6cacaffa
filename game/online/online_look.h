#pragma once
// The online race's own widgets, in the flow's look: an avatar in a round frame, a turning
// search indicator.
#include "engine/ui/ui.h"

namespace velgrim::onlinelook {

// A framed avatar picture; the returned image shows the avatar.
vg::ui::Image* Avatar(vg::Object* parent, const char* name, const vg::ui::Layout& l);
// A ring that keeps turning (on real time) while it shows.
vg::Object* Spinner(vg::Object* parent, const char* name, const vg::ui::Layout& l);

}  // namespace velgrim::onlinelook
