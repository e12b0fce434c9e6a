// The player's text records: records built here byte by byte are played onto
// a page (96 dpi pixels onto points: x 0.75, y 842 - 0.75 y) and the page's
// operator lines compared.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/fonts/pdfResources.h"
#include "pdf/page/pdfPage.h"
#include "platform/Metafile.h"
#include "support/EmfTestSupport.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// EMF record type numbers used here. SETBKMODE 1 selects a transparent background, so most cases
// show only the text.
enum : uint32_t {
  INTERSECTCLIPRECT = 30,
  SELECTOBJECT = 37,
  SETBKMODE = 18,
  SETTEXTALIGN = 22,
  SETTEXTCOLOR = 24,
  SETBKCOLOR = 25,
  MOVETOEX = 27,
  EXTCREATEFONTINDIRECTW = 82,
  EXTTEXTOUTA = 83,
  EXTTEXTOUTW = 84,
  SMALLTEXTOUT = 108,
};

// LOGFONT fields written by SelectFont. A negative height is a character height, so -16 is 16
// pixels, or 12 points at 96 dpi.
struct Font {
  int32_t height = -16, width = 0, escapement = 0, weight = 400;
  uint8_t italic = 0, charset = 0;
  std::u16string face = u"Arial";
};

struct Text {
  int32_t x = 100, y = 200;
  std::u16string text = u"Hi";
  std::vector<int32_t> dx = {10, 10};
  uint32_t options = 0;
  TRectL rcl{0, 0, -1, -1};
  // Damage: values that replace the computed ones when not ~0.
  uint32_t nChars = ~0u, offString = ~0u, offDx = ~0u;
};

class Emf : public TEmfBuilder<Emf> {
public:
  // Writes the slot, height and width, the escapement twice (as escapement and as orientation),
  // the weight, eight byte fields carrying italic and charset, and a 32-unit face name padded with
  // zeros. It then selects the slot.
  Emf& SelectFont(const Font& f, uint32_t slot = 1) {
    TEMFWriter& w = FMetafile.Writer();
    w.Begin(EXTCREATEFONTINDIRECTW);
    w.U32(slot);
    w.I32(f.height);
    w.I32(f.width);
    w.I32(f.escapement);
    w.I32(f.escapement);
    w.I32(f.weight);
    for (uint8_t b : {f.italic, uint8_t(0), uint8_t(0), f.charset, uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)})
      w.U8(b);
    for (std::size_t i = 0; i < 32; ++i) w.U16(i < f.face.size() ? f.face[i] : 0);
    w.End();
    return Rec(SELECTOBJECT, {slot});
  }
  Emf& TextW(const Text& t) {
    TEMFWriter& w = FMetafile.Writer();
    w.Begin(EXTTEXTOUTW);
    w.Rect(0, 0, -1, -1);
    // Graphics mode 1 and unit x and y scales come before the text block.
    w.U32(1);
    w.F32(1);
    w.F32(1);
    w.I32(t.x);
    w.I32(t.y);
    const auto n = static_cast<uint32_t>(t.text.size());
    // The string starts at 76: an 8-byte header, 16 bytes of bounds, 12 of mode and scales, and 40
    // of text block fields. The advances follow the UTF-16 string padded to 4 bytes, so for "Hi"
    // they start at 76 + 4 = 80.
    const uint32_t offDx = t.dx.empty() ? 0 : 76 + ((n * 2 + 3) & ~3u);
    w.U32(t.nChars != ~0u ? t.nChars : n);
    w.U32(t.offString != ~0u ? t.offString : 76);
    w.U32(t.options);
    w.Rect(t.rcl.Left, t.rcl.Top, t.rcl.Right, t.rcl.Bottom);
    w.U32(t.offDx != ~0u ? t.offDx : offDx);
    for (char16_t u : t.text) w.U16(u);
    // An odd character count gets a zero unit so the advances stay 4-byte aligned.
    if (n % 2) w.U16(0);
    for (int32_t v : t.dx) w.I32(v);
    w.End();
    return *this;
  }
};

