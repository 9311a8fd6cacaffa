#pragma once
// The flow's pictures, drawn once in code: white shapes that widgets tint.
#include "engine/render/textures.h"

namespace velgrim::art {

vg::TextureId Disc();         // filled circle
vg::TextureId Ring();         // circle outline, for the countdown ring
vg::TextureId RoundedBox();   // rounded rectangle, for small square things (stretched)
// A rounded rectangle made for one size (canvas units), so its corners stay round.
vg::TextureId Rounded(int width, int height, float radius = 14);
vg::TextureId Key();          // key, bow on the left
vg::TextureId Board();        // hoverboard seen from above
vg::TextureId Coin();         // coin with a rim
vg::TextureId Pause();        // two bars
vg::TextureId Play();         // triangle
vg::TextureId Home();         // house
vg::TextureId Crack();        // cracked-glass lines on clear
vg::TextureId Padlock();      // a closed padlock: something is locked for now

}  // namespace velgrim::art
