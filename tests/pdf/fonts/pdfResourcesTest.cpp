// The font list, the standard fonts and their metrics, WinAnsi conversions
// and the standard font dictionaries.
#include "pdf/fonts/pdfResources.h"

#include <gtest/gtest.h>

#include "../pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {
class FontsTest : public WriterTest {
protected:
  TPDFDocument doc;
};
} // namespace

TEST_F(FontsTest, StandardFontsAreFoundByFamilyAndStyleInAnyCase) {
  TPDFFonts& fonts = doc.Fonts();
  TPDFFont* f = fonts.GetFont("helvetica", fsBold | fsItalic, false);
  EXPECT_TRUE(f->Standard);
  EXPECT_EQ(f->StandardIndex, 3);
  EXPECT_EQ(f->ResourceName, "F3");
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

TEST_F(FontsTest, EmulatedFacesBecomeStandardFonts) {
  doc.SetEmulateStandardFont(true);
  EXPECT_EQ(doc.Fonts().GetFont("aRiAl", fsBold, false)->StandardIndex, 1);
  EXPECT_EQ(doc.Fonts().GetFont("Times New Roman", fsItalic, false)->StandardIndex, 6);
  EXPECT_EQ(doc.Fonts().GetFont("Courier New", 0, false)->StandardIndex, 8);
}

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
    EXPECT_EQ(StandardFontWidth(w.index, static_cast<uint8_t>(w.code)), w.width);
  }
  // Each family's own ascents.
  const int ascents[14] = {728, 728, 728, 728, 693, 677, 694, 677, 613, 633, 613, 633, 1000, 1000};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(StandardFontAscent(i), ascents[i]) << i;
  EXPECT_EQ(doc.Fonts().GetFont("Times", fsBold, false)->GetAscent(), 677);
}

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
  for (int code = 0; code < 256; ++code)
    if (code != 0xFF) {
      EXPECT_EQ(UnicodeToWinAnsi(WinAnsiToUnicode(static_cast<uint8_t>(code))), code) << code;
    }
}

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
  const std::string resources = ObjectWith(pdf, "/Font <<");
  EXPECT_NE(resources.find("/F8 "), std::string::npos);
  EXPECT_NE(resources.find("/F12 "), std::string::npos);
  EXPECT_NE(resources.find("/ProcSet [/PDF /Text ]"), std::string::npos);
}
