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
// One part of the file checked as LoadLanguagesJson checks it, with the language codes of the
// file: a top-level field (section "") or one entry of the section "texts", "composite" or
// "rows". Throws TextTableError. The fuzz target works on one part at a time through this.
void CheckLanguagesPart(const nlohmann::json& codes, const std::string& section, const std::string& key,
                        const nlohmann::json& value, const std::string& path);

}  // namespace velgrim
