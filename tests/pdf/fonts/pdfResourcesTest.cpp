// The font list, the standard fonts and their metrics, WinAnsi conversions
// and the standard font dictionaries.
#include "pdf/fonts/pdfResources.h"

#include <gtest/gtest.h>

#include "../pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {
// Each test gets a fresh fixture, so its document starts with an empty font list, resource
// numbering starts over, and Count() only sees that test's fonts.
class FontsTest : public WriterTest {
protected:
  TPDFDocument doc;
};
} // namespace

// Standard indexes come in blocks of four for Helvetica, Times and Courier: base plus 1 for bold
// plus 2 for italic. For example, Courier bold italic is 8 + 1 + 2 = 11. Symbol (12) and
// ZapfDingbats (13) have one face each and ignore the style. The resource name is "F" followed by
// the index.
TEST_F(FontsTest, StandardFontsAreFoundByFamilyAndStyleInAnyCase) {
  TPDFFonts& fonts = doc.Fonts();
  TPDFFont* f = fonts.GetFont("helvetica", fsBold | fsItalic, false);
  EXPECT_TRUE(f->Standard);
  EXPECT_EQ(f->StandardIndex, 3);
  EXPECT_EQ(f->ResourceName, "F3");
  // Uppercase spelling and the extra underline flag return the same object, so neither case nor
  // underline is part of the lookup key.
  EXPECT_EQ(fonts.GetFont("HELVETICA", fsBold | fsItalic | fsUnderline, false), f);
  const struct {
    const char* name;
    TFontStyles style;
    int index;
  } cases[] = {{"Helvetica", 0, 0}, {"Times", fsBold, 5},       {"times", fsItalic, 6}, {"Courier", 0, 8},
               {"Courier", fsBold | fsItalic, 11}, {"Symbol", fsBold, 12}, {"ZapfDingbats", fsItalic, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFFont* font = fonts.GetFont(c.name, c.style, false);
    EXPECT_TRUE(font->Standard);
    EXPECT_EQ(font->StandardIndex, c.index);
    EXPECT_EQ(font->ResourceName, "F" + std::to_string(c.index));
  }
}

// With emulation on, the platform names resolve to the matching standard block with style applied.
// Arial bold gives Helvetica 0 + 1, and Times New Roman italic gives 4 + 2. Without emulation,
// Arial becomes a TrueType font, as the TrueType tests below expect.
TEST_F(FontsTest, EmulatedFacesBecomeStandardFonts) {
  doc.SetEmulateStandardFont(true);
  EXPECT_EQ(doc.Fonts().GetFont("aRiAl", fsBold, false)->StandardIndex, 1);
  EXPECT_EQ(doc.Fonts().GetFont("Times New Roman", fsItalic, false)->StandardIndex, 6);
  EXPECT_EQ(doc.Fonts().GetFont("Courier New", 0, false)->StandardIndex, 8);
}

// The width cases cover letters, code 0, high codes and codes with no glyph. Those give 0, for
// example code 7 in Helvetica and 127 in Symbol.
TEST_F(FontsTest, StandardMetrics) {
  const struct {
    int index;
    int code;
    int width;
  } widths[] = {
      {0, 'A', 667}, {0, 'a', 556}, {0, 255, 500}, {0, 0, 278},   {0, 128, 558}, {0, 127, 350}, {3, 157, 350},
      {4, 'A', 722}, {4, 'a', 444}, {4, 0, 250},   {6, 128, 500}, {8, 0, 600},   {9, 129, 600}, {11, 'W', 600},
      {12, 'A', 722}, {12, 0, 250}, {13, 33, 974}, {13, 0, 250},  {0, 7, 0},     {12, 127, 0},
  };
  for (const auto& w : widths) {
    SCOPED_TRACE(std::to_string(w.index) + "/" + std::to_string(w.code));
    // The code is narrowed to a byte, which is how text codes reach the width lookup.
    EXPECT_EQ(StandardFontWidth(w.index, static_cast<uint8_t>(w.code)), w.width);
  }
  // Each family's own ascents.
  const int ascents[14] = {728, 728, 728, 728, 693, 677, 694, 677, 613, 633, 613, 633, 1000, 1000};
  // Indexes follow the same four-per-family order, so entries 0 to 3 share Helvetica's value.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(StandardFontAscent(i), ascents[i]) << i;
  // GetAscent on a found standard font matches its index: Times bold is index 5, giving 677.
  EXPECT_EQ(doc.Fonts().GetFont("Times", fsBold, false)->GetAscent(), 677);
}

// 255/0 is the empty range: first above last. A standard font keeps it after marking, while a
// default TPDFFont records the span whatever the order of the text.
TEST_F(FontsTest, MarkingCodesLeavesStandardFontsAlone) {
  TPDFFont* f = doc.Fonts().GetFont("Helvetica", 0, false);
  f->MarkUsedChars("AZ");
  EXPECT_EQ(f->FirstUsedChar, 255);
  EXPECT_EQ(f->LastUsedChar, 0);
  TPDFFont ansi;
  ansi.MarkUsedChars("ZA");
  EXPECT_EQ(ansi.FirstUsedChar, 'A');
  EXPECT_EQ(ansi.LastUsedChar, 'Z');
  EXPECT_EQ(std::count(ansi.UsedChars.begin(), ansi.UsedChars.end(), true), 2);
}

// 0x20AC converts to 0x80 and 0x0178 to 0x9F. 0x0081 passes through unchanged, while 0x0080 and
// 0x00FF have no code and give 0.
TEST_F(FontsTest, WinAnsiConversions) {
  const struct {
    char16_t unicode;
    bool winAnsi;
    uint8_t code;
  } cases[] = {{u'A', true, 'A'},      {0x20AC, true, 0x80}, {0x0178, true, 0x9F}, {0x00FF, false, 0},
               {0x00A0, true, 0xA0},   {0x00FE, true, 0xFE}, {0x0081, true, 0x81}, {0x0080, false, 0},
               {0x4E2D, false, 0},     {0x2022, true, 0x95}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unicode));
    EXPECT_EQ(IsWinAnsiChar(c.unicode), c.winAnsi);
    EXPECT_EQ(UnicodeToWinAnsi(c.unicode), c.code);
  }
  EXPECT_EQ(WinAnsiToUnicode(0x80), 0x20AC);
  EXPECT_EQ(WinAnsiToUnicode(0x81), 0x81);
  EXPECT_EQ(WinAnsiToUnicode(0xFF), 0xFF);
  // Every code survives decoding and re-encoding except 0xFF. It decodes to U+00FF, which encodes
  // back to 0, as the cases above show.
  for (int code = 0; code < 256; ++code)
    if (code != 0xFF) {
      EXPECT_EQ(UnicodeToWinAnsi(WinAnsiToUnicode(static_cast<uint8_t>(code))), code) << code;
    }
}

