#pragma once
// Installed TrueType faces: enumeration through fontconfig, metrics and table
// data through FreeType. Only faces with TrueType outlines (a glyf table)
// count; CFF-flavoured and bitmap-only faces are not available. Common
// Windows face names are served by metric-compatible or similar free faces
// through a fixed alias table, first installed candidate wins.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Windows character sets as the text and metafile code pass them around.
enum : uint8_t {
  ANSI_CHARSET = 0,
  DEFAULT_CHARSET = 1,
  SYMBOL_CHARSET = 2,
  MAC_CHARSET = 77,
  SHIFTJIS_CHARSET = 128,
  HANGEUL_CHARSET = 129,
  JOHAB_CHARSET = 130,
  GB2312_CHARSET = 134,
  CHINESEBIG5_CHARSET = 136,
  GREEK_CHARSET = 161,
  TURKISH_CHARSET = 162,
  VIETNAMESE_CHARSET = 163,
  HEBREW_CHARSET = 177,
  ARABIC_CHARSET = 178,
  BALTIC_CHARSET = 186,
  RUSSIAN_CHARSET = 204,
  THAI_CHARSET = 222,
  EASTEUROPE_CHARSET = 238,
  OEM_CHARSET = 255
};

// Four-character table tag as a big-endian number ("glyf" -> 0x676C7966).
constexpr uint32_t FontTag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

// One installed face (a file, or one face of a collection).
struct TFontFace {
  std::string Family;                // the platform's spelling (English name when the face has several)
  std::vector<std::string> Families; // every family name the face carries
  std::string StyleName;
  std::string File;
  int Index = 0;    // face index inside a collection
  int Weight = 400; // 100..900
  bool Bold = false; // Weight >= 600
  bool Italic = false;
  bool FixedPitch = false;
};

// Text metrics at a given em height (all values positive, in em-height units).
struct TTextMetrics {
  int32_t Height = 0, Ascent = 0, Descent = 0, InternalLeading = 0, ExternalLeading = 0;
  int32_t AveCharWidth = 0, MaxCharWidth = 0, Weight = 400;
  bool Italic = false;
  bool FixedPitch = false; // true for monospaced faces (not Windows' inverted bit)
};

// Outline metrics at a given em height.
struct TOutlineTextMetrics {
  uint32_t EMSquare = 0;   // the face's units per em
  int32_t Ascent = 0;      // typographic ascender (OS/2, else hhea)
  int32_t Descent = 0;     // typographic descender, negative for ordinary faces
  int32_t LineGap = 0;
  int32_t CapHeight = 0;   // OS/2 sCapHeight, else the height of "H"
  int32_t XHeight = 0;     // OS/2 sxHeight, else the height of "x"
  int32_t FontBox[4] = {0, 0, 0, 0}; // left, bottom, right, top (head bounding box)
  double ItalicAngle = 0;  // degrees counter-clockwise from vertical (post), negative for right-leaning
  int32_t UnderlinePosition = 0, UnderlineThickness = 0; // post, position negative below the baseline
  int32_t StrikeoutPosition = 0, StrikeoutSize = 0;      // OS/2
  int32_t Weight = 400;    // OS/2 usWeightClass
  bool Italic = false, FixedPitch = false, Serif = false, Symbolic = false;
  uint8_t Panose[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Horizontal metrics of one character: A + B + C is the advance.
struct TABC {
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
};

// An opened face: what the Windows code got from a font selected into a
// memory device context. Values are scaled to the em height given.
class TFont {
public:
  virtual ~TFont() = default;
  virtual const TFontFace& Face() const = 0;
  virtual TTextMetrics TextMetrics(int emHeight) const = 0;
  virtual TOutlineTextMetrics OutlineMetrics(int emHeight) const = 0;
  // Widths of the character u (a Unicode code point); a character the face
  // lacks measures as glyph 0.
  virtual TABC CharABCWidths(char32_t u, int emHeight) const = 0;
  // True when the face maps u to a glyph other than 0.
  virtual bool HasChar(char32_t u) const = 0;
  // The bytes of a table by tag, or none when the face lacks it. Tag 0 gives
  // the whole font file; for a face of a collection, one standalone font file
  // holding only that face's tables.
  virtual std::optional<std::string> FontData(uint32_t tag) const = 0;
};

class TFontSource {
public:
  // The process-wide source; fontconfig is read on first use (the
  // FONTCONFIG_FILE environment variable chooses the configuration).
  static TFontSource& Instance();
  virtual ~TFontSource() = default;

  // TrueType faces whose family is name (ASCII case-insensitive) or, when no
  // face has that family, the faces of the first installed alias of name.
  // An empty name lists every TrueType face. A charset other than
  // DEFAULT_CHARSET keeps only faces covering that charset.
  virtual std::vector<TFontFace> EnumFaces(const std::string& name, uint8_t charset = DEFAULT_CHARSET) = 0;
  // The face of that family (or alias) closest to the weight and slant
  // asked for, opened; none when the family has no TrueType face.
  virtual std::unique_ptr<TFont> Select(const std::string& name, int weight, bool italic) = 0;
  // Opens a face listed by EnumFaces.
  virtual std::unique_ptr<TFont> Open(const TFontFace& face) = 0;
  // Whether a face covers the charset (a few telling characters of it).
  virtual bool FaceSupportsCharset(const TFontFace& face, uint8_t charset) = 0;
  // The family name of the first TrueType face (in enumeration order, faces
  // of the preferred families first) that has every character of text;
  // empty when none has them all.
  virtual std::string FindFamilyForText(const std::u32string& text) = 0;
  // The charset Windows reports as the default for fonts here.
  virtual uint8_t DefaultCharset() const { return ANSI_CHARSET; }
  // Forgets the configuration and the list of installed faces; the next call
  // reads them again.
  virtual void Rescan() = 0;
};

// The alias candidates of a face name (upper-cased key), in order of
// preference; empty when the name has no alias.
const std::vector<std::string>& FontAliases(const std::string& name);

} // namespace velmora
