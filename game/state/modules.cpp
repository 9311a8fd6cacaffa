/*
 * Resets the global record, either whole or just a run's fields, and builds the server links from
 * base addresses. The whole reset expands the field tables that also declare the record and then
 * applies the tuning, while ResetRun assigns its fields by hand and leaves the others alone.
 */
#include "game/state/modules.h"

#include <type_traits>

#include "game/state/run_tuning.h"

namespace velgrim {

void Modules::ResetToInitialValues() {
// type_identity_t makes pointer types such as vg::Object* usable before braces; a field listed
// without values becomes empty.
#define VELGRIM_RESET_FIELD(type, name, ...) name = std::type_identity_t<type>{__VA_ARGS__};
#define VELGRIM_RESET_PROFILE_FIELD(type, name, initial, ...) name = std::type_identity_t<type>{initial};
  VELGRIM_MODULES_VALUES(VELGRIM_RESET_FIELD)
  VELGRIM_PROFILE(VELGRIM_RESET_PROFILE_FIELD)
  VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_RESET_FIELD)
  VELGRIM_MODULES_REFERENCES(VELGRIM_RESET_FIELD)
#undef VELGRIM_RESET_FIELD
#undef VELGRIM_RESET_PROFILE_FIELD
  ApplyRunTuning(GameRunTuning());
}

// The parameter has to be called t, because the table's value expressions read t.startSpeed and
// the like.
void Modules::ApplyRunTuning(const RunTuning& t) {
#define VELGRIM_TUNE_FIELD(type, name, value) name = value;
  VELGRIM_MODULES_TUNED(VELGRIM_TUNE_FIELD)
#undef VELGRIM_TUNE_FIELD
}

void Modules::ResetRun() {
  statusGame = StatusGame::menu;
  startBonusRoad = false;
  speedGame = GameRunTuning().startSpeed;
  speedAddMoreUse = 1;
  coinPlayer = 0;
  scorePlayer = 0;
  xPointPlayer = 1;
  numberXpoint = 1;
  useSkis = usePower = useMagnet = useRocket = false;
  useJumper = useXPoint = useCable = useBonus = false;
  allowUseHoverbike = true;
  distanceEnemy = 1;
  timeSaveMe = 0;
  totalMysteryBox = 0;
  // Read from the record's tuned field, so ApplyRunTuning must have run before.
  pitchCoin = maxPitchCoin;
  oldTime = 0;
  showScorePlay = false;
  runGameOverEffect = false;
  getPointFirst = false;
  startViewOnline = false;
}

const std::string& DefaultServerBase() {
  static const std::string base = VELGRIM_LOCAL_SERVER;
  return base;
}

void ApplyServerAddresses(const std::string& scoreServerBase, const std::string& linkServerBase) {
  auto withSlash = [](std::string base) {
    if (base.empty() || base.back() != '/') base.push_back('/');
    return base;
  };
  // An empty argument falls back to the default base before the slash is added. A base ending in
  // "/api" becomes "/api/", so file names can be appended directly.
  const std::string score = withSlash(scoreServerBase.empty() ? DefaultServerBase() : scoreServerBase);
  const std::string link = withSlash(linkServerBase.empty() ? DefaultServerBase() : linkServerBase);
  Modules::linkPost = score + "PostScoreVG.php";
  Modules::linkGet = score + "GetScoreVG.php";
  Modules::linkGetCountry = score + "GetScoreCountryVG.php";
  Modules::linkGetDataMultiplayer = score + "GetDataMultiplayerVG.php";
  Modules::linkGetMissions = score + "GetMissions.php";
  Modules::linkGetChallenge = score + "GetChallenge.php";
  Modules::linkChange = link + "Others/ChangeLink.php";
  Modules::linkIconGame = link + "Others/Icons/IconQuobbly.png";
  Modules::linkPrivacyPolicy = link + "Others/PrivacyPolicy.html";
}

}  // namespace velgrim
