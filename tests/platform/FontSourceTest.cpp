/*
 * Tests font lookup over the installed font set, all through one shared TFontSource instance. It
 * covers exact-name and alias family lookup, choice of the closest style, charset coverage and
 * fallback for text, metrics scaled to an em of 1000, and copying single tables or whole files.
 * One test points fontconfig at a temporary directory and rescans, then restores the setting and
 * rescans again, since later tests rely on the packaged fonts. The last test checks the table
 * layout and checksums that BuildSfnt writes.
 */
#include "platform/FontSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/SfntFile.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace {

// All tests share this instance, so a Rescan changes what every later lookup sees.
TFontSource& Source() { return TFontSource::Instance(); }

std::vector<std::string> Families(const std::vector<TFontFace>& faces) {
  std::vector<std::string> out;
  for (const auto& f : faces) out.push_back(f.Family);
  return out;
}

// Reads a big-endian 32-bit value, the byte order of all sfnt fields.
uint32_t Be32(const std::string& s, std::size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

} // namespace

TEST(FontSource, FamiliesAndAliasesAreFoundByExactNameOnly) {
  struct Case {
    const char* Request;
    const char* Family; // empty: not available
    std::size_t Faces;
  };
  // Names match without regard to case. An alias resolves to the listed family, and a Faces value
  // of 0 means the count is not checked.
  const Case cases[] = {
      {"Liberation Sans", "Liberation Sans", 4},
      {"liberation SANS", "Liberation Sans", 4},
      {"Arial", "Liberation Sans", 4},
      {"TIMES NEW ROMAN", "Liberation Serif", 4},
      {"Courier New", "Liberation Mono", 4},
      {"Tahoma", "DejaVu Sans", 0},
      {"MS Sans Serif", "DejaVu Sans", 0},
      {"SimSun", "WenQuanYi Micro Hei", 1},
      {"WenQuanYi Micro Hei Mono", "WenQuanYi Micro Hei Mono", 1},
      // fontconfig would answer these with some face; they are not installed.
      {"Helvetica", "", 0},
      {"No Such Face", "", 0},
      {"DejaVuSans", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Request);
    auto faces = Source().EnumFaces(c.Request);
    // An empty Family means no substitution: EnumFaces is empty and Select returns null.
    if (!*c.Family) {
      EXPECT_TRUE(faces.empty());
      EXPECT_EQ(Source().Select(c.Request, 400, false), nullptr);
      continue;
    }
    ASSERT_FALSE(faces.empty());
    for (const auto& f : faces) EXPECT_EQ(f.Family, c.Family);
    // The face count is checked only when the case gives one.
    if (c.Faces) {
      EXPECT_EQ(faces.size(), c.Faces);
    }
    auto font = Source().Select(c.Request, 400, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Face().Family, c.Family);
    EXPECT_FALSE(font->Face().Bold);
    EXPECT_FALSE(font->Face().Italic);
  }
}

TEST(FontSource, SelectTakesTheClosestStyleOfTheFamily) {
  struct Case {
    int Weight;
    bool Italic;
    const char* File;
  };
  // Weight 700 selects bold, the italic flag selects oblique, and weight 200 selects the
  // ExtraLight file.
  const Case cases[] = {{400, false, "DejaVuSans.ttf"},
                        {700, false, "DejaVuSans-Bold.ttf"},
                        {400, true, "DejaVuSans-Oblique.ttf"},
                        {700, true, "DejaVuSans-BoldOblique.ttf"},
                        {200, false, "DejaVuSans-ExtraLight.ttf"}};
  for (const Case& c : cases) {
    auto font = Source().Select("DejaVu Sans", c.Weight, c.Italic);
    ASSERT_NE(font, nullptr);
    std::string file = font->Face().File;
    EXPECT_EQ(file.substr(file.rfind('/') + 1), c.File) << c.Weight << " " << c.Italic;
  }
  // A family with one face serves every style with it.
  auto cjk = Source().Select("WenQuanYi Micro Hei", 700, true);
  ASSERT_NE(cjk, nullptr);
  EXPECT_FALSE(cjk->Face().Bold);
  // The single face of that family is face 0 of its file, even though bold italic was asked for.
  EXPECT_EQ(cjk->Face().Index, 0);
}

