// Text operators on a page: the exact lines they add to the content stream.
#include <gtest/gtest.h>

#include <functional>

#include "pdf/PDF.h"
#include "pdf/pdfActions.h"
#include "pdf/pdfAnnotations.h"
#include "pdf/pdfMisc.h"

using namespace velmora;

namespace {

using Lines = std::vector<std::string>;

class TextTest : public ::testing::Test {
protected:
  void SetUp() override {
    doc.SetOutputStream(&out);
    doc.BeginDoc();
  }
  void TearDown() override {
    if (doc.Generating()) doc.Abort();
  }
  TPDFPage& Page() { return *doc.CurrentPage(); }
  // The lines drawn after the page's initial "q".
  Lines Drawn() {
    const auto& c = Page().Content();
    return Lines(c.begin() + 1, c.end());
  }
  TPDFActionAnnotation* Link(std::size_t i) {
    return static_cast<TPDFActionAnnotation*>(Page().Annotations().at(i).get());
  }
  std::string LinkURL(std::size_t i) { return static_cast<TPDFURLAction*>(Link(i)->Action())->URL(); }
  std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(nothing raised)";
  }
  TPDFDocument doc;
  TMemoryStream out;
};

} // namespace

// Helvetica's ascent is 728/1000: at 8 pt the baseline lies 5.824 pt below y.
TEST_F(TextTest, HelloInTheDefaultFont) {
  Page().TextOut("Hello", 80, 180, 0);
  EXPECT_EQ(Drawn(), (Lines{"BT", "8 0 0 8 80 656.176 Tm", "/F0 1 Tf", "(Hello) Tj"}));
}

TEST_F(TextTest, RotatedTextCarriesTheAngleInItsMatrixAndMakesNoLink) {
  Page().TextOut("see http://example.com", 80, 180, 45);
  // The top-left corner is moved down the rotated ascent: 5.824 × sin 45°.
  EXPECT_EQ(Drawn(), (Lines{"BT", "5.6569 5.6569 -5.6569 5.6569 84.1182 657.8818 Tm", "/F0 1 Tf",
                            "(see http://example.com) Tj"}));
  EXPECT_TRUE(Page().Annotations().empty());
}

TEST_F(TextTest, FontIsSelectedOnceAndAgainAfterTheStateItWasSetInIsRestored) {
  Page().TextOut("a", 0, 0, 0);
  Page().TextOut("b", 0, 20, 0);
  Page().SaveState();
  Page().RestoreState();
  Page().TextOut("c", 0, 40, 0);
  Page().SaveState();
  Page().TextOut("d", 0, 60, 0); // same font: still in force inside q
  Page().SetFont("Times", 0, 8);
  Page().TextOut("e", 0, 80, 0); // a new font, selected inside q
  Page().RestoreState();
  Page().TextOut("e", 0, 100, 0); // Times no longer applies after Q
  EXPECT_EQ(Drawn(), (Lines{"BT", "8 0 0 8 0 836.176 Tm", "/F0 1 Tf", "(a) Tj", "8 0 0 8 0 816.176 Tm", "(b) Tj",
                            "ET", "q", "Q", "BT", "8 0 0 8 0 796.176 Tm", "(c) Tj", "ET", "q", "BT",
                            "8 0 0 8 0 776.176 Tm", "(d) Tj", "8 0 0 8 0 756.456 Tm", "/F4 1 Tf", "(e) Tj", "ET",
                            "Q", "BT", "8 0 0 8 0 736.456 Tm", "/F4 1 Tf", "(e) Tj"}));
}

TEST_F(TextTest, ControlCharactersAreShownAsBlanks) {
  Page().TextOut("a\tb\r", 0, 0, 0);
  Page().ShowTextSpaced("c\t", {0.5, 0.5});
  EXPECT_EQ(Drawn(), (Lines{"BT", "8 0 0 8 0 836.176 Tm", "/F0 1 Tf", "(a b ) Tj", "(c) Tj 0.5 0 Td",
                            "( ) Tj 0.5 0 Td"}));
}

