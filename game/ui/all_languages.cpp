#include "game/ui/all_languages.h"

#include <cstdio>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#ifndef VELGRIM_ASSETS_DIR
#error "VELGRIM_ASSETS_DIR must name the asset folder (engine/CMakeLists.txt sets it)"
#endif

namespace velgrim {

std::string AllLanguages::gameName;
std::vector<vg::TextureId> AllLanguages::listIconLang;
std::vector<vg::FontRef> AllLanguages::listFontLangA;
std::vector<vg::FontRef> AllLanguages::listFontLangB;
std::array<bool, kLanguageCount> AllLanguages::listSupport{};
LangText AllLanguages::listLanguage;
LangText AllLanguages::listLangShort;

#define VELGRIM_LANG_DEFINE_TEXT(name) LangText AllLanguages::name;
#define VELGRIM_LANG_DEFINE_ROWS(name, count) LangRows AllLanguages::name;
VELGRIM_LANG_TEXTS(VELGRIM_LANG_DEFINE_TEXT)
VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_DEFINE_TEXT)
VELGRIM_LANG_ROWS(VELGRIM_LANG_DEFINE_ROWS)
#undef VELGRIM_LANG_DEFINE_TEXT
#undef VELGRIM_LANG_DEFINE_ROWS

namespace {

using nlohmann::json;

bool g_built = false;

struct RowSpec {
  const char* name;
  std::size_t rows;
};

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
  bool before;
  bool after;
};
constexpr CompositeDesc kCompositeDescs[] = {
    {"menuNoteInvite", true, true},   // before + coinBonusInvite + after
    {"menuInforDetail", false, true}, // gameName + after
    {"menuInforEnd", true, true},     // before + gameName + after
};

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

// Walks the parsed file and turns every shape problem into one message naming the entry.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw TextTableError("texts file " + path_ + ": " + what);
  }

  json Parse() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) Fail("cannot be opened (the game needs its texts; set VELGRIM_ASSETS to the asset folder)");
    try {
      return json::parse(in);
    } catch (const json::exception& e) {
      Fail(std::string("is not valid JSON: ") + e.what());
    }
  }

  const json& Member(const json& object, std::string_view key, const std::string& what) const {
    auto it = object.find(key);
    if (it == object.end()) Fail(what + " is missing");
    return *it;
  }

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
    std::string missing, unknown;
    for (const std::string& code : codes_)
      if (!value.contains(code)) missing += (missing.empty() ? "" : ", ") + code;
    for (auto it = value.begin(); it != value.end(); ++it)
      if (IndexOf(it.key()) < 0) unknown += (unknown.empty() ? "" : ", ") + it.key();
    if (!missing.empty() || !unknown.empty()) {
      std::string msg = what + " has " + std::to_string(value.size()) + " translations, expected " +
                        std::to_string(kLanguageCount);
      if (!missing.empty()) msg += "; missing " + missing;
      if (!unknown.empty()) msg += "; unknown language " + unknown;
      Fail(msg);
    }
    for (int i = 0; i < kLanguageCount; ++i) check(i, value.at(codes_[i]));
  }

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
  int IndexOf(std::string_view code) const {
    for (int i = 0; i < kLanguageCount; ++i)
      if (codes_[i] == code) return i;
    return -1;
  }

  std::string path_;
  LangText codes_;
};

bool IsTextName(std::string_view name) {
  for (const char* n : kTextNames)
    if (name == n) return true;
  return false;
}

}  // namespace

