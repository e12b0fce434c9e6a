#pragma once
// TrueType faces embedded as subsets. TTTFData serves a Unicode font: it maps
// characters to glyph ids and widths, records the glyphs drawn and writes a
// subset in which every glyph keeps its id. SubsetAnsiFont writes the compact
// subset of a WinAnsi font, its glyphs renumbered densely.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/fonts/pdfttfcodes.h"

namespace velmora {

class TStream;

// One character of a Unicode font. Code is a Unicode code point: characters
// beyond U+FFFF come from the face's format 12 character map and are looked
// up by the code point the surrogate pair stands for.
struct TCharMapEntry {
  char32_t Code = 0;
  uint16_t Glyph = 0;
  int32_t Width = 0; // 1/1000 em
  bool Used = false;
};

// A glyph drawn with the font, for the /W array and the ToUnicode map.
struct TUsedGlyph {
  uint16_t Glyph = 0;
  int32_t Width = 0; // 1/1000 em
  // The characters drawn with this glyph in code order; for a glyph drawn
  // only by id, the face's first character for it; empty when it has none.
  std::vector<char32_t> Codes;
};

class TTTFData {
public:
  // The installed face: weight 700 when style has bold (bit 1), italic when
  // it has italic (bit 2). Raises "Cannot recieve data from font" when the
  // face cannot be read and "Incorrect or unknown font format" when its
  // data breaks the TrueType rules.
  TTTFData(const std::string& fontName, bool embed, uint8_t style);
  // A face given by its tables (for fonts not installed, and for tests).
  TTTFData(const TFontTables& tables, const std::string& fontName, bool embed, uint8_t style);
  ~TTTFData();
  TTTFData(const TTTFData&) = delete;
  TTTFData& operator=(const TTTFData&) = delete;

  const std::string& FontName() const { return FFontName; }
  uint8_t Style() const { return FStyle; }
  bool Embed() const { return FEmbed; }
  bool FixedPitch() const { return FFixedPitch; }
  uint16_t UnitsPerEm() const;
  uint16_t NumGlyphs() const;

  // Sorted by Code; holds only characters the face has.
  const std::vector<TCharMapEntry>& CharMap() const { return FCharMap; }

  // Width (1/1000 em) of the glyph of u; a character the face lacks
  // measures as glyph 0.
  int32_t GetCharWidth(char32_t u) const;
  // The glyph of u, marked drawn; 0 (.notdef) when the face lacks u.
  uint16_t GetGlyphIndex(char32_t u);
  // The first entry whose glyph is glyph, or null when no character of the
  // face maps to it. Does not mark anything.
  TCharMapEntry* FindGlyph(uint16_t glyph);
  // Width of a glyph id (0 for ids the face does not have).
  int32_t GetGlyphWidth(uint16_t glyph) const;
  // Records a glyph drawn by id; ids the face does not have are ignored.
  void MarkGlyphUsed(uint16_t glyph);

  // The glyphs drawn so far in id order, glyph 0 only when it was drawn.
  std::vector<TUsedGlyph> UsedGlyphs() const;

  // Writes a font file holding the outlines of the glyphs drawn (with the
  // components they are built from) and glyph 0, every glyph at its own id.
  // May be called more than once.
  void WriteFontFile(TStream& stream) const;
  std::string FontFile() const;

private:
  void Build();

  std::string FFontName;
  uint8_t FStyle = 0;
  bool FEmbed = true;
  bool FFixedPitch = false;
  std::unique_ptr<TTrueTypeFace> FFace;
  std::vector<TCharMapEntry> FCharMap;
  std::vector<bool> FUsedGlyphs; // by glyph id
  std::vector<char32_t> FMissing; // characters drawn that the face lacks (shown as glyph 0)
  std::vector<int32_t> FFirstEntry; // by glyph id: its first CharMap entry, -1 for none (made when first needed)
};

// Writes the compact subset of a WinAnsi font: codes are the Unicode values
// of the WinAnsi codes drawn, ascending. Writes nothing when codes is empty.
// The face "Marlett" is written whole.
void SubsetAnsiFont(const std::string& name, uint8_t style, TStream& stream, const std::vector<char16_t>& codes);
// The same from a face given by its tables.
std::string SubsetAnsiFont(const TFontTables& tables, const std::vector<char16_t>& codes);

} // namespace velmora