TEST_F(TextTest, ShowTextSpacedPutsEachByteOnItsOwnLine) {
  Page().ShowTextSpaced("ab", {0.5, 0.6});
  EXPECT_EQ(Drawn(), (Lines{"BT", "/F0 1 Tf", "(a) Tj 0.5 0 Td", "(b) Tj 0.6 0 Td"}));
}

TEST_F(TextTest, DecorationBarsFollowTheText) {
  // "Hello" in Helvetica: 722 + 556 + 222 + 222 + 556 = 2278/1000 em.
  Page().SetFont("Helvetica", fsUnderline, 8);
  Page().TextOut("Hello", 80, 180, 0);
  Page().SetFont("Helvetica", fsStrikeOut, 8);
  Page().TextOut("Hello", 80, 200, 0);
  EXPECT_EQ(Drawn(), (Lines{"BT", "8 0 0 8 80 656.176 Tm", "/F0 1 Tf", "(Hello) Tj", "ET",
                            "80 655.776 18.224 -0.4 re", "f", "BT", "8 0 0 8 80 636.176 Tm", "/F0 1 Tf",
                            "(Hello) Tj", "ET", "80 638.176 18.224 0.4 re", "f"}));
}

TEST_F(TextTest, RotatedUnderlineIsARotatedBar) {
  Page().SetFont("Helvetica", fsUnderline, 10);
  Page().TextOut("H", 100, 100, 90);
  // Baseline origin: x + ascent (7.28), y unchanged; the bar 3 pt to the right.
  const Lines lines = Drawn();
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[1], "0 10 -10 0 107.28 742 Tm");
  EXPECT_EQ(lines[5], "110.28 742 m");
  EXPECT_EQ(lines[6], "110.28 749.22 l"); // width of H: 0.722 × 10
  EXPECT_EQ(lines.back(), "f");
}

// Tc and Tw act in text space, which the matrix scales by the font size: they
// are written as points / size and again when the size changes.
TEST_F(TextTest, SpacingIsWrittenInTextSpaceUnitsAndFollowsTheFontSize) {
  Page().SetFont("Helvetica", 0, 10);
  Page().SetCharSpacing(2);
  Page().SetWordSpacing(5);
  Page().TextOut("a b", 0, 0, 0);
  Page().SetCharSpacing(2); // unchanged: nothing
  Page().SetFont("Helvetica", 0, 20);
  Page().TextOut("a b", 0, 40, 0);
  EXPECT_EQ(Drawn(), (Lines{"BT", "0.2 Tc", "0.5 Tw", "10 0 0 10 0 834.72 Tm", "/F0 1 Tf", "(a b) Tj",
                            "20 0 0 20 0 787.44 Tm", "0.1 Tc", "0.25 Tw", "/F0 1 Tf", "(a b) Tj"}));
  // Width in points: 2 × 556 + 278 at 20 pt, each of the three characters spaced 2 pt, one blank 5 pt.
  EXPECT_NEAR(static_cast<double>(Page().RawTextWidth("a b")), 27.8 + 6 + 5, 1e-9);
}

TEST_F(TextTest, RestoringTheStateRestoresTheSpacingItHeld) {
  Page().SetFont("Helvetica", 0, 10);
  Page().SaveState();
  Page().SetCharSpacing(2);
  Page().SetHorizontalScaling(50);
  Page().RestoreState();
  Page().SetCharSpacing(2);
  Page().SetHorizontalScaling(50);
  EXPECT_EQ(Drawn(), (Lines{"q", "BT", "0.2 Tc", "50 Tz", "ET", "Q", "BT", "0.2 Tc", "50 Tz"}));
}

