/*
 * Loads the localized texts from a JSON file, checks their shape and keeps them in static fields
 * that lookups read by language index. EnsureBuilt drives the path: Load reads the file, Parse
 * turns it into JSON, and LoadLanguagesJson sends each part through ReadPart, where a Reader turns
 * a shape problem into a TextTableError. The result is collected in a LoadedLanguages and copied
 * into the static fields only once the whole file has passed. The Reader must have read the
 * language codes before it can read anything given per language. Text lookups call EnsureBuilt
 * themselves, so the first one may read the file and throw.
 */
#include "game/ui/all_languages.h"
#include "game/ui/all_languages_json.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace velgrim {

std::string AllLanguages::gameName;
// EnsureBuilt does not write this list or the two font lists below; while they are empty,
// IconLang, FontTitle and FontBody use their fallbacks.
std::vector<vg::TextureId> AllLanguages::listIconLang;
std::vector<vg::FontRef> AllLanguages::listFontLangA;
std::vector<vg::FontRef> AllLanguages::listFontLangB;
std::array<bool, kLanguageCount> AllLanguages::listSupport{};
LangText AllLanguages::listLanguage;
LangText AllLanguages::listLangShort;

// The name lists in the header also generate the key tables, the commit step and the entry
// listings below, so an entry added there reaches all of them and must then be present in the data
// file too.
#define VELGRIM_LANG_DEFINE_TEXT(name) LangText AllLanguages::name;
#define VELGRIM_LANG_DEFINE_ROWS(name, count) LangRows AllLanguages::name;
VELGRIM_LANG_TEXTS(VELGRIM_LANG_DEFINE_TEXT)
VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_DEFINE_TEXT)
VELGRIM_LANG_ROWS(VELGRIM_LANG_DEFINE_ROWS)
#undef VELGRIM_LANG_DEFINE_TEXT
#undef VELGRIM_LANG_DEFINE_ROWS

namespace {

using nlohmann::json;

// Set as the last step of EnsureBuilt, so a load that throws leaves it false and the next lookup
// tries again.
bool g_built = false;

struct RowSpec {
  const char* name;
  std::size_t rows;
};

// The JSON keys of "texts" are the field names themselves, letter for letter. Composite names are
// left out, so "menuNoteInvite" under "texts" is refused as unknown.
constexpr const char* kTextNames[] = {
#define VELGRIM_LANG_NAME(name) #name,
    VELGRIM_LANG_TEXTS(VELGRIM_LANG_NAME)
#undef VELGRIM_LANG_NAME
};

constexpr RowSpec kRowSpecs[] = {
#define VELGRIM_LANG_ROW_SPEC(name, count) {#name, count},
    VELGRIM_LANG_ROWS(VELGRIM_LANG_ROW_SPEC)
#undef VELGRIM_LANG_ROW_SPEC
};

// Which pieces each composite entry is made of, around the inserted value.
struct CompositeDesc {
  const char* name;
  // Each flag makes its piece both allowed and required: ReadPart refuses a piece whose flag is
  // false and fails when one whose flag is true is absent.
  bool before;
  bool after;
};
constexpr CompositeDesc kCompositeDescs[] = {
    {"menuNoteInvite", true, true},   // before + coinBonusInvite + after
    {"menuInforDetail", false, true}, // gameName + after
    {"menuInforEnd", true, true},     // before + gameName + after
};

std::string Quoted(std::string_view s) { return "\"" + vg::EscapeForLog(s) + "\""; }

// Walks the parsed file and turns every shape problem into one message naming the entry.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  // Does not return, which is why callers can test, call Fail and go on to use the value without
  // an else.
  [[noreturn]] void Fail(const std::string& what) const {
    throw TextTableError("texts file " + path_ + ": " + what);
  }

  // Rethrows the library's syntax error as a TextTableError, so callers have one exception type to
  // handle for a damaged file.
  json Parse(std::string_view text) const {
    try {
      return json::parse(text);
    } catch (const json::exception& e) {
      Fail("is not valid JSON: " + vg::EscapeForLog(e.what(), 200));
    }
  }