class TextPlayer : public TPlayerTest {
protected:
  // Without the play's own "q", "1 J", "1 j" and closing "Q".
  Lines Play(const std::string& bytes, int* skipped = nullptr) { return Inner(PlayAll(bytes, skipped)); }
  // Returns the first line ending in the suffix, or "(none)" so that an absent line compares as a
  // plain string.
  static std::string Find(const Lines& lines, const std::string& suffix) {
    for (const auto& l : lines)
      if (EndsWith(l, suffix)) return l;
    return "(none)";
  }
};

} // namespace

namespace {
struct TextCase {
  const char* name;
  std::function<void(Emf&)> build;
  Lines lines;
};
// Marks the text as glyph indices, so its 16-bit units are written as ids and not as characters.
Text Glyphs(std::u16string ids) {
  Text t;
  t.text = std::move(ids);
  t.options = 0x10; // ETO_GLYPH_INDEX
  return t;
}
} // namespace

// "Hi" at (100, 200) in 16-pixel Arial (12 points; Liberation Sans, ascent
// 0.905 em), advances 10 and 10 pixels: 7.5 points each.
TEST_F(TextPlayer, TextRecordsPlaceAlignAndPaint) {
  // 100,200 pixels is 75,692 points. Top alignment lowers this by the ascent, 0.905 * 12 = 10.86,
  // to 681.14.
  const TextCase cases[] = {
      {"left top: the page lowers the point by the ascent",
       [](Emf& e) { e.SelectFont({}).Rec(SETBKMODE, {1}).TextW({}); },
       {"0 0 0 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"centre: half the advances to the left",
       [](Emf& e) { e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {6}).TextW({}); },
       {"0 0 0 rg", "BT", "12 0 0 12 67.5 681.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"baseline, then top again",
       [](Emf& e) {
         // Alignment 24 is baseline, which places the text at 692 itself. Resetting to 0 returns
         // to top, and the second BT leaves out Tf and Tc because they did not change.
         e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {24}).TextW({}).Rec(SETTEXTALIGN, {0}).TextW({});
       },
       {"0 0 0 rg", "BT", "12 0 0 12 75 692 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET", "BT", "12 0 0 12 75 681.14 Tm", "(Hi) Tj", "ET"}},
      {"bottom: raised by the descent",
       [](Emf& e) { e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {8}).TextW({}); },
       {"0 0 0 rg", "BT", "12 0 0 12 75 694.544 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"update of the current position",
       [](Emf& e) {
         // Alignment 1 updates the current position. The first text starts at MOVETOEX 40,60,
         // which is 30 and 797 - 10.86 = 786.14. The second starts two 7.5-point advances, 15
         // points, further right.
         e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {1}).Rec(MOVETOEX, {40, 60}).TextW({}).TextW({});
       },
       {"0 0 0 rg", "BT", "12 0 0 12 30 786.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET", "BT", "12 0 0 12 45 786.14 Tm", "(Hi) Tj", "ET"}},
      {"ETO_OPAQUE paints rcl in the background colour",
       [](Emf& e) {
         Text t;
         t.options = 2;
         // Option 2 is ETO_OPAQUE. rcl 100,180-140,210 becomes 75 and 842 - 157.5 = 684.5, sized
         // 30 by 22.5, filled in the background colour 0x0000FF, which is red.
         t.rcl = {100, 180, 140, 210};
         e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETBKCOLOR, {0x0000FF}).TextW(t);
       },
       {"1 0 0 rg", "75 684.5 30 22.5 re", "f", "0 0 0 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"an opaque background mode paints the text's cell",
       [](Emf& e) { e.SelectFont({}).Rec(SETBKCOLOR, {0xFF0000}).TextW({}); },
       {"0 0 1 rg", "75 692 m", "90 692 l", "90 678.596 l", "75 678.596 l", "h", "f", "0 0 0 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"ETO_CLIPPED with a clip in force",
       [](Emf& e) {
         Text t;
         // Option 4 is ETO_CLIPPED. The text is drawn in a level clipped by both the open clip
         // 0,0-500,500 (0 467 375 375) and rcl, and the plain clip level is opened again
         // afterwards.
         t.options = 4;
         t.rcl = {100, 180, 140, 210};
         e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(INTERSECTCLIPRECT, {0, 0, 500, 500}).TextW(t);
       },
       {"q", "0 467 375 375 re", "W", "n", "Q", "q", "0 467 375 375 re", "W", "n", "75 684.5 30 22.5 re", "W", "n", "0 0 0 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET", "Q", "q", "0 467 375 375 re", "W", "n", "Q"}},
      {"escapement: rotated about the reference point",
       [](Emf& e) {
         Font f;
         // Escapement is in tenths of a degree, so 900 turns the text matrix a quarter turn: 0 12
         // -12 0.
         f.escapement = 900;
         e.SelectFont(f).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {24}).TextW({});
       },
       {"0 0 0 rg", "BT", "0 12 -12 0 75 692 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"escapement 270 degrees with y upwards reads upwards",
       [](Emf& e) {
         Font f;
         f.escapement = 2700;
         // Records 17, 9, 11 and 10 set anisotropic mode, window extent 1000,-1000, viewport
         // 1000,1000 and window origin 0,1000. This flips y, so 200 maps to 800 pixels, 842 - 600
         // = 242, and the 270-degree escapement shows as a quarter turn on the page.
         e.Rec(17, {8}).Rec(9, {1000, static_cast<uint32_t>(-1000)}).Rec(11, {1000, 1000}).Rec(10, {0, 1000});
         e.SelectFont(f).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {24}).TextW({});
       },
       {"0 0 0 rg", "BT", "0 12 -12 0 75 242 Tm", "/TT1 1 Tf", "-0.097 Tc", "(Hi) Tj", "ET"}},
      {"glyph ids drawn in the installed face",
       [](Emf& e) {
         Font f;
         f.face = u"Liberation Sans";
         // Option 0x10 sends glyph ids, and in an installed face they are written as hex ids.
         e.SelectFont(f).Rec(SETBKMODE, {1}).TextW(Glyphs(u"\x2B\x4C"));
       },
       {"0 0 0 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT2 1 Tf", "-0.097 Tc", "<002B004C> Tj", "ET"}},
      {"glyph ids of a face that is not here draw nothing",
       [](Emf& e) { e.SelectFont({}).Rec(SETBKMODE, {1}).TextW(Glyphs(u"\x2B\x4C")); },
       {"0 0 0 rg"}},
  };
  // In the opaque-cell case the cell runs from 75 to 90, and from 692 up by ascent plus descent
  // (10.86 + 2.544) to 678.596. The bottom case is raised by that same 2.544 descent, and
  // background colour 0xFF0000 is blue.
  for (const auto& c : cases) {
    Emf e;
    c.build(e);
    EXPECT_EQ(Play(e.Bytes()), c.lines) << c.name;
    doc.NewPage();
  }
}

