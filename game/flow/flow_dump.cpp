/*
 * Adds a "flow" object to the state dump, describing what the player sees at this moment. It reads
 * the main page, the screen stack, the run rules and the world without changing them, and gathers
 * visible texts by walking the object tree from its roots.
 */
#include "game/flow/flow_dump.h"

#include <nlohmann/json.hpp>

#include "engine/ui/text.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {
// Every text the player can see now, in tree order (labels of hidden widgets do not count).
void VisibleTexts(const vg::Object* o, nlohmann::ordered_json& out) {
  // Checking each object's own flag is enough: the walk starts at the roots and stops here, so
  // nothing below a hidden parent is reached.
  if (!o->activeSelf()) return;
  if (const auto* t = o->GetComponent<vg::ui::Text>(); t && t->isActiveAndEnabled() && !t->text().empty())
    out.push_back(t->text());
  for (const vg::Object* c : o->children()) VisibleTexts(c, out);
}
}  // namespace

std::string WithFlowFacts(const std::string& stateJson, const vg::World& world) {
  using Json = nlohmann::ordered_json;
  // With exceptions off, bad JSON gives a discarded value, which fails the object test below.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json f = Json::object();
  const PageMainGame* page = PageMainGame::Main();
  const ScreenStack* screens = ScreenStack::Current();
  std::string shown = "none";
  // The first match wins, so a page on the stack hides the main page's own state.
  if (const Screen* top = screens ? screens->TopPage() : nullptr)
    shown = top->screenName();
  else if (page && Shown(page->containUIMenu))
    shown = "menu";
  else if (page && Shown(page->containUIPlay))
    shown = "run";
  else if (page && Shown(page->containMainGame))
    shown = "start";
  f["page"] = shown;
  Json dialogs = Json::array();
  if (screens)
    for (const Screen* s : screens->OpenScreens())
      if (!s->isPage()) dialogs.push_back(s->screenName());
  f["dialogs"] = dialogs;
  f["timeScale"] = world.time.timeScale;
  f["continuesPaid"] = RunRules::ContinuesPaid();
  Json texts = Json::array();
  for (const vg::Object* root : world.roots()) VisibleTexts(root, texts);
  f["texts"] = texts;
  j["flow"] = f;
  // Invalid UTF-8 in a label is replaced instead of making dump throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