TEST_F(TextTest, CodePageTextIsShownThroughUnicode) {
  // CP1250: 0x8A is Š, which WinAnsi also has (0x8A).
  Page().SetFont("Helvetica", 0, 8, 238);
  Page().TextOut("A\x8A", 0, 0, 0);
  EXPECT_EQ(Drawn().back(), "(A\x8A) Tj");
  // A lone lead byte of a double-byte code page converts to nothing.
  Page().SetFont("Helvetica", 0, 8, 128);
  const std::size_t before = Page().Content().size();
  EXPECT_EQ(Message([&] { Page().ShowText("\x81"); }), "Cannot convert text to unicode");
  EXPECT_EQ(Page().Content().size(), before);
}

TEST_F(TextTest, BaselineOriginPlacesTextAtY) {
  Page().BaselineOrigin(true);
  Page().TextOut("a", 10, 100, 0);
  EXPECT_EQ(Drawn()[1], "8 0 0 8 10 742 Tm");
}

// ---------------------------------------------------------------- links

TEST_F(TextTest, AWebAddressThatStartsAWordBecomesALink) {
  Page().SetFont("Helvetica", 0, 10);
  Page().TextOut("see http://example.com/x now", 100, 200, 0);
  ASSERT_EQ(Page().Annotations().size(), 1u);
  EXPECT_EQ(LinkURL(0), "http://example.com/x");
  // "see " is 500+556+556+278 = 1890/1000 em: 18.9 pt; the address 24.45 pt wide.
  const double address = 10 * (556 + 278 + 278 + 556 + 278 + 278 + 278 + 556 + 500 + 556 + 833 + 556 + 222 + 556 +
                                278 + 500 + 556 + 833 + 278 + 500) /
                          1000.0;
  EXPECT_EQ(Link(0)->Left(), 118);
  EXPECT_EQ(Link(0)->Right(), static_cast<int>(100 + 18.9 + address) + 0);
  EXPECT_EQ(Link(0)->Top(), 842 - 200);
  EXPECT_EQ(Link(0)->Bottom(), 842 - 207); // 200 + ascent 7.28, truncated
  EXPECT_EQ(Link(0)->Border(), "[]");
}

TEST_F(TextTest, LinkScanningFindsOnlyWholeWordsInAnyCase) {
  const struct {
    const char* text;
    std::vector<std::string> urls;
  } cases[] = {
      {"xhttp://y", {}},
      {"xhttp://y and HTTP://Z", {"HTTP://Z"}},
      {"mailto:a@b ftp://c http://d", {"http://d", "ftp://c", "mailto:a@b"}},
      {"http://caf\xE9", {"http://caf%C3%A9"}}, // a WinAnsi é, written as UTF-8
      {"no address here", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t before = Page().Annotations().size();
    Page().TextOut(c.text, 10, 10, 0);
    ASSERT_EQ(Page().Annotations().size() - before, c.urls.size());
    for (std::size_t i = 0; i < c.urls.size(); ++i) EXPECT_EQ(LinkURL(before + i), c.urls[i]);
  }
}

TEST_F(TextTest, LinkRectanglesFromHugeCoordinatesStayInRange) {
  Page().TextOut("http://x", 1e15, -1e15, 0);
  ASSERT_EQ(Page().Annotations().size(), 1u);
  EXPECT_EQ(Link(0)->Left(), Link(0)->Right());
}

TEST_F(TextTest, ExtTextOutLinksSpanTheGivenAdvances) {
  const std::string text = "a http://b";
  std::vector<float> advances(text.size(), 10.0f);
  Page().ExtTextOut(text, advances.data(), 100, 100, 0);
  ASSERT_EQ(Page().Annotations().size(), 1u);
  EXPECT_EQ(Link(0)->Left(), 120);
  EXPECT_EQ(Link(0)->Right(), 200);
  EXPECT_EQ(LinkURL(0), "http://b");
}

TEST_F(TextTest, NoLinksWhenTheDocumentDoesNotAskForThem) {
  doc.SetAutoCreateURL(false);
  Page().TextOut("http://example.com", 10, 10, 0);
  EXPECT_TRUE(Page().Annotations().empty());
}

// ---------------------------------------------------------------- Unicode text

TEST_F(TextTest, WideTextSwitchesToTheUnicodeFontForOtherCharacters) {
  Page().SetFont("Arial", 0, 10);
  const std::u16string text = u"A\u00A0\u00E9\u0393";
  Page().WideTextOut(text.data(), static_cast<int>(text.size()), 0, 0, 0);
  TPDFFont* wide = doc.Fonts().GetFont("Arial", 0, true);
  const uint16_t gamma = wide->FontData->GetGlyphIndex(0x393);
  ASSERT_NE(gamma, 0);
  const Lines lines = Drawn();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "/TT1 1 Tf");
  EXPECT_EQ(lines[3], "(A \xE9) Tj");
  EXPECT_EQ(lines[4], "/TT2 1 Tf");
  EXPECT_EQ(lines[5], "<" + WordToHex(gamma) + "> Tj");
  // The no-break space was shown as a blank, but the caller's text is its own.
  EXPECT_EQ(text, u"A\u00A0\u00E9\u0393");
}

