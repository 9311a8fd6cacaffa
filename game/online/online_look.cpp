/*
 * Puts two small widgets together from the flow's shapes and colours, each under the parent it is
 * given.
 */
#include "game/online/online_look.h"

#include "engine/anim/animator.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_widgets.h"

namespace velgrim::onlinelook {

namespace ui = vg::ui;
using ui::Layout;

vg::ui::Image* Avatar(vg::Object* parent, const char* name, const Layout& l) {
  ui::Image* frame = ui::CreateImage(parent, name, l, flowui::kCardEdge, flowui::RoundFor(l, 20));
  frame->raycastTarget = false;
  // The inset of 5 on each side leaves the frame visible as an edge around the picture.
  return flowui::Icon(frame->gameObject(), "Picture", Layout::Fill(5, 5, 5, 5), vg::kWhiteTexture);
}

vg::Object* Spinner(vg::Object* parent, const char* name, const Layout& l) {
  vg::Object* o = ui::CreateRect(parent, name, l);
  flowui::Icon(o, "Ring", Layout::Fill(), art::Ring(), flowui::kSoft);
  flowui::Icon(o, "Dot", Layout::At({0, -2}, {l.sizeDelta.x * 0.28f, l.sizeDelta.y * 0.28f}, ui::kTop), art::Disc(),
               flowui::kGold);
  vg::ClipPtr turn = vg::MakeClip("Turn");
  // The key at -180 fixes the direction of the turn, and -360 looks the same as 0, so the clip
  // repeats without a jump.
  turn->Rotation("", 0, {0, 0, 0}).Rotation("", 0.5f, {0, 0, -180}).Rotation("", 1, {0, 0, -360});
  auto* anim = o->AddComponent<vg::Animator>();
  anim->useUnscaledTime = true;
  anim->AddState("Turn", turn, true);
  return o;
}

}  // namespace velgrim::onlinelook
