#pragma once
// What the mission and the challenge share beyond the record's operations (Modules::
// ResetMissions, ResetChallenge, UpdateValueMissions, UpdateValueChallenge and
// BonusMissionsChallenge, game/state/modules.h): the two goals side by side, their texts read
// with the game's own token kinds and letters, and the coin reward's rounding.
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/textures.h"
#include "game/goals/goal_reply.h"

namespace vg {
class Object;
}

namespace velgrim {

enum class Goal { missions, challenge };
inline constexpr Goal kGoals[] = {Goal::missions, Goal::challenge};

// The record's fields of one goal.
struct GoalFields {
  std::string& active;  // dataMissionsUse / dataChallengeUse (saved)
  std::string& offer;   // dataMissionsNew / dataChallengeNew
  std::string& done;    // dataMissionsOld / dataChallengeOld (saved)
  bool& newDay;         // newMissions / newChallenge
  bool& takeOnAtOnce;   // autoGetMissions / autoGetChallenge
};
GoalFields FieldsOf(Goal g);
const char* GoalName(Goal g);  // "missions", "challenge"

// Whether a text is an offer of that goal the game can count (goal_reply.h), with the token
// kinds and letters the loader registered, and one the protected store can keep: a text with a
// character outside its alphabet would read as tampered at the next start, and be lost.
bool IsOffer(Goal g, std::string_view text);
std::optional<MissionOffer> MissionOfText(std::string_view text);
std::optional<ChallengeOffer> ChallengeOfText(std::string_view text);

// The coins a reward of `amount` pays: at least 100, then to the nearest hundred with halves to
// the even hundred (50 pays 100, 150 and 250 pay 200).
int CoinReward(int amount);

// A reward kind's picture (listIconBonus), none for a kind without one.
vg::TextureId RewardIcon(int kind);

// The reward panel with a reward's picture, "x" and the amount, and the title (its line hidden
// when empty): what Modules::BonusMissionsChallenge shows once it has paid.
void ShowBonusPanel(int kind, const std::string& title, int amount);

// The run panels and the reward panel, read by the record's operations (names of their parts).
inline constexpr const char* kMissionIcon = "IconMissions";
inline constexpr const char* kMissionText = "TextMissions";
inline constexpr const char* kChallengeContent = "Content";  // letter tiles, each with a label
inline constexpr const char* kChallengeLetter = "Letter";
inline constexpr const char* kBonusShowState = "BonusShow";

}  // namespace velgrim
