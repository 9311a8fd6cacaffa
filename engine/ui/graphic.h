#pragma once
// Things a canvas draws: the Graphic base, images, and canvas groups (alpha and input
// switches for a whole subtree).
#include "engine/anim/clip.h"
#include "engine/render/textures.h"
#include "engine/ui/element.h"

namespace vg::ui {

// What a graphic needs to emit itself: its local rect and the map to screen pixels.
struct DrawContext {
  Affine2 toScreen;
  Rect rect;              // local, relative to the pivot, y up
  float alpha = 1;        // product of the canvas groups above
  float pixelsPerUnit = 1;  // the canvas scale (no animation scale), for text sizes
};

class Graphic : public UiComponent, public AnimatedProperties {
 public:
  Color color = Color::White();
  bool raycastTarget = true;  // takes part in pointer hit tests

  Graphic() : UiComponent(kGraphic) {}

  // Multiplied with the colour; set by a selectable whose target this is.
  void SetTint(Color c) { tint_ = c; }
  Color tint() const { return tint_; }
  Color FinalColor(float alpha) const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * alpha};
  }

  virtual void Emit(const DrawContext& ctx, DrawList2D& out) = 0;
  // Hit test in local space (the rect by default).
  virtual bool HitLocal(Vec2 local, const Rect& rect) const { return rect.Contains(local); }

  bool ApplyAnimated(AnimProperty property, float value) override;

 private:
  Color tint_ = Color::White();
};

class Image : public Graphic {
 public:
  enum class Fill : uint8_t { None, Horizontal, Vertical, Radial360 };
  // Horizontal: Left/Right. Vertical: Bottom/Top. Radial: where the sweep starts.
  enum class Origin : uint8_t { Left, Right, Bottom, Top };

  TextureId texture = kWhiteTexture;
  Rect uv{0, 0, 1, 1};
  Fill fill = Fill::None;
  Origin fillOrigin = Origin::Left;  // radial fills usually start at Top
  bool fillClockwise = true;
  float fillAmount = 1;

  void Emit(const DrawContext& ctx, DrawList2D& out) override;
  bool ApplyAnimated(AnimProperty property, float value) override;
};

class CanvasGroup : public UiComponent, public AnimatedProperties {
 public:
  float alpha = 1;
  bool interactable = true;    // selectables below answer presses
  bool blocksRaycasts = true;  // graphics below are hit at all

  CanvasGroup() : UiComponent(kGroup) {}
  bool ApplyAnimated(AnimProperty property, float value) override;
};

}  // namespace vg::ui
