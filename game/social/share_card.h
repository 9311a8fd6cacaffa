#pragma once
// The share card: a picture of the player's best score with the game's name and the share's
// caption, written as a PNG beside the shared link.
#include <string>

#include "engine/render/image.h"

namespace velgrim {

constexpr int kShareCardWidth = 600;
constexpr int kShareCardHeight = 315;

// The card in the given interface language (its fonts): gameName, the score large, the
// caption below it and the link at the foot.
vg::Image RenderShareCard(const std::string& gameName, int bestScore, const std::string& caption,
                          const std::string& link, int language);

// Where a new card goes: the user's pictures folder, velgrim-share-YYYYMMDD-HHMMSS.png (a
// number added when that name is taken). The folder is made when missing.
std::string NewShareCardPath();

}  // namespace velgrim
