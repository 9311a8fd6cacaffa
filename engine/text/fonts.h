#pragma once
// Font faces behind the text engine: where the files are, the faces loaded from them,
// and the per-language fallback chains. Internal to engine/text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace vg::text {

// The languages the game ships, in its own order, plus a catch-all for other tags.
enum class Lang : uint8_t { EN, RU, FR, DE, ES, PT, SA, JP, KR, CN, VN, Other };
constexpr int kLangCount = 12;

// Which fallback chain a language uses: its first face decides the look of shared characters.
enum class ChainKind : uint8_t { Latin, Arabic, CjkJP, CjkKR, CjkSC, CjkTC, CjkHK };
constexpr int kChainKinds = 7;

struct LangInfo {
  Lang lang = Lang::Other;
  ChainKind chain = ChainKind::Latin;
  hb_language_t hbLang = nullptr;
  hb_script_t defaultScript = HB_SCRIPT_LATIN;
  bool rightToLeft = false;  // paragraphs take this base direction
};

// Game codes (EN ... VN, any case) first, then BCP-47 tags ("ar", "ja-JP", "zh-Hant").
LangInfo ResolveLanguage(std::string_view code);

struct Face {
  std::string family;   // as requested ("Noto Sans CJK JP")
  std::string path;
  int index = 0;
  bool bold = false;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;  // scaled to font units
  FT_Face ft = nullptr;
  float upem = 1000;
  float ascender = 0.9f, descender = 0.25f, lineGap = 0;  // in em; descender positive
  int ftPixelSize = 0;  // size last set on ft

  bool Has(uint32_t cp) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(hbFont, cp, &g) && g != 0;
  }
};

class FontSet {
 public:
  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet();

  // Locates and opens every face; false with the missing files named when a required one is absent.
  bool Load(std::string* error);
  size_t faceCount() const { return faces_.size(); }
  bool loaded() const { return loaded_; }

  // Fallback chain (face numbers, best first) for a language and weight.
  const std::vector<uint16_t>& Chain(const LangInfo& lang, bool bold) const;
  Face& face(uint16_t i) { return faces_[i]; }
  const Face& face(uint16_t i) const { return faces_[i]; }
  FT_Library library() const { return ft_; }

 private:
  struct Blob {
    std::string path;
    hb_blob_t* blob = nullptr;
  };
  hb_blob_t* BlobFor(const std::string& path);

  FT_Library ft_ = nullptr;
  std::vector<Blob> blobs_;
  std::vector<Face> faces_;
  std::vector<uint16_t> chains_[kChainKinds][2];  // [kind][bold]
  bool loaded_ = false;
};

}  // namespace vg::text
