#pragma once
// Widgets the economy's pages share: the top bar with the balances and the best score, the
// Home / Play / Top run buttons and what they do, a price tag, a rect that clips its children,
// and a horizontal strip that scrolls by drags (the characters page's thumbnails).
#include <functional>

#include "engine/ui/ui.h"

namespace velgrim {

class EffectUpScore;
class Screen;

namespace econui {

// Coins, keys and the best score (counted up by the effect on open).
struct TopBar {
  vg::ui::Text* coins = nullptr;
  vg::ui::Text* keys = nullptr;
  vg::ui::Text* bestLabel = nullptr;
  vg::ui::Text* best = nullptr;
  EffectUpScore* bestEffect = nullptr;
  // The balances now, the best score counting up, the label in the current language.
  void Show(bool countBest) const;
};
TopBar BuildTopBar(vg::Object* root);

struct BottomButtons {
  vg::ui::Text* home = nullptr;
  vg::ui::Text* play = nullptr;
  vg::ui::Text* rank = nullptr;
  void Localize() const;
};
// Home, Play and Top run along the bottom, named prefix + "Home" / "Play" / "Rank".
BottomButtons BuildBottomButtons(vg::Object* root, const char* prefix, Screen* page);

// What the bottom buttons do from a page: back to the main page (which rebuilds itself with
// what was bought or chosen), the same and a run at once, or the leaderboards page.
void GoHome();
void PlayNow();
void OpenRanks(Screen* from);

// The mystery box's picture: a purple chest with a golden ribbon.
vg::TextureId ChestIcon();

// A coin and a price, right-aligned in its box; the text is the price.
vg::ui::Text* PriceTag(vg::Object* parent, const char* name, const vg::ui::Layout& l, float size);

// Children are drawn and hit only inside this object's rect.
class RectClip : public vg::ui::UiComponent {
 public:
  RectClip() : UiComponent(kClip) {}
};

// A horizontal scroll view: its rect is the viewport (children clipped to it); the child
// "Content" holds the cards laid left to right from x 0 and is dragged sideways, glides after
// a release and never scrolls past either end. Offsets are canvas units from the left end.
class HorizontalStrip : public vg::ui::UiComponent, public vg::ui::PointerHandler {
 public:
  vg::ui::RectTransform* content = nullptr;
  float decelerationRate = 0.135f;  // share of the glide speed left after one second

  HorizontalStrip() : UiComponent(kClip) {}

  void SetContentWidth(float width);
  float contentWidth() const;
  float viewportWidth() const;
  float maxScroll() const;
  float scrollOffset() const;
  void SetScrollOffset(float offset);
  // The smallest scroll that shows [left, right] of the content whole.
  void ScrollIntoView(float left, float right);

  bool TakesPress() const override { return false; }
  bool TakesDrag() const override { return true; }
  void OnBeginDrag(const vg::ui::PointerEventData& ev) override;
  void OnDrag(const vg::ui::PointerEventData& ev) override;
  void OnEndDrag(const vg::ui::PointerEventData& ev) override;
  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  float velocity_ = 0;
  float lastOffset_ = 0;
  bool dragging_ = false;
};
// A strip with a background (hit area for drags between cards) and its "Content".
HorizontalStrip* CreateHorizontalStrip(vg::Object* parent, const char* name, const vg::ui::Layout& l,
                                       vg::Color background);

}  // namespace econui
}  // namespace velgrim
