// A document with text in standard fonts, WinAnsi TrueType subsets and
// Unicode (CID) subsets, checked with readers nobody here wrote: qpdf,
// poppler (pdffonts, pdftotext, pdftoppm), mupdf (stext positions, font
// extraction), fontTools and FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "pdf/PDF.h"
#include "pdf/fonts/pdfResources.h"
#include "pdf/pdfMisc.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class TextDocument : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdftoppm", "mutool", "python3"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir dir;
};


void Wide(TPDFPage& page, const std::u16string& text, Extended x, Extended y) {
  page.WideTextOut(text.data(), static_cast<int>(text.size()), x, y, 0);
}

// Draws text by glyph id, as a caller that shapes text itself would.
void Glyphs(TPDFDocument& doc, const std::string& face, const std::u32string& text, Extended x, Extended y) {
  TPDFPage& page = *doc.CurrentPage();
  page.SetFont(face, 0, 12);
  TPDFFont* font = doc.Fonts().GetFont(face, 0, true);
  std::vector<uint16_t> ids;
  for (char32_t c : text) ids.push_back(font->FontData->GetGlyphIndex(c));
  page.GlyphTextOut(ids.data(), static_cast<int>(ids.size()), nullptr, x, y, 0);
}

struct StextChar {
  double x, y;
  char32_t c;
};

