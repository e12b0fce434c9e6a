#include "pdf/fonts/pdfttf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ft2build.h>
#include <map>
#include <set>
#include <sstream>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "pdf/PDF.h"
#include "pdf/fonts/pdfResources.h"
#include "platform/FontSource.h"
#include "platform/SfntFile.h"
#include "platform/Stream.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace {

// What fontTools says about a font file.
struct TFacts {
  std::set<std::string> Tables;
  int NumGlyphs = -1, LocFormat = -1;
  std::string Post;                                   // "3.0 -12.0 -106 73"
  std::map<std::string, std::map<long, int>> Cmaps;   // "3 1 4" -> code -> glyph
  std::map<int, std::set<std::string>> Names;         // Windows names by id
  std::map<int, int> Advances, Contours;
};

TFacts Check(const std::string& font) {
  test::TempDir dir;
  test::WriteFile(dir / "font.ttf", font);
  test::RunResult r = test::CheckFontFile(dir / "font.ttf");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(test::RenderEveryGlyph(font), "");
  TFacts f;
  std::istringstream in(r.Out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "table") {
      std::string tag;
      l >> tag;
      f.Tables.insert(tag);
    } else if (key == "numGlyphs") {
      l >> f.NumGlyphs;
    } else if (key == "locFormat") {
      l >> f.LocFormat;
    } else if (key == "post") {
      std::getline(l >> std::ws, f.Post);
    } else if (key == "cmap") {
      std::string p, e, fmt;
      long code;
      int glyph;
      l >> p >> e >> fmt >> code >> glyph;
      f.Cmaps[p + " " + e + " " + fmt][code] = glyph;
    } else if (key == "name") {
      int id;
      std::string text;
      l >> id;
      std::getline(l >> std::ws, text);
      f.Names[id].insert(text);
    } else if (key == "advance") {
      int g, w;
      l >> g >> w;
      f.Advances[g] = w;
    } else if (key == "contours") {
      int g, n;
      l >> g >> n;
      f.Contours[g] = n;
    }
  }
  return f;
}

// The outline of a glyph as FreeType loads it (unscaled), for comparing a
// subset's glyph with the face's.
std::string OutlineOf(const std::string& font, int faceIndex, unsigned glyph) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  std::string out = "none";
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font.data()), FT_Long(font.size()), faceIndex, &face) ==
      0) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) {
      const FT_Outline& o = face->glyph->outline;
      out = std::to_string(o.n_points) + ":";
      for (int i = 0; i < o.n_points; ++i)
        out += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + " ";
      out += " adv " + std::to_string(face->glyph->metrics.horiAdvance);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

std::unique_ptr<TFont> Face(const std::string& family, int weight = 400, bool italic = false) {
  auto font = TFontSource::Instance().Select(family, weight, italic);
  EXPECT_NE(font, nullptr) << family;
  return font;
}

std::vector<char32_t> U32(const char32_t* s) { return std::vector<char32_t>(s, s + std::char_traits<char32_t>::length(s)); }

} // namespace

TEST(TTFData, GlyphIdsWidthsAndMissingCharacters) {
  TTTFData sans("Liberation Sans", true, 0);
  EXPECT_EQ(sans.UnitsPerEm(), 2048);
  EXPECT_EQ(sans.GetCharWidth(U'A'), 667); // 1366 of 2048
  EXPECT_EQ(sans.GetCharWidth(U' '), 278);
  const uint16_t a = sans.GetGlyphIndex(U'A');
  EXPECT_NE(a, 0);
  // A character the face lacks draws .notdef and measures as it.
  EXPECT_EQ(sans.GetGlyphIndex(0x4E2D), 0);
  EXPECT_EQ(sans.GetCharWidth(0x4E2D), sans.GetGlyphWidth(0));
  const TCharMapEntry* e = sans.FindGlyph(a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Code, U'A');
  EXPECT_TRUE(e->Used);
  EXPECT_EQ(sans.FindGlyph(60000), nullptr);
  EXPECT_EQ(sans.GetGlyphWidth(60000), 0);

  // Droid Sans Fallback has 256 units per em.
  TTTFData droid("Droid Sans Fallback", true, 0);
  EXPECT_EQ(droid.UnitsPerEm(), 256);
  EXPECT_EQ(droid.GetCharWidth(0x4E2D), 1000);

  // Characters beyond U+FFFF come from the format 12 map.
  TTTFData dejavu("DejaVu Sans", true, 0);
  EXPECT_NE(dejavu.GetGlyphIndex(0x10300), 0);
  EXPECT_TRUE(std::is_sorted(dejavu.CharMap().begin(), dejavu.CharMap().end(),
                             [](const TCharMapEntry& x, const TCharMapEntry& y) { return x.Code < y.Code; }));
}

