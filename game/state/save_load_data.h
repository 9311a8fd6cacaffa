#pragma once
// SaveLoadData: the protected path to the settings store. Every value is written twice, in
// plain text under its key and enciphered (a Vigenère cipher over a private alphabet) under the
// key + "mh"; a load returns the plain text only when both copies agree, so a hand-edited value
// reads as never saved and its caller falls back to the default (with one line saying which
// value and why, never what it held).
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/settings_store.h"

namespace velgrim {

class SaveLoadData {
 public:
  // The key used before start-up sets the device's: VELGRIM_CIPHER_KEY when set and non-empty,
  // else the value the game ships with.
  static std::string BuiltInKey();
  static constexpr const char* kShippedKey = "k7vq2m";
  static constexpr int kAlphabetLength = 67;

  // The cipher key. Start-up replaces it with the first five characters of the device's
  // unique identifier before anything protected is read or written.
  static inline std::string khoaBiMat = BuiltInKey();

  // A logical save of several values: everything saved while it lives commits as one
  // transaction when the outermost batch ends, so a kill never leaves some of them old and some
  // new. Batches inside it join it.
  class Batch {
   public:
    Batch() : batch_(vg::Settings::Instance()) {}

   private:
    vg::SettingsStore::Batch batch_;
  };

  // Writes data under varName and, when MaHoa is set, its enciphered copy under varName + "mh",
  // both in one transaction; then flushes the store.
  static void SaveData(const std::string& varName, const std::string& data, bool MaHoa);
  // The plain value; with MaHoa set, only when both copies are present and agree (else "").
  static std::string LoadData(const std::string& varName, bool MaHoa);
  // Removes varName and varName + "mh", then flushes.
  static void DeleteVar(const std::string& varName);
  // Removes every entry of the store, then flushes (varName is not used).
  static void DeleteAllVar(const std::string& varName);
  // Whether a protected entry of this text reads back: only characters of the cipher alphabet
  // survive enciphering, so a text with any other one always reads as tampered.
  static constexpr bool Keeps(std::string_view text) {
    for (char c : text)
      if (std::string_view(banKyTu).find(c) == std::string_view::npos) return false;
    return true;
  }

 private:
  friend struct SaveLoadDataTestAccess;
  // The cipher alphabet. FROZEN: every enciphered copy on every device depends on this exact
  // order; changing one character makes all stored progress read as tampered.
  static constexpr char banKyTu[kAlphabetLength + 1] =
      "mRKsLauFeHbMSo.Ol-26h;p3X/CWv7V40n,EGdtqjZyTP98g1xkQYUfwJcABrDNz5iI";

  static std::string MaHoaVigenere(const std::string& banro, const std::string& khoa);
  static std::string GiaiMaVigenere(const std::string& banma, const std::string& khoa);
  static std::vector<int> ViTriPhanTuKhoa(const std::string& chuoi, const std::string& khoa);
};

}  // namespace velgrim