// Characters of the first page as mutool sees them: origin and character.
std::vector<StextChar> StextChars(const std::string& pdf) {
  const RunResult r = velmora::test::Run("mutool draw -q -F stext -o - " + Quote(pdf) + " 1");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<StextChar> chars;
  static const std::regex kChar(R"re(<char [^>]*x="([-0-9.]+)" y="([-0-9.]+)"[^>]* c="([^"]*)")re");
  for (std::sregex_iterator it(r.Out.begin(), r.Out.end(), kChar), end; it != end; ++it) {
    const std::string c = (*it)[3];
    char32_t u = c.empty() ? 0 : static_cast<unsigned char>(c[0]);
    if (c == "&amp;") u = '&';
    chars.push_back({std::stod((*it)[1]), std::stod((*it)[2]), u});
  }
  return chars;
}

} // namespace

TEST_F(TextDocument, ReadersShowSearchAndMeasureTheText) {
  const std::string file = dir / "text.pdf";
  TPDFDocument doc;
  doc.SetFileName(file);
  doc.SetCompression(ctFlate);
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage();
  page.SetFont("Helvetica", 0, 12);
  page.TextOut("Hello Helvetica", 40, 40, 0);
  page.SetFont("Times", fsBold, 12);
  page.TextOut("Times Bold", 40, 60, 0);
  page.SetFont("Courier", fsItalic, 12);
  page.TextOut("Courier Italic", 40, 80, 0);
  page.SetFont("Arial", 0, 12);
  page.TextOut("Arial WinAnsi", 40, 100, 0);
  page.SetFont("Arial", fsUnderline, 12);
  page.TextOut("Underlined", 40, 120, 0);
  Wide(page, u"\u20AC\u0152\u017E", 300, 120);
  Glyphs(doc, "DejaVu Sans", U"Hello", 40, 140);
  Glyphs(doc, "DejaVu Serif", U"!", 300, 140);
  page.SetFont("DejaVu Sans", 0, 12);
  Wide(page, u"\u0393\u0416", 40, 160);
  page.SetFont("WenQuanYi Micro Hei", 0, 12);
  Wide(page, u"A\u00E9\u4E2D", 40, 180);
  Wide(page, u"\u4E2D\u6587", 300, 180);
  page.SetFont("Helvetica", fsBold, 12);
  page.TextOut("Rotated", 200, 300, 30);
  page.SetFont("Helvetica", 0, 12);
  // Helvetica's own advances at 12 pt, and half a point more.
  const float advances[6] = {8.5f, 7.17f, 7.17f, 6.5f, 7.17f, 7.17f};
  page.ExtTextOut("Spaced", advances, 40, 400, 0);
  doc.EndDoc();

  RunResult r = velmora::test::Run("qpdf --check " + Quote(file));
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;

  r = velmora::test::Run("pdffonts " + Quote(file));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string fonts = r.Out;
  auto fontLine = [&](const std::string& name) {
    std::istringstream in(fonts);
    for (std::string line; std::getline(in, line);)
      if (line.find(name) != std::string::npos) return std::regex_replace(line, std::regex(" +"), " ");
    return std::string("(no line for " + name + ")");
  };
  EXPECT_NE(fontLine("Helvetica ").find("Type 1 WinAnsi no no no"), std::string::npos) << fonts;
  EXPECT_NE(fontLine("Times-Bold").find("Type 1 WinAnsi no no no"), std::string::npos) << fonts;
  EXPECT_NE(fontLine("+Liberation Sans ").find("TrueType WinAnsi yes yes no"), std::string::npos) << fonts;
  EXPECT_NE(fontLine("+DejaVu Sans ").find("CID TrueType Identity-H yes yes yes"), std::string::npos) << fonts;
  EXPECT_NE(fontLine("+WenQuanYi Micro Hei").find("yes yes"), std::string::npos) << fonts;
  // Every subset has a tag of its own.
  std::set<std::string> tags;
  int subsets = 0;
  static const std::regex kTag("([A-Z]{6})\\+");
  for (std::sregex_iterator it(fonts.begin(), fonts.end(), kTag), end; it != end; ++it) {
    tags.insert((*it)[1]);
    ++subsets;
  }
  EXPECT_EQ(tags.size(), static_cast<std::size_t>(subsets));
  EXPECT_GE(subsets, 5);

  r = velmora::test::Run("pdftotext -raw -enc UTF-8 " + Quote(file) + " -");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* text : {"Hello Helvetica", "Times Bold", "Courier Italic", "Arial WinAnsi", "Underlined",
                           "\u20AC\u0152\u017E", "Hello", "!", "\u0393\u0416", "A\u00E9\u4E2D", "\u4E2D\u6587",
                           "Rotated", "Spaced"})
    EXPECT_NE(r.Out.find(text), std::string::npos) << text << " missing from:\n" << r.Out;

  // Every embedded program loads in fontTools with its checksums checked and
  // every table decompiled, and FreeType renders every glyph of it.
  const std::string fontsDir = dir / "fonts";
  ASSERT_EQ(velmora::test::Run("mkdir -p " + Quote(fontsDir) + " && cd " + Quote(fontsDir) + " && mutool extract " + Quote(file)).ExitCode, 0);
  int programs = 0;
  FT_Library ft;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  for (const std::string& name : ListDir(fontsDir)) {
    if (name.find(".ttf") == std::string::npos) continue;
    ++programs;
    const std::string path = fontsDir + "/" + name;
    r = velmora::test::Run("/usr/bin/python3 -c " +
            Quote("import sys\nfrom fontTools.ttLib import TTFont\n"
                  "f = TTFont(sys.argv[1], checkChecksums=2, lazy=False)\nf.ensureDecompiled()\n"
                  "g = f['glyf']\n[g[n].expand(g) for n in f.getGlyphOrder()]\nprint(f['maxp'].numGlyphs)\n") +
            " " + Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
    const std::string bytes = ReadFile(path);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face), 0) << name;
    FT_Set_Pixel_Sizes(face, 0, 24);
    for (FT_Long g = 0; g < face->num_glyphs; ++g)
      EXPECT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0) << name << " glyph " << g;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(ft);
  EXPECT_GE(programs, 5);
}

// Character origins from mutool equal the advances the widths and the
// spacing say, at two font sizes with the same spacing.
TEST_F(TextDocument, CharactersLandWhereTheWidthsSay) {
  const std::string file = dir / "spacing.pdf";
  TPDFDocument doc;
  doc.SetFileName(file);
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage();
  page.SetCharSpacing(1.5);
  page.SetWordSpacing(4);
  const std::string text = "Wide a b";
  struct Line {
    const char* face;
    Extended size, y;
  } lines[] = {{"Helvetica", 10, 100}, {"Arial", 10, 200}, {"Helvetica", 24, 300}, {"Arial", 24, 400}};
  std::vector<std::vector<int32_t>> widths;
  for (const Line& l : lines) {
    page.SetFont(l.face, 0, l.size);
    page.TextOut(text, 50, l.y, 0);
    TPDFFont* font = doc.Fonts().GetFont(l.face, 0, false);
    widths.emplace_back();
    for (char c : text) widths.back().push_back(font->GetAnsiWidth(static_cast<uint8_t>(c)));
  }
  doc.EndDoc();

  // mutool adds blanks of its own where characters stand apart; those are
  // skipped, every character drawn must be found in order.
  const std::vector<StextChar> chars = StextChars(file);
  std::size_t at = 0;
  for (std::size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(lines[n].face + std::string(" ") + std::to_string(static_cast<int>(lines[n].size)));
    double x = 50;
    for (std::size_t i = 0; i < text.size(); ++i) {
      while (at < chars.size() && chars[at].c == U' ' && (text[i] != ' ' || std::fabs(chars[at].x - x) > 0.01)) ++at;
      ASSERT_LT(at, chars.size()) << "character " << i << " not found";
      const StextChar& c = chars[at++];
      EXPECT_EQ(c.c, static_cast<char32_t>(text[i]));
      EXPECT_NEAR(c.x, x, 0.01) << "character " << i;
      x += widths[n][i] * static_cast<double>(lines[n].size) / 1000 + 1.5;
      if (text[i] == ' ') x += 4;
    }
  }
}