TEST(TTFData, UsedGlyphsKeepTheirCodesAndGlyphsDrawnById) {
  TTTFData font("DejaVu Sans", true, 0);
  const uint16_t bang = font.GetGlyphIndex(U'!');
  font.GetGlyphIndex(0xE000 + 0x500); // not in the face: draws glyph 0
  // A glyph no character maps to (a ligature or variant), drawn by id.
  std::set<uint16_t> mapped;
  for (const auto& e : font.CharMap()) mapped.insert(e.Glyph);
  uint16_t bare = 0;
  for (uint16_t g = 1; g < font.NumGlyphs() && !bare; ++g)
    if (!mapped.count(g)) bare = g;
  ASSERT_NE(bare, 0);
  font.MarkGlyphUsed(bare);
  // A glyph with a character, drawn by id, takes the face's character.
  const uint16_t a = font.FindGlyph(font.CharMap()[0].Glyph)->Glyph;
  font.MarkGlyphUsed(a);

  auto used = font.UsedGlyphs();
  std::map<uint16_t, TUsedGlyph> byGlyph;
  for (const auto& u : used) byGlyph[u.Glyph] = u;
  ASSERT_EQ(byGlyph.size(), 4u);
  EXPECT_EQ(byGlyph[bang].Codes, U32(U"!"));
  EXPECT_EQ(byGlyph[0].Codes, U32(U"\uE500"));
  EXPECT_TRUE(byGlyph[bare].Codes.empty());
  EXPECT_EQ(byGlyph[bare].Width, font.GetGlyphWidth(bare));
  EXPECT_EQ(byGlyph[a].Codes, std::vector<char32_t>{font.CharMap()[0].Code});

  // The subset keeps those outlines at their ids and maps "!" to its own glyph.
  const std::string file = font.FontFile();
  TFacts f = Check(file);
  auto original = Face("DejaVu Sans");
  ASSERT_TRUE(original);
  const std::string whole = *original->FontData(0);
  for (uint16_t g : {uint16_t(0), bang, bare, a}) EXPECT_EQ(OutlineOf(file, 0, g), OutlineOf(whole, 0, g)) << g;
  EXPECT_EQ(f.Cmaps["3 1 4"][U'!'], bang);
  EXPECT_EQ(f.NumGlyphs, std::max<int>({bang, bare, a}) + 1);
  // Glyphs not drawn are empty.
  int drawnOutlines = 0;
  for (const auto& [g, n] : f.Contours) drawnOutlines += n != 0;
  EXPECT_LE(drawnOutlines, 4);
}