TEST_F(TextPlayer, FontChoiceSizeAndScaling) {
  const struct {
    const char* name;
    Font font;
    const char* face; // the name the page is given
    const char* tz;   // the horizontal scaling line, or "(none)"
  } cases[] = {
      {"Courier stands for Courier New", {-16, 0, 0, 400, 0, 0, u"Courier"}, "Courier New", "(none)"},
      {"an installed face keeps its name", {-16, 0, 0, 400, 0, 0, u"Liberation Serif"}, "Liberation Serif", "(none)"},
      {"a face that is not here: Arial, which has Cyrillic", {-16, 0, 0, 400, 0, 204, u"No Such Face"}, "Arial", "(none)"},
      {"a face that is not here: one that has Japanese", {-16, 0, 0, 400, 0, 128, u"No Such Face"}, "Droid Sans Fallback", "(none)"},
      {"a face that is not here: Arial", {-16, 0, 0, 400, 0, 0, u"No Such Face"}, "Arial", "(none)"},
      // Half of the average width of the face (0.58 em of Liberation Sans).
      {"half the normal width", {-160, 46, 0, 400, 0, 0, u"Arial"}, "Arial", "49.57 Tz"},
  };
  for (const auto& c : cases) {
    Emf e;
    // Courier is replaced by Courier New. A missing face falls back by charset: 204 goes to Arial
    // and 128 to a face that has Japanese.
    e.SelectFont(c.font).Rec(SETBKMODE, {1}).TextW({});
    const Lines lines = Play(e.Bytes());
    EXPECT_EQ(doc.CurrentPage()->FontName(), c.face) << c.name;
    // Width 46 against an average of 0.58 * 160 = 92.8 pixels gives 46 / 92.8 = 49.57 percent.
    EXPECT_EQ(Find(lines, " Tz"), c.tz) << c.name;
    doc.NewPage();
  }
}