// Only fonts drawn with are written. Courier gets the WinAnsi encoding entry and Symbol does not,
// and both declare codes 32 to 255. Lines end with CR LF.
TEST_F(FontsTest, StandardFontDictionaries) {
  std::string pdf = Generate(doc, [](TPDFDocument& d) {
    d.CurrentPage()->SetFont("Courier", 0, 10);
    d.CurrentPage()->TextOut("a", 0, 0, 0);
    d.CurrentPage()->SetFont("Symbol", 0, 10);
    d.CurrentPage()->TextOut("a", 0, 20, 0);
    d.Fonts().GetFont("Times", 0, false); // never drawn: never written
  });
  EXPECT_EQ(ObjectWith(pdf, "/BaseFont /Courier"), "<</Type /Font\r\n/Subtype /Type1\r\n/BaseFont /Courier\r\n"
                                                   "/Encoding /WinAnsiEncoding\r\n/FirstChar 32\r\n/LastChar 255\r\n"
                                                   ">>\r\n");
  EXPECT_EQ(ObjectWith(pdf, "/BaseFont /Symbol"),
            "<</Type /Font\r\n/Subtype /Type1\r\n/BaseFont /Symbol\r\n/FirstChar 32\r\n/LastChar 255\r\n>>\r\n");
  EXPECT_EQ(pdf.find("Times-Roman"), std::string::npos);
  // The page's font resources name each drawn font by its standard resource name: Courier is F8
  // and Symbol is F12.
  const std::string resources = ObjectWith(pdf, "/Font <<");
  EXPECT_NE(resources.find("/F8 "), std::string::npos);
  EXPECT_NE(resources.find("/F12 "), std::string::npos);
  EXPECT_NE(resources.find("/ProcSet [/PDF /Text ]"), std::string::npos);
}

