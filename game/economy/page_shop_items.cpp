/*
 * Builds the shop page in code and keeps its words, prices and balances current. BuildShop makes
 * two lists and passes their row builders to AddRows; each builder stores the texts, rows and
 * openers it makes in the page's vectors. ChangeAllLanguage walks those vectors to fill in words
 * and numbers, so the rows stay blank until opening the page runs CallStart. Taps on a row go to
 * its own component, which buys through Economy. A balance event then refreshes the top bar, and a
 * bought box leaves the page through OpenBoughtBox.
 */
#include "game/economy/page_shop_items.h"

#include <functional>
#include <string>

#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/economy/shop_rows.h"
#include "game/flow/flow_art.h"
#include "game/flow/flow_text.h"
#include "game/flow/flow_widgets.h"
#include "game/state/modules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace ui = vg::ui;
using namespace flowui;
using ui::Layout;

// ---- the page -------------------------------------------------------------------------------------

void PageShopItems::CallStart() {
  ChangeAllLanguage();
  UpdateCoins();
  UpdateKeys();
  top.Show(true);
  // Passing the current state back in keeps the list the player was on, so a return from the box
  // page lands on the same tab. It also gives the tabs their first selected look, which BuildShop
  // does not set.
  ShowPanel(upgradesShown());
}

// Also the refresh of the rows' numbers: CallStart has no other step that reloads prices, amounts
// held and levels, so dropping the row loops at the end would leave those stale on reopening.
void PageShopItems::ChangeAllLanguage() {
  Localize(textBuyItem, AllLanguages::shopBuyItem);
  Localize(textUpgrade, AllLanguages::shopUpgrades);
  Localize(textSingleUse, AllLanguages::shopSingleUse);
  AlignOnScreen(textSingleUse, vg::HAlign::Left);
  bottom.Localize();
  for (ui::Text* t : textBuy) Localize(t, AllLanguages::shopButtonBuy);
  for (const RowTexts& r : labels) {
    Localize(r.title, *r.titleText);
    // The flag has to be tested before noteText is read, because upgrade rows are stored with a
    // null noteText. Their detail is put together from the shared upgrade phrase and the row's own
    // title.
    if (r.upgradeNote) {
      ApplyFont(r.note, FontKind::Body);
      SetText(r.note, Tr(AllLanguages::shopDetailUpgrades) + " " + Tr(*r.titleText));
    } else {
      Localize(r.note, *r.noteText, FontKind::Body);
    }
  }
  // Rows compose their notes from a translated word and a live amount, so they have to be rebuilt
  // rather than just localized.
  for (BuyItemRow* row : listSingleItems) row->LoadDataNow();
  for (UpgradeRow* row : listUpgrades) row->LoadDataNow();
}

void PageShopItems::UpdateCoins() { SetText(top.coins, std::to_string(Modules::totalCoin)); }
void PageShopItems::UpdateKeys() { SetText(top.keys, std::to_string(Modules::totalKey)); }

// Reads the panel's active flag instead of keeping a separate one, so the answer cannot drift from
// what is shown. Without a panel it is false, which selects the consumables.
bool PageShopItems::upgradesShown() const { return panelUpgrades && panelUpgrades->activeSelf(); }

// Shows one list, hides the other and recolours both tabs in the same call, so panel and tab
// agree. The selected tab gets dark text on gold, the other soft text on the bar colour.
void PageShopItems::ShowPanel(bool upgrades) {
  Show(panelBuyItem, !upgrades);
  Show(panelUpgrades, upgrades);
  auto look = [](ui::Button* tab, ui::Text* label, bool on) {
    if (tab)
      if (auto* bg = tab->gameObject()->GetComponent<ui::Image>()) bg->color = on ? kGold : kBar;
    if (label) label->color = on ? vg::Color{0.1f, 0.08f, 0.02f, 1} : kSoft;
  };
  look(tabBuyItem, textBuyItem, !upgrades);
  look(tabUpgrades, textUpgrade, upgrades);
}

void PageShopItems::ButtonBuyItemClick() { ShowPanel(false); }
void PageShopItems::ButtonUpgradesClick() { ShowPanel(true); }

// Called by a row after the purchase has gone through. If the box page is not registered, the shop
// just stays open. The return page has to be named before the box page opens, since that page
// reads it to choose where to go next.
void PageShopItems::OpenBoughtBox() {
  ScreenStack* screens = ScreenStack::Current();
  if (!screens || !screens->Has("MysteryBox")) return;
  Modules::nextPageOpenBox = "ShopItems";
  Hide();
  screens->Open("MysteryBox");
}

// ---- layout -----------------------------------------------------------------------------------------