TEST(TTFData, SubsetsOfInstalledFacesAreValidAndKeepEveryGlyph) {
  struct Case {
    const char* Family;
    int Weight;
    bool Italic;
    const char32_t* Text;
  };
  const Case cases[] = {
      {"Liberation Sans", 400, false, U"Hello, world!"},
      {"Liberation Serif", 700, true, U"\u20AC\u0152\u017E \u00C5\u00E9"},
      {"DejaVu Sans", 400, false, U"\u0393\u0416 \u00BC \u00C0 \U00010300"},
      {"WenQuanYi Micro Hei", 400, false, U"A\u00E9\u4E2D\u6587"},
      {"WenQuanYi Micro Hei Mono", 400, false, U"\u4E2D\u6587 mono"},
      {"Droid Sans Fallback", 400, false, U"\u4E2D\u6587\u3042\U00010400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Family);
    auto face = Face(c.Family, c.Weight, c.Italic);
    ASSERT_TRUE(face);
    TTTFData font(c.Family, true, (c.Weight >= 700 ? 1 : 0) | (c.Italic ? 2 : 0));
    std::map<char32_t, uint16_t> glyphs;
    for (const char32_t* p = c.Text; *p; ++p) glyphs[*p] = font.GetGlyphIndex(*p);
    TMemoryStream stream;
    font.WriteFontFile(stream);
    const std::string file = stream.Data();
    EXPECT_EQ(SfntChecksum(file), 0xB1B0AFBAu);
    TFacts f = Check(file);
    for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"})
      EXPECT_TRUE(f.Tables.count(tag)) << tag;
    const std::string whole = *face->FontData(0);
    for (const auto& [u, g] : glyphs) {
      EXPECT_NE(g, 0) << std::hex << uint32_t(u);
      long code = static_cast<long>(u);
      EXPECT_EQ(f.Cmaps[u > 0xFFFF ? "3 10 12" : "3 1 4"][code], g);
      EXPECT_EQ(OutlineOf(file, 0, g), OutlineOf(whole, 0, g)) << std::hex << uint32_t(u);
    }
    // Each face's own names and slant.
    EXPECT_TRUE(f.Names[1].count(c.Family) || f.Names[16].count(c.Family)) << *f.Names[1].begin();
    EXPECT_EQ(f.Post.substr(0, 4), "3.0 ");
    EXPECT_EQ(f.Post.find(c.Italic ? "3.0 -" : "3.0 0.0"), 0u) << f.Post;
  }
}

TEST(TTFData, LongOffsetsWhenTheOutlinesOutgrowShortOnes) {
  // Every glyph of DejaVu Sans: hundreds of kilobytes of outlines.
  TTTFData font("DejaVu Sans", true, 0);
  for (uint16_t g = 0; g < font.NumGlyphs(); ++g) font.MarkGlyphUsed(g);
  const std::string file = font.FontFile();
  TFacts f = Check(file);
  EXPECT_EQ(f.LocFormat, 1);
  EXPECT_EQ(f.NumGlyphs, font.NumGlyphs());
  auto face = Face("DejaVu Sans");
  ASSERT_TRUE(face);
  const std::string whole = *face->FontData(0);
  for (unsigned g = 0; g < font.NumGlyphs(); g += 97) EXPECT_EQ(OutlineOf(file, 0, g), OutlineOf(whole, 0, g)) << g;

  // Droid Sans Fallback has outlines of odd length: short offsets still
  // address them once each is padded.
  TTTFData droid("Droid Sans Fallback", true, 0);
  for (char32_t u : U32(U"\u4E00\u4E01\u4E03\u4E07\u4E08\u4E09\u4E0A\u4E0B")) droid.GetGlyphIndex(u);
  const std::string small = droid.FontFile();
  TFacts d = Check(small);
  EXPECT_EQ(d.LocFormat, 0);
  auto droidFace = Face("Droid Sans Fallback");
  ASSERT_TRUE(droidFace);
  const std::string droidWhole = *droidFace->FontData(0);
  for (char32_t u : U32(U"\u4E00\u4E01\u4E03\u4E07\u4E08\u4E09\u4E0A\u4E0B")) {
    uint16_t g = droid.GetGlyphIndex(u);
    EXPECT_EQ(OutlineOf(small, 0, g), OutlineOf(droidWhole, 0, g));
  }
}

TEST(AnsiSubset, KeepsTheCharactersDrawnRenumberedWithTheFacesNames) {
  auto face = Face("Liberation Sans", 400, true);
  ASSERT_TRUE(face);
  TMemoryStream stream;
  const std::vector<char16_t> codes = {u' ', u'!', u'H', u'e', u'l', u'o', 0x00C5, 0x00E9, 0x20AC, 0x4E2D};
  SubsetAnsiFont("Liberation Sans", 2, stream, codes);
  const std::string file = stream.Data();
  TFacts f = Check(file);
  const auto& mac = f.Cmaps["1 0 0"];
  const auto& win = f.Cmaps["3 1 4"];
  EXPECT_EQ(mac.at(32), 2);
  EXPECT_EQ(win.at(32), 2);
  // Kept glyphs take ids from 3.
  const std::string whole = *face->FontData(0);
  std::set<int> ids;
  for (char16_t u : {u'!', u'H', u'e', u'l', u'o', char16_t(0x00C5), char16_t(0x00E9), char16_t(0x20AC)}) {
    const int id = win.at(u);
    EXPECT_GE(id, 3);
    ids.insert(id);
    const int code = u == 0x20AC ? 0x80 : u;
    EXPECT_EQ(mac.at(code), id) << code;
    // The outline (composites followed through their renumbered components)
    // is the face's.
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face ft;
    FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(whole.data()), FT_Long(whole.size()), 0, &ft);
    const unsigned original = FT_Get_Char_Index(ft, u);
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    EXPECT_EQ(OutlineOf(file, 0, id), OutlineOf(whole, 0, original)) << code;
  }
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_EQ(win.count(0x4E2D), 0u);
  EXPECT_EQ(f.Names[1], std::set<std::string>{"Liberation Sans"});
  EXPECT_EQ(f.Names[2], std::set<std::string>{"Italic"});
  EXPECT_EQ(f.Post, "3.0 -12.0 -67 150"); // the face's own post values
  // .notdef keeps the face's outline; glyph 1 is empty, glyph 2 the space.
  EXPECT_EQ(OutlineOf(file, 0, 0), OutlineOf(whole, 0, 0));
  EXPECT_EQ(f.Contours[1], 0);
  EXPECT_EQ(f.Contours[2], 0);
  EXPECT_EQ(f.Advances[2], 569); // the face's space
}