// A web address in text becomes one link over the word, as mutool reads it.
TEST_F(TextDocument, WebAddressesBecomeLinksOverTheirWords) {
  const std::string file = dir / "links.pdf";
  TPDFDocument doc;
  doc.SetFileName(file);
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage();
  page.SetFont("Helvetica", 0, 10);
  const std::string text = "see http://example.com/x now";
  page.TextOut(text, 100, 200, 0);
  const double left = 100 + page.TextWidth("see ");
  const double right = left + page.TextWidth("http://example.com/x");
  page.TextOut("xhttp://y", 100, 300, 0);
  page.TextOut("rotated http://z", 100, 400, 30);
  const std::u16string japanese = u"\u3020\u3068\u3074\u3074\u3070\u303A\u302F\u302Fz";
  page.WideTextOut(japanese.data(), static_cast<int>(japanese.size()), 100, 500, 0);
  doc.EndDoc();

  // One line per object: the page's annotations, each link and its action.
  const RunResult r = velmora::test::Run("mutool show -g " + Quote(file) + " 'pages/1/Annots/*' 'pages/1/Annots/*/A'");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.Out, m, std::regex(R"(/URI\s*\(([^)]*)\))"))) << r.Out;
  EXPECT_EQ(m[1], "http://example.com/x");
  static const std::regex kLink("/Subtype\\s*/Link");
  EXPECT_EQ(std::distance(std::sregex_iterator(r.Out.begin(), r.Out.end(), kLink), std::sregex_iterator()), 1)
      << r.Out;
  ASSERT_TRUE(std::regex_search(r.Out, m, std::regex(R"(/Rect\s*\[\s*([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+))")))
      << r.Out;
  EXPECT_NEAR(std::stod(m[1]), left, 1.0);
  EXPECT_NEAR(std::stod(m[3]), right, 1.0);
  EXPECT_NEAR(std::stod(m[4]), 842 - 200, 1.0);
  EXPECT_NEAR(std::stod(m[2]), 842 - 200 - 7.28, 1.0);
}

// Embedded font programs and ToUnicode maps are streams like any other: under
// AES they grow by the IV and padding, and /Length must say so.
TEST_F(TextDocument, ProtectedDocumentsKeepTheirFontStreamsWhole) {
  for (TPDFKeyLength method : {kl128, klAES128, klAES256}) {
    const std::string file = dir / ("protected-" + std::to_string(static_cast<int>(method)) + ".pdf");
    TPDFDocument doc;
    doc.SetFileName(file);
    doc.SetCompression(ctFlate);
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(method);
    doc.BeginDoc();
    TPDFPage& page = *doc.CurrentPage();
    page.SetFont("Arial", 0, 12);
    page.TextOut("Hello", 50, 100, 0);
    page.SetFont("DejaVu Sans", 0, 12);
    Wide(page, u"A\u00e9\u0393\u0416", 50, 200);
    doc.EndDoc();

    const RunResult check = velmora::test::Run("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << method << "\n" << check.Out << check.Err;
    const RunResult text = velmora::test::Run("pdftotext " + Quote(file) + " -");
    EXPECT_NE(text.Out.find("Hello"), std::string::npos) << method << text.Out;
    EXPECT_NE(text.Out.find("A\u00e9\u0393\u0416"), std::string::npos) << method << text.Out;
  }
}