  // Returns a reference into object, so the parsed document must outlive its use. The what text
  // opens the message, as in "entry ... is missing".
  const json& Member(const json& object, std::string_view key, const std::string& what) const {
    auto it = object.find(key);
    if (it == object.end()) Fail(what + " is missing");
    return *it;
  }

  // Fills codes_, which fixes the language order for all later parts. Duplicates are refused
  // because IndexOf returns the first match: the second slot could then never be filled, and each
  // entry would seem to lack a translation.
  void ReadCodes(const json& value) {
    if (!value.is_array() || value.size() != kLanguageCount)
      Fail("\"listLangShort\" must list exactly " + std::to_string(kLanguageCount) + " language codes");
    for (int i = 0; i < kLanguageCount; ++i) {
      const json& code = value.at(static_cast<std::size_t>(i));
      if (!code.is_string() || code.get_ref<const std::string&>().size() != 2)
        Fail("\"listLangShort\" entry " + std::to_string(i) + " is not a two-letter code");
      codes_[i] = code.get<std::string>();
      for (int j = 0; j < i; ++j)
        if (codes_[j] == codes_[i]) Fail("\"listLangShort\" names " + Quoted(codes_[i]) + " twice");
    }
  }

  // An object holding one value per language code, nothing else.
  template <class Check>
  void ForEachLanguage(const json& value, const std::string& what, Check&& check) const {
    if (!value.is_object()) Fail(what + " must be an object with one text per language code");
    // One walk over the object: each key found in the codes, or named (the first few) as unknown.
    std::array<const json*, kLanguageCount> found{};
    // Both lists are gathered before failing, so one message shows a misspelt code next to the one
    // it should have matched.
    std::string missing, unknown;
    int unknownCount = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const int i = IndexOf(it.key());
      if (i >= 0) {
        found[static_cast<size_t>(i)] = &*it;
      } else if (++unknownCount <= 3) {
        // With five unknown keys the first three are named, the fourth adds ", ..." and the fifth
        // adds nothing, which keeps the message short on a badly wrong file.
        unknown += (unknown.empty() ? "" : ", ") + vg::EscapeForLog(it.key());
      } else if (unknownCount == 4) {
        unknown += ", ...";
      }
    }
    for (int i = 0; i < kLanguageCount; ++i)
      if (!found[static_cast<size_t>(i)]) missing += (missing.empty() ? "" : ", ") + codes_[i];
    if (!missing.empty() || !unknown.empty()) {
      // The size counts unknown keys as well: one misspelt code among eleven reads "has 11
      // translations, expected 11", and the missing and unknown lists explain it.
      std::string msg = what + " has " + std::to_string(value.size()) + " translations, expected " +
                        std::to_string(kLanguageCount);
      if (!missing.empty()) msg += "; missing " + missing;
      if (!unknown.empty()) msg += "; unknown language " + unknown;
      Fail(msg);
    }
    // Each pointer in found is set by now, since a gap would have failed above. The checks run in
    // language order, not in the order of the keys.
    for (int i = 0; i < kLanguageCount; ++i) check(i, *found[static_cast<size_t>(i)]);
  }

  // An empty translation is an error, not a blank text. This holds for the composite pieces too,
  // so a piece that is not wanted must be switched off in kCompositeDescs.
  LangText Translations(const json& value, const std::string& what) const {
    LangText out;
    ForEachLanguage(value, what, [&](int i, const json& text) {
      if (!text.is_string()) Fail(what + ": the " + codes_[i] + " translation is not a text");
      out[i] = text.get<std::string>();
      if (out[i].empty()) Fail(what + ": the " + codes_[i] + " translation is empty");
    });
    return out;
  }

  std::array<bool, kLanguageCount> Flags(const json& value, const std::string& what) const {
    std::array<bool, kLanguageCount> out{};
    ForEachLanguage(value, what, [&](int i, const json& flag) {
      if (!flag.is_boolean()) Fail(what + ": the " + codes_[i] + " value is not true or false");
      out[i] = flag.get<bool>();
    });
    return out;
  }

  void RejectUnknown(const json& object, const std::string& what, auto&& known) const {
    for (auto it = object.begin(); it != object.end(); ++it)
      if (!known(it.key())) Fail("unknown " + what + " " + Quoted(it.key()));
  }

  const LangText& codes() const { return codes_; }

 private:
  // Before ReadCodes has run all codes are empty strings, so a real code gives -1 and would be
  // reported as unknown.
  int IndexOf(std::string_view code) const {
    for (int i = 0; i < kLanguageCount; ++i)
      if (codes_[i] == code) return i;
    return -1;
  }

  std::string path_;
  LangText codes_;
};