TEST(FontSource, CharsetsAndFallbackFaces) {
  // An empty name with a charset lists every family that covers that charset.
  auto chinese = Families(Source().EnumFaces("", GB2312_CHARSET));
  EXPECT_EQ(chinese, (std::vector<std::string>{"Droid Sans Fallback", "WenQuanYi Micro Hei",
                                               "WenQuanYi Micro Hei Mono"}));
  auto sans = Source().EnumFaces("Liberation Sans");
  ASSERT_FALSE(sans.empty());
  EXPECT_TRUE(Source().FaceSupportsCharset(sans[0], RUSSIAN_CHARSET));
  EXPECT_TRUE(Source().FaceSupportsCharset(sans[0], GREEK_CHARSET));
  EXPECT_FALSE(Source().FaceSupportsCharset(sans[0], GB2312_CHARSET));
  EXPECT_FALSE(Source().FaceSupportsCharset(sans[0], THAI_CHARSET));
  EXPECT_TRUE(Source().EnumFaces("Liberation Sans", SHIFTJIS_CHARSET).empty());

  // FindFamilyForText picks one family that covers every character. If no family covers the text,
  // as with U+10FFFD, it returns an empty string.
  EXPECT_EQ(Source().FindFamilyForText(U"Hello"), "DejaVu Sans");
  EXPECT_EQ(Source().FindFamilyForText(U"\u0393\u0416"), "DejaVu Sans");
  EXPECT_EQ(Source().FindFamilyForText(U"A\u00E9\u4E2D"), "WenQuanYi Micro Hei");
  EXPECT_EQ(Source().FindFamilyForText(U"\U0010FFFD"), "");
}

TEST(FontSource, MetricsAtAnEmHeightOfThousand) {
  auto sans = Source().Select("Arial", 400, false);
  ASSERT_NE(sans, nullptr);
  TTextMetrics tm = sans->TextMetrics(1000);
  // Values are scaled to em 1000 and rounded to the nearest unit: 1854 * 1000 / 2048 = 905.27
  // gives 905.
  EXPECT_EQ(tm.Ascent, 905); // usWinAscent 1854 of 2048
  EXPECT_EQ(tm.Descent, 212);
  EXPECT_FALSE(tm.FixedPitch);
  TOutlineTextMetrics om = sans->OutlineMetrics(1000);
  EXPECT_EQ(om.EMSquare, 2048u);
  EXPECT_EQ(om.CapHeight, 688); // sCapHeight 1409
  EXPECT_EQ(om.ItalicAngle, 0);
  EXPECT_FALSE(om.Serif);
  // The outline descent is negative, while TextMetrics gives it as a positive distance.
  EXPECT_LT(om.Descent, 0);
  EXPECT_LT(om.FontBox[1], 0);
  EXPECT_GT(om.FontBox[3], 900);
  TABC a = sans->CharABCWidths(U'A', 1000);
  // 1366 * 1000 / 2048 = 666.99, which rounds to 667 rather than truncating to 666.
  EXPECT_EQ(a.A + a.B + a.C, 667); // advance 1366
  EXPECT_GT(a.B, 0);
  TABC space = sans->CharABCWidths(U' ', 1000);
  EXPECT_EQ(space.A + space.B + space.C, 278);
  EXPECT_FALSE(sans->HasChar(0x4E2D));

  auto italic = Source().Select("Times New Roman", 400, true);
  ASSERT_NE(italic, nullptr);
  EXPECT_TRUE(italic->OutlineMetrics(1000).Serif);
  EXPECT_LT(italic->OutlineMetrics(1000).ItalicAngle, -10);
  EXPECT_TRUE(italic->TextMetrics(1000).Italic);

  auto mono = Source().Select("Courier New", 400, false);
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(mono->TextMetrics(1000).FixedPitch);

  // No sCapHeight in this face's OS/2: the height of "H" stands in.
  auto dejavu = Source().Select("DejaVu Sans", 400, false);
  ASSERT_NE(dejavu, nullptr);
  // 1493 * 1000 / 2048 = 728.998, which rounds to 729.
  EXPECT_EQ(dejavu->OutlineMetrics(1000).CapHeight, 729); // 1493 of 2048

  auto droid = Source().Select("Droid Sans Fallback", 400, false);
  ASSERT_NE(droid, nullptr);
  EXPECT_EQ(droid->OutlineMetrics(1000).EMSquare, 256u);
  // A 256-unit em scales by 1000 / 256: 267 gives 1042.97, which rounds to 1043.
  EXPECT_EQ(droid->TextMetrics(1000).Ascent, 1043); // 267 of 256
}