namespace {

constexpr float kRowWidth = 456;
// An open row is 160 - 84 = 76 units taller than a closed one, and the detail text has to fit in
// that extra strip.
constexpr float kRowClosed = 84;
constexpr float kRowOpen = 160;

vg::TextureId Or(vg::TextureId id, vg::TextureId fallback) { return id != vg::kNoTexture ? id : fallback; }
// Falls back both when the list is too short for the index and when its entry holds no texture, so
// a row can be built with whatever icons are loaded.
vg::TextureId ItemIconAt(size_t i, vg::TextureId fallback) {
  return i < Modules::listIconItem.size() ? Or(Modules::listIconItem[i], fallback) : fallback;
}

// What every row has: the background, the opener over its left part, the icon, the title and
// the detail text the opened row shows. The price and what the row shows of the balance come
// after.
struct RowParts {
  vg::Object* row;
  vg::Object* opener;
  ui::Text* title;
  ui::Text* detail;
};

// Makes the parts common to both lists and registers the opener with the page. The title and
// detail are left without words; the caller has to add them to page->labels, or ChangeAllLanguage
// will not reach them.
RowParts BuildRow(vg::World& world, ui::ScrollList* list, const std::string& key, vg::TextureId icon, vg::Color tint,
                  PageShopItems* page) {
  (void)world;
  RowParts p{};
  p.row = ui::CreateImage(list->content->gameObject(), "Row" + key, Layout::TopRow(0, kRowClosed), kCard,
                          art::Rounded(static_cast<int>(kRowWidth), static_cast<int>(kRowClosed), 16))
              ->gameObject();
  // The detail text is a child of the row placed below its closed height, so the row has to clip
  // its children or the text would lie over the next row.
  p.row->AddComponent<econui::RectClip>();
  auto* down = p.row->AddComponent<ButtonDownItem>();
  down->list = list;
  down->row = ui::RectOf(p.row);
  // The opener animates between these two heights, so they must match the height the row is
  // created with and the room laid out for the detail.
  down->minHeightItem = kRowClosed;
  down->maxHeightItem = kRowOpen;
  page->openers.push_back(down);

  // The invisible opener covers just the left 330 units at the closed height, leaving the buy
  // button at the right as a separate target. Capturing the raw pointer works because the button
  // is a child of the object that owns the component.
  ui::Button* opener = ui::CreateButton(p.row, "ButDown" + key, Layout::At({0, 0}, {330, kRowClosed}, ui::kTopLeft), "",
                                        [down] { down->ButtonClick(); }, vg::Color::Clear());
  p.opener = opener->gameObject();
  Icon(p.row, "Icon", Layout::At({12, -12}, {60, 60}, ui::kTopLeft), icon, tint);
  p.title = Label(p.row, "Title", Layout::At({84, -10}, {220, 30}, ui::kTopLeft), 22, kGold, vg::HAlign::Left);
  ui::Image* chevron = Icon(p.row, "Chevron", Layout::At({308, -34}, {18, 18}, ui::kTopLeft), art::Play(), kSoft);
  down->chevron = chevron->gameObject();
  // Starts at 84 + 2 = 86 and is 160 - 84 - 10 = 66 high, so it ends at 152: wholly outside the
  // closed row and 8 units inside the open one.
  p.detail = Label(p.row, "Detail", Layout::At({84, -(kRowClosed + 2)}, {356, kRowOpen - kRowClosed - 10}, ui::kTopLeft),
                   18, vg::Color::White(), vg::HAlign::Left, false, true);
  p.detail->style.valign = vg::VAlign::Top;
  return p;
}

// The buy button at the row's right: "BUY" over the price.
ui::Text* BuyButton(vg::Object* row, const std::string& name, std::function<void()> onClick, PageShopItems* page) {
  ui::Button* b = Button(row, name.c_str(), Layout::At({-12, -14}, {118, 56}, ui::kTopRight), kGreen, std::move(onClick),
                         false);
  ui::Text* label = ButtonLabel(b);
  ui::RectOf(label->gameObject())->Apply(Layout::TopRow(2, 24, 6, 6));
  label->style.size = 17;
  page->textBuy.push_back(label);
  return econui::PriceTag(b->gameObject(), "Cost", Layout::Fill(14, 26, 10, 4), 20);
}

struct ItemRowDef {
  ShopItem item;
  // Tail of the row's object names: "Hoverboard" gives RowHoverboard, ButDownHoverboard and
  // ButtonBuyHoverboard. Scripts press buttons by these names, so changing a key breaks them.
  const char* key;
  const LangText* title;
  const LangText* detail;
  vg::TextureId icon;
  vg::Color tint;
};

struct UpgradeRowDef {
  Upgrade upgrade;
  const char* key;
  const LangText* title;
  vg::TextureId icon;
  vg::Color tint;
};

ui::ScrollList* BuildPanel(vg::Object* root, const char* name) {
  ui::ScrollList* list = ui::CreateScrollList(root, name, Layout::Fill(12, 134, 12, 108), {0, 0, 0, 0.25f});
  list->rowHeight = 0;  // each row keeps its own height: an open row is taller
  list->spacing = 8;
  list->paddingTop = 6;
  list->paddingBottom = 6;
  list->Awake();
  return list;
}

// Rows are built inside SetRowCount, one builder call per index. The temporary rowBuilder holds
// the caller's vector by reference, so it is cleared before that vector goes out of scope; a later
// SetRowCount would need a builder of its own.
void AddRows(ui::ScrollList* list, const std::vector<std::function<vg::Object*()>>& rows) {
  list->rowBuilder = [&rows](vg::World&, int i) { return rows[static_cast<size_t>(i)](); };
  list->SetRowCount(static_cast<int>(rows.size()));
  list->rowBuilder = nullptr;
}

}  // namespace

