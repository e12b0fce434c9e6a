// TrueType font files from outside through the reader and both subsetters.
// The first byte chooses the face of a collection and which glyphs are drawn;
// the rest is the font file. Whatever the reader accepts, the subsets it
// writes must be accepted again and keep the glyphs drawn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/fonts/pdfttf.h"
#include "platform/Exception.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<char32_t> drawn;
  std::vector<uint16_t> glyphs;
  std::string subset;
  try {
    TTTFData font(FontFileTables(file, control & 1), "fuzz", true, 0);
    // Some characters the face has, one it may lack, and glyphs by id.
    const auto& map = font.CharMap();
    for (std::size_t i = 0; i < map.size(); i += 1 + map.size() / 8) drawn.push_back(map[i].Code);
    drawn.push_back(0x4E2D);
    for (char32_t u : drawn) glyphs.push_back(font.GetGlyphIndex(u));
    font.MarkGlyphUsed(static_cast<uint16_t>(control >> 1));
    font.MarkGlyphUsed(static_cast<uint16_t>(font.NumGlyphs() - 1));
    (void)font.GetCharWidth(U'A');
    (void)font.FindGlyph(static_cast<uint16_t>(control));
    (void)font.UsedGlyphs();
    subset = font.FontFile();
  } catch (const EFontFormatError&) {
    return 0;
  } catch (const Exception&) {
    return 0; // a required table is missing
  }
  TTTFData again(FontFileTables(subset), "subset", true, 0);
  for (std::size_t i = 0; i < drawn.size(); ++i)
    if (again.GetGlyphIndex(drawn[i]) != glyphs[i]) __builtin_trap();

  std::vector<char16_t> codes;
  for (char32_t u : drawn)
    if (u < 0x10000) codes.push_back(static_cast<char16_t>(u));
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  const std::string ansi = SubsetAnsiFont(FontFileTables(file, control & 1), codes);
  if (!codes.empty()) {
    TTTFData compact(FontFileTables(ansi), "ansi", true, 0);
    for (char16_t u : codes)
      if (u > 0x20 && (compact.GetGlyphIndex(u) == 0) != (again.GetGlyphIndex(u) == 0)) __builtin_trap();
  }
  return 0;
}
