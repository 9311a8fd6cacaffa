#pragma once
// What the start-up load needs from the localized text table and from country detection:
// the languages' short codes and support flags, the device-language conversion and the
// localized "no name" text. Those live with the interface and score code; the program gives
// the link a LanguageFacts before RunStartupLoad() so the record depends on neither.
#include <string>
#include <vector>

namespace velgrim {

// The two questions the load asks of the parts that know languages.
class LanguageFacts {
 public:
  virtual ~LanguageFacts() = default;
  // The device language (vg::Device::InterfaceLanguage()) as a two-letter code comparable
  // with listLangShort.
  virtual std::string TwoLetterCode(const std::string& deviceLanguage) const = 0;
  // The localized no-name text at a language index.
  virtual std::string NoNameText(int indexLanguage) const = 0;
};

struct LanguageLink {
  // Positions are indexLanguage values. The codes are also the persisted form of the language.
  std::vector<std::string> listLangShort{"EN", "RU", "FR", "DE", "ES", "PT", "SA", "JP", "KR", "CN", "VN"};
  std::vector<bool> listSupport = std::vector<bool>(11, true);
  // Not set: the device code in upper case, and "No name".
  const LanguageFacts* facts = nullptr;

  std::string ConvertDeviceLanguage(const std::string& deviceLanguage) const;
  std::string NoNameText(int indexLanguage) const;
  // Position of a short code, or -1.
  int IndexOf(const std::string& code) const;
  bool Supported(int index) const;
};

// The process's link, used by LoadDataSave and the profile's language entry.
LanguageLink& Languages();

}  // namespace velgrim
