/*
 * Fills and runs the list from which the player picks the interface language. BuildLanguage lays
 * out the dialog with one template entry, "Item"; StartShowMessage then clears the other entries
 * at each opening and makes them again from the language table. A click goes from the entry's
 * button through its ButtonLanguage to ChangeLanguage, which stores the index and saves it before
 * it publishes LanguageChanged, as that event carries no index.
 */
#include "game/ui/message_list_language.h"

#include <string>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/flow/message_pause_game.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

constexpr float kEntryHeight = 50;
constexpr float kEntryGap = 6;
constexpr float kEntryWidth = 344;

// One entry: the flag and the language's name in its own title font.
vg::Object* MakeEntry(vg::Object* content, const char* name, int row) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  // Rows step down by 50 + 6 = 56 from the top edge, so row 2 sits at y = -112. The click is
  // attached further down, once the ButtonLanguage it calls exists.
  ui::Button* b = Button(content, name, Layout::At({0, -row * (kEntryHeight + kEntryGap)}, {kEntryWidth, kEntryHeight}, ui::kTop),
                         kBlue, {}, false);
  Icon(b->gameObject(), "Avatar", Layout::At({14, 0}, {44, 30}, ui::kLeft), vg::kNoTexture);
  ui::Text* label = ButtonLabel(b);
  label->gameObject()->name = "Name";
  label->style.size = 24;
  // The flag spans 14 to 58 from the left edge, so the name starts at 70.
  ui::RectOf(label->gameObject())->Apply(Layout::Fill(70, 2, 20, 2));
  auto* entry = b->gameObject()->AddComponent<ButtonLanguage>();
  b->onClick.push_back([entry] { entry->ClickButton(); });
  return b->gameObject();
}

void FillEntry(vg::Object* entry, int i, MessageListLanguage* box) {
  const auto lang = static_cast<size_t>(i);
  if (vg::Object* flag = entry->Find("Avatar")) {
    auto* image = flag->GetComponent<vg::ui::Image>();
    const vg::TextureId icon = AllLanguages::IconLang(i);
    if (image) image->texture = icon;
    flag->SetActive(icon != vg::kNoTexture);
  }
  if (vg::ui::Text* name = TextOf(entry->Find("Name"))) {
    name->style.font = AllLanguages::FontTitle(i);
    name->SetText(AllLanguages::listLanguage[lang]);
  }
  // The language in use stands out.
  if (auto* back = entry->GetComponent<vg::ui::Image>()) back->color = i == Modules::indexLanguage ? flowui::kGreen : flowui::kBlue;
  if (auto* button = entry->GetComponent<ButtonLanguage>()) {
    button->indexLang = i;
    button->listLanguageBox = box;
  }
}

}  // namespace

// The box is null until FillEntry sets it, so a press on an entry not yet filled does nothing.
void ButtonLanguage::ClickButton() {
  if (listLanguageBox) listLanguageBox->ChangeLanguage(indexLang);
}

void MessageListLanguage::StartShowMessage() {
  Localize(textTitle, AllLanguages::menuLanguage);
  if (!contentList) return;
  vg::Object* item = contentList->Find("Item");
  // The template survives because language 0 reuses it below.
  for (vg::Object* child : contentList->children())
    if (child != item) world().Destroy(child);
  int row = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    // A skipped language does not advance row, so the list has no gap: with language 1
    // unsupported, language 2 takes row 1.
    if (!AllLanguages::listSupport[static_cast<size_t>(i)]) continue;
    vg::Object* entry = nullptr;
    if (i == 0 && item) {
      entry = item;
    } else {
      entry = MakeEntry(contentList, ("Language" + std::to_string(i)).c_str(), row);
    }
    FillEntry(entry, i, this);
    ++row;
  }
  // The first language is the template; unsupported, it does not show.
  if (item) item->SetActive(AllLanguages::listSupport[0]);
}

void MessageListLanguage::ChangeLanguage(int indexLang) {
  Modules::PlayAudioClipFree(Modules::audioButton);
  // An index outside the table changes nothing and leaves the list open; the button sound has
  // already played.
  if (indexLang < 0 || indexLang >= kLanguageCount) return;
  Modules::indexLanguage = indexLang;
  SaveSettings();
  // The main page and the settings dialog hear it; the pause dialog may be open below.
  Publish(events::LanguageChanged{});
  if (ScreenStack* screens = ScreenStack::Current())
    if (auto* pause = screens->Find<MessagePauseGame>("Pause")) pause->UpdateLanguages();
  Close();
}

void MessageListLanguage::CloseListLanguage() {
  Close();
  Modules::PlayAudioClipFree(Modules::audioButton);
}

// Takes the same path as the close cross, so the back key also plays the button sound.
bool MessageListLanguage::OnBack() {
  CloseListLanguage();
  return true;
}

Screen* BuildLanguage(const ScreenPlace& place) {
  using namespace flowui;
  namespace ui = vg::ui;
  using ui::Layout;
  vg::Object* d = DialogRoot(place, "ListLanguage");
  auto* dialog = d->AddComponent<MessageListLanguage>();
  ui::CreateImage(d, "Dim", Layout::Fill(), kDim);
  vg::Object* card = Card(d, "Card", Layout::At({0, 0}, {400, 740}));
  dialog->textTitle = Label(card, "Title", Layout::TopRow(18, 50, 60, 60), 36, kGold);
  CloseCross(card, "ButtonLanguageClose", [dialog] { dialog->CloseListLanguage(); });
  dialog->contentList = ui::CreateRect(card, "ContentList", Layout::Fill(28, 84, 28, 20));
  MakeEntry(dialog->contentList, "Item", 0);
  return dialog;
}

}  // namespace velgrim
