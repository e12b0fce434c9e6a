#pragma once
// The document's font list: the 14 standard fonts and TrueType faces, the
// WinAnsi code conversions and the font-enumeration helpers.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/fonts/pdfttf.h"
#include "platform/FontSource.h"

namespace velmora {

class TPDFDocument;
class TStream;

// Bold and italic as the font styles of the class library count them;
// underline and strike-out reach the page but never a font.
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

class TPDFFont {
public:
  TPDFFont();
  ~TPDFFont();
  TPDFFont(const TPDFFont&) = delete;
  TPDFFont& operator=(const TPDFFont&) = delete;

  int ObjectNumber = -1;
  std::string FontName; // the platform's spelling; empty for standard fonts
  TFontStyles Style = 0;
  bool Unicode = false;
  bool Standard = false;
  std::string ResourceName; // F0..F13 or TTn
  uint8_t StandardIndex = 0;
  std::vector<int32_t> Widths; // 256 entries for WinAnsi TrueType fonts, else empty
  int32_t Ascent = 0, Descent = 0;
  bool Embed = true;
  // What the descriptor takes from the face, at 1000 units per em.
  TOutlineTextMetrics OutlineMetrics;
  std::array<bool, 256> UsedChars{};
  uint8_t FirstUsedChar = 255;
  uint8_t LastUsedChar = 0;
  bool Used = false;
  std::unique_ptr<TTTFData> FontData; // Unicode fonts only
  bool SymbolFont = false;
  bool FixedPitch = false;

  void LoadMetrics();
  void MarkUsedChars(const std::string& text);
  void MarkUsedChar(uint8_t code);
  int32_t GetAscent() const;
  int32_t GetAnsiWidth(uint8_t code) const;
  void WriteFont(TPDFDocument& document);
  // Unicode fonts: the glyph and width of a character (marking it used), and
  // the width of a glyph drawn by id (marking it used); code receives the
  // character the glyph stands for, 0 when none.
  uint16_t GetGlyphIndex(char32_t u);
  int32_t GetCharWidth(char32_t u) const;
  int32_t UseGlyph(uint16_t glyph, char32_t& code);

private:
  void WriteStandardFont(TPDFDocument& document);
  void WriteTrueTypeFont(TPDFDocument& document);
  int WriteFontFile2(TPDFDocument& document, const std::string& program);
  int WriteDescriptor(TPDFDocument& document, int fontFile, const std::string& baseName);
  void WriteUnicodeFont(TPDFDocument& document);
  void WriteAnsiFont(TPDFDocument& document);
  std::string SubsetTag(TPDFDocument& document, const std::string& seed) const;

public:
  // The PDF name of a TrueType face: its name and style words, every byte
  // outside the printable ASCII range or a delimiter written as #XX.
  std::string BaseName() const;
};

class TPDFFonts {
public:
  explicit TPDFFonts(TPDFDocument* document) : FDocument(document) {}
  ~TPDFFonts();
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFFont* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() {
    FRequests.clear();
    FSubsetTags.clear();
    FItems.clear();
  }
  // The only way fonts are made; never returns null. Raises when a Unicode
  // font is asked for and no TrueType face can serve it.
  TPDFFont* GetFont(const std::string& name, TFontStyles style, bool unicode);

private:
  TPDFFont* GetFont(const std::string& name, TFontStyles style, bool unicode, int depth);
  TPDFFont* FindTrueType(const std::string& key, TFontStyles style, bool unicode) const;
  TPDFFont* CreateTrueType(const std::string& key, const std::string& face, TFontStyles requested, TFontStyles style,
                           bool unicode);
  friend class TPDFFont;
  std::vector<std::string> FSubsetTags;
  TPDFDocument* FDocument;
  std::vector<std::unique_ptr<TPDFFont>> FItems;
  // Requests already served, so that a face the platform spells otherwise
  // is found again by the name the caller used.
  struct TRequest {
    std::string Key;
    TFontStyles Style;
    bool Unicode;
    TPDFFont* Font;
  };
  std::vector<TRequest> FRequests;
};

// BaseFont names and ascents of the standard fonts, by standard index.
const char* StandardFontName(int index);
int32_t StandardFontAscent(int index);
int32_t StandardFontWidth(int index, uint8_t code);

bool IsWinAnsiChar(char16_t u);
uint8_t UnicodeToWinAnsi(char16_t u);
char16_t WinAnsiToUnicode(uint8_t code);

// The text after "/W" of a Unicode font: [glyph[width]...] per glyph drawn.
std::string GetWidthArray(const std::vector<TUsedGlyph>& glyphs);
// The ToUnicode CMap of a Unicode font named name (lines end with CR).
std::string ToUnicodeCMap(const std::string& name, const std::vector<TUsedGlyph>& glyphs);
void WriteToUnicode(const std::vector<TUsedGlyph>& glyphs, const std::string& name, TStream& stream);

bool FontAvailable(std::string& name, TFontStyles& style);
std::string FindFontForCharset(uint8_t charset);
bool FontSupportsCharset(const std::string& name, uint8_t charset);

} // namespace velmora