// Damaged text records are skipped whole: nothing of them reaches the page.
TEST_F(TextPlayer, DamagedTextRecordsAreSkipped) {
  const struct {
    const char* name;
    Text text;
  } cases[] = {
      {"a length of 0x80000003", {100, 200, u"Hi", {10, 10}, 0, {0, 0, -1, -1}, 0x80000003u, ~0u, ~0u}},
      {"the string past the record", {100, 200, u"Hi", {10, 10}, 0, {0, 0, -1, -1}, ~0u, 4000u, ~0u}},
      {"a null string", {100, 200, u"Hi", {10, 10}, 0, {0, 0, -1, -1}, ~0u, 0u, ~0u}},
      {"advances past the record", {100, 200, u"Hi", {10, 10}, 0, {0, 0, -1, -1}, ~0u, ~0u, 84u}},
      {"advances in the fixed part", {100, 200, u"Hi", {10, 10}, 0, {0, 0, -1, -1}, ~0u, ~0u, 8u}},
  };
  for (const auto& c : cases) {
    Emf e;
    // The string takes 4 bytes at 76 and the advances 8 bytes at 80, so the record is 88 bytes
    // long. An advance offset of 84 leaves 4 of the 8 bytes needed, and 8 points into the fixed
    // fields. 0x80000003 characters overflow 32 bits when doubled to bytes.
    e.SelectFont({}).Rec(SETBKMODE, {1}).TextW(c.text);
    int skipped = 0;
    const Lines lines = Play(e.Bytes(), &skipped);
    EXPECT_EQ(skipped, 1) << c.name;
    // No BT line shows that no part of the text reached the page.
    EXPECT_EQ(Find(lines, "BT"), "(none)") << c.name;
    doc.NewPage();
  }
}

// The canvas's TextOut comes back from the player as the same text, at the
// same place, in the face that gave its advances.
TEST_F(TextPlayer, CanvasTextOutPlaysBack) {
  TPDFPage& page = *doc.CurrentPage();
  page.DeleteCanvas();
  page.CreateCanvas();
  page.Canvas()->Brush().Style = bsClear;
  // 12 points is 16 pixels. 0xFF0000 is blue, and the clear brush set above paints no cell behind
  // the text.
  page.Canvas()->Font().Size = 12;
  page.Canvas()->Font().Color = 0xFF0000;
  page.Canvas()->TextOut(100, 200, "Hi");
  page.CloseCanvas();
  const Lines& content = page.Content();
  // Skips the play's opening q, 1 J and 1 j, and its trailing Q together with the page's own q.
  const Lines played(content.begin() + 3, content.end() - 2);
  // 16 pixels: the face's advances rounded to whole pixels (H 11.55 -> 12)
  // leave a small character spacing.
  EXPECT_EQ(played, (Lines{"0 0 1 rg", "BT", "12 0 0 12 75 681.14 Tm", "/TT1 1 Tf", "0.028 Tc", "(Hi) Tj", "ET"}));
  EXPECT_EQ(page.FontName(), "Arial");
}

// Baseline alignment is the player's: text drawn on the page after the play
// is placed by its top again.
TEST_F(TextPlayer, BaselineAlignmentEndsWithThePlay) {
  Emf e;
  e.SelectFont({}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {24}).TextW({});
  // Only the play sets baseline alignment.
  Play(e.Bytes());
  TPDFPage& page = *doc.CurrentPage();
  page.SetFont("Arial", 0, 12);
  // page.TextOut takes points from the top, so 150 gives 692, which is lowered by the ascent to
  // 681.14, just as with top alignment.
  page.TextOut("Hi", 75, 150, 0);
  std::string last;
  for (const auto& line : page.Content())
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " Tm") == 0) last = line;
  EXPECT_EQ(last, "12 0 0 12 75 681.14 Tm");
}