TEST_F(TextTest, MissingCharactersDrawTheMissingGlyph) {
  Page().SetFont("Liberation Sans", 0, 10);
  const std::u16string text = u"\u4E2D";
  Page().WideTextOut(text.data(), 1, 0, 0, 0);
  EXPECT_EQ(Drawn().back(), "<0000> Tj");
}

TEST_F(TextTest, DoubleByteTextKeepsItsAdvancesPerCharacter) {
  // Shift-JIS: 0x82 0xA0 is one character; its two byte advances add up.
  Page().SetFont("Liberation Sans", 0, 8, SHIFTJIS_CHARSET);
  const std::string text = "\x82\xA0" "A";
  const float advances[3] = {6, 6, 10};
  Page().ExtTextOut(text, advances, 0, 0, 0);
  const Lines lines = Drawn();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1.5 0 Td"), lines.end());
  EXPECT_EQ(lines.back(), "(A) Tj");
}

TEST_F(TextTest, NoLinksFromOtherScriptsWhoseLowBytesSpellAPrefix) {
  // U+3020 U+3068 U+3074 U+3074 U+3070 U+303A U+302F U+302F: low bytes " http://".
  const std::u16string text = u"\u3020\u3068\u3074\u3074\u3070\u303A\u302F\u302Fx";
  Page().WideTextOut(text.data(), static_cast<int>(text.size()), 10, 10, 0);
  EXPECT_TRUE(Page().Annotations().empty());
  const std::u16string latin = u"\u0393 http://\u0393x";
  Page().WideTextOut(latin.data(), static_cast<int>(latin.size()), 10, 10, 0);
  ASSERT_EQ(Page().Annotations().size(), 1u);
  EXPECT_EQ(LinkURL(0), "http://%CE%93x");
}

TEST_F(TextTest, GlyphsDrawnByIdAreUsedWithTheirOwnWidths) {
  Page().SetFont("DejaVu Sans", 0, 10);
  TPDFFont* font = doc.Fonts().GetFont("DejaVu Sans", 0, true);
  const uint16_t a = font->FontData->GetGlyphIndex(U'a');
  const uint16_t glyphs[2] = {a, 3};
  Page().GlyphTextOut(glyphs, 2, nullptr, 0, 0, 0);
  EXPECT_EQ(Drawn().back(), "<" + WordToHex(a) + "0003> Tj");
  std::vector<uint16_t> used;
  for (const TUsedGlyph& g : font->FontData->UsedGlyphs()) used.push_back(g.Glyph);
  EXPECT_NE(std::find(used.begin(), used.end(), 3), used.end());
  EXPECT_NE(std::find(used.begin(), used.end(), a), used.end());
}