// ---------------------------------------------------------------- TrueType faces
// The tests see the faces of the packages scripts/install-deps.sh installs
// (Liberation, DejaVu, WenQuanYi, Droid) through a private fontconfig file.

TEST_F(FontsTest, TrueTypeFacesAreFoundOnceByTheNameAsked) {
  TPDFFonts& fonts = doc.Fonts();
  // A standard font is registered first, yet the TrueType font still gets TT1, so TrueType
  // resource names are numbered on their own.
  fonts.GetFont("Helvetica", 0, false);
  TPDFFont* arial = fonts.GetFont("Arial", fsBold | fsUnderline, false);
  EXPECT_FALSE(arial->Standard);
  EXPECT_FALSE(arial->Unicode);
  EXPECT_EQ(arial->FontName, "Liberation Sans");
  // Underline is dropped from the stored style, and FontName is the face the platform supplied
  // rather than the name asked for.
  EXPECT_EQ(arial->Style, fsBold);
  EXPECT_EQ(arial->ResourceName, "TT1");
  // An ANSI TrueType font keeps one width per byte code.
  EXPECT_EQ(arial->Widths.size(), 256u);
  EXPECT_GT(arial->Widths['W'], arial->Widths['i']);
  // The platform's spelling differs from the request: still one font.
  EXPECT_EQ(fonts.GetFont("ARIAL", fsBold, false), arial);
  EXPECT_EQ(fonts.GetFont("Liberation Sans", fsBold, false), arial);
  // The Unicode variant of the same face and style is a separate font with its own data and name.
  // Count reaches 3: Helvetica, ANSI Arial and Unicode Arial.
  TPDFFont* wide = fonts.GetFont("Arial", fsBold, true);
  EXPECT_NE(wide, arial);
  EXPECT_TRUE(wide->Unicode);
  ASSERT_NE(wide->FontData, nullptr);
  EXPECT_EQ(wide->ResourceName, "TT2");
  EXPECT_EQ(fonts.Count(), 3);
}

// A bold italic request for a one-style face yields style 0. A later plain request finds that same
// font instead of adding a second one.
TEST_F(FontsTest, MissingStylesFallBackToTheStylesTheFaceHas) {
  // WenQuanYi Micro Hei comes in one style only.
  TPDFFont* f = doc.Fonts().GetFont("WenQuanYi Micro Hei", fsBold | fsItalic, true);
  EXPECT_EQ(f->Style, 0);
  EXPECT_EQ(doc.Fonts().GetFont("WenQuanYi Micro Hei", 0, true), f);
  EXPECT_EQ(doc.Fonts().Count(), 1);
}

// An unknown face falls back to Helvetica with the requested style, so italic gives index 2.
TEST_F(FontsTest, MissingFacesFallBack) {
  TPDFFont* ansi = doc.Fonts().GetFont("No Such Face", fsItalic, false);
  EXPECT_TRUE(ansi->Standard);
  EXPECT_EQ(ansi->StandardIndex, 2);
  // Unicode text needs TrueType: Arial, which stands for Liberation Sans here.
  TPDFFont* wide = doc.Fonts().GetFont("No Such Face", 0, true);
  EXPECT_TRUE(wide->Unicode);
  EXPECT_EQ(wide->FontName, "Liberation Sans");
  EXPECT_EQ(doc.Fonts().GetFont("no such face", 0, true), wide);
  EXPECT_EQ(doc.Fonts().GetFont("Helvetica", 0, true), wide);
}

