/*
 * Runs two independent body helpers: a trigger timer that schedules itself again after each
 * firing, and a check made every physics step that shows or hides the board on the back.
 */
#include "game/runner/menu_helpers.h"

#include "engine/core/random.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"

namespace velgrim {

void CallAniRandom::OnEnable() {
  // One chain of timers is enough: enabling the component again must not start a second.
  if (scheduled_) return;
  scheduled_ = true;
  Schedule();
}

void CallAniRandom::Schedule() {
  // Cosmetic: drawn from the effects stream, so menus never change a run.
  Invoke(vg::Random::Effects().Range(timeRandom.x, timeRandom.y), [this] { PlayAnimation(); });
}

void CallAniRandom::PlayAnimation() {
  vg::Object* self = gameObject();
  const bool shown = self->activeInHierarchy() && (!self->parent() || self->parent()->activeInHierarchy()) &&
                     (!Modules::containMainGame || Modules::containMainGame->activeInHierarchy());
  if (shown) FireTrigger(myAnimator ? myAnimator : self, nameTrigger);
  // Scheduled again even when the figure was hidden, so the triggers resume once it is shown.
  Schedule();
}

void CheckUseSkis::FixedUpdate() {
  if (!meshShowSkis) return;
  bool boardAttached = false;
  if (boneControllSkis)
    for (vg::Object* c : boneControllSkis->children())
      if (c->activeSelf() && !c->name.empty() && c->name == "Skis") boardAttached = true;
  const bool show = !boardAttached && Modules::totalSkis > 0;
  if (meshShowSkis->activeSelf() != show) meshShowSkis->SetActive(show);
}

}  // namespace velgrim