TEST(FontSource, TablesAndWholeFiles) {
  auto sans = Source().Select("Liberation Sans", 400, false);
  ASSERT_NE(sans, nullptr);
  // A table tag returns that table's bytes alone. A missing table, such as CFF here, returns an
  // empty result.
  auto head = sans->FontData(FontTag("head"));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 54u);
  EXPECT_EQ(Be32(*head, 12), 0x5F0F3CF5u); // magic number
  EXPECT_FALSE(sans->FontData(FontTag("CFF ")));
  // Tag 0 returns the whole font file, byte for byte.
  auto whole = sans->FontData(0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, test::ReadFile(sans->Face().File));

  // A face of a collection gives a font file of that face alone.
  auto mono = Source().Select("WenQuanYi Micro Hei Mono", 400, false);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->Face().Index, 1);
  // For a face inside a collection, tag 0 builds a standalone sfnt with version 0x00010000 holding
  // only that face's tables. A whole-file checksum of 0xB1B0AFBA shows its head checkSumAdjustment
  // agrees with the sfnt rule.
  auto file = mono->FontData(0);
  ASSERT_TRUE(file);
  EXPECT_EQ(Be32(*file, 0), 0x00010000u);
  EXPECT_LT(file->size(), test::ReadFile(mono->Face().File).size());
  EXPECT_EQ(SfntChecksum(*file), 0xB1B0AFBAu);
  test::TempDir dir;
  test::WriteFile(dir / "face.ttf", *file);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  // FreeType must open the written file as a single face with the full glyph set.
  ASSERT_EQ(FT_New_Face(lib, (dir / "face.ttf").c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_faces, 1);
  EXPECT_STREQ(face->family_name, "WenQuanYi Micro Hei Mono");
  EXPECT_GT(face->num_glyphs, 20000);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // When python3 is present, fontTools also loads the file with table checksums verified.
  if (test::Exists("/usr/bin/python3")) {
    auto r = test::Run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "f = TTFont(sys.argv[1], checkChecksums=2); f['head']; f['name']; f['maxp']\" " +
                       test::Quote(dir / "face.ttf"));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
  }
}