TEST(AnsiSubset, OneCharacterAndFacesWithoutHintingTables) {
  // "!" alone keeps "!" (no other character is added or renamed).
  auto face = Face("DejaVu Sans");
  ASSERT_TRUE(face);
  const std::string bang = SubsetAnsiFont([&](uint32_t tag) { return face->FontData(tag); }, {u'!'});
  TFacts f = Check(bang);
  EXPECT_EQ(f.NumGlyphs, 4);
  EXPECT_EQ(f.Cmaps["3 1 4"].at(u'!'), 3);
  EXPECT_EQ(f.Cmaps["3 1 4"].count(u'"'), 0u);
  EXPECT_TRUE(f.Tables.count("fpgm"));

  // The same face without cvt, fpgm and prep: those tables are left out.
  TFontTables bare = [&](uint32_t tag) -> std::optional<std::string> {
    if (tag == FontTag("cvt ") || tag == FontTag("fpgm") || tag == FontTag("prep")) return std::nullopt;
    return face->FontData(tag);
  };
  TFacts g = Check(SubsetAnsiFont(bare, {u'A', u'B'}));
  EXPECT_EQ(g.Tables.count("fpgm") + g.Tables.count("prep") + g.Tables.count("cvt "), 0u);
  EXPECT_EQ(g.Cmaps["3 1 4"].at(u'B'), 4);

  // A code the face lacks is left out; nothing to draw gives an empty map but a valid file.
  TFacts h = Check(SubsetAnsiFont(bare, {0x0100 + 0x4E00}));
  EXPECT_EQ(h.NumGlyphs, 3);
  EXPECT_TRUE(SubsetAnsiFont(bare, {}).empty());
}