// Names in the non-embedded list match in any case. Faces not in the list are still embedded.
TEST_F(FontsTest, NonEmbeddedFacesInAnyCase) {
  doc.SetNonEmbeddedFont({"arIAL"});
  EXPECT_FALSE(doc.Fonts().GetFont("Arial", 0, false)->Embed);
  EXPECT_TRUE(doc.Fonts().GetFont("DejaVu Sans", 0, false)->Embed);
}

// An empty name and an unknown face both report no support. FindFontForCharset must return a face
// that passes FontSupportsCharset.
TEST_F(FontsTest, CharsetHelpers) {
  EXPECT_TRUE(FontSupportsCharset("Arial", RUSSIAN_CHARSET));
  EXPECT_FALSE(FontSupportsCharset("", ANSI_CHARSET));
  EXPECT_FALSE(FontSupportsCharset("No Such Face", ANSI_CHARSET));
  const std::string chinese = FindFontForCharset(GB2312_CHARSET);
  ASSERT_FALSE(chinese.empty());
  EXPECT_TRUE(FontSupportsCharset(chinese, GB2312_CHARSET));
}

// The base name is the family followed by style words, joined by spaces. Spaces, parentheses,
// slash, hash and bytes of 0x80 or above are written as # plus two hex digits: space is #20 and
// "(" is #28.
TEST_F(FontsTest, BaseNamesEscapeSpacesDelimitersAndHighBytes) {
  TPDFFont f;
  f.FontName = "Times New Roman";
  f.Style = fsBold | fsItalic;
  EXPECT_EQ(f.BaseName(), "Times#20New#20Roman#20Bold#20Italic");
  f.FontName = "A(b)/c#\xE6\x96\x87";
  f.Style = 0;
  EXPECT_EQ(f.BaseName(), "A#28b#29#2Fc#23#E6#96#87");
}

