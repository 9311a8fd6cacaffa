// The profile table's load and save: every stored form, one place.
#include "game/state/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/state/language_link.h"
#include "game/state/modules.h"
#include "game/state/save_load_data.h"

namespace velgrim {

namespace {

using Bound = int (*)();

struct Entry {
  ProfileEntry entry{};
  std::variant<int*, float*, std::string*, StringList*> field;
  double numberDefault = 0;
  std::string textDefault;
  Bound low = nullptr, high = nullptr;
};

// The default column holds a number for numeric fields and a text for the others.
template <class T, class D>
Entry Make(const char* field, T* address, const char* key, StoredForm form, const D& def, Bound low, Bound high) {
  Entry e;
  e.entry = {field, key, form, address};
  e.field = address;
  if constexpr (std::is_arithmetic_v<D>)
    e.numberDefault = static_cast<double>(def);
  else
    e.textDefault = def;
  e.low = low;
  e.high = high;
  return e;
}

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
#define VELGRIM_PROFILE_ENTRY(type, name, initial, key, form, def, low, high) \
  t.push_back(Make(#name, &Modules::name, key, StoredForm::form, def, [] { return static_cast<int>(low); }, \
                   [] { return static_cast<int>(high); }));
    VELGRIM_PROFILE(VELGRIM_PROFILE_ENTRY)
#undef VELGRIM_PROFILE_ENTRY
    return t;
  }();
  return table;
}

// ------------------------------------------------------------------ stored forms

// Nearest int with halves to the even neighbour, held inside the int range.
int RoundToInt(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // the default rounding mode sends halves to even
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits that fit an int, without a sign. Longer or larger texts are not ints we wrote.
bool FitsInt(const std::string& digits) {
  if (!AllDigits(digits)) return false;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  const size_t significant = digits.size() - first;
  static const std::string max = std::to_string(std::numeric_limits<int>::max());
  return significant < max.size() || (significant == max.size() && digits.compare(first, significant, max) <= 0);
}

// A stored int: digits with an optional leading "-". Anything else (only possible for a value
// forged together with its enciphered copy) is treated as absent, so a bad entry gives the
// default instead of the wrapped number a digits-only parse would make of it.
bool ParseStoredInt(const std::string& text, int* out) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (!FitsInt(digits)) return false;
  const int v = Modules::IntParseFast(digits);
  *out = negative ? -v : v;
  return true;
}

bool IsCode(const std::string& s) { return s.size() == 3 && AllDigits(s); }

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  return out;
}

// Thousandths: a float kept as the nearest int to value x 1000. Reading removes every "-",
// parses the digits and negates when the text began with "-"; a text that is not digits then
// reads as the default.
bool ParseThousandths(const std::string& text, float* out) {
  std::string digits;
  for (char c : text)
    if (c != '-') digits.push_back(c);
  if (!FitsInt(digits)) return false;
  const float v = static_cast<float>(Modules::IntParseFast(digits)) / 1000.0f;
  *out = !text.empty() && text[0] == '-' ? -v : v;
  return true;
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

int Clamp(const Entry& e, int v) { return std::clamp(v, e.low(), std::max(e.low(), e.high())); }
size_t Longest(const Entry& e) { return static_cast<size_t>(std::max(0, e.high())); }

// ------------------------------------------------------------------ one entry

std::string Stored(const Entry& e) { return SaveLoadData::LoadData(e.entry.key, true); }

void Load(const Entry& e) {
  const std::string text = Stored(e);
  switch (e.entry.form) {
    case StoredForm::Int: {
      int v = 0;
      *std::get<int*>(e.field) = ParseStoredInt(text, &v) ? Clamp(e, v) : static_cast<int>(e.numberDefault);
      break;
    }
    case StoredForm::RoundedInt: {
      int v = 0;
      *std::get<float*>(e.field) = static_cast<float>(ParseStoredInt(text, &v) ? Clamp(e, v) : e.numberDefault);
      break;
    }
    case StoredForm::Thousandths: {
      float v = 0;
      *std::get<float*>(e.field) = ParseThousandths(text, &v) ? v : static_cast<float>(e.numberDefault);
      break;
    }
    case StoredForm::Code:
      *std::get<std::string*>(e.field) = IsCode(text) ? text : e.textDefault;
      break;
    case StoredForm::CodeList: {
      // A list with an empty or malformed piece, or of a length no player can have, is
      // treated as absent, so a damaged entry can never leave the player owning nothing.
      StringList codes = text.size() <= 4 * Longest(e) ? Split(text, ';') : StringList{};
      const bool ok = !text.empty() && codes.size() >= static_cast<size_t>(e.low()) && codes.size() <= Longest(e) &&
                      std::all_of(codes.begin(), codes.end(), IsCode);
      *std::get<StringList*>(e.field) = ok ? codes : Split(e.textDefault, ';');
      break;
    }
    case StoredForm::Text:
      *std::get<std::string*>(e.field) = text.empty() ? e.textDefault : text.substr(0, Longest(e));
      break;
    case StoredForm::Name: {
      std::string name = WithoutSpaces(text.substr(0, 4 * Longest(e))).substr(0, Longest(e));
      // A cosmetic draw: it must not move the gameplay stream of the first run.
      if (name.empty()) name = e.textDefault + std::to_string(vg::Random::Effects().Range(0, 1000));
      *std::get<std::string*>(e.field) = name;
      break;
    }
    case StoredForm::Language:   // chosen by the start-up load from the device and this entry
    case StoredForm::IntPart:    // loaded with the other parts of its key
    case StoredForm::SavedOnly:  // never read back
      break;
  }
}

// The fields sharing an IntPart key, in table order.
std::vector<const Entry*> PartsOf(const char* key) {
  std::vector<const Entry*> parts;
  for (const Entry& e : Table())
    if (e.entry.form == StoredForm::IntPart && std::string_view(e.entry.key) == key) parts.push_back(&e);
  return parts;
}

// Several ints joined by ";". Fewer or more parts, or a part that is not an int, make the
// whole entry count as absent.
void LoadParts(const std::vector<const Entry*>& parts) {
  const std::vector<std::string> texts = Split(Stored(*parts.front()), ';');
  std::vector<int> values(parts.size());
  bool ok = texts.size() == parts.size();
  for (size_t i = 0; ok && i < parts.size(); ++i) ok = ParseStoredInt(texts[i], &values[i]);
  for (size_t i = 0; i < parts.size(); ++i)
    *std::get<int*>(parts[i]->field) = ok ? Clamp(*parts[i], values[i]) : static_cast<int>(parts[i]->numberDefault);
}

std::string Form(const Entry& e) {
  switch (e.entry.form) {
    case StoredForm::Int:
    case StoredForm::SavedOnly: return std::to_string(*std::get<int*>(e.field));
    case StoredForm::RoundedInt: return std::to_string(RoundToInt(*std::get<float*>(e.field)));
    case StoredForm::Thousandths:
      return std::to_string(RoundToInt(static_cast<double>(*std::get<float*>(e.field)) * 1000.0));
    case StoredForm::Code:
    case StoredForm::Text:
    case StoredForm::Name: return *std::get<std::string*>(e.field);
    case StoredForm::CodeList: return Join(*std::get<StringList*>(e.field), ';');
    case StoredForm::Language: {
      const LanguageLink& lang = Languages();
      const int i = *std::get<int*>(e.field);
      return i >= 0 && static_cast<size_t>(i) < lang.listLangShort.size() ? lang.listLangShort[static_cast<size_t>(i)]
                                                                          : "EN";
    }
    case StoredForm::IntPart: {
      std::vector<std::string> parts;
      for (const Entry* p : PartsOf(e.entry.key)) parts.push_back(std::to_string(*std::get<int*>(p->field)));
      return Join(parts, ';');
    }
  }
  return {};
}

const Entry* EntryAt(const void* address) {
  for (const Entry& e : Table())
    if (e.entry.address == address) return &e;
  return nullptr;
}

}  // namespace

