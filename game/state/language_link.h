#pragma once
// What the start-up load needs from the localized text table and from country detection:
// the languages' short codes and support flags, the device-language conversion and the
// localized "no name" text. Those live with the interface and score code; the loader links
// them here before RunStartupLoad() so the record depends on neither.
#include <functional>
#include <string>
#include <vector>

namespace velgrim {

struct LanguageLink {
  // Positions are indexLanguage values. The codes are also the persisted form of the language.
  std::vector<std::string> listLangShort{"EN", "RU", "FR", "DE", "ES", "PT", "SA", "JP", "KR", "CN", "VN"};
  std::vector<bool> listSupport = std::vector<bool>(11, true);
  // The device language (vg::Device::InterfaceLanguage()) as a two-letter code comparable with
  // listLangShort. Unset: the device code in upper case.
  std::function<std::string(const std::string& deviceLanguage)> toTwoLetterCode;
  // The localized no-name text at a language index. Unset: "No name".
  std::function<std::string(int indexLanguage)> noNameText;

  std::string ConvertDeviceLanguage(const std::string& deviceLanguage) const;
  std::string NoNameText(int indexLanguage) const;
  // Position of a short code, or -1.
  int IndexOf(const std::string& code) const;
  bool Supported(int index) const;
};

// The process's link, used by LoadDataSave and SaveSettingValue.
LanguageLink& Languages();

}  // namespace velgrim