bool IsTextName(std::string_view name) {
  // Every key of the file is looked up: a sorted set, not a walk over two hundred names.
  static const std::set<std::string_view> names(std::begin(kTextNames), std::end(kTextNames));
  return names.count(name) != 0;
}

}  // namespace

LoadedLanguages AllLanguages::Load(const std::string& path, int coinBonusInvite) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file still opens, so it passes the check below and is refused by the JSON parser
  // instead.
  if (in) text << in.rdbuf();
  if (!in || in.bad())
    Reader(path).Fail("cannot be opened (the game needs its texts; set VELGRIM_ASSETS to the asset folder)");
  return Parse(text.str(), path, coinBonusInvite);
}

LoadedLanguages AllLanguages::Parse(std::string_view text, const std::string& path, int coinBonusInvite) {
  // This Reader serves only the syntax step; LoadLanguagesJson makes its own, which holds the
  // language codes.
  return LoadLanguagesJson(Reader(path).Parse(text), path, coinBonusInvite);
}

namespace {

const CompositeDesc* FindComposite(std::string_view name) {
  for (const CompositeDesc& desc : kCompositeDescs)
    if (name == desc.name) return &desc;
  return nullptr;
}

const RowSpec* FindRows(std::string_view name) {
  for (const RowSpec& shape : kRowSpecs)
    if (name == shape.name) return &shape;
  return nullptr;
}

// One part of the file read into out: a top-level field (section "") or one entry of "texts",
// "composite" or "rows". The whole-file load below is these parts in order; the fuzz target
// reads one part at a time through the same function.
void ReadPart(Reader& reader, std::string_view section, const std::string& key, const json& value,
              LoadedLanguages& out, std::map<std::string, std::pair<LangText, LangText>, std::less<>>& pieces) {
  // A section name means that key is one entry of it. With section "" the key is a top-level
  // field, and for the three container fields the function calls itself once per entry with the
  // container's name as section.
  const std::string what = "entry " + Quoted(key);
  if (section == "texts") {
    if (!IsTextName(key)) reader.Fail("unknown entry " + Quoted(key));
    out.texts[key] = reader.Translations(value, what);
  } else if (section == "composite") {
    const CompositeDesc* desc = FindComposite(key);
    if (!desc) reader.Fail("unknown composite entry " + Quoted(key));
    if (!value.is_object()) reader.Fail(what + " must be an object of pieces");
    reader.RejectUnknown(value, "piece of " + what + ":", [&](const std::string& k) {
      return (k == "before" && desc->before) || (k == "after" && desc->after);
    });
    // Pieces are only stored here and joined in LoadLanguagesJson. A piece the entry does not have
    // stays an array of empty strings.
    auto& [before, after] = pieces[key];
    if (desc->before)
      before = reader.Translations(reader.Member(value, "before", "piece \"before\" of " + what),
                                   "piece \"before\" of " + what);
    if (desc->after)
      after = reader.Translations(reader.Member(value, "after", "piece \"after\" of " + what),
                                  "piece \"after\" of " + what);
  } else if (section == "rows") {
    const RowSpec* shape = FindRows(key);
    if (!shape) reader.Fail("unknown nested entry " + Quoted(key));
    // The count must match exactly, so each row number below the count declared in the header
    // exists once the table is built. A value that is not an array is reported as having "no
    // rows".
    if (!value.is_array() || value.size() != shape->rows)
      reader.Fail(what + " has " + (value.is_array() ? std::to_string(value.size()) : std::string("no")) +
                  " rows, expected " + std::to_string(shape->rows));
    LangRows& target = out.rows[key];
    // Reading the same entry into out again replaces its rows instead of appending to them.
    target.clear();
    for (std::size_t r = 0; r < shape->rows; ++r)
      target.push_back(reader.Translations(value.at(r), what + " row " + std::to_string(r)));
  } else if (key == "gameName") {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) reader.Fail("\"gameName\" must be a text");
    out.gameName = value.get<std::string>();
  } else if (key == "listLangShort") {
    // Changes the reader as well as out: the codes kept in it decide how the later parts are
    // matched to languages.
    reader.ReadCodes(value);
    out.listLangShort = reader.codes();
  } else if (key == "listLanguage") {
    out.listLanguage = reader.Translations(value, "\"listLanguage\"");
  } else if (key == "listSupport") {
    out.listSupport = reader.Flags(value, "\"listSupport\"");
  } else if (key == "texts" || key == "composite" || key == "rows") {
    static const char* const kind[] = {"\"texts\" must be an object of entries",
                                       "\"composite\" must be an object of entries",
                                       "\"rows\" must be an object of nested entries"};
    if (!value.is_object()) reader.Fail(kind[key == "texts" ? 0 : key == "composite" ? 1 : 2]);
    // Every entry the game has must be there; each one present is read as its part.
    auto need = [&](const char* name) {
      ReadPart(reader, key, name, reader.Member(value, name, "entry " + Quoted(name)), out, pieces);
    };
    // Unknown names are sought first, so a misspelt entry is reported under its wrong name and not
    // as a missing one.
    for (auto it = value.begin(); it != value.end(); ++it)
      if (key == "texts" ? !IsTextName(it.key()) : key == "composite" ? !FindComposite(it.key()) : !FindRows(it.key()))
        ReadPart(reader, key, it.key(), *it, out, pieces);  // names the unknown entry
    if (key == "texts")
      for (const char* name : kTextNames) need(name);
    else if (key == "composite")
      for (const CompositeDesc& desc : kCompositeDescs) need(desc.name);
    else
      for (const RowSpec& shape : kRowSpecs) need(shape.name);
  } else if (!key.starts_with("_")) {  // fields starting with "_" are notes for translators
    reader.Fail("unknown top-level field " + Quoted(key));
  }
}

}  // namespace

