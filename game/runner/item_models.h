#pragma once
// Models attached to the hero while a power-up is on (board, shoes, magnet, jetpack,
// hoverbike), and where each body carries them.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace velgrim {

struct SetupItemBody {
  std::string codeBody;
  std::string nameBoneAdd;  // the body's child object to attach to
  vg::Vec3 localPoint{};
  vg::Vec3 localAngle{};    // Euler degrees
  vg::Vec3 localScale{1, 1, 1};
};

// On every attachable model template: one entry per body code.
class ItemAddHero : public vg::Component {
 public:
  std::vector<SetupItemBody> setupItem;
  // The registered template that builds a fresh copy of this model.
  std::string templateName;
};

// Attaches a copy of itemAdd's template to the bone its entry for codeBody names; returns the
// copy, or null when the template has no entry for the body or the bone is missing.
vg::Object* SetModelUseItem(vg::Object* tran, const std::string& codeBody, vg::Object* itemAdd,
                            const std::string& nameItem, bool autoScale);
void RemoveModelUseItem(vg::Object* tran, const std::string& nameItem);
vg::Object* HideModelUseItem(vg::Object* tran, const std::string& nameItem);
// Switches the renderers of tran and its subtree, leaving the named children's subtrees alone.
void SetAllRenderer(vg::Object* tran, const std::vector<std::string>& nameStop, bool status);

}  // namespace velgrim

namespace velgrim {
// On a board model: the sparks it throws when it grinds along a wall.
class PlaySparksSkis : public vg::Component {
 public:
  vg::Object* parLeft = nullptr;
  vg::Object* parRight = nullptr;
};
}  // namespace velgrim
