/*
 * Counts down on the number's own animation instead of an update method: the looping clip raises
 * an event at the end of each second, and the event calls UpdateValueCount on the animated object.
 * With timeBegin at 3 the number reads 3, 2, 1, and the third event ends the count.
 */
#include "game/ui/helpers/count_number.h"

#include <charconv>
#include <string_view>

#include "engine/anim/animator.h"
#include "engine/ui/ui.h"

namespace velgrim {

namespace ui = vg::ui;

void UpdateCountTime::OnEnable() {
  // Only the first enabling sets the number up, so hiding and showing it again keeps the count
  // where it was. A timeBegin changed after that shows with the next count.
  if (shown_) return;
  shown_ = true;
  text_ = object().GetComponent<ui::Text>();
  Show();
}

void UpdateCountTime::Show() {
  if (!text_) return;
  char buf[16];
  const char* end = std::to_chars(buf, buf + sizeof buf, timeBegin).ptr;
  text_->SetText(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void UpdateCountTime::UpdateValueCount() {
  // Stops a further event from finishing the count a second time after it has reached 0.
  if (gameObject()->destroyed() || timeBegin <= 0) return;
  --timeBegin;
  Show();
  if (timeBegin > 0) return;
  world().time.timeScale = 1;
  if (parentMe && !parentMe->destroyed()) parentMe->SetActive(false);
  world().Destroy(gameObject());
}

namespace {
vg::ClipPtr CountClip() {
  static vg::ClipPtr clip = [] {
    vg::ClipPtr c = vg::MakeClip("Count");
    // The last key lies at 0.3 s, so the length is set by hand: the loop must take one full second
    // for a count to last one.
    c->lengthOverride = 1;
    c->Scale("", 0, {1.5f, 1.5f, 1}, vg::Interp::Smooth).Scale("", 0.3f, {1, 1, 1});
    c->Key("", vg::AnimProperty::ColorA, 0, 0.4f).Key("", vg::AnimProperty::ColorA, 0.2f, 1);
    // Captures nothing and finds the component through the animator it is given, so one shared
    // clip serves every number.
    c->Event(1, "UpdateValueCount", [](vg::Animator& a) {
      if (auto* count = a.object().GetComponent<UpdateCountTime>()) count->UpdateValueCount();
    });
    return c;
  }();
  return clip;
}
}  // namespace

vg::Object* BuildCountNumber(vg::World& world) {
  vg::World::BuildScope scope(world);
  vg::Object* root = world.CreateObject(kTemplateCountNumber);
  root->AddComponent<ui::RectTransform>()->Apply(ui::Layout::At({0, 0}, {160, 160}));
  auto* text = root->AddComponent<ui::Text>();
  text->style.font.family = "title";
  text->style.size = 96;
  text->style.halign = vg::HAlign::Center;
  text->style.valign = vg::VAlign::Middle;
  text->style.wrap = false;
  root->AddComponent<UpdateCountTime>();
  auto* anim = root->AddComponent<vg::Animator>();
  anim->useUnscaledTime = true;
  anim->AddState("Count", CountClip(), /*loop=*/true);
  return root;
}

void RegisterCountNumberTemplate() { vg::Templates::Register(kTemplateCountNumber, BuildCountNumber); }

}  // namespace velgrim
