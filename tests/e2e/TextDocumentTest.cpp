// A document with text in standard fonts, WinAnsi TrueType subsets and
// Unicode (CID) subsets, checked with readers nobody here wrote: qpdf,
// poppler (pdffonts, pdftotext, pdftoppm), mupdf (stext positions, font
// extraction), fontTools and FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>

#include "pdf/PDF.h"
#include "pdf/fonts/pdfResources.h"
#include "pdf/pdfMisc.h"
#include "platform/FontSource.h"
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

// A TrueType font the showcase page embeds: its page resource and the face
// behind it.
struct EmbeddedFont {
  std::string Resource, Face;
  TFontStyles Style;
  bool Unicode;
};

// One page with every kind of font and text the engine writes.
std::vector<EmbeddedFont> WriteShowcase(const std::string& file) {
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
  page.SetFont("Arial", fsBold | fsItalic, 12);
  page.TextOut("Arial Bold Italic", 300, 100, 0);
  page.SetFont("Arial", fsUnderline, 12);
  page.TextOut("Underlined", 40, 120, 0);
  Wide(page, u"\u20AC\u0152\u017E", 300, 120);
  Glyphs(doc, "DejaVu Sans", U"Hello", 40, 140);
  Glyphs(doc, "DejaVu Serif", U"!", 300, 140);
  page.SetFont("DejaVu Sans", 0, 12);
  // Composite glyphs too: their components come along into the subset.
  Wide(page, u"\u0393\u0416\u0109\u0401", 40, 160);
  page.SetFont("WenQuanYi Micro Hei", 0, 12);
  Wide(page, u"A\u00E9\u4E2D", 40, 180);
  Wide(page, u"\u4E2D\u6587", 300, 180);
  page.SetFont("Helvetica", fsBold, 12);
  page.TextOut("Rotated", 200, 300, 30);
  page.SetFont("Arial", fsUnderline, 14);
  page.TextOut("Rotated TrueType", 300, 300, -20);
  page.SetFont("Helvetica", 0, 12);
  // Helvetica's own advances at 12 pt, and half a point more.
  const float advances[6] = {8.5f, 7.17f, 7.17f, 6.5f, 7.17f, 7.17f};
  page.ExtTextOut("Spaced", advances, 40, 400, 0);
  page.SetFont("Arial", 0, 16);
  page.SetCharSpacing(2);
  page.SetWordSpacing(6);
  page.TextOut("Spaced TrueType text", 40, 430, 0);
  std::vector<EmbeddedFont> embedded;
  for (TPDFFont* font : page.Fonts())
    if (!font->Standard && font->Embed && font->Used)
      embedded.push_back({font->ResourceName, font->FontName, font->Style, font->Unicode});
  doc.EndDoc();
  return embedded;
}

} // namespace