Screen* BuildShop(const ScreenPlace& place) {
  vg::Object* root = nullptr;
  vg::Object* container = PageRoot(place, "ShopItems", &root);
  auto* page = container->AddComponent<PageShopItems>();
  vg::World& world = place.world;
  ui::CreateImage(root, "Shade", Layout::Fill(), {0.03f, 0.05f, 0.1f, 0.86f});
  page->top = econui::BuildTopBar(root);

  // The tabs.
  ui::Button* tabBuy = Button(root, "ButtonShopBuyItems", Layout::At({-114, -70}, {220, 54}, ui::kTop), kBar,
                              [page] { page->ButtonBuyItemClick(); });
  page->tabBuyItem = tabBuy;
  page->textBuyItem = ButtonLabel(tabBuy);
  ui::Button* tabUp = Button(root, "ButtonShopUpgrades", Layout::At({114, -70}, {220, 54}, ui::kTop), kBar,
                             [page] { page->ButtonUpgradesClick(); });
  page->tabUpgrades = tabUp;
  page->textUpgrade = ButtonLabel(tabUp);

  // Consumables.
  const ItemRowDef items[] = {
      {ShopItem::hoverboard, "Hoverboard", &AllLanguages::shopHoverboard, &AllLanguages::shopDetailHoverboard,
       ItemIconAt(0, art::Board()), vg::Color::White()},
      {ShopItem::mysteryBox, "ChestBox", &AllLanguages::shopChestBox, &AllLanguages::shopDetailChestbox, econui::ChestIcon(),
       vg::Color::White()},
      {ShopItem::headStart, "HeadStart", &AllLanguages::shopHeadStart, &AllLanguages::shopDetailHeadstart,
       Or(Modules::iconHeadStart, art::Play()), vg::Color::White()},
      {ShopItem::scoreBooster, "ScoreBooster", &AllLanguages::shopScoreBooster, &AllLanguages::shopDetailScoreBooster,
       Or(Modules::iconScoreBooster, art::Disc()), vg::Color::White()},
  };
  ui::ScrollList* buy = BuildPanel(root, "PanelBuyItem");
  page->panelBuyItem = buy->gameObject();
  std::vector<std::function<vg::Object*()>> buyRows;
  // The heading is row 0 of the list, so it scrolls with the items and the four items follow at
  // indices 1 to 4. It has no opener component.
  buyRows.push_back([page, buy] {
    vg::Object* header = ui::CreateRect(buy->content->gameObject(), "SingleUse", Layout::TopRow(0, 36));
    page->textSingleUse = Label(header, "Text", Layout::Fill(8, 0, 8, 0), 20, kSoft, vg::HAlign::Left);
    return header;
  });
  for (const ItemRowDef& d : items)
    buyRows.push_back([&world, buy, page, d] {
      RowParts p = BuildRow(world, buy, d.key, d.icon, d.tint, page);
      auto* row = p.row->AddComponent<BuyItemRow>();
      row->item = d.item;
      row->page = page;
      row->textNote = Label(p.row, "Note", Layout::At({84, -44}, {220, 28}, ui::kTopLeft), 18, kSoft, vg::HAlign::Left,
                            false);
      // The row's default note colour is white; without this, the note would turn white after the
      // first refusal message instead of going back to its soft colour.
      row->originColorNote = kSoft;
      row->textCost = BuyButton(p.row, std::string("ButtonBuy") + d.key, [row] { row->ButtonClick(); }, page);
      page->listSingleItems.push_back(row);
      page->labels.push_back({p.title, p.detail, d.title, d.detail, false});
      return p.row;
    });
  AddRows(buy, buyRows);

  // Upgrades.
  const UpgradeRowDef upgrades[] = {
      {Upgrade::jetpack, "Jetpack", &AllLanguages::shopJetpack, ItemIconAt(3, art::Disc()), vg::Color::White()},
      {Upgrade::sneaker, "Sneaker", &AllLanguages::shopSneaker, ItemIconAt(1, art::Disc()), vg::Color::White()},
      {Upgrade::magnet, "Magnet", &AllLanguages::shopCoinMagnet, ItemIconAt(2, art::Disc()), vg::Color::White()},
      {Upgrade::multiplier, "Multiplier", &AllLanguages::shop2xMultiplier, ItemIconAt(4, art::Disc()),
       vg::Color::White()},
      {Upgrade::hoverbike, "Hoverbike", &AllLanguages::shopHoverbike, ItemIconAt(5, art::Disc()), vg::Color::White()},
      {Upgrade::hoverboard, "Hoverboard", &AllLanguages::shopHoverboard, ItemIconAt(0, art::Board()),
       vg::Color::White()},
  };
  ui::ScrollList* up = BuildPanel(root, "PanelUpgrades");
  page->panelUpgrades = up->gameObject();
  std::vector<std::function<vg::Object*()>> upRows;
  for (const UpgradeRowDef& d : upgrades)
    upRows.push_back([&world, up, page, d] {
      // The hoverboard is in both lists: its upgrade row's names say so.
      const std::string key = d.upgrade == Upgrade::hoverboard ? std::string(d.key) + "Upgrade" : d.key;
      // The suffixed key gives RowHoverboardUpgrade and ButDownHoverboardUpgrade. The buy button
      // below uses the plain key, since its "ButtonUpgrade" prefix already sets it apart from
      // "ButtonBuy".
      RowParts p = BuildRow(world, up, key, d.icon, d.tint, page);
      auto* row = p.row->AddComponent<UpgradeRow>();
      row->upgrade = d.upgrade;
      vg::Object* bar = ui::CreateRect(p.row, "ProgressBox", Layout::At({84, -48}, {220, 20}, ui::kTopLeft));
      for (int i = 0; i < Modules::maxLevelItem; ++i) {
        // The 220-unit bar is shared equally and each pip gives up 4 units as a gap: with 5
        // levels, w is 44 and the pips are 40 wide, starting at 0, 44, 88, 132 and 176. With no
        // levels the loop does not run, so nothing is divided by zero.
        const float w = 220.0f / static_cast<float>(Modules::maxLevelItem);
        row->pips.push_back(ui::CreateImage(bar, "Level" + std::to_string(i + 1),
                                            Layout::At({i * w, 0}, {w - 4, 14}, ui::kLeft), vg::Color::White(),
                                            art::Rounded(18, 14, 4)));
        row->pips.back()->raycastTarget = false;
      }
      row->progressBox = bar;
      row->textNote = Label(p.row, "Note", Layout::At({84, -44}, {220, 28}, ui::kTopLeft), 18, row->colorError,
                            vg::HAlign::Left, false);
      // The note lies over the level bar, so it stays hidden until ShowError swaps the two.
      row->textNote->gameObject()->SetActive(false);
      row->textCost = BuyButton(p.row, std::string("ButtonUpgrade") + d.key, [row] { row->ButtonClick(); }, page);
      page->listUpgrades.push_back(row);
      page->labels.push_back({p.title, p.detail, d.title, nullptr, true});
      return p.row;
    });
  AddRows(up, upRows);
  // Hidden once its rows exist, which makes upgradesShown() false and the consumables the list
  // shown on the first opening.
  page->panelUpgrades->SetActive(false);

  page->bottom = econui::BuildBottomButtons(root, "ButtonShop", page);

  // Balances follow every change while the page is open (a purchase, a box opened).
  page->Listen<events::BalanceChanged>([page](const events::BalanceChanged& e) {
    // A closed page can ignore the event because CallStart reads both balances again when it
    // opens.
    if (!page->isOpen()) return;
    if (e.balance == Balance::coins) page->UpdateCoins();
    if (e.balance == Balance::keys) page->UpdateKeys();
  });
  // What the upgrades bought shows in the next runs' power-ups.
  page->Listen<events::PowerUpStarted>([page](const events::PowerUpStarted& e) {
    // There is no isOpen() test here, because power-ups start during runs, while the shop is
    // closed. The bar counts its time in physics steps, so the product is in seconds: 500 steps of
    // 0.02 s make 10 s. If no bar is found for the kind, nothing is recorded.
    if (PanelShowUseItem* bar = PanelShowUseItem::Find(e.kind))
      page->RememberPowerUp(e.kind, static_cast<float>(bar->totalTime()) * page->world().time.fixedDeltaTime);
  });
  return page;
}

}  // namespace velgrim
