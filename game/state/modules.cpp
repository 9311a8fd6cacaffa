#include "game/state/modules.h"

#include <type_traits>

namespace velgrim {

void Modules::ResetToInitialValues() {
#define VELGRIM_RESET_FIELD(type, name, ...) name = std::type_identity_t<type>{__VA_ARGS__};
  VELGRIM_MODULES_VALUES(VELGRIM_RESET_FIELD)
  VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_RESET_FIELD)
  VELGRIM_MODULES_REFERENCES(VELGRIM_RESET_FIELD)
#undef VELGRIM_RESET_FIELD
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
}

}  // namespace velgrim
