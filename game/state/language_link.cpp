/*
 * Answers the start-up load's language questions, asking the LanguageFacts when one is set and
 * using simple fallbacks otherwise. Short codes and support flags share one index, the position in
 * listLangShort.
 */
#include "game/state/language_link.h"

#include <cctype>

namespace velgrim {

std::string LanguageLink::ConvertDeviceLanguage(const std::string& deviceLanguage) const {
  if (facts) return facts->TwoLetterCode(deviceLanguage);
  std::string code = deviceLanguage;
  // toupper is undefined for negative values, hence the unsigned char. "pt" becomes "PT", which
  // IndexOf finds at 5.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

std::string LanguageLink::NoNameText(int indexLanguage) const {
  if (facts) return facts->NoNameText(indexLanguage);
  return "No name";
}

int LanguageLink::IndexOf(const std::string& code) const {
  for (size_t i = 0; i < listLangShort.size(); ++i)
    if (listLangShort[i] == code) return static_cast<int>(i);
  return -1;
}

// Takes IndexOf's -1 for an unknown code and answers false.
bool LanguageLink::Supported(int index) const {
  return index >= 0 && static_cast<size_t>(index) < listSupport.size() && listSupport[static_cast<size_t>(index)];
}

LanguageLink& Languages() {
  static LanguageLink link;
  return link;
}

}  // namespace velgrim
