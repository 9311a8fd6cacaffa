#pragma once
// The track content loader over files already parsed, for callers that hold the JSON (the fuzz
// target parses the unchanged files once). Kept apart so that track_content.h stays free of
// JSON types.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "game/track/track_content.h"

namespace velgrim {

// The parsed file of that name ("rules.json", ...), or null when it cannot be read.
using TrackJsonReader = std::function<const nlohmann::json*(const std::string& name)>;
// As LoadTrackContent; dir only names the files in messages.
TrackContent LoadTrackContentJson(const TrackJsonReader& files, const std::string& dir);

}  // namespace velgrim
