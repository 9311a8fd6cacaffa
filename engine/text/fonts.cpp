#include "engine/text/fonts.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <hb-ot.h>

#include "engine/core/log.h"

namespace vg::text {

namespace {

// tolower is undefined for negative values, so the byte goes through unsigned char first.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Expects a tag that is already lower case. The prefix must end the tag or be followed by a
// separator: "zh-hant" and "zh_tw" match "zh", while "zha" does not. A tag shorter than lang fails
// the compare, so tag[n] is read only when it is in range.
bool StartsWithTag(const std::string& tag, const char* lang) {
  size_t n = std::strlen(lang);
  return tag.compare(0, n, lang) == 0 && (tag.size() == n || tag[n] == '-' || tag[n] == '_');
}

// Debian's file for each face we use; fontconfig is asked when the file is not there.
struct FaceDesc {
  const char* family;
  bool bold;
  // Without a leading slash, SpecPath takes it as relative to kNoto.
  const char* path;
  // Face number inside the file. The CJK rows share one collection per weight, where 0 to 4 select
  // JP, KR, SC, TC and HK.
  int index;
  bool required;
  const char* package;
};

constexpr const char* kNoto = "/usr/share/fonts/truetype/noto/";
constexpr const char* kCjkRegular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kCjkBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

// Order matters: a bold desc follows its regular one, so a missing bold face can borrow it.
enum SpecId {
  kSans, kSansBold, kArabic, kArabicBold,
  kJP, kJPBold, kKR, kKRBold, kSC, kSCBold, kTC, kTCBold, kHK, kHKBold,
  kDejaVu, kDejaVuBold, kSpecCount
};

// Indexed by SpecId, so rows and enumerators must stay in the same order, with the bold row
// directly after its regular one. The first row is a regular face, which keeps the s - 1 in Load
// in range.
const FaceDesc kSpecs[kSpecCount] = {
    {"Noto Sans", false, "NotoSans-Regular.ttf", 0, true, "fonts-noto-core"},
    {"Noto Sans", true, "NotoSans-Bold.ttf", 0, false, "fonts-noto-core"},
    {"Noto Sans Arabic", false, "NotoSansArabic-Regular.ttf", 0, true, "fonts-noto-core"},
    {"Noto Sans Arabic", true, "NotoSansArabic-Bold.ttf", 0, false, "fonts-noto-core"},
    {"Noto Sans CJK JP", false, kCjkRegular, 0, true, "fonts-noto-cjk"},
    {"Noto Sans CJK JP", true, kCjkBold, 0, false, "fonts-noto-cjk"},
    {"Noto Sans CJK KR", false, kCjkRegular, 1, true, "fonts-noto-cjk"},
    {"Noto Sans CJK KR", true, kCjkBold, 1, false, "fonts-noto-cjk"},
    {"Noto Sans CJK SC", false, kCjkRegular, 2, true, "fonts-noto-cjk"},
    {"Noto Sans CJK SC", true, kCjkBold, 2, false, "fonts-noto-cjk"},
    {"Noto Sans CJK TC", false, kCjkRegular, 3, false, "fonts-noto-cjk"},
    {"Noto Sans CJK TC", true, kCjkBold, 3, false, "fonts-noto-cjk"},
    {"Noto Sans CJK HK", false, kCjkRegular, 4, false, "fonts-noto-cjk"},
    {"Noto Sans CJK HK", true, kCjkBold, 4, false, "fonts-noto-cjk"},
    {"DejaVu Sans", false, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, false, "fonts-dejavu-core"},
    {"DejaVu Sans", true, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, false, "fonts-dejavu-core"},
};

std::string SpecPath(const FaceDesc& s) {
  if (s.path[0] == '/') return s.path;
  return std::string(kNoto) + s.path;
}

bool FileReadable(const std::string& p) { return ::access(p.c_str(), R_OK) == 0; }

// Asks fontconfig for a family and weight; accepts the answer only when it really is that family
// (fontconfig always answers with something).
bool MatchWithFontconfig(const FaceDesc& desc, std::string& path, int& index) {
  // path and index are written only on success, so the caller's values survive a failed match.
  if (!FcInit()) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(desc.family));
  FcPatternAddInteger(pat, FC_WEIGHT, desc.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has been through both substitutions; they apply the user's
  // configuration and fill in the defaults.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  bool ok = false;
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int idx = 0, weight = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        Lower(reinterpret_cast<const char*>(family)) == Lower(desc.family)) {
      FcPatternGetInteger(match, FC_INDEX, 0, &idx);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      // The weight must fall on the requested side of FC_WEIGHT_BOLD: a regular request takes
      // anything lighter than bold, a bold one takes bold or heavier. Without this a regular file
      // could pass for the bold face and Load would not warn about it.
      bool boldEnough = (weight >= FC_WEIGHT_BOLD) == desc.bold;
      if (boldEnough) {
        // The string belongs to match, so it is copied before FcPatternDestroy below.
        path = reinterpret_cast<const char*>(file);
        index = idx;
        ok = true;
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return ok;
}

}  // namespace

// Tries the whole code against the game's own list, then its first subtag against kTags. The order
// matters because a game code need not be a language tag: "sa" selects Arabic here and is shaped
// as "ar", and "cn" is shaped as "zh-Hans".
LangInfo ResolveLanguage(std::string_view code) {
  LangInfo li;
  std::string c = Lower(code);
  struct GameLang { const char* code; Lang lang; ChainKind chain; const char* tag; hb_script_t script; bool rtl; };
  static const GameLang kGame[] = {
      {"en", Lang::EN, ChainKind::Latin, "en", HB_SCRIPT_LATIN, false},
      {"ru", Lang::RU, ChainKind::Latin, "ru", HB_SCRIPT_CYRILLIC, false},
      {"fr", Lang::FR, ChainKind::Latin, "fr", HB_SCRIPT_LATIN, false},
      {"de", Lang::DE, ChainKind::Latin, "de", HB_SCRIPT_LATIN, false},
      {"es", Lang::ES, ChainKind::Latin, "es", HB_SCRIPT_LATIN, false},
      {"pt", Lang::PT, ChainKind::Latin, "pt", HB_SCRIPT_LATIN, false},
      {"sa", Lang::SA, ChainKind::Arabic, "ar", HB_SCRIPT_ARABIC, true},
      {"jp", Lang::JP, ChainKind::CjkJP, "ja", HB_SCRIPT_HAN, false},
      {"kr", Lang::KR, ChainKind::CjkKR, "ko", HB_SCRIPT_HANGUL, false},
      {"cn", Lang::CN, ChainKind::CjkSC, "zh-Hans", HB_SCRIPT_HAN, false},
      {"vn", Lang::VN, ChainKind::Latin, "vi", HB_SCRIPT_LATIN, false},
  };
  // Game codes must match completely, so "en-GB" falls through to the tags below and keeps its
  // region for shaping.
  for (const GameLang& g : kGame) {
    if (c == g.code) {
      li.lang = g.lang;
      li.chain = g.chain;
      li.hbLang = hb_language_from_string(g.tag, -1);
      li.defaultScript = g.script;
      li.rightToLeft = g.rtl;
      return li;
    }
  }
  // A BCP-47 tag: map the languages we know onto their chains, keep the tag for shaping.
  li.hbLang = hb_language_from_string(c.empty() ? "en" : c.c_str(), -1);
  struct TagLang { const char* tag; Lang lang; ChainKind chain; hb_script_t script; bool rtl; };
  static const TagLang kTags[] = {
      {"en", Lang::EN, ChainKind::Latin, HB_SCRIPT_LATIN, false},
      {"ru", Lang::RU, ChainKind::Latin, HB_SCRIPT_CYRILLIC, false},
      {"fr", Lang::FR, ChainKind::Latin, HB_SCRIPT_LATIN, false},
      {"de", Lang::DE, ChainKind::Latin, HB_SCRIPT_LATIN, false},
      {"es", Lang::ES, ChainKind::Latin, HB_SCRIPT_LATIN, false},
      {"pt", Lang::PT, ChainKind::Latin, HB_SCRIPT_LATIN, false},
      {"ar", Lang::SA, ChainKind::Arabic, HB_SCRIPT_ARABIC, true},
      {"ja", Lang::JP, ChainKind::CjkJP, HB_SCRIPT_HAN, false},
      {"ko", Lang::KR, ChainKind::CjkKR, HB_SCRIPT_HANGUL, false},
      {"zh", Lang::CN, ChainKind::CjkSC, HB_SCRIPT_HAN, false},
      {"vi", Lang::VN, ChainKind::Latin, HB_SCRIPT_LATIN, false},
  };
  for (const TagLang& t : kTags) {
    // c was lowered above, as StartsWithTag requires.
    if (!StartsWithTag(c, t.tag)) continue;
    li.lang = t.lang;
    li.chain = t.chain;
    li.defaultScript = t.script;
    li.rightToLeft = t.rtl;
    if (t.lang == Lang::CN) {
      // Hong Kong and Macau are tested before the general traditional case, so "zh-hant-hk" gets
      // CjkHK, "zh-hant" and "zh-tw" get CjkTC, and plain "zh" stays on CjkSC.
      if (c.find("hk") != std::string::npos || c.find("mo") != std::string::npos) li.chain = ChainKind::CjkHK;
      else if (c.find("hant") != std::string::npos || c.find("tw") != std::string::npos) li.chain = ChainKind::CjkTC;
    }
    return li;
  }
  // An unlisted language, such as "it", keeps the LangInfo defaults (Other, Latin chain, left to
  // right), but HarfBuzz still receives its own tag.
  return li;
}

FontSet::~FontSet() {
  // Fonts go before the faces they were made from. The FreeType faces read straight from the
  // blobs' memory, so they are closed before the blobs are released, and the library goes last.
  for (Face& f : faces_) {
    if (f.hbFont) hb_font_destroy(f.hbFont);
    if (f.hbFace) hb_face_destroy(f.hbFace);
    if (f.ft) FT_Done_Face(f.ft);
  }
  for (Blob& b : blobs_) hb_blob_destroy(b.blob);
  if (ft_) FT_Done_FreeType(ft_);
}

// Hands out one blob per path, so the five CJK families of a weight share a single mapping of
// their collection. FontSet owns the blob; callers must not destroy it. Returns nullptr when the
// file cannot be read, and does not record the failure.
hb_blob_t* FontSet::BlobFor(const std::string& path) {
  for (Blob& b : blobs_)
    if (b.path == path) return b.blob;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return nullptr;
  blobs_.push_back({path, blob});
  return blob;
}

// Does nothing once loaded. Missing required faces are gathered over the whole loop, so the error
// names them together, and the chains are built only after that check has passed.
bool FontSet::Load(std::string* error) {
  if (loaded_) return true;
  if (!ft_ && FT_Init_FreeType(&ft_) != 0) {
    if (error) *error = "text: FreeType failed to start";
    return false;
  }
  // A face opened from the blob HarfBuzz maps, so both libraries share one mapping of each file.
  auto open = [&](const FaceDesc& desc, const std::string& path, int index, Face& out) -> bool {
    // out is not touched until the checks have passed, so the caller can try again with the same
    // Face and another path.
    if (!FileReadable(path)) return false;
    hb_blob_t* blob = BlobFor(path);
    if (!blob) return false;
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    FT_Face ft = nullptr;
    // FreeType does not copy this memory; the blob kept in blobs_ has to outlive ft.
    if (FT_New_Memory_Face(ft_, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(len), index, &ft) != 0)
      return false;
    // Confirms that the index really selects the wanted family, since a collection may order its
    // faces differently. Bitmap-only faces are refused because glyphs are rendered at arbitrary
    // pixel sizes.
    if (!ft->family_name || Lower(ft->family_name) != Lower(desc.family) || !FT_IS_SCALABLE(ft)) {
      FT_Done_Face(ft);
      return false;
    }
    out.family = desc.family;
    out.path = path;
    out.index = index;
    out.bold = desc.bold;
    out.ft = ft;
    out.hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    out.hbFont = hb_font_create(out.hbFace);
    out.upem = static_cast<float>(hb_face_get_upem(out.hbFace));
    hb_font_extents_t ext{};
    // Metrics are stored in em so they scale with any pixel size. HarfBuzz gives the descender as
    // a negative number, hence the sign change: -250 at 1000 units per em becomes 0.25. If the
    // font has no extents, the defaults in Face stay.
    if (hb_font_get_h_extents(out.hbFont, &ext)) {
      out.ascender = static_cast<float>(ext.ascender) / out.upem;
      out.descender = static_cast<float>(-ext.descender) / out.upem;
      out.lineGap = static_cast<float>(ext.line_gap) / out.upem;
    }
    return true;
  };

  int faceOfSpec[kSpecCount];
  std::string missing;
  for (int s = 0; s < kSpecCount; ++s) {
    const FaceDesc& desc = kSpecs[s];
    faceOfSpec[s] = -1;
    Face f;
    bool ok = open(desc, SpecPath(desc), desc.index, f);
    if (!ok) {
      std::string path;
      int index = 0;
      ok = MatchWithFontconfig(desc, path, index) && open(desc, path, index, f);
    }
    if (ok) {
      faceOfSpec[s] = static_cast<int>(faces_.size());
      faces_.push_back(std::move(f));
      continue;
    }
    // The regular spec was handled one step earlier, so its slot is final here. The bold spec then
    // points to the same face number, and no second Face is opened.
    if (desc.bold && faceOfSpec[s - 1] >= 0) {
      faceOfSpec[s] = faceOfSpec[s - 1];  // titles fall back to the regular weight
      LogWarn("text", std::string("no bold face for ") + desc.family + ", titles use the regular one");
    } else if (desc.required) {
      missing += std::string(missing.empty() ? "" : "; ") + desc.family + (desc.bold ? " Bold" : "") + " (" +
                 SpecPath(desc) + ", Debian package " + desc.package + ")";
    }
  }
  if (!missing.empty()) {
    if (error) *error = "text: missing fonts: " + missing;
    return false;
  }
  // Traditional Chinese faces stand in for each other, then simplified.
  for (int s : {kTC, kTCBold, kHK, kHKBold}) {
    if (faceOfSpec[s] >= 0) continue;
    // The HK entries sit two after the TC ones in SpecId, so s + 2 and s - 2 switch region and
    // keep the weight. With both regions absent, TC takes the SC face, and HK then finds that
    // through TC.
    int alt = (s == kTC || s == kTCBold) ? s + 2 : s - 2;
    faceOfSpec[s] = faceOfSpec[alt] >= 0 ? faceOfSpec[alt] : faceOfSpec[s == kTC || s == kHK ? kSC : kSCBold];
  }
  if (faceOfSpec[kDejaVu] < 0) LogWarn("text", "DejaVu Sans not found; the last fallback face is missing");

  auto chain = [&](std::initializer_list<int> descs) {
    std::vector<uint16_t> c;
    for (int s : descs) {
      int f = faceOfSpec[s];
      if (f >= 0 && std::find(c.begin(), c.end(), static_cast<uint16_t>(f)) == c.end())
        c.push_back(static_cast<uint16_t>(f));
    }
    return c;
  };
  for (int b = 0; b < 2; ++b) {
    int B = b;  // bold descs sit right after their regular ones
    // Must list the regions in the order of ChainKind from CjkJP on, because the loop below adds k
    // to that value.
    int cjk[5] = {kJP + B, kKR + B, kSC + B, kTC + B, kHK + B};
    chains_[static_cast<int>(ChainKind::Latin)][b] = chain({kSans + B, kArabic + B, kJP + B, kDejaVu + B});
    chains_[static_cast<int>(ChainKind::Arabic)][b] = chain({kArabic + B, kSans + B, kJP + B, kDejaVu + B});
    for (int k = 0; k < 5; ++k)
      chains_[static_cast<int>(ChainKind::CjkJP) + k][b] = chain({cjk[k], kSans + B, kArabic + B, kDejaVu + B});
  }
  loaded_ = true;
  return true;
}

// Before Load succeeds the chain is empty, so callers must check before taking front().
const std::vector<uint16_t>& FontSet::Chain(const LangInfo& lang, bool bold) const {
  return chains_[static_cast<int>(lang.chain)][bold ? 1 : 0];
}

}  // namespace vg::text
