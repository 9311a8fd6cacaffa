#include "game/state/save_load_data.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/log.h"
#include "engine/store/settings_store.h"

namespace velgrim {
namespace {

constexpr int L = SaveLoadData::kAlphabetLength;

// Position of each byte in the alphabet, -1 for bytes outside it. The same answer as searching
// the alphabet from its start, since its characters are distinct.
struct AlphabetIndex {
  std::array<int, 256> pos{};
  bool distinct = true;
  constexpr explicit AlphabetIndex(const char* alphabet) {
    for (int& p : pos) p = -1;
    for (int i = 0; i < L; ++i) {
      auto c = static_cast<unsigned char>(alphabet[i]);
      if (pos[c] != -1) distinct = false;
      pos[c] = i;
    }
  }
  constexpr int operator()(char c) const { return pos[static_cast<unsigned char>(c)]; }
};

constexpr bool Covers(const AlphabetIndex& index, const char* expected) {
  for (const char* p = expected; *p; ++p)
    if (index(*p) < 0) return false;
  return true;
}

}  // namespace

std::string SaveLoadData::BuiltInKey() {
  // A key compiled into the program is the same in every copy and public as soon as the program
  // is, so it is a setting: a deployment can set its own without a code change. It only guards
  // values written before start-up installs the device's key, and the shipped value stays the
  // default so data written with it keeps loading.
  const char* env = std::getenv("VELGRIM_CIPHER_KEY");
  if (env && env[0]) return env;
  return kShippedKey;
}

namespace {

// The cipher's shifts one at a time (saves during a run allocate nothing for them): the key
// stretched (repeated, or cut) to the text's length, khoa[p % k] at position p; a key character
// outside the alphabet moves later shifts forward, the last ones staying 0; an empty key would
// stretch by dividing by zero and gives no shifts instead.
class Shifts {
 public:
  Shifts(const AlphabetIndex& index, const std::string& key, size_t textLength)
      : index_(index), key_(key), n_(textLength) {}
  int Next() {
    if (key_.empty()) return 0;
    while (q_ < n_) {
      const int j = index_(key_[q_++ % key_.size()]);
      if (j >= 0) return j;
    }
    return 0;  // the key's characters outside the alphabet left the last shifts at 0
  }

 private:
  const AlphabetIndex& index_;
  const std::string& key_;
  size_t n_;
  size_t q_ = 0;
};

}  // namespace

std::vector<int> SaveLoadData::ViTriPhanTuKhoa(const std::string& chuoi, const std::string& khoa) {
  constexpr AlphabetIndex index(banKyTu);
  Shifts next(index, khoa, chuoi.size());
  std::vector<int> shifts(chuoi.size());
  for (int& shift : shifts) shift = next.Next();
  return shifts;
}

std::string SaveLoadData::MaHoaVigenere(const std::string& banro, const std::string& khoa) {
  constexpr AlphabetIndex index(banKyTu);
  Shifts s(index, khoa, banro.size());
  std::string result;
  result.reserve(banro.size());
  for (char c : banro) {
    const int shift = s.Next();
    int j = index(c);
    if (j >= 0) result.push_back(banKyTu[(j + shift) % L]);
  }
  return result;
}

std::string SaveLoadData::GiaiMaVigenere(const std::string& banma, const std::string& khoa) {
  constexpr AlphabetIndex index(banKyTu);
  Shifts s(index, khoa, banma.size());
  std::string result;
  result.reserve(banma.size());
  for (char c : banma) {
    const int shift = s.Next();
    int j = index(c);
    if (j >= 0) result.push_back(banKyTu[shift <= j ? j - shift : j - shift + L]);
  }
  return result;
}

void SaveLoadData::SaveData(const std::string& varName, const std::string& data, bool MaHoa) {
  static_assert(AlphabetIndex(banKyTu).distinct, "the cipher alphabet repeats a character");
  static_assert(Covers(AlphabetIndex(banKyTu),
                       "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ;-.,/"),
                "the cipher alphabet lacks a character");
  vg::SettingsStore& store = vg::Settings::Instance();
  {
    // The value and its copy are one save: a kill between two commits would leave a pair that
    // no longer matches, which the next load must treat as tampering.
    vg::SettingsStore::Batch pair(store);
    store.SetString(varName, data);
    if (MaHoa) {
      // The copy's key built on the stack: short names need no heap.
      char name[64];
      std::string copyKey;
      std::string_view key;
      if (varName.size() + 2 <= sizeof name) {
        std::memcpy(name, varName.data(), varName.size());
        std::memcpy(name + varName.size(), "mh", 2);
        key = std::string_view(name, varName.size() + 2);
      } else {
        copyKey = varName + "mh";
        key = copyKey;
      }
      store.SetString(key, MaHoaVigenere(data, khoaBiMat));
    }
  }
  store.Flush();
}

std::string SaveLoadData::LoadData(const std::string& varName, bool MaHoa) {
  vg::SettingsStore& store = vg::Settings::Instance();
  std::string plain = store.GetString(varName, "");
  if (!MaHoa) return plain;
  std::string enciphered = store.GetString(varName + "mh", "");
  if (plain.empty() && enciphered.empty()) return {};
  std::string why;
  if (plain.empty()) {
    why = "has an enciphered copy but no value";
  } else if (enciphered.empty()) {
    why = "has no enciphered copy";
  } else {
    if (plain == GiaiMaVigenere(enciphered, khoaBiMat)) return plain;
    // The copy saving this value writes, yet no match: characters outside the alphabet.
    why = enciphered == MaHoaVigenere(plain, khoaBiMat)
              ? "holds characters its enciphered copy cannot keep"
              : "does not match its enciphered copy (edited, or saved under another device id)";
  }
  vg::LogWarn("store", "protected value " + varName + " " + why + "; it reads as unset");
  return {};
}

void SaveLoadData::DeleteVar(const std::string& varName) {
  vg::SettingsStore& store = vg::Settings::Instance();
  store.DeleteKey(varName);
  store.DeleteKey(varName + "mh");
  store.Flush();
}

void SaveLoadData::DeleteAllVar(const std::string& /*varName*/) {
  vg::SettingsStore& store = vg::Settings::Instance();
  store.DeleteAll();
  store.Flush();
}

}  // namespace velgrim