const std::vector<ProfileEntry>& ProfileEntries() {
  static const std::vector<ProfileEntry> entries = [] {
    std::vector<ProfileEntry> out;
    for (const Entry& e : Table()) out.push_back(e.entry);
    return out;
  }();
  return entries;
}

namespace {

// Open scopes and the fields they hold back, in the order first saved.
int g_scopes = 0;
std::vector<const Entry*>& HeldBack() {
  static std::vector<const Entry*> held;
  return held;
}

// The one place profile entries reach the store: a single save, or a scope's saves together,
// as one transaction, so a kill never leaves a game over's coins saved and its best score not.
void Write(const Entry* const* entries, size_t count) {
  SaveLoadData::Batch logicalSave;
  for (size_t i = 0; i < count; ++i) {
    const Entry* e = entries[i];
    // Fields sharing a key are written once, with all their parts.
    const std::string_view key = e->entry.key;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = entries[j]->entry.key == key;
    if (seen) continue;
    SaveLoadData::SaveData(e->entry.key, Form(*e), true);
  }
}

}  // namespace

void SaveProfileFields(std::initializer_list<const void*> fields) {
  // Saves name a handful of fields; they are gathered on the stack (a save during a run, such
  // as a key picked up, allocates nothing here).
  constexpr size_t kInline = 16;
  const Entry* inlineEntries[kInline];
  std::vector<const Entry*> many;
  if (fields.size() > kInline) many.resize(fields.size());
  const Entry** entries = fields.size() > kInline ? many.data() : inlineEntries;
  size_t count = 0;
  for (const void* field : fields) {
    if (const Entry* e = EntryAt(field))
      entries[count++] = e;
    else
      vg::LogError("profile", "a save names a field the profile does not keep");
  }
  if (g_scopes == 0) {
    Write(entries, count);
    return;
  }
  auto& held = HeldBack();
  for (size_t i = 0; i < count; ++i)
    if (std::find(held.begin(), held.end(), entries[i]) == held.end()) held.push_back(entries[i]);
}

ProfileSaveScope::ProfileSaveScope() { ++g_scopes; }

ProfileSaveScope::~ProfileSaveScope() {
  if (--g_scopes > 0) return;
  std::vector<const Entry*> held;
  held.swap(HeldBack());
  Write(held.data(), held.size());
}

void SaveSettings() {
  SaveProfile(Modules::indexLanguage, Modules::volumeBackground, Modules::volumeAction, Modules::reducedEffect,
              Modules::skyEffect, Modules::valueSensitivity, Modules::countryEnemy, Modules::curvedWorld);
}

void LoadProfileEntries() {
  std::vector<std::string_view> partsDone;
  for (const Entry& e : Table()) {
    if (e.entry.form != StoredForm::IntPart) {
      Load(e);
      continue;
    }
    if (std::find(partsDone.begin(), partsDone.end(), e.entry.key) != partsDone.end()) continue;
    partsDone.push_back(e.entry.key);
    LoadParts(PartsOf(e.entry.key));
  }
}

}  // namespace velgrim