LoadedLanguages AllLanguages::Load(const std::string& path, int coinBonusInvite) {
  Reader reader(path);
  const json root = reader.Parse();
  if (!root.is_object()) reader.Fail("must hold one JSON object");
  reader.RejectUnknown(root, "top-level field", [](const std::string& key) {
    // Fields starting with "_" are notes for translators.
    return key.starts_with("_") || key == "gameName" || key == "listLangShort" || key == "listLanguage" ||
           key == "listSupport" || key == "texts" || key == "composite" || key == "rows";
  });

  LoadedLanguages out;
  const json& name = reader.Member(root, "gameName", "\"gameName\"");
  if (!name.is_string() || name.get_ref<const std::string&>().empty()) reader.Fail("\"gameName\" must be a text");
  out.gameName = name.get<std::string>();
  reader.ReadCodes(reader.Member(root, "listLangShort", "\"listLangShort\""));
  out.listLangShort = reader.codes();
  out.listLanguage = reader.Translations(reader.Member(root, "listLanguage", "\"listLanguage\""), "\"listLanguage\"");
  out.listSupport = reader.Flags(reader.Member(root, "listSupport", "\"listSupport\""), "\"listSupport\"");

  const json& texts = reader.Member(root, "texts", "the \"texts\" object");
  if (!texts.is_object()) reader.Fail("\"texts\" must be an object of entries");
  reader.RejectUnknown(texts, "entry", [](const std::string& key) { return IsTextName(key); });
  for (const char* entry : kTextNames) {
    const std::string what = "entry " + Quoted(entry);
    out.texts[entry] = reader.Translations(reader.Member(texts, entry, what), what);
  }

  const json& composite = reader.Member(root, "composite", "the \"composite\" object");
  if (!composite.is_object()) reader.Fail("\"composite\" must be an object of entries");
  reader.RejectUnknown(composite, "composite entry", [](const std::string& key) {
    for (const CompositeDesc& desc : kCompositeDescs)
      if (key == desc.name) return true;
    return false;
  });
  std::map<std::string, std::pair<LangText, LangText>, std::less<>> pieces;
  for (const CompositeDesc& desc : kCompositeDescs) {
    const std::string what = "entry " + Quoted(desc.name);
    const json& entry = reader.Member(composite, desc.name, what);
    if (!entry.is_object()) reader.Fail(what + " must be an object of pieces");
    reader.RejectUnknown(entry, "piece of " + what + ":", [&](const std::string& key) {
      return (key == "before" && desc.before) || (key == "after" && desc.after);
    });
    auto& [before, after] = pieces[desc.name];
    if (desc.before) before = reader.Translations(reader.Member(entry, "before", "piece \"before\" of " + what),
                                                  "piece \"before\" of " + what);
    if (desc.after) after = reader.Translations(reader.Member(entry, "after", "piece \"after\" of " + what),
                                                "piece \"after\" of " + what);
  }
  const std::string coins = std::to_string(coinBonusInvite);
  LangText& noteInvite = out.texts["menuNoteInvite"];
  LangText& inforDetail = out.texts["menuInforDetail"];
  LangText& inforEnd = out.texts["menuInforEnd"];
  LangText& notifiTitle = out.texts["notifiTitle"];
  for (int i = 0; i < kLanguageCount; ++i) {
    noteInvite[i] = pieces["menuNoteInvite"].first[i] + coins + pieces["menuNoteInvite"].second[i];
    inforDetail[i] = out.gameName + pieces["menuInforDetail"].second[i];
    inforEnd[i] = pieces["menuInforEnd"].first[i] + out.gameName + pieces["menuInforEnd"].second[i];
    notifiTitle[i] = out.gameName;
  }

  const json& rows = reader.Member(root, "rows", "the \"rows\" object");
  if (!rows.is_object()) reader.Fail("\"rows\" must be an object of nested entries");
  reader.RejectUnknown(rows, "nested entry", [](const std::string& key) {
    for (const RowSpec& desc : kRowSpecs)
      if (key == desc.name) return true;
    return false;
  });
  for (const RowSpec& desc : kRowSpecs) {
    const std::string what = "entry " + Quoted(desc.name);
    const json& list = reader.Member(rows, desc.name, what);
    if (!list.is_array() || list.size() != desc.rows)
      reader.Fail(what + " has " + (list.is_array() ? std::to_string(list.size()) : std::string("no")) +
                  " rows, expected " + std::to_string(desc.rows));
    LangRows& target = out.rows[desc.name];
    for (std::size_t r = 0; r < desc.rows; ++r)
      target.push_back(reader.Translations(list.at(r), what + " row " + std::to_string(r)));
  }
  return out;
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

std::string AllLanguages::DataFilePath() {
  const char* env = std::getenv("VELGRIM_ASSETS");
  const std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : VELGRIM_ASSETS_DIR;
  return (dir / "texts" / "all_languages.json").string();
}

namespace {
int ClampLanguage(int language) { return (language >= 0 && language < kLanguageCount) ? language : 0; }
}  // namespace

const std::string& AllLanguages::Text(const LangText& entry, int language) {
  EnsureBuilt();
  return entry[ClampLanguage(language)];
}

std::string_view AllLanguages::WithNumber(const LangText& entry, int language, long long number, char* out,
                                          size_t size) {
  if (!out || size == 0) return {};
  const std::string& text = Text(entry, language);
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", number);
  const size_t mark = text.find('?');
  const std::string_view before = mark == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, mark);
  const std::string_view after = mark == std::string::npos ? std::string_view() : std::string_view(text).substr(mark + 1);
  size_t used = 0;
  bool full = false;  // once a part is cut, nothing after it is written
  auto put = [&](std::string_view part) {
    if (full) return;
    const size_t room = size - used;
    size_t take = part.size() < room ? part.size() : room;
    // Never half a character.
    while (take < part.size() && take > 0 && (static_cast<unsigned char>(part[take]) & 0xC0) == 0x80) --take;
    full = take < part.size();
    if (take > 0) std::memcpy(out + used, part.data(), take);
    used += take;
  };
  put(before);
  if (mark == std::string::npos && !before.empty()) put(" ");
  put(std::string_view(digits, n > 0 ? static_cast<size_t>(n) : 0));
  put(after);
  return {out, used};
}

const std::string& AllLanguages::Text(const LangRows& entry, std::size_t row, int language) {
  EnsureBuilt();
  if (row >= entry.size())
    throw std::out_of_range("nested text row " + std::to_string(row) + " of " + std::to_string(entry.size()));
  return entry[row][ClampLanguage(language)];
}

vg::FontRef AllLanguages::FontTitle(int language) {
  EnsureBuilt();
  const int i = ClampLanguage(language);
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

int AllLanguages::IndexOfCode(std::string_view code) {
  EnsureBuilt();
  for (int i = 0; i < kLanguageCount; ++i)
    if (listLangShort[i] == code) return i;
  return -1;
}

std::vector<std::pair<std::string_view, const LangText*>> AllLanguages::TextEntries() {
  return {
#define VELGRIM_LANG_ENTRY(name) {#name, &name},
      VELGRIM_LANG_TEXTS(VELGRIM_LANG_ENTRY) VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_ENTRY)
#undef VELGRIM_LANG_ENTRY
  };
}

std::vector<std::pair<std::string_view, const LangRows*>> AllLanguages::RowEntries() {
  return {
#define VELGRIM_LANG_ROW_ENTRY(name, count) {#name, &name},
      VELGRIM_LANG_ROWS(VELGRIM_LANG_ROW_ENTRY)
#undef VELGRIM_LANG_ROW_ENTRY
  };
}

}  // namespace velgrim
