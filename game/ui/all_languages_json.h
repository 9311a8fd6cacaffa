#pragma once
// The text table's checks over a file already parsed, for callers that hold the JSON (the fuzz
// target changes one entry of the real file in place). Kept apart so that all_languages.h stays
// free of JSON types.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "game/ui/all_languages.h"

namespace velgrim {

// As AllLanguages::Parse. Throws TextTableError.
LoadedLanguages LoadLanguagesJson(const nlohmann::json& root, const std::string& path, int coinBonusInvite);

}  // namespace velgrim