TEST_F(TextDocument, ReadersShowSearchAndMeasureTheText) {
  const std::string file = dir / "text.pdf";
  WriteShowcase(file);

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
  for (const char* text : {"Hello Helvetica", "Times Bold", "Courier Italic", "Arial WinAnsi", "Arial Bold Italic",
                           "Underlined", "\u20AC\u0152\u017E", "Hello", "!", "\u0393\u0416\u0109\u0401", "A\u00E9\u4E2D",
                           "\u4E2D\u6587", "Rotated", "Rotated TrueType", "Spaced", "Spaced TrueType text"})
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

// The page drawn from the subsets equals the page drawn from the whole faces:
// every FontFile2 stream of the showcase is replaced by the complete face (as
// the platform gives it; a face of a collection as a font file of its own)
// with qpdf, everything else staying as written, and both are rendered.
TEST_F(TextDocument, SubsetsRenderLikeTheWholeFaces) {
  const std::string file = dir / "subset.pdf";
  const std::vector<EmbeddedFont> fonts = WriteShowcase(file);
  ASSERT_GE(fonts.size(), 6u);

  auto fontFile = [](const std::string& pdf, const EmbeddedFont& f) {
    const std::string path = "pages/1/Resources/Font/" + f.Resource + (f.Unicode ? "/DescendantFonts/1" : "") +
                             "/FontDescriptor";
    const RunResult r = velmora::test::Run("mutool show -g " + Quote(pdf) + " " + Quote(path));
    std::smatch m;
    return std::regex_search(r.Out, m, std::regex(R"(/FontFile2 (\d+) 0 R)")) ? std::stoi(m[1]) : -1;
  };
  std::string update = R"({"qpdf": [{"jsonversion": 2}, {)";
  std::vector<std::size_t> wholeSizes;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const EmbeddedFont& f = fonts[i];
    SCOPED_TRACE(f.Resource + " " + f.Face);
    const int object = fontFile(file, f);
    ASSERT_GT(object, 0);
    std::unique_ptr<TFont> face =
        TFontSource::Instance().Select(f.Face, (f.Style & fsBold) ? 700 : 400, (f.Style & fsItalic) != 0);
    ASSERT_TRUE(face);
    const std::optional<std::string> whole = face->FontData(0);
    ASSERT_TRUE(whole && !whole->empty());
    wholeSizes.push_back(whole->size());
    const std::string path = dir / ("whole-" + f.Resource + ".ttf");
    WriteFile(path, *whole);
    update += std::string(i ? ", " : "") + R"("obj:)" + std::to_string(object) +
              R"( 0 R": {"stream": {"dict": {"/Length1": )" + std::to_string(whole->size()) +
              R"(}, "datafile": ")" + path + R"("}})";
  }
  update += "}]}";
  WriteFile(dir / "update.json", update);
  const std::string wholeFile = dir / "whole.pdf";
  RunResult r = velmora::test::Run("qpdf " + Quote(file) + " --update-from-json=" + Quote(dir / "update.json") + " " +
                                   Quote(wholeFile));
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err << update;
  // The programs really were swapped: each is now the whole face.
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const int object = fontFile(wholeFile, fonts[i]);
    r = velmora::test::Run("mutool show -g " + Quote(wholeFile) + " " + std::to_string(object));
    EXPECT_NE(r.Out.find("/Length1 " + std::to_string(wholeSizes[i])), std::string::npos) << fonts[i].Face << r.Out;
  }

  const Raster subset = RenderPage(file, 1, 150, dir.Path());
  const Raster whole = RenderPage(wholeFile, 1, 150, dir.Path());
  ASSERT_GT(subset.Width, 0);
  ASSERT_EQ(subset.Width, whole.Width);
  ASSERT_EQ(subset.Height, whole.Height);
  std::size_t inked = 0, differ = 0, firstX = 0, firstY = 0;
  for (int y = 0; y < subset.Height; ++y)
    for (int x = 0; x < subset.Width; ++x) {
      if (subset.At(x, y)[0] < 128) ++inked;
      if (subset.At(x, y) != whole.At(x, y) && differ++ == 0) {
        firstX = static_cast<std::size_t>(x);
        firstY = static_cast<std::size_t>(y);
      }
    }
  EXPECT_GT(inked, 5000u) << "the page shows hardly any text";
  EXPECT_EQ(differ, 0u) << "pixels differ, the first at " << firstX << "," << firstY << " (150 dpi)";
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

// Rotated text and underline bars, with character and word spacing in force,
// measured against an unrotated reference line of the same text whose
// character origins mutool reports (the reference has one character more, so
// its last origin is where the spaced text ends).
TEST_F(TextDocument, RotatedTextAndUnderlinesLandWhereTheReferenceSays) {
  const std::string file = dir / "decorated.pdf";
  const std::string text = "UNDER LINE";
  const double size = 24, angle = 30, t = angle * std::numbers::pi / 180;
  {
    TPDFDocument doc;
    doc.SetFileName(file);
    doc.BeginDoc();
    TPDFPage& page = *doc.CurrentPage();
    page.SetCharSpacing(1.5);
    page.SetWordSpacing(5);
    page.SetFont("Arial", 0, size);
    page.TextOut(text + "x", 100, 100, 0);
    page.SetFont("Arial", fsUnderline, size);
    page.TextOut(text, 100, 250, 0);
    page.TextOut(text, 150, 600, angle);
    doc.EndDoc();
  }
  const std::vector<StextChar> chars = StextChars(file);
  std::vector<StextChar> reference, flat, rotated;
  for (const StextChar& c : chars) (c.y < 200 ? reference : c.y < 400 ? flat : rotated).push_back(c);
  // mutool may add blanks of its own; the drawn blank is the one after "UNDER".
  auto drawn = [&](std::vector<StextChar> v) {
    std::vector<StextChar> out;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i].c != U' ' || out.size() == 5) out.push_back(v[i]);
    return out;
  };
  reference = drawn(reference);
  flat = drawn(flat);
  rotated = drawn(rotated);
  ASSERT_EQ(reference.size(), text.size() + 1);
  ASSERT_EQ(flat.size(), text.size());
  ASSERT_EQ(rotated.size(), text.size());

  // Distances along the baseline, and the ascent that puts the baseline
  // below the given top, from the reference line.
  const double ascent = reference[0].y - 100;
  EXPECT_NEAR(reference[0].x, 100, 0.01);
  std::vector<double> along;
  for (const StextChar& c : reference) along.push_back(c.x - reference[0].x);
  const double width = along.back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE("character " + std::to_string(i));
    EXPECT_EQ(flat[i].c, static_cast<char32_t>(text[i]));
    EXPECT_NEAR(flat[i].x, 100 + along[i], 0.01);
    EXPECT_NEAR(flat[i].y, 250 + ascent, 0.01);
    // Rotated counterclockwise about the top-left corner given, in page
    // coordinates that grow downwards.
    EXPECT_EQ(rotated[i].c, static_cast<char32_t>(text[i]));
    EXPECT_NEAR(rotated[i].x, 150 + ascent * std::sin(t) + along[i] * std::cos(t), 0.01);
    EXPECT_NEAR(rotated[i].y, 600 + ascent * std::cos(t) - along[i] * std::sin(t), 0.01);
  }

  // The bars, probed at 288 dpi (4 pixels a point): dark along their length
  // up to half a point from each end, light three quarters of a point beyond
  // the ends and below the bar.
  const Raster r = RenderPage(file, 1, 288, dir.Path());
  ASSERT_GT(r.Width, 0);
  auto gray = [&](double x, double y) {
    const std::array<int, 3> p = r.At(static_cast<int>(std::lround(x * 4)), static_cast<int>(std::lround(y * 4)));
    return (p[0] + p[1] + p[2]) / 3;
  };
  const double inside[] = {0.5, width / 4, width / 2, width * 3 / 4, width - 0.5};
  // Unrotated: from the origin along the spaced width, 0.05 to 0.1 of the
  // size below the baseline.
  const double baseline = 250 + ascent, mid = baseline + 0.075 * size;
  for (double u : inside) EXPECT_LT(gray(100 + u, mid), 64) << "no bar at " << u;
  EXPECT_GT(gray(100 - 0.75, mid), 192) << "bar starts early";
  EXPECT_GT(gray(100 + width + 0.75, mid), 192) << "bar runs on";
  EXPECT_GT(gray(100 + width / 2, baseline + 0.1 * size + 0.75), 192) << "bar too thick";
  // Rotated: the same width along the baseline, from 3 points below it and
  // 0.05 of the size thick, across.
  const double ox = 150 + ascent * std::sin(t), oy = 600 + ascent * std::cos(t);
  auto at = [&](double u, double v) {
    return gray(ox + u * std::cos(t) + v * std::sin(t), oy - u * std::sin(t) + v * std::cos(t));
  };
  const double across = 3 + 0.025 * size;
  for (double u : inside) EXPECT_LT(at(u, across), 96) << "no rotated bar at " << u;
  EXPECT_GT(at(-0.75, across), 192) << "rotated bar starts early";
  EXPECT_GT(at(width + 0.75, across), 192) << "rotated bar runs on";
  EXPECT_GT(at(width / 2, 3 + 0.05 * size + 0.75), 192) << "rotated bar too thick";
  EXPECT_GT(at(width / 2, 3 - 0.75), 192) << "rotated bar too close to the baseline";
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
