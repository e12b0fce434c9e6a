#pragma once
// Reading TrueType faces for the subsetters: the tables they need, checked
// field by field, and the pieces both subsetters share (character map,
// outlines and their components, metrics, reduced name and post tables,
// a character map for the subset). Every offset, length and count read from
// a face is checked before use; a face that breaks a rule raises
// "Incorrect or unknown font format".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace velmora {

// Raised for any font data that breaks the TrueType rules.
class EFontFormatError : public Exception {
public:
  EFontFormatError() : Exception("Incorrect or unknown font format") {}
};

// A table of a face by tag, none when the face lacks it (tag 0 is the whole file).
using TFontTables = std::function<std::optional<std::string>(uint32_t tag)>;

// The tables of a font file held in memory: a single face, or the face of
// that index in a collection. Raises EFontFormatError for a bad file or index.
TFontTables FontFileTables(std::string file, int faceIndex = 0);

// One character of the face: a Unicode code point and the glyph it draws.
struct TCharGlyph {
  char32_t Code = 0;
  uint16_t Glyph = 0;
};

class TTrueTypeFace {
public:
  // Reads and checks cmap, head, hhea, maxp, hmtx, loca and glyf (required)
  // and cvt, fpgm, prep, name, post and OS/2 (optional).
  explicit TTrueTypeFace(const TFontTables& tables);

  uint16_t NumGlyphs() const { return FNumGlyphs; }
  uint16_t UnitsPerEm() const { return FUnitsPerEm; }
  bool Symbol() const { return FSymbol; }
  // Sorted by code, each code once, only glyphs other than 0. A face with a
  // symbol character map lists its characters at U+F0xx and again at
  // U+00xx for the codes 0x20 to 0xFF.
  const std::vector<TCharGlyph>& CharacterMap() const { return FCharMap; }
  // The glyph of a character, 0 when the face lacks it.
  uint16_t GlyphOf(char32_t code) const;

  // Advance and left side bearing in font units, by the TrueType rule.
  uint16_t Advance(uint16_t glyph) const;
  int16_t LeftSideBearing(uint16_t glyph) const;
  // Advance in 1/1000 em, rounded to the nearest unit.
  int32_t Width(uint16_t glyph) const;

  std::string_view Outline(uint16_t glyph) const;
  // Glyph ids a composite outline refers to (none for a simple one).
  std::vector<uint16_t> Components(uint16_t glyph) const;
  // Adds the components of used composites, at every depth, to used.
  void CloseComposites(std::vector<bool>& used) const;

  const std::string& Table(uint32_t tag) const; // empty when absent
  bool HasTable(uint32_t tag) const;

  // The face's name table reduced to the names that identify it (copyright,
  // family, style, identifier, full name, version, PostScript name); none
  // when the face has no usable name table.
  std::optional<std::string> ReducedNameTable() const;
  // A version 3.0 post table with the face's italic angle, underline values
  // and fixed-pitch flag.
  std::string Post3Table() const;

private:
  void ReadCharacterMap();
  void ReadLocations();
  void CheckComposites() const;

  struct TTable {
    uint32_t Tag;
    std::string Data;
  };
  std::vector<TTable> FTables;
  uint16_t FNumGlyphs = 0, FUnitsPerEm = 0, FNumberOfHMetrics = 0;
  bool FLongLoca = false, FSymbol = false;
  std::vector<uint32_t> FLoca; // NumGlyphs + 1 offsets into glyf
  std::vector<TCharGlyph> FCharMap;
};

// A cmap table for a subset: a (3,1) format 4 subtable for the characters
// up to U+FFFF and, when some lie beyond (or they need more segments than a
// format 4 subtable holds), a (3,10) format 12 subtable for all of them.
// map must be sorted by code, each code once.
std::string BuildCmapTable(const std::vector<TCharGlyph>& map);

uint16_t ReadU16(std::string_view data, std::size_t at);
uint32_t ReadU32(std::string_view data, std::size_t at);
void WriteU16(std::string& data, std::size_t at, uint16_t value);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);

} // namespace velmora