// Descriptor values come from each face: the italic angle from its post
// table, the flags from its pitch, serifs and slant, the cap height from its
// OS/2 table, the stem width from its weight.
TEST_F(FontsTest, DescriptorsDescribeTheirFaces) {
  // Drawing "H" in each face makes every one of them be written with a descriptor.
  std::string pdf = Generate(doc, [](TPDFDocument& d) {
    const struct {
      const char* Name;
      TFontStyles Style;
    } fonts[] = {{"Arial", 0}, {"Arial", fsBold | fsItalic}, {"Courier New", 0}, {"Times New Roman", 0}};
    for (const auto& f : fonts) {
      d.CurrentPage()->SetFont(f.Name, f.Style, 10);
      d.CurrentPage()->TextOut("H", 0, 0, 0);
    }
  });
  // Flags are sums of the descriptor bits: 32 nonsymbolic, 64 italic, 2 serif, 1 fixed pitch. Bold
  // italic Sans is 32 + 64 = 96, and Mono is 32 + 2 + 1 = 35.
  const struct {
    const char* Face;
    int Flags;
    const char* ItalicAngle;
    int StemV, CapHeight;
  } cases[] = {{"Liberation#20Sans", 32, "0", 88, 688},
               {"Liberation#20Sans#20Bold#20Italic", 96, "-12", 166, 688},
               {"Liberation#20Mono", 35, "0", 88, 659}, // thin serifs, as its PANOSE says
               {"Liberation#20Serif", 34, "0", 88, 655}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Face);
    // The name after the subset tag's "+" must be followed directly by CR LF. This keeps plain
    // "Liberation#20Sans" from matching the Bold Italic descriptor.
    const std::string d = ObjectWith(pdf, "+" + std::string(c.Face) + "\r\n/ItalicAngle");
    ASSERT_NE(d.find("/Type /FontDescriptor"), std::string::npos) << d;
    EXPECT_NE(d.find("/Flags " + std::to_string(c.Flags) + "\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("/ItalicAngle " + std::string(c.ItalicAngle) + "\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("/StemV " + std::to_string(c.StemV) + "\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("/CapHeight " + std::to_string(c.CapHeight) + "\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("/FontFile2 "), std::string::npos) << d;
  }
}

TEST_F(FontsTest, WidthArray) {
  // Each glyph is written as its id followed by its width in brackets, with no spaces. An empty
  // list gives an empty array.
  EXPECT_EQ(GetWidthArray({}), "[]");
  EXPECT_EQ(GetWidthArray({{3, 278, {U' '}}, {36, 667, {U'A'}}}), "[3[278]36[667]]");
}

// Glyph 7 has no codes and is left out, so only 3 entries are counted. Glyph 36 maps to its first
// code only. U+1F600 is written as a UTF-16 surrogate pair, and glyph ids as four hex digits.
TEST_F(FontsTest, ToUnicodeMap) {
  EXPECT_EQ(ToUnicodeCMap("TT2", {{3, 278, {U' '}}, {7, 500, {}}, {36, 667, {U'A', U'\x391'}}, {90, 1000, {U'\U0001F600'}}}),
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \r"
            "/Registry (TT2+0) /Ordering (T42UV) /Supplement 0 >> def\r"
            "/CMapName /TT2+0 def\r"
            "/CMapType 2 def\r"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\r"
            "3 beginbfchar\r"
            "<0003> <0020>\r"
            "<0024> <0041>\r"
            "<005A> <D83DDE00>\r"
            "endbfchar\r"
            "endcmap CMapName currentdict /CMap defineresource pop end end");
  // Blocks of at most 100 entries; the last block may be empty.
  auto blocks = [](int n) {
    std::vector<TUsedGlyph> glyphs;
    for (int i = 0; i < n; ++i) glyphs.push_back({static_cast<uint16_t>(i + 1), 500, {char32_t(0x4E00 + i)}});
    std::string cmap = ToUnicodeCMap("TT1", glyphs), heads;
    // For each block, this collects the text between the preceding CR and "beginbfchar", which is
    // that block's entry count.
    for (std::size_t at = 0; (at = cmap.find("beginbfchar", at)) != std::string::npos; ++at)
      heads += cmap.substr(cmap.rfind('\r', at) + 1, at - cmap.rfind('\r', at) - 1) + "|";
    return heads;
  };
  EXPECT_EQ(blocks(250), "100 |100 |50 |");
  EXPECT_EQ(blocks(100), "100 |");
  EXPECT_EQ(blocks(101), "100 |1 |");
  // With no glyphs there is still one block, of 0 entries.
  EXPECT_EQ(blocks(0), "0 |");
}

// The test expects codes 15 and 17 to share one width, taken from Widths[15] before drawing.
TEST_F(FontsTest, WinAnsiTrueTypeWidthsBreakAfterMultiplesOf16) {
  int32_t controlWidth = 0;
  std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    TPDFFont* font = d.Fonts().GetFont("Arial", 0, false);
    controlWidth = font->Widths[15];
    d.CurrentPage()->SetFont("Arial", 0, 10);
    d.CurrentPage()->TextOut("A", 0, 0, 0); // selects the font on the page
    // This undoes the mark left by drawing "A" and restores the empty 255/0 range, so that marking
    // sets the range to exactly 15 to 17.
    font->UsedChars['A'] = false;
    font->FirstUsedChar = 255;
    font->LastUsedChar = 0;
    font->MarkUsedChars("\x0F\x11");
  });
  const std::string dict = ObjectWith(pdf, "/Subtype /TrueType");
  EXPECT_NE(dict.find("/FirstChar 15\r\n/LastChar 17\r\n"), std::string::npos) << dict;
  // Unused code 16 gives 0, and a line break follows it.
  const auto at = dict.find("/Widths [");
  ASSERT_NE(at, std::string::npos);
  const std::string widths = dict.substr(at, dict.find("]", at) - at + 1);
  const std::string w = std::to_string(controlWidth);
  EXPECT_EQ(widths, "/Widths [" + w + " 0 \r\n" + w + " ]");
}