// Hostile faces: a small valid subset made here, with one field patched.
namespace {

struct TTableRef {
  std::size_t Record = 0, Offset = 0, Length = 0;
};

TTableRef Locate(const std::string& file, const char* tag) {
  const uint16_t count = ReadU16(file, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    if (file.compare(rec, 4, tag, 4) == 0) return {rec, ReadU32(file, rec + 8), ReadU32(file, rec + 12)};
  }
  ADD_FAILURE() << "no table " << tag;
  return {};
}

void Put32(std::string& s, std::size_t at, uint32_t v) {
  WriteU16(s, at, static_cast<uint16_t>(v >> 16));
  WriteU16(s, at + 2, static_cast<uint16_t>(v));
}

// The bases: DejaVu Sans drawn with "A" and "À" (a composite of A and the
// grave), which has a format 4 map only, and the same with U+10300 and
// U+10302, whose format 12 map (the one read) has two groups.
const std::string& Base() {
  static const std::string base = [] {
    TTTFData font("DejaVu Sans", true, 0);
    for (char32_t u : U32(U"A\u00C0")) font.GetGlyphIndex(u);
    return font.FontFile();
  }();
  return base;
}

const std::string& Base12() {
  static const std::string base = [] {
    TTTFData font("DejaVu Sans", true, 0);
    for (char32_t u : U32(U"A\u00C0\U00010300\U00010302")) font.GetGlyphIndex(u);
    return font.FontFile();
  }();
  return base;
}

// Offset of the first composite outline in the base, and its length.
std::pair<std::size_t, std::size_t> Composite(const std::string& file) {
  TTableRef glyf = Locate(file, "glyf"), loca = Locate(file, "loca");
  const bool longLoca = ReadU16(file, Locate(file, "head").Offset + 50) == 1;
  const std::size_t n = ReadU16(file, Locate(file, "maxp").Offset + 4);
  for (std::size_t g = 0; g < n; ++g) {
    std::size_t a = longLoca ? ReadU32(file, loca.Offset + 4 * g) : 2u * ReadU16(file, loca.Offset + 2 * g);
    std::size_t b = longLoca ? ReadU32(file, loca.Offset + 4 * g + 4) : 2u * ReadU16(file, loca.Offset + 2 * g + 2);
    if (b > a && ReadU16(file, glyf.Offset + a) == 0xFFFF) return {glyf.Offset + a, b - a};
  }
  ADD_FAILURE() << "no composite";
  return {0, 0};
}

std::size_t Format4(const std::string& file) {
  TTableRef cmap = Locate(file, "cmap");
  return cmap.Offset + ReadU32(file, cmap.Offset + 8); // first record: (3,1) format 4
}

std::size_t Format12(const std::string& file) {
  TTableRef cmap = Locate(file, "cmap");
  return cmap.Offset + ReadU32(file, cmap.Offset + 16);
}

// The first composite outline names itself as its first component.
void MakeCompositeCycle(std::string& f) {
  const std::size_t at = Composite(f).first;
  TTableRef glyf = Locate(f, "glyf"), loca = Locate(f, "loca");
  const bool longLoca = ReadU16(f, Locate(f, "head").Offset + 50) == 1;
  auto offset = [&](std::size_t g) {
    return longLoca ? ReadU32(f, loca.Offset + 4 * g) : 2u * ReadU16(f, loca.Offset + 2 * g);
  };
  for (uint16_t g = 0;; ++g)
    if (glyf.Offset + offset(g) == at && offset(g + 1) > offset(g)) {
      WriteU16(f, at + 12, g); // first component's glyphIndex
      return;
    }
}

} // namespace

