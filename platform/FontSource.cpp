/*
 * Lists the installed TrueType faces through fontconfig once and caches them as records sorted by
 * family, width, weight, slant, file and index. Chosen faces are opened with FreeType to answer
 * metric, glyph and table queries. A family lookup first tries the name itself, then each alias
 * from the fixed table in order, matching any of a face's family names regardless of ASCII case.
 * TFontConfigSource owns the FreeType library, the fontconfig configuration and each record's
 * copied charset until Forget runs, while each TFreeTypeFont owns its FT_Face. Rescan drops the
 * list and the configuration so the next query reloads both.
 */
#include "platform/FontSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "platform/Exception.h"
#include "platform/SfntFile.h"

namespace velmora {

namespace {

// Only a-z change; bytes of UTF-8 names pass through untouched, so non-ASCII names must match
// exactly.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// Windows face names mapped to free faces with the same metrics where such
// exist (Liberation, Carlito, Caladea), else to faces of the same kind.
const std::map<std::string, std::vector<std::string>>& AliasTable() {
  // Built once on the first call; each entry that names one of these shared lists gets its own
  // copy of it.
  static const std::vector<std::string> sans = {"DejaVu Sans", "Liberation Sans"};
  static const std::vector<std::string> serif = {"Liberation Serif", "DejaVu Serif"};
  static const std::vector<std::string> mono = {"Liberation Mono", "DejaVu Sans Mono"};
  static const std::vector<std::string> cjk = {"WenQuanYi Micro Hei", "Droid Sans Fallback"};
  static const std::map<std::string, std::vector<std::string>> table = {
      {"ARIAL", {"Liberation Sans", "Arimo", "DejaVu Sans"}},
      {"ARIAL NARROW", {"Liberation Sans Narrow", "Liberation Sans", "DejaVu Sans Condensed"}},
      {"ARIAL BLACK", {"Liberation Sans", "DejaVu Sans"}},
      {"ARIAL UNICODE MS", {"DejaVu Sans", "WenQuanYi Micro Hei", "Droid Sans Fallback"}},
      {"TIMES NEW ROMAN", {"Liberation Serif", "Tinos", "DejaVu Serif"}},
      {"COURIER NEW", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"}},
      {"TAHOMA", sans},
      {"MS SANS SERIF", sans},
      {"MICROSOFT SANS SERIF", sans},
      {"MS SHELL DLG", sans},
      {"MS SHELL DLG 2", sans},
      {"SYSTEM", sans},
      {"VERDANA", sans},
      {"SEGOE UI", sans},
      {"SEGOE UI SYMBOL", sans},
      {"LUCIDA SANS UNICODE", sans},
      {"LUCIDA GRANDE", sans},
      {"TREBUCHET MS", sans},
      {"CENTURY GOTHIC", sans},
      {"FRANKLIN GOTHIC MEDIUM", sans},
      {"COMIC SANS MS", sans},
      {"IMPACT", sans},
      {"CALIBRI", {"Carlito", "Liberation Sans", "DejaVu Sans"}},
      {"CAMBRIA", {"Caladea", "Liberation Serif", "DejaVu Serif"}},
      {"MS SERIF", serif},
      {"GEORGIA", {"Gelasio", "Liberation Serif", "DejaVu Serif"}},
      {"BOOK ANTIQUA", serif},
      {"PALATINO LINOTYPE", serif},
      {"GARAMOND", serif},
      {"CENTURY", serif},
      {"CONSOLAS", mono},
      {"LUCIDA CONSOLE", mono},
      {"FIXEDSYS", mono},
      {"TERMINAL", mono},
      // Symbol and the dingbat faces have no free twin with the same codes;
      // the faces below at least hold Greek, mathematical and dingbat glyphs.
      {"SYMBOL", {"OpenSymbol", "DejaVu Sans"}},
      {"WINGDINGS", {"OpenSymbol", "DejaVu Sans"}},
      {"WINGDINGS 2", {"OpenSymbol", "DejaVu Sans"}},
      {"WINGDINGS 3", {"OpenSymbol", "DejaVu Sans"}},
      {"WEBDINGS", {"OpenSymbol", "DejaVu Sans"}},
      {"SIMSUN", cjk},
      {"NSIMSUN", cjk},
      {"SIMHEI", cjk},
      {"MICROSOFT YAHEI", cjk},
      {"MINGLIU", cjk},
      {"PMINGLIU", cjk},
      {"MICROSOFT JHENGHEI", cjk},
      {"MS GOTHIC", cjk},
      {"MS PGOTHIC", cjk},
      {"MS UI GOTHIC", cjk},
      {"MS MINCHO", cjk},
      {"MS PMINCHO", cjk},
      {"MEIRYO", cjk},
      {"YU GOTHIC", cjk},
      {"GULIM", cjk},
      {"DOTUM", cjk},
      {"BATANG", cjk},
      {"MALGUN GOTHIC", cjk},
      {"\xE5\xAE\x8B\xE4\xBD\x93", cjk}, // SimSun's Chinese name
      {"\xE9\xBB\x91\xE4\xBD\x93", cjk}, // SimHei's Chinese name
  };
  return table;
}

// Characters a face must have to count as covering a Windows charset.
std::vector<char32_t> CharsetSamples(uint8_t charset) {
  // Each sample is a Unicode code point, and Covers passes a face only when its fontconfig charset
  // holds all of them. SYMBOL_CHARSET checks the U+F000 slot where symbol-encoded faces keep their
  // codes. Unlisted charsets such as MAC_CHARSET or OEM_CHARSET fall to the default and need only
  // 'A'.
  switch (charset) {
  case ANSI_CHARSET: return {U'A', 0x00E9};
  case SYMBOL_CHARSET: return {0xF041};
  case SHIFTJIS_CHARSET: return {0x3042, 0x6F22};
  case HANGEUL_CHARSET:
  case JOHAB_CHARSET: return {0xD55C};
  case GB2312_CHARSET: return {0x4E2D, 0x6C49};
  case CHINESEBIG5_CHARSET: return {0x4E2D, 0x6F22};
  case GREEK_CHARSET: return {0x0391, 0x03A9};
  case TURKISH_CHARSET: return {0x011E, 0x0130};
  case VIETNAMESE_CHARSET: return {0x01A0, 0x1EA0};
  case HEBREW_CHARSET: return {0x05D0};
  case ARABIC_CHARSET: return {0x0627};
  case BALTIC_CHARSET: return {0x0100, 0x0160};
  case RUSSIAN_CHARSET: return {0x0416, 0x0436};
  case THAI_CHARSET: return {0x0E01};
  case EASTEUROPE_CHARSET: return {0x0104, 0x0150};
  default: return {U'A'};
  }
}

// Preferred faces for text in any script, before the rest in listing order.
const std::vector<std::string> kFallbackFamilies = {"DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei",
                                                    "Droid Sans Fallback"};

// Rounds value * emHeight / unitsPerEm to the nearest integer. For example, 1856 at emHeight 16
// with 2048 units per em gives 14.5, which rounds to 15. A face reporting zero units per em yields
// 0 instead of dividing by zero.
int32_t Scale(long value, int emHeight, int unitsPerEm) {
  if (unitsPerEm <= 0) return 0;
  return static_cast<int32_t>(std::lround(static_cast<double>(value) * emHeight / unitsPerEm));
}

// Width uses fontconfig's scale, on which 100 is normal. CharSet is a reference taken with
// FcCharSetCopy and released by Forget; copies of the record share it without owning it.
struct TFaceRecord {
  TFontFace Face;
  int Width = 100;
  FcCharSet* CharSet = nullptr;
};

class TFreeTypeFont : public TFont {
public:
  // Takes ownership of face. When FreeType did not choose a Unicode charmap, the MS symbol charmap
  // is selected and FSymbol is set, so GlyphOf retries low codes at U+F000 + code.
  TFreeTypeFont(FT_Face face, TFontFace info) : FFace(face), FInfo(std::move(info)) {
    // Symbol-encoded faces keep their characters at U+F000 + code.
    if (!FFace->charmap || FFace->charmap->encoding != FT_ENCODING_UNICODE) {
      for (int i = 0; i < FFace->num_charmaps; ++i)
        if (FFace->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
          FT_Set_Charmap(FFace, FFace->charmaps[i]);
          FSymbol = true;
        }
    }
  }
  ~TFreeTypeFont() override { FT_Done_Face(FFace); }
  const TFontFace& Face() const override { return FInfo; }

  // Ascent and descent come from the OS/2 usWin values when that table is present (FreeType marks
  // a missing one with version 0xFFFF) and the two sum above zero. Otherwise they come from the
  // face's ascender and its negated descender, so both end up positive.
  TTextMetrics TextMetrics(int emHeight) const override {
    TTextMetrics m;
    const int upem = FFace->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_HHEA));
    long ascent = FFace->ascender, descent = -FFace->descender, lineGap = hhea ? hhea->Line_Gap : 0;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    m.Ascent = Scale(ascent, emHeight, upem);
    m.Descent = Scale(descent, emHeight, upem);
    m.Height = m.Ascent + m.Descent;
    // InternalLeading is how far the cell exceeds the em. For example, ascent 1901 and descent 483
    // on 2048 units at emHeight 16 give 15 + 4 = 19, so the leading is 3.
    m.InternalLeading = std::max(0, m.Height - emHeight);
    if (hhea) {
      // The hhea line gap, minus whatever the chosen ascent and descent already exceed the hhea
      // extent by, clamped at zero. For example, gap 100, chosen extent 2200 and hhea extent 2150
      // leave 50 font units.
      long extra = lineGap - ((ascent + descent) - (hhea->Ascender - hhea->Descender));
      m.ExternalLeading = std::max(0, Scale(extra, emHeight, upem));
      m.MaxCharWidth = Scale(hhea->advance_Width_Max, emHeight, upem);
    }
    if (os2 && os2->version != 0xFFFF) {
      m.AveCharWidth = Scale(os2->xAvgCharWidth, emHeight, upem);
      // A zero usWeightClass falls back to the weight fontconfig reported.
      m.Weight = os2->usWeightClass ? os2->usWeightClass : FInfo.Weight;
    } else {
      m.Weight = FInfo.Weight;
    }
    // Either FreeType's style flag or fontconfig's slant is enough to make the face italic.
    m.Italic = (FFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || FInfo.Italic;
    m.FixedPitch = FT_IS_FIXED_WIDTH(FFace) || FInfo.FixedPitch;
    return m;
  }

  // Values keep the typographic sign: Descent is taken as stored, so unlike in TextMetrics it is
  // negative for ordinary faces.
  TOutlineTextMetrics OutlineMetrics(int emHeight) const override {
    TOutlineTextMetrics m;
    const int upem = FFace->units_per_EM;
    m.EMSquare = static_cast<uint32_t>(upem);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_POST));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_HEAD));
    bool hasOs2 = os2 && os2->version != 0xFFFF;
    // Typographic values are used only when the ascender or descender is nonzero; in the fallback
    // branch LineGap stays 0.
    if (hasOs2 && (os2->sTypoAscender != 0 || os2->sTypoDescender != 0)) {
      m.Ascent = Scale(os2->sTypoAscender, emHeight, upem);
      m.Descent = Scale(os2->sTypoDescender, emHeight, upem);
      m.LineGap = Scale(os2->sTypoLineGap, emHeight, upem);
    } else {
      m.Ascent = Scale(FFace->ascender, emHeight, upem);
      m.Descent = Scale(FFace->descender, emHeight, upem);
    }
    // sCapHeight and sxHeight exist from OS/2 version 2 on. Older tables or zero values fall back
    // to the top of the H or x glyph, which is 0 when that glyph is missing.
    if (hasOs2 && os2->version >= 2 && os2->sCapHeight > 0)
      m.CapHeight = Scale(os2->sCapHeight, emHeight, upem);
    else
      m.CapHeight = Scale(GlyphTop(U'H'), emHeight, upem);
    if (hasOs2 && os2->version >= 2 && os2->sxHeight > 0)
      m.XHeight = Scale(os2->sxHeight, emHeight, upem);
    else
      m.XHeight = Scale(GlyphTop(U'x'), emHeight, upem);
    if (head) {
      m.FontBox[0] = Scale(head->xMin, emHeight, upem);
      m.FontBox[1] = Scale(head->yMin, emHeight, upem);
      m.FontBox[2] = Scale(head->xMax, emHeight, upem);
      m.FontBox[3] = Scale(head->yMax, emHeight, upem);
    }
    if (post) {
      // italicAngle is 16.16 fixed point, so dividing by 65536 gives degrees; for example, -786432
      // gives -12.
      m.ItalicAngle = static_cast<double>(post->italicAngle) / 65536.0;
      m.UnderlinePosition = Scale(post->underlinePosition, emHeight, upem);
      m.UnderlineThickness = Scale(post->underlineThickness, emHeight, upem);
    }
    if (hasOs2) {
      m.StrikeoutPosition = Scale(os2->yStrikeoutPosition, emHeight, upem);
      m.StrikeoutSize = Scale(os2->yStrikeoutSize, emHeight, upem);
      m.Weight = os2->usWeightClass ? os2->usWeightClass : FInfo.Weight;
      // All ten PANOSE bytes are copied whatever the family kind.
      std::copy(os2->panose, os2->panose + 10, m.Panose);
      // Latin text faces say serif or sans in PANOSE; the family class
      // speaks for the others.
      if (os2->panose[0] == 2 && os2->panose[1] >= 2)
        m.Serif = os2->panose[1] <= 10;
      else {
        // The high byte of sFamilyClass is the class. Classes 1 to 5 and 7 count as serif, so
        // 0x0805 gives class 8, which is not serif.
        int cls = os2->sFamilyClass >> 8;
        m.Serif = (cls >= 1 && cls <= 5) || cls == 7;
      }
    } else {
      m.Weight = FInfo.Weight;
    }
    m.Italic = (FFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || FInfo.Italic;
    m.FixedPitch = FT_IS_FIXED_WIDTH(FFace) || FInfo.FixedPitch;
    // A face counts as symbolic when a symbol charmap was selected or its PANOSE family kind is 5.
    m.Symbolic = FSymbol || (hasOs2 && os2->panose[0] == 5);
    return m;
  }

  // Loads the unscaled glyph in font units and scales each part separately, so rounding error
  // lands in C. For example, at 2048/16 an advance of 1139, bearing of 100 and width of 900 give
  // 9, A = 1, B = 7 and C = 1. If loading fails, all three stay 0.
  TABC CharABCWidths(char32_t u, int emHeight) const override {
    TABC abc;
    const int upem = FFace->units_per_EM;
    if (FT_Load_Glyph(FFace, GlyphOf(u), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0)
      return abc;
    const FT_Glyph_Metrics& g = FFace->glyph->metrics;
    int32_t advance = Scale(g.horiAdvance, emHeight, upem);
    abc.A = Scale(g.horiBearingX, emHeight, upem);
    abc.B = Scale(g.width, emHeight, upem);
    abc.C = advance - abc.A - abc.B;
    return abc;
  }

  // Uses the same symbol-face retry as every other glyph lookup.
  bool HasChar(char32_t u) const override { return GlyphOf(u) != 0; }

  // For a collection, tag 0 would return the whole collection file, so this face is rebuilt as a
  // file of its own instead.
  std::optional<std::string> FontData(uint32_t tag) const override {
    if (tag == 0 && IsCollection()) return StandaloneFile();
    return Table(tag);
  }

private:
  // Glyph 0 means not found. In symbol faces, codes below 0x100 retry at U+F000 + code, so 'A'
  // (0x41) also finds U+F041.
  FT_UInt GlyphOf(char32_t u) const {
    FT_UInt g = FT_Get_Char_Index(FFace, u);
    if (g == 0 && FSymbol && u < 0x100) g = FT_Get_Char_Index(FFace, 0xF000 + u);
    return g;
  }

  // The glyph's top in font units; 0 when the glyph is missing or fails to load.
  long GlyphTop(char32_t u) const {
    FT_UInt g = GlyphOf(u);
    if (g == 0 || FT_Load_Glyph(FFace, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
    return FFace->glyph->metrics.horiBearingY;
  }

  // The first call asks only for the length and the second fills the buffer. A zero-length table
  // comes back as an empty string, not as none.
  std::optional<std::string> Table(uint32_t tag) const {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(FFace, tag, 0, nullptr, &length) != 0) return std::nullopt;
    std::string data(length, '\0');
    if (length > 0 &&
        FT_Load_Sfnt_Table(FFace, tag, 0, reinterpret_cast<FT_Byte*>(data.data()), &length) != 0)
      return std::nullopt;
    return data;
  }

  // Tag 0 reads from the start of the file, so its first four bytes reveal a collection header.
  bool IsCollection() const {
    FT_Byte magic[4];
    FT_ULong length = 4;
    return FT_Load_Sfnt_Table(FFace, 0, 0, magic, &length) == 0 && magic[0] == 't' && magic[1] == 't' &&
           magic[2] == 'c' && magic[3] == 'f';
  }

  // One face of a collection as a font file of its own.
  std::optional<std::string> StandaloneFile() const {
    // Copies every table the face lists, in FreeType's order, and hands them to BuildSfnt. If any
    // table fails to read, the whole result is none.
    std::vector<TSfntTable> tables;
    FT_ULong count = 0;
    if (FT_Sfnt_Table_Info(FFace, 0, nullptr, &count) != 0) return std::nullopt;
    for (FT_UInt i = 0; i < count; ++i) {
      FT_ULong tag = 0, length = 0;
      if (FT_Sfnt_Table_Info(FFace, i, &tag, &length) != 0) return std::nullopt;
      auto data = Table(static_cast<uint32_t>(tag));
      if (!data) return std::nullopt;
      tables.push_back({static_cast<uint32_t>(tag), std::move(*data)});
    }
    return BuildSfnt(std::move(tables));
  }

  FT_Face FFace;
  TFontFace FInfo;
  bool FSymbol = false;
};

class TFontConfigSource : public TFontSource {
public:
  // Throws when FreeType cannot start; the fontconfig configuration is loaded later, by Faces.
  TFontConfigSource() {
    if (FT_Init_FreeType(&FLibrary) != 0) throw Exception("Cannot start the font engine");
  }
  ~TFontConfigSource() override {
    // Charsets are released before the configuration and library they came from.
    Forget();
    if (FConfig) FcConfigDestroy(FConfig);
    FT_Done_FreeType(FLibrary);
  }

  std::vector<TFontFace> EnumFaces(const std::string& name, uint8_t charset) override {
    std::vector<TFontFace> result;
    for (const TFaceRecord& r : Family(name))
      if (charset == DEFAULT_CHARSET || Covers(r, charset)) result.push_back(r.Face);
    return result;
  }

  // A slant mismatch costs 100000, each unit of width away from 100 costs 100, and each weight
  // unit costs 1. For example, when asking for upright 700, a regular upright face scores 300 and
  // a bold italic face 100000, so the regular face wins. Ties keep the earlier face in sorted
  // order.
  std::unique_ptr<TFont> Select(const std::string& name, int weight, bool italic) override {
    std::optional<TFontFace> best;
    long bestScore = 0;
    for (const TFaceRecord& r : Family(name)) {
      // Slant matters most, then width (normal before condensed), then weight.
      long score = (r.Face.Italic != italic ? 100000L : 0L) + std::abs(r.Width - 100) * 100L +
                   std::abs(r.Face.Weight - weight);
      if (!best || score < bestScore) {
        best = r.Face;
        bestScore = score;
      }
    }
    // Open can still return null when the best face has no glyf table.
    if (!best) return nullptr;
    return Open(*best);
  }

  std::unique_ptr<TFont> Open(const TFontFace& face) override {
    FT_Face ft = nullptr;
    if (FT_New_Face(FLibrary, face.File.c_str(), face.Index, &ft) != 0) return nullptr;
    // Only faces with TrueType outlines serve: the subsetters read glyf.
    FT_ULong length = 0;
    // Files that are not sfnt, and sfnt faces without glyf, are closed and rejected here.
    if (!FT_IS_SFNT(ft) || FT_Load_Sfnt_Table(ft, TTAG_glyf, 0, nullptr, &length) != 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    return std::make_unique<TFreeTypeFont>(ft, face);
  }

  bool FaceSupportsCharset(const TFontFace& face, uint8_t charset) override {
    // Matches on file and index only, so a face missing from the current scan reports false.
    for (const TFaceRecord& r : Faces())
      if (r.Face.File == face.File && r.Face.Index == face.Index) return Covers(r, charset);
    return false;
  }

  std::string FindFamilyForText(const std::u32string& text) override {
    // A face without a charset covers nothing; an empty text is covered by the first face tried.
    auto coversAll = [&](const TFaceRecord& r) {
      for (char32_t c : text)
        if (!r.CharSet || !FcCharSetHasChar(r.CharSet, c)) return false;
      return true;
    };
    // Preferred families are tried in list order, each through Exact, so the returned name is the
    // spelling that matched.
    for (const std::string& family : kFallbackFamilies)
      for (const TFaceRecord& r : Exact(family))
        if (coversAll(r)) return r.Face.Family;
    // Then every face in sorted order is tried, and its English or first family name is returned.
    for (const TFaceRecord& r : Faces())
      if (coversAll(r)) return r.Face.Family;
    return {};
  }

  // The next query reaches Faces with FLoaded false and FConfig null, so it reloads both.
  void Rescan() override {
    Forget();
    if (FConfig) FcConfigDestroy(FConfig);
    FConfig = nullptr;
  }

private:
  void Forget() {
    for (TFaceRecord& r : FFaces)
      if (r.CharSet) FcCharSetDestroy(r.CharSet);
    FFaces.clear();
    FLoaded = false;
  }

  // DEFAULT_CHARSET passes even for a face without a charset.
  bool Covers(const TFaceRecord& r, uint8_t charset) const {
    if (charset == DEFAULT_CHARSET) return true;
    if (!r.CharSet) return false;
    for (char32_t c : CharsetSamples(charset))
      if (!FcCharSetHasChar(r.CharSet, c)) return false;
    return true;
  }

  // Copies of the records (the charset stays owned by the list) whose
  // Family is the name asked for, in the face's spelling.
  std::vector<TFaceRecord> Exact(const std::string& name) {
    std::vector<TFaceRecord> result;
    // Each face is added at most once, with Family set to the first of its names that matched.
    for (const TFaceRecord& r : FFaces)
      for (const std::string& f : r.Face.Families)
        if (SameName(f, name)) {
          result.push_back(r);
          result.back().Face.Family = f;
          break;
        }
    return result;
  }

  // The faces of a family, else of its first installed alias; every face for
  // an empty name.
  std::vector<TFaceRecord> Family(const std::string& name) {
    // Ensures the list is loaded before Exact reads FFaces directly.
    Faces();
    if (name.empty()) return FFaces;
    auto found = Exact(name);
    if (!found.empty()) return found;
    // Aliases are tried in table order, and the first one with any installed face wins.
    for (const std::string& alias : FontAliases(name)) {
      found = Exact(alias);
      if (!found.empty()) return found;
    }
    return {};
  }

  const std::vector<TFaceRecord>& Faces() {
    // FLoaded is set before loading, so a failed configuration load is not retried until Rescan.
    if (FLoaded) return FFaces;
    FLoaded = true;
    if (!FConfig) FConfig = FcInitLoadConfigAndFonts();
    if (!FConfig) return FFaces;
    FcPattern* pattern = FcPatternCreate();
    // Only TrueType outline faces are listed, and Open still checks each one for glyf.
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // FC_FAMILYLANG entries line up with FC_FAMILY entries by index, which the family loop relies
    // on.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT,
                                            FC_SLANT, FC_WIDTH, FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(FConfig, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      TFaceRecord r;
      FcChar8* s = nullptr;
      int v = 0;
      // A face without a file path cannot be opened, so it is skipped.
      if (FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch) continue;
      r.Face.File = reinterpret_cast<const char*>(s);
      if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch) r.Face.Index = v;
      if (r.Face.Index >> 16) continue; // named instances of variable faces
      std::string english;
      for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k) {
        r.Face.Families.emplace_back(reinterpret_cast<const char*>(s));
        FcChar8* lang = nullptr;
        if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(lang)) == "en")
          english = r.Face.Families.back(); // the last English name is the most specific
      }
      if (r.Face.Families.empty()) continue;
      // Family prefers the last English name and otherwise takes the first name fontconfig gave.
      r.Face.Family = english.empty() ? r.Face.Families.front() : english;
      if (FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch) r.Face.StyleName = reinterpret_cast<const char*>(s);
      double weight = FC_WEIGHT_REGULAR;
      FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
      // Converts fontconfig's weight to the OpenType 100..900 scale; for example, FC_WEIGHT_BOLD
      // (200) becomes 700.
      r.Face.Weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
      // A non-positive converted weight is treated as regular.
      if (r.Face.Weight <= 0) r.Face.Weight = 400;
      r.Face.Bold = r.Face.Weight >= 600;
      if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch) r.Face.Italic = v != FC_SLANT_ROMAN;
      // FC_MONO and FC_CHARCELL count as fixed pitch; FC_DUAL and proportional faces do not.
      if (FcPatternGetInteger(p, FC_SPACING, 0, &v) == FcResultMatch) r.Face.FixedPitch = v >= FC_MONO;
      if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch) r.Width = v;
      FcCharSet* cs = nullptr;
      // The charset is copied because the font set holding it is destroyed below; Forget releases
      // the copy.
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch) r.CharSet = FcCharSetCopy(cs);
      FFaces.push_back(std::move(r));
    }
    // set is null when listing fails, which leaves FFaces empty until Rescan.
    if (set) FcFontSetDestroy(set);
    // A stable order whatever order fontconfig read the folders in.
    std::sort(FFaces.begin(), FFaces.end(), [](const TFaceRecord& a, const TFaceRecord& b) {
      // Family compares case-sensitively here, so names that differ only in case sort apart.
      return std::tie(a.Face.Family, a.Width, a.Face.Weight, a.Face.Italic, a.Face.File, a.Face.Index) <
             std::tie(b.Face.Family, b.Width, b.Face.Weight, b.Face.Italic, b.Face.File, b.Face.Index);
    });
    return FFaces;
  }

  FT_Library FLibrary = nullptr;
  FcConfig* FConfig = nullptr;
  std::vector<TFaceRecord> FFaces;
  bool FLoaded = false;
};

} // namespace

TFontSource& TFontSource::Instance() {
  // A function-local static, built on the first call; its destructor releases fontconfig and
  // FreeType at exit.
  static TFontConfigSource source;
  return source;
}

const std::vector<std::string>& FontAliases(const std::string& name) {
  static const std::vector<std::string> none;
  // Table keys are upper-case, so the name is upper-cased for the lookup; unknown names all get
  // the one shared empty list.
  auto it = AliasTable().find(UpperAscii(name));
  return it == AliasTable().end() ? none : it->second;
}

} // namespace velmora