LoadedLanguages LoadLanguagesJson(const nlohmann::json& root, const std::string& path, int coinBonusInvite) {
  Reader reader(path);
  if (!root.is_object()) reader.Fail("must hold one JSON object");
  LoadedLanguages out;
  std::map<std::string, std::pair<LangText, LangText>, std::less<>> pieces;
  // Unknown top-level fields go through ReadPart just to reach its error, ahead of any complaint
  // about a missing field.
  for (auto it = root.begin(); it != root.end(); ++it) {
    static const std::set<std::string_view> known = {"gameName", "listLangShort", "listLanguage", "listSupport",
                                                     "texts",    "composite",     "rows"};
    if (!it.key().starts_with("_") && !known.count(it.key())) ReadPart(reader, "", it.key(), *it, out, pieces);
  }
  // In this order: the language codes come before everything that is given per language.
  ReadPart(reader, "", "gameName", reader.Member(root, "gameName", "\"gameName\""), out, pieces);
  for (const char* field : {"listLangShort", "listLanguage", "listSupport"})
    ReadPart(reader, "", field, reader.Member(root, field, Quoted(field)), out, pieces);
  ReadPart(reader, "", "texts", reader.Member(root, "texts", "the \"texts\" object"), out, pieces);
  ReadPart(reader, "", "composite", reader.Member(root, "composite", "the \"composite\" object"), out, pieces);

  const std::string coins = std::to_string(coinBonusInvite);
  // The composites join the plain entries in the same map, where the commit step looks for both.
  // References into a std::map stay valid while other keys are added, so the four can be taken one
  // after another.
  LangText& noteInvite = out.texts["menuNoteInvite"];
  LangText& inforDetail = out.texts["menuInforDetail"];
  LangText& inforEnd = out.texts["menuInforEnd"];
  LangText& notifiTitle = out.texts["notifiTitle"];
  for (int i = 0; i < kLanguageCount; ++i) {
    // With the pieces "Get " and " coins" and a reward of 300 this gives "Get 300 coins".
    noteInvite[i] = pieces["menuNoteInvite"].first[i] + coins + pieces["menuNoteInvite"].second[i];
    inforDetail[i] = out.gameName + pieces["menuInforDetail"].second[i];
    inforEnd[i] = pieces["menuInforEnd"].first[i] + out.gameName + pieces["menuInforEnd"].second[i];
    notifiTitle[i] = out.gameName;
  }

  ReadPart(reader, "", "rows", reader.Member(root, "rows", "the \"rows\" object"), out, pieces);
  return out;
}