TEST(TTFData, HostileFacesAreRefusedQuickly) {
  ASSERT_NO_THROW(TTTFData(FontFileTables(Base()), "Base", true, 0));
  ASSERT_NO_THROW(TTTFData(FontFileTables(Base12()), "Base", true, 0));
  struct Case {
    const char* What;
    std::function<void(std::string&)> Patch;
    bool Format12 = false; // patches the base with a format 12 map
  };
  const Case cases[] = {
      {"cmap subtable offset beyond the table", [](std::string& f) { Put32(f, Locate(f, "cmap").Offset + 8, 0x7FFFFFF0); }},
      {"format 4 length beyond the table", [](std::string& f) { WriteU16(f, Format4(f) + 2, 0xFFF0); }},
      {"segCountX2 zero", [](std::string& f) { WriteU16(f, Format4(f) + 6, 0); }},
      {"segCountX2 odd", [](std::string& f) { WriteU16(f, Format4(f) + 6, 3); }},
      {"glyphIdArray index beyond the subtable",
       [](std::string& f) {
         const std::size_t sub = Format4(f), segX2 = ReadU16(f, sub + 6);
         WriteU16(f, sub + 16 + 3 * segX2, 0xFFF0); // idRangeOffset of segment 0
       }},
      {"overlapping segments",
       [](std::string& f) {
         const std::size_t sub = Format4(f), segX2 = ReadU16(f, sub + 6);
         WriteU16(f, sub + 16 + segX2 + 2, 0); // segment 1 starts at 0, inside segment 0
       }},
      {"format 12 groups overlapping",
       [](std::string& f) {
         const std::size_t sub = Format12(f);
         Put32(f, sub + 28, ReadU32(f, sub + 16)); // group 1 starts where group 0 does
       },
       true},
      {"format 12 group count beyond the subtable", [](std::string& f) { Put32(f, Format12(f) + 12, 0x10000000); },
       true},
      {"format 12 group beyond U+10FFFF", [](std::string& f) { Put32(f, Format12(f) + 20, 0xFFFFFFFF); }, true},
      {"no Unicode map", [](std::string& f) { WriteU16(f, Locate(f, "cmap").Offset + 6, 7); WriteU16(f, Locate(f, "cmap").Offset + 14, 7); }},
      {"numberOfHMetrics 0", [](std::string& f) { WriteU16(f, Locate(f, "hhea").Offset + 34, 0); }},
      {"hmtx shorter than numberOfHMetrics", [](std::string& f) { WriteU16(f, Locate(f, "hhea").Offset + 34, 0xFFFF); }},
      {"unitsPerEm 0", [](std::string& f) { WriteU16(f, Locate(f, "head").Offset + 18, 0); }},
      {"indexToLocFormat 2", [](std::string& f) { WriteU16(f, Locate(f, "head").Offset + 50, 2); }},
      {"short head", [](std::string& f) { Put32(f, Locate(f, "head").Record + 12, 40); }},
      {"short hhea", [](std::string& f) { Put32(f, Locate(f, "hhea").Record + 12, 20); }},
      {"short maxp", [](std::string& f) { Put32(f, Locate(f, "maxp").Record + 12, 4); }},
      {"numGlyphs 0", [](std::string& f) { WriteU16(f, Locate(f, "maxp").Offset + 4, 0); }},
      {"numGlyphs beyond loca", [](std::string& f) { WriteU16(f, Locate(f, "maxp").Offset + 4, 0xFFFF); }},
      {"loca decreasing",
       [](std::string& f) {
         // Entry 1 takes the value of the last entry: later entries fall below it.
         TTableRef loca = Locate(f, "loca");
         const std::size_t size = ReadU16(f, Locate(f, "head").Offset + 50) == 1 ? 4 : 2;
         f.replace(loca.Offset + size, size, f.substr(loca.Offset + loca.Length - size, size));
       }},
      {"loca beyond glyf",
       [](std::string& f) {
         TTableRef loca = Locate(f, "loca");
         Put32(f, loca.Offset + loca.Length - 4, 0x7FFFFFFF);
       }},
      {"composite refers to itself (a cycle)", MakeCompositeCycle},
      {"composite component beyond numGlyphs", [](std::string& f) { WriteU16(f, Composite(f).first + 12, 0xFFFE); }},
      {"composite truncated",
       [](std::string& f) {
         auto [at, len] = Composite(f);
         // Every component says more follow: the walk runs off the outline.
         for (std::size_t p = at + 10; p + 4 <= at + len; p += 8) WriteU16(f, p, 0x0021 | 0x0002);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::string file = c.Format12 ? Base12() : Base();
    c.Patch(file);
    const auto start = std::chrono::steady_clock::now();
    try {
      TTTFData font(FontFileTables(file), "Hostile", true, 0);
      ADD_FAILURE() << "accepted";
    } catch (const EFontFormatError& e) {
      EXPECT_STREQ(e.what(), "Incorrect or unknown font format");
    }
    EXPECT_THROW(SubsetAnsiFont(FontFileTables(file), {u'A'}), EFontFormatError);
    // Bounded time: a hostile field must not make the reader loop over it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

namespace {

// The installed fonts are, for the life of this object, the files given and
// nothing else; then the tests' own configuration again.
class TInstalledFonts {
public:
  explicit TInstalledFonts(const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(FDir / "fonts");
    for (const auto& [name, bytes] : files) test::WriteFile(FDir / ("fonts/" + name), bytes);
    test::WriteFile(FDir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + FDir / "fonts" +
                                               "</dir>\n  <cachedir>" + FDir / "cache" + "</cachedir>\n</fontconfig>\n");
    if (const char* old = std::getenv("FONTCONFIG_FILE")) FOld = old;
    ::setenv("FONTCONFIG_FILE", (FDir / "fonts.conf").c_str(), 1);
    TFontSource::Instance().Rescan();
  }
  ~TInstalledFonts() {
    if (FOld.empty())
      ::unsetenv("FONTCONFIG_FILE");
    else
      ::setenv("FONTCONFIG_FILE", FOld.c_str(), 1);
    TFontSource::Instance().Rescan();
  }

private:
  test::TempDir FDir;
  std::string FOld;
};

std::string RaisedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

} // namespace

// An installed face that breaks the rules is refused when a page asks for it,
// for WinAnsi and Unicode text alike, and the document goes on: other text is
// written and the file holds together.
TEST(TTFData, HostileInstalledFacesLeaveTheDocumentUsable) {
  std::string hostile = Base();
  MakeCompositeCycle(hostile);
  TInstalledFonts installed({{"hostile.ttf", hostile}});
  ASSERT_FALSE(TFontSource::Instance().EnumFaces("DejaVu Sans").empty()) << "the patched face is not installed";

  test::TempDir dir;
  TPDFDocument doc;
  doc.SetFileName(dir / "usable.pdf");
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage();
  page.SetFont("DejaVu Sans", 0, 12);
  const std::u16string gamma = u"\u0393";
  EXPECT_EQ(RaisedBy([&] { page.TextOut("WinAnsi", 50, 50, 0); }), "Incorrect or unknown font format");
  EXPECT_EQ(RaisedBy([&] { page.WideTextOut(gamma.data(), 1, 50, 80, 0); }), "Incorrect or unknown font format");
  EXPECT_EQ(RaisedBy([&] { doc.Fonts().GetFont("DejaVu Sans", 0, true); }), "Incorrect or unknown font format");
  EXPECT_EQ(doc.Fonts().Count(), 0);
  page.SetFont("Helvetica", 0, 12);
  page.TextOut("Still writing", 50, 110, 0);
  doc.EndDoc();
  if (test::HaveProgram("qpdf")) {
    const test::RunResult r = test::Run("qpdf --check " + test::Quote(dir / "usable.pdf"));
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  }
  if (test::HaveProgram("pdftotext")) {
    const test::RunResult r = test::Run("pdftotext " + test::Quote(dir / "usable.pdf") + " -");
    EXPECT_NE(r.Out.find("Still writing"), std::string::npos) << r.Out;
  }
}

// With no TrueType face installed at all, Unicode text has nothing to fall
// back to: one clear error, not an endless search; WinAnsi text still gets a
// standard font.
TEST(TTFData, NoTrueTypeFaceAtAllIsAClearError) {
  TInstalledFonts installed({});
  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  for (const char* name : {"Arial", "DejaVu Sans", "No Such Face"})
    EXPECT_EQ(RaisedBy([&] { doc.Fonts().GetFont(name, 0, true); }), "No TrueType font is installed for Unicode text")
        << name;
  EXPECT_TRUE(doc.Fonts().GetFont("Arial", 0, false)->Standard);
  doc.CurrentPage()->SetFont("Arial", 0, 10);
  doc.CurrentPage()->TextOut("x", 0, 0, 0);
  doc.EndDoc();
  EXPECT_NE(out.Data().find("/BaseFont /Helvetica"), std::string::npos);
}

TEST(TTFData, FontFilesAndCollectionsInMemory) {
  // A collection of two faces built from the base: index 0 and 1 read,
  // anything else is refused.
  const std::string& base = Base();
  std::string ttc = "ttcf";
  Put32(ttc.append(8, '\0'), 4, 0x00010000);
  Put32(ttc, 8, 2);
  ttc.append(8, '\0');
  const uint32_t first = 20;
  Put32(ttc, 12, first);
  Put32(ttc, 16, first);
  std::string shifted = base;
  const uint16_t n = ReadU16(base, 4);
  for (std::size_t i = 0; i < n; ++i) Put32(shifted, 12 + 16 * i + 8, ReadU32(base, 12 + 16 * i + 8) + first);
  ttc += shifted;
  for (int index : {0, 1}) EXPECT_NO_THROW(TTTFData(FontFileTables(ttc, index), "ttc", true, 0)) << index;
  for (int index : {2, -1, 1000}) EXPECT_THROW(FontFileTables(ttc, index), EFontFormatError) << index;
  EXPECT_THROW(FontFileTables(base, 1), EFontFormatError);
  EXPECT_THROW(FontFileTables("OTTO" + base.substr(4)), EFontFormatError);
  EXPECT_THROW(FontFileTables(base.substr(0, 40)), EFontFormatError);
  // A table that is missing altogether is a face the platform cannot give.
  try {
    TTTFData font([](uint32_t tag) -> std::optional<std::string> {
      if (tag == FontTag("glyf")) return std::nullopt;
      return FontFileTables(Base())(tag);
    }, "x", true, 0);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot recieve data from font");
  }
}

namespace {

// The base face with its cmap replaced by records (platform, encoding,
// subtable bytes).
std::string WithCmap(const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& records) {
  std::string cmap;
  AppendU16(cmap, 0);
  AppendU16(cmap, static_cast<uint16_t>(records.size()));
  std::string subtables;
  for (const auto& [platform, encoding, sub] : records) {
    AppendU16(cmap, platform);
    AppendU16(cmap, encoding);
    AppendU32(cmap, static_cast<uint32_t>(4 + 8 * records.size() + subtables.size()));
    subtables += sub;
  }
  const std::string& base = Base();
  std::vector<TSfntTable> tables;
  for (std::size_t i = 0; i < ReadU16(base, 4); ++i) {
    const std::size_t rec = 12 + 16 * i;
    const uint32_t tag = ReadU32(base, rec);
    tables.push_back({tag, tag == FontTag("cmap") ? cmap + subtables : base.substr(ReadU32(base, rec + 8), ReadU32(base, rec + 12))});
  }
  return BuildSfnt(std::move(tables));
}

std::string Format4Of(const std::vector<TCharGlyph>& map) {
  const std::string cmap = BuildCmapTable(map);
  return cmap.substr(ReadU32(cmap, 8), ReadU16(cmap, ReadU32(cmap, 8) + 2));
}

std::string Format12Of(std::vector<TCharGlyph> map) {
  map.push_back({0x10FFFD, 1}); // a character beyond U+FFFF makes BuildCmapTable add format 12
  const std::string cmap = BuildCmapTable(map);
  return cmap.substr(ReadU32(cmap, 16));
}

} // namespace

TEST(TTFData, CharacterMapChoice) {
  const std::string sym = Format4Of({{0xF041, 1}}), uni = Format4Of({{0x41, 2}}), full = Format12Of({{0x41, 3}});
  struct Case {
    const char* What;
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> Records;
    uint16_t GlyphOfA, GlyphOfF041;
  };
  const Case cases[] = {
      {"symbol before Unicode: Unicode wins", {{3, 0, sym}, {3, 1, uni}}, 2, 0},
      {"symbol alone also answers for the code", {{3, 0, sym}}, 1, 1},
      {"Unicode map of platform 0", {{0, 3, uni}}, 2, 0},
      {"format 12 wins over format 4", {{3, 1, uni}, {3, 10, full}}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTTFData font(FontFileTables(WithCmap(c.Records)), "x", true, 0);
    EXPECT_EQ(font.GetGlyphIndex(U'A'), c.GlyphOfA);
    EXPECT_EQ(font.GetGlyphIndex(0xF041), c.GlyphOfF041);
  }
  // A face with only a Macintosh map has no Unicode map to read.
  std::string mac = std::string("\0\0\1\6\0\0", 6) + std::string(256, '\0');
  mac[3] = 6; // length 262
  mac[2] = 1;
  EXPECT_THROW(TTTFData(FontFileTables(WithCmap({{1, 0, mac}})), "x", true, 0), EFontFormatError);
  // An empty map is safe: every character draws .notdef.
  TTTFData empty(FontFileTables(WithCmap({{3, 1, Format4Of({})}})), "x", true, 0);
  EXPECT_TRUE(empty.CharMap().empty());
  EXPECT_EQ(empty.GetGlyphIndex(U'A'), 0);
  EXPECT_EQ(empty.GetCharWidth(U'A'), empty.GetGlyphWidth(0));
  EXPECT_EQ(empty.FindGlyph(1), nullptr);
  TFacts f = Check(empty.FontFile());
  EXPECT_EQ(f.NumGlyphs, 1);
}

TEST(TTFData, ManyScatteredCharactersStillMakeAValidMap) {
  // Every other ideograph: more format 4 segments than one subtable holds.
  TTTFData font("WenQuanYi Micro Hei", true, 0);
  std::vector<std::pair<char32_t, uint16_t>> drawn;
  for (char32_t u = 0x4E00; drawn.size() < 9000; u += 2)
    if (uint16_t g = font.GetGlyphIndex(u)) drawn.push_back({u, g});
  const std::string file = font.FontFile();
  TTTFData again(FontFileTables(file), "again", true, 0);
  for (const auto& [u, g] : drawn) ASSERT_EQ(again.GetGlyphIndex(u), g) << std::hex << uint32_t(u);
  TFacts f = Check(file);
  EXPECT_EQ(f.Cmaps["3 10 12"].size(), drawn.size());
  EXPECT_LT(f.Cmaps["3 1 4"].size(), drawn.size());
}