// Faces without TrueType outlines do not count, whatever fontconfig says.
TEST(FontSource, CffFacesAreNotAvailable) {
  // Builds one CFF-outline font and one TrueType-outline font with fontTools. This step needs
  // python3, and the test fails without it.
  test::TempDir dir;
  const std::string script = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
def make(path, family, cff):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(['.notdef', 'A'])
    fb.setupCharacterMap({65: 'A'})
    if cff:
        pen = T2CharStringPen(500, None); pen.moveTo((0, 0)); pen.lineTo((500, 700)); pen.lineTo((500, 0)); pen.closePath()
        cs = pen.getCharString()
        fb.setupCFF(family, {'FullName': family}, {'.notdef': cs, 'A': cs}, {})
    else:
        pen = TTGlyphPen(None); pen.moveTo((0, 0)); pen.lineTo((500, 700)); pen.lineTo((500, 0)); pen.closePath()
        g = pen.glyph()
        fb.setupGlyf({'.notdef': g, 'A': g})
    fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2(); fb.setupPost()
    fb.save(path)
make(sys.argv[1] + '/cff.otf', 'Velmora Outline Cff', True)
make(sys.argv[1] + '/glyf.ttf', 'Velmora Outline Glyf', False)
)";
  test::WriteFile(dir / "make.py", script);
  auto made = test::Run("/usr/bin/python3 " + test::Quote(dir / "make.py") + " " + test::Quote(dir.Path()));
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  // The temporary config lists only the new fonts' directory and keeps its cache there too.
  test::WriteFile(dir / "fonts.conf", "<?xml version=\"1.0\"?><fontconfig><dir>" + dir.Path() +
                                          "</dir><cachedir>" + dir.Path() + "/cache</cachedir></fontconfig>");
  std::string previous = std::getenv("FONTCONFIG_FILE") ? std::getenv("FONTCONFIG_FILE") : "";
  ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  // Rescan is needed for the new FONTCONFIG_FILE to take effect.
  Source().Rescan();
  auto glyf = Source().EnumFaces("Velmora Outline Glyf");
  auto cff = Source().EnumFaces("Velmora Outline Cff");
  auto cffFont = Source().Select("Velmora Outline Cff", 400, false);
  auto glyfFont = Source().Select("Velmora Outline Glyf", 400, false);
  ::setenv("FONTCONFIG_FILE", previous.c_str(), 1);
  Source().Rescan();
  EXPECT_EQ(glyf.size(), 1u);
  EXPECT_TRUE(cff.empty());
  EXPECT_EQ(cffFont, nullptr);
  ASSERT_NE(glyfFont, nullptr);
  // The glyph's box runs from x 0 to 500 in a 1000-unit em, so B is 500.
  EXPECT_EQ(glyfFont->CharABCWidths(U'A', 1000).B, 500);
  // Back to the packaged fonts.
  EXPECT_FALSE(Source().EnumFaces("Arial").empty());
}

TEST(SfntFile, DirectorySortedChecksumsAndAdjustment) {
  std::string head(54, '\0');
  head[12] = '\x5F';
  head[8] = '\x7F'; // a stale adjustment that must not count
  std::string file = BuildSfnt({{FontTag("name"), "abcde"}, {FontTag("head"), head}, {FontTag("cmap"), "xy"}});
  // The size is a 12-byte offset table, 3 directory records of 16 bytes, and tables padded to
  // 4-byte multiples (5 to 8, 54 to 56, 2 to 4).
  ASSERT_EQ(file.size(), 12u + 3 * 16 + 4 + 56 + 8); // tables padded to 4 bytes
  EXPECT_EQ(Be32(file, 4) >> 16, 3u); // numTables
  // searchRange is 16 times the largest power of two not above 3 tables, so 32. Then entrySelector
  // is 1 and rangeShift is 3 * 16 - 32 = 16.
  EXPECT_EQ(Be32(file, 4) & 0xFFFF, 32u); // searchRange
  EXPECT_EQ(Be32(file, 8), (1u << 16) | 16u); // entrySelector 1, rangeShift 16
  // The directory is sorted by tag even though the tables were passed in another order.
  const uint32_t tags[] = {FontTag("cmap"), FontTag("head"), FontTag("name")};
  const uint32_t lengths[] = {2, 54, 5};
  for (int i = 0; i < 3; ++i) {
    std::size_t rec = 12 + 16 * i;
    EXPECT_EQ(Be32(file, rec), tags[i]);
    uint32_t offset = Be32(file, rec + 8), length = Be32(file, rec + 12);
    EXPECT_EQ(length, lengths[i]);
    EXPECT_EQ(offset % 4, 0u);
    std::string table = file.substr(offset, length);
    // The head checksum is taken with its adjustment field at offset 8 zeroed, so the stale 0x7F
    // written into head must not affect it.
    if (tags[i] == FontTag("head")) table.replace(8, 4, 4, '\0');
    EXPECT_EQ(Be32(file, rec + 4), SfntChecksum(table));
  }
  EXPECT_EQ(SfntChecksum(file), 0xB1B0AFBAu);
  EXPECT_EQ(SfntChecksum(""), 0u);
  // A trailing partial word is padded with zeros, so the fifth byte counts as 0x05000000.
  EXPECT_EQ(SfntChecksum(std::string("\x01\x02\x03\x04\x05", 5)), 0x01020304u + 0x05000000u);
}