void CheckLanguagesPart(const nlohmann::json& codes, const std::string& section, const std::string& key,
                        const nlohmann::json& value, const std::string& path) {
  // Reads the codes first, as a per-language value cannot be matched without them. What is read is
  // thrown away; the outcome is whether a TextTableError is thrown.
  Reader reader(path);
  reader.ReadCodes(codes);
  LoadedLanguages out;
  std::map<std::string, std::pair<LangText, LangText>, std::less<>> pieces;
  ReadPart(reader, section, key, value, out, pieces);
}

void AllLanguages::EnsureBuilt(int coinBonusInvite) {
  if (g_built) return;
  // Everything is read and checked before the first field is written: a failed build leaves
  // the table untouched.
  const LoadedLanguages loaded = Load(DataFilePath(), coinBonusInvite);
  gameName = loaded.gameName;
  listLangShort = loaded.listLangShort;
  listLanguage = loaded.listLanguage;
  listSupport = loaded.listSupport;
// The at() lookups find each name, because LoadLanguagesJson has either stored all plain,
// composite and row entries or thrown.
#define VELGRIM_LANG_COMMIT_TEXT(name) name = loaded.texts.at(#name);
#define VELGRIM_LANG_COMMIT_ROWS(name, count) name = loaded.rows.at(#name);
  VELGRIM_LANG_TEXTS(VELGRIM_LANG_COMMIT_TEXT)
  VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_COMMIT_TEXT)
  VELGRIM_LANG_ROWS(VELGRIM_LANG_COMMIT_ROWS)
#undef VELGRIM_LANG_COMMIT_TEXT
#undef VELGRIM_LANG_COMMIT_ROWS
  g_built = true;
}

bool AllLanguages::IsBuilt() { return g_built; }

std::string AllLanguages::DataFilePath() { return vg::AssetPath("texts/all_languages.json"); }

namespace {
// Falls back to the first language, not the nearest: both -1 and 11 give 0.
int ClampLanguage(int language) { return (language >= 0 && language < kLanguageCount) ? language : 0; }
}  // namespace

const std::string& AllLanguages::Text(const LangText& entry, int language) {
  // The caller may pass a static field that is still empty. Taking it by reference lets the build
  // fill it before it is indexed.
  EnsureBuilt();
  return entry[ClampLanguage(language)];
}

