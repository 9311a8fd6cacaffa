/*
 * Puts power-up models on the body's bones and keeps used copies for the next time.
 * SetModelUseItem looks up the body's entry in ItemAddHero, then takes a hidden copy marked
 * CachedModel or instantiates one. The object's name is the state both sides share: a model in use
 * is found by it, and RemoveModelUseItem clears it to free the copy.
 */
#include "game/runner/item_models.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/scene3d/scene3d.h"

namespace velgrim {

namespace {
// A model copy kept on its bone, hidden and nameless, when its power-up ends: the next
// pickup shows it again instead of building a new one.
class CachedModel : public vg::Component {
 public:
  std::string templateName;
};
}  // namespace

vg::Object* SetModelUseItem(vg::Object* tran, const std::string& codeBody, vg::Object* itemAdd,
                            const std::string& nameItem, bool autoScale) {
  if (!tran || !itemAdd) return nullptr;
  auto* add = itemAdd->GetComponent<ItemAddHero>();
  if (!add) return nullptr;
  const SetupItemBody* entry = nullptr;
  for (const auto& e : add->setupItem)
    if (e.codeBody == codeBody) {
      entry = &e;
      break;
    }
  if (!entry) return nullptr;
  vg::Object* bone = tran->FindChildByName(entry->nameBoneAdd);
  if (!bone) return nullptr;
  const std::string& templ = add->templateName.empty() ? itemAdd->name : add->templateName;
  vg::World& w = tran->world();
  vg::Object* copy = nullptr;
  for (vg::Object* c : bone->children())
    if (!c->activeSelf() && c->name.empty() && !c->destroyed())
      if (auto* cached = c->GetComponent<CachedModel>(); cached && cached->templateName == templ) {
        copy = c;
        break;
      }
  if (!copy) {
    copy = w.Instantiate(templ, bone);
    if (!copy) return nullptr;
    copy->AddComponent<CachedModel>()->templateName = templ;
  }
  copy->name = nameItem;
  // A reused copy still has the scale of its last use, so it is reset before localScale is
  // multiplied in; otherwise a scale of 2 would grow to 4 on the second pickup.
  copy->transform.localScale = vg::Vec3::One();
  copy->SetActive(true);
  copy->transform.localPosition = entry->localPoint;
  copy->transform.localRotation = vg::Quat::Euler(entry->localAngle);
  if (autoScale) copy->transform.localScale = vg::Scale(copy->transform.localScale, entry->localScale);
  return copy;
}

void RemoveModelUseItem(vg::Object* tran, const std::string& nameItem) {
  if (!tran) return;
  if (vg::Object* o = tran->FindChildByName(nameItem)) {
    // Nameless at once, so a model attached again in this frame is the one found.
    o->SetActive(false);
    o->name.clear();
    // A model without the CachedModel mark could not be found again for reuse, so it is destroyed.
    if (!o->GetComponent<CachedModel>()) tran->world().Destroy(o);
  }
}

// Unlike removal, the name stays, so the model is not taken for a free cached copy.
vg::Object* HideModelUseItem(vg::Object* tran, const std::string& nameItem) {
  if (!tran) return nullptr;
  vg::Object* o = tran->FindChildByName(nameItem);
  if (o) o->SetActive(false);
  return o;
}

void SetAllRenderer(vg::Object* tran, const std::vector<std::string>& nameStop, bool status) {
  if (!tran) return;
  if (auto* r = tran->GetComponent<vg::MeshRenderer>()) r->SetEnabled(status);
  for (vg::Object* c : tran->children())
    if (std::find(nameStop.begin(), nameStop.end(), c->name) == nameStop.end()) SetAllRenderer(c, nameStop, status);
}

}  // namespace velgrim
