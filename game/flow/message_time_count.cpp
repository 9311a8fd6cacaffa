#include "game/flow/message_time_count.h"

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/ui/helpers/count_number.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void MessageTimeCount::StartCount() {
  Localize(textStartIn, AllLanguages::playStartIn);
  vg::Object* number = world().Instantiate(effectTimeShow, gameObject());
  if (!number) {
    // No number to count with: the run goes on at once.
    vg::Time().timeScale = 1;
    Hide();
    return;
  }
  number->transform.localPosition = pointShow;
  auto* count = number->GetComponent<UpdateCountTime>();
  if (!count) count = number->AddComponent<UpdateCountTime>();
  count->parentMe = gameObject();
  count->timeBegin = numberBegin;
}

Screen* BuildResumeCount(const ScreenPlace& place) {
  namespace ui = vg::ui;
  if (!vg::Templates::Has(kTemplateCountNumber)) RegisterCountNumberTemplate();
  // Above the screen's middle, clear of the swipe guide. It shows and hides without the
  // dialog animation: the pause dialog closes under it.
  vg::Object* d = ui::CreateRect(place.dialogCanvas, "CountTime", ui::Layout::At({0, 110}, {400, 300}));
  d->SetActive(false);
  // A backdrop, so the count reads over the bright sky as over the dark street.
  ui::CreateImage(d, "Backdrop", ui::Layout::At({0, 10}, {300, 250}), flowui::kBar, art::Rounded(300, 250, 28))
      ->raycastTarget = false;
  auto* count = d->AddComponent<MessageTimeCount>();
  count->effectTimeShow = kTemplateCountNumber;
  count->textStartIn = flowui::Label(d, "TextStartIn", ui::Layout::At({0, 60}, {360, 50}), 34, vg::Color::White());
  return count;
}

}  // namespace velgrim