std::string_view AllLanguages::WithNumber(const LangText& entry, int language, long long number, char* out,
                                          size_t size) {
  if (!out || size == 0) return {};
  const std::string& text = Text(entry, language);
  // The longest 64-bit value, the minimum with its sign, takes 20 characters plus the terminator.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", number);
  // Only the first "?" is replaced; a later one stays in the text.
  const size_t mark = text.find('?');
  const std::string_view before = mark == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, mark);
  const std::string_view after = mark == std::string::npos ? std::string_view() : std::string_view(text).substr(mark + 1);
  size_t used = 0;
  bool full = false;  // once a part is cut, nothing after it is written
  auto put = [&](std::string_view part) {
    if (full) return;
    // A cut that would land on a UTF-8 continuation byte moves back to the start of that
    // character. "café" is 5 bytes; with room for 4, byte 4 is the second half of "é", so take
    // drops to 3 and "caf" is written.
    const size_t room = size - used;
    size_t take = part.size() < room ? part.size() : room;
    // Never half a character.
    while (take < part.size() && take > 0 && (static_cast<unsigned char>(part[take]) & 0xC0) == 0x80) --take;
    full = take < part.size();
    // An absent after part has a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (take > 0) std::memcpy(out + used, part.data(), take);
    used += take;
  };
  put(before);
  // "Win ? coins" with 5 becomes "Win 5 coins", while "Coins" becomes "Coins 5". An empty text
  // gets no leading space.
  if (mark == std::string::npos && !before.empty()) put(" ");
  put(std::string_view(digits, n > 0 ? static_cast<size_t>(n) : 0));
  put(after);
  // No terminating zero is written, so the length of the view is the only mark of where the text
  // ends.
  return {out, used};
}

const std::string& AllLanguages::Text(const LangRows& entry, std::size_t row, int language) {
  // Must come before the row check: until the build the entry has no rows, and a valid row would
  // be refused.
  EnsureBuilt();
  if (row >= entry.size())
    throw std::out_of_range("nested text row " + std::to_string(row) + " of " + std::to_string(entry.size()));
  return entry[row][ClampLanguage(language)];
}

vg::FontRef AllLanguages::FontTitle(int language) {
  EnsureBuilt();
  const int i = ClampLanguage(language);
  // The fallback is decided per language, so a list shorter than the language count still serves
  // the indexes it covers.
  if (static_cast<std::size_t>(i) < listFontLangA.size()) return listFontLangA[i];
  return vg::FontRef{"title", listLangShort[i]};
}

vg::FontRef AllLanguages::FontBody(int language) {
  EnsureBuilt();
  const int i = ClampLanguage(language);
  if (static_cast<std::size_t>(i) < listFontLangB.size()) return listFontLangB[i];
  return vg::FontRef{"body", listLangShort[i]};
}

vg::TextureId AllLanguages::IconLang(int language) {
  // Needs nothing from the text file, so unlike the font lookups it does not trigger the build.
  const int i = ClampLanguage(language);
  return static_cast<std::size_t>(i) < listIconLang.size() ? listIconLang[i] : vg::kNoTexture;
}

std::vector<vg::FontRef> AllLanguages::DefaultFontList(std::string_view family) {
  EnsureBuilt();
  std::vector<vg::FontRef> out;
  out.reserve(kLanguageCount);
  for (const std::string& code : listLangShort) out.push_back(vg::FontRef{std::string(family), code});
  return out;
}

// The match is exact, including case. A -1 passed on to a lookup is read there as language 0.
int AllLanguages::IndexOfCode(std::string_view code) {
  EnsureBuilt();
  for (int i = 0; i < kLanguageCount; ++i)
    if (listLangShort[i] == code) return i;
  return -1;
}

// Points at the live static fields and does not build the table, so before EnsureBuilt the texts
// seen through it are empty. Composite entries follow the plain ones.
std::vector<std::pair<std::string_view, const LangText*>> AllLanguages::TextEntries() {
  return {
#define VELGRIM_LANG_ENTRY(name) {#name, &name},
      VELGRIM_LANG_TEXTS(VELGRIM_LANG_ENTRY) VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_ENTRY)
#undef VELGRIM_LANG_ENTRY
  };
}

// As with TextEntries the pointers lead to the live fields; before the build each entry has zero
// rows.
std::vector<std::pair<std::string_view, const LangRows*>> AllLanguages::RowEntries() {
  return {
#define VELGRIM_LANG_ROW_ENTRY(name, count) {#name, &name},
      VELGRIM_LANG_ROWS(VELGRIM_LANG_ROW_ENTRY)
#undef VELGRIM_LANG_ROW_ENTRY
  };
}

}  // namespace velgrim
