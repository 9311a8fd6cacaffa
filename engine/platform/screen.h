#pragma once
// Size of the frame being drawn, in pixels (the window's drawable, or the headless surface).
// The platform updates it at the start of each frame; before any platform exists it is the
// 480 x 800 portrait reference size, so game code can lay out headless with no window.
namespace vg {

class Screen {
 public:
  static int width() { return width_; }
  static int height() { return height_; }
  static void SetSize(int w, int h) {
    if (w > 0 && h > 0) { width_ = w; height_ = h; }
  }

 private:
  static inline int width_ = 480;
  static inline int height_ = 800;
};

}  // namespace vg
