// The metafile player: records built here byte by byte (or drawn on a page's
// canvas) are played onto a page, and the page's operator lines compared.
#include "pdf/emf/pdfWMF.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "pdf/PDF.h"
#include "pdf/page/pdfPage.h"
#include "platform/Metafile.h"
#include "support/EmfTestSupport.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Returns the IEEE bit pattern of a float so it can be written as a 32-bit record word, as
// transform matrices and arc angles need. memcpy copies the bytes without breaking strict
// aliasing.
uint32_t F(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A metafile built record by record: a 108-byte header (bounds 0,0 - 1000,1000,
// a 1920 x 1440 pixel reference device of 508 x 381 mm) and an EOF record.
class Emf : public TEmfBuilder<Emf> {
public:
  using TEmfBuilder::TEmfBuilder;
  // A 16-bit point record: bounds, count, points.
  Emf& Poly16(uint32_t type, std::initializer_list<std::pair<int16_t, int16_t>> points) {
    TEMFWriter& w = FMetafile.Writer();
    w.Begin(type);
    // The bounds are written as zeros and the count comes from the list, so an empty list gives a
    // record with count 0 and no points.
    w.Rect(0, 0, 0, 0);
    w.U32(static_cast<uint32_t>(points.size()));
    for (auto [x, y] : points) {
      w.I16(x);
      w.I16(y);
    }
    w.End();
    return *this;
  }
};

// EMF record type numbers that the tests pass to Rec along with each record's 32-bit parameter
// words.
enum : uint32_t {
  POLYBEZIER16 = 85,
  POLYGON16 = 86,
  POLYLINE16 = 87,
  POLYPOLYGON16 = 91,
  SETWINDOWEXTEX = 9,
  SETWINDOWORGEX = 10,
  SETVIEWPORTEXTEX = 11,
  SETVIEWPORTORGEX = 12,
  SETMAPMODE = 17,
  SETPOLYFILLMODE = 19,
  MOVETOEX = 27,
  INTERSECTCLIPRECT = 30,
  SAVEDC = 33,
  RESTOREDC = 34,
  SETWORLDTRANSFORM = 35,
  MODIFYWORLDTRANSFORM = 36,
  SELECTOBJECT = 37,
  CREATEPEN = 38,
  DELETEOBJECT = 40,
  ANGLEARC = 41,
  RECTANGLE = 43,
  ARC = 45,
  PIE = 47,
  LINETO = 54,
  BEGINPATH = 59,
  ENDPATH = 60,
  FILLPATH = 62,
  EXTCREATEPEN = 95,
};

class Player : public TPlayerTest {
protected:
  // The lines after the page's own initial "q".
  Lines Play(const std::string& bytes, int* skipped = nullptr) { return PlayAll(bytes, skipped); }
  // Scans from the end so the most recent matching operator wins. It returns "(none)" instead of
  // failing, so a missing line shows up as a readable mismatch.
  static std::string Last(const Lines& lines, const std::string& suffix) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (EndsWith(*it, suffix)) return *it;
    return "(none)";
  }
  // Counts every line ending in the suffix, for checks that limit how many operators of one kind a
  // play emits.
  static int Count(const Lines& lines, const std::string& suffix) {
    int n = 0;
    for (const auto& l : lines)
      if (EndsWith(l, suffix)) ++n;
    return n;
  }
};

} // namespace

TEST_F(Player, MapsLogicalPointsByMapModeWindowViewportAndWorldTransform) {
  // Float parameters travel as bit patterns because Rec takes only 32-bit words.
  const uint32_t one = F(1), two = F(2), zero = F(0), minusOne = F(-1);
  const struct {
    const char* name;
    std::function<void(Emf&)> setup;
    int32_t x, y;
    const char* line;
  } cases[] = {
      {"MM_TEXT: pixels", [](Emf&) {}, 100, 200, "75 692 l"},
      {"MM_ANISOTROPIC window 1000 x 1000, viewport 500 x 250",
       [](Emf& e) {
         // Window extent 1000 maps onto a viewport of 500 x 250 pixels, so 1000,1000 becomes
         // 500,250 pixels: 375 points, and 842 - 187.5 = 654.5.
         e.Rec(SETMAPMODE, {8}).Rec(SETWINDOWEXTEX, {1000, 1000}).Rec(SETVIEWPORTEXTEX, {500, 250});
       },
       1000, 1000, "375 654.5 l"},
      {"MM_ISOTROPIC keeps the smaller scale on both axes",
       [](Emf& e) {
         // Isotropic mode uses min(0.5, 0.25) on both axes, so the point is 250,250 pixels: 187.5
         // and 654.5.
         e.Rec(SETMAPMODE, {7}).Rec(SETWINDOWEXTEX, {1000, 1000}).Rec(SETVIEWPORTEXTEX, {500, 250});
       },
       1000, 1000, "187.5 654.5 l"},
      {"SETWINDOWORGEX in MM_TEXT moves the drawing back by the origin",
       [](Emf& e) {
         // The window origin is subtracted, so 100,200 becomes 50,150 pixels: 37.5 and 842 - 112.5
         // = 729.5.
         e.Rec(SETWINDOWORGEX, {50, 50});
       },
       100, 200, "37.5 729.5 l"},
      {"window and viewport origins in MM_TEXT cancel out",
       [](Emf& e) {
         e.Rec(SETWINDOWORGEX, {50, 50}).Rec(SETVIEWPORTORGEX, {50, 50});
       },
       100, 200, "75 692 l"},
      {"SETVIEWPORTORGEX in MM_TEXT does",
       [](Emf& e) {
         // The viewport origin is added after mapping, so the point is 140,280 pixels: 105 and 842
         // - 210 = 632.
         e.Rec(SETVIEWPORTORGEX, {40, 80});
       },
       100, 200, "105 632 l"},
      {"SETWINDOWORGEX in MM_ANISOTROPIC does",
       [](Emf& e) {
         // Window origin -100 with scale 1/2 gives (100 + 100) / 2 = 100 and 200 / 2 = 100 pixels:
         // 75 and 767.
         e.Rec(SETMAPMODE, {8})
             .Rec(SETWINDOWEXTEX, {2, 2})
             .Rec(SETVIEWPORTEXTEX, {1, 1})
             .Rec(SETWINDOWORGEX, {static_cast<uint32_t>(-100), 0});
       },
       100, 200, "75 767 l"},
      {"MM_LOMETRIC: tenths of a millimetre, y up", [](Emf& e) { e.Rec(SETMAPMODE, {2}); }, 100,
       static_cast<int32_t>(-200), "28.3465 785.3071 l"},
      {"SETWORLDTRANSFORM scale 2 and offset 10, 20",
       [=](Emf& e) {
         // Scale first, then offset: 210,420 pixels, which gives 157.5 and 842 - 315 = 527.
         e.Rec(SETWORLDTRANSFORM, {two, zero, zero, two, F(10), F(20)});
       },
       100, 200, "157.5 527 l"},
      {"MODIFYWORLDTRANSFORM left-multiplies a translation onto a scale",
       [=](Emf& e) {
         // Mode 2 applies the translation before the existing scale, so 0,0 goes to 10,20 and then
         // to 20,40 pixels: 15 and 812. The other order would give 10,20 pixels.
         e.Rec(SETWORLDTRANSFORM, {two, zero, zero, two, zero, zero})
             .Rec(MODIFYWORLDTRANSFORM, {one, zero, zero, one, F(10), F(20), 2});
       },
       0, 0, "15 812 l"},
      {"a rotation turns the drawing",
       [=](Emf& e) {
         // x' = x*M11 + y*M21 and y' = x*M12 + y*M22, so 100,0 becomes 0,100 pixels: 0 and 767.
         e.Rec(SETWORLDTRANSFORM, {zero, one, minusOne, zero, zero, zero});
       },
       100, 0, "0 767 l"},
      {"a transform that is not a number is skipped",
       [=](Emf& e) {
         // The rejected matrix leaves the identity in force, so the result matches the MM_TEXT
         // case.
         e.Rec(SETWORLDTRANSFORM, {F(NAN), zero, zero, one, zero, zero});
       },
       100, 200, "75 692 l"},
  };
  for (const auto& c : cases) {
    Emf emf;
    c.setup(emf);
    // Each case draws one line from the origin. The coordinates are cast to uint32 words, so
    // MM_LOMETRIC's -200 travels as its two's complement: 20 mm down is 56.6929 points, and 842 -
    // 56.6929 = 785.3071.
    emf.Rec(MOVETOEX, {0, 0}).Rec(LINETO, {static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y)});
    EXPECT_EQ(Last(Play(emf.Bytes()), " l"), c.line) << c.name;
  }
}

TEST_F(Player, PolygonPaintsByPenBrushAndFillMode) {
  Emf plain;
  // Defaults are a black pen of width 0, a white brush and alternate fill, so the closed triangle
  // is filled and stroked with B*. Its 40 pixels become 30 points.
  plain.Poly16(POLYGON16, {{0, 0}, {40, 0}, {40, 40}});
  EXPECT_EQ(Play(plain.Bytes()), (Lines{"q", "1 J", "1 j", "0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "0 842 m",
                                        "30 842 l", "30 812 l", "h", "B*", "Q"}));
  const struct {
    const char* name;
    std::initializer_list<uint32_t> select;
    uint32_t fillMode;
    const char* paint;
  } cases[] = {
      {"null brush, visible pen", {0x80000005}, 1, "S"},
      {"null pen, alternate fill", {0x80000008}, 1, "f*"},
      {"null pen, winding fill", {0x80000008}, 2, "f"},
      {"winding fill with pen and brush", {}, 2, "B"},
      {"neither pen nor brush", {0x80000005, 0x80000008}, 1, "n"},
  };
  for (const auto& c : cases) {
    Emf emf;
    // 0x80000005 is the stock null brush and 0x80000008 the stock null pen. Selecting both leaves
    // nothing to paint, so the path ends with n.
    for (uint32_t stock : c.select) emf.Rec(SELECTOBJECT, {stock});
    emf.Rec(SETPOLYFILLMODE, {c.fillMode}).Poly16(POLYGON16, {{0, 0}, {40, 0}, {40, 40}});
    const Lines lines = Play(emf.Bytes());
    ASSERT_GE(lines.size(), 3u);
    // The last line is the play's closing Q, so the paint operator is second from the end and the
    // closepath h sits just before it.
    EXPECT_EQ(lines[lines.size() - 2], c.paint) << c.name;
    EXPECT_EQ(lines[lines.size() - 3], "h") << c.name;
  }
}

TEST_F(Player, ShapesThatDrawNothing) {
  const struct {
    const char* name;
    std::function<void(Emf&)> record;
  } cases[] = {
      {"POLYBEZIER16 with 3 points",
       [](Emf& e) {
         // A Bézier needs a start point plus three points per curve, so three points make no curve
         // and nothing is emitted.
         e.Poly16(POLYBEZIER16, {{0, 0}, {1, 1}, {2, 2}});
       }},
      {"RECTANGLE with left = right",
       [](Emf& e) {
         // A rectangle with no width must emit nothing at all.
         e.Rec(RECTANGLE, {5, 0, 5, 10});
       }},
      {"POLYLINE16 without points", [](Emf& e) { e.Poly16(POLYLINE16, {}); }},
  };
  for (const auto& c : cases) {
    Emf emf;
    c.record(emf);
    // Only the play's own wrapper lines appear, because no pen, brush or path state is sent for a
    // shape that draws nothing.
    EXPECT_EQ(Play(emf.Bytes()), (Lines{"q", "1 J", "1 j", "Q"})) << c.name;
  }
  Emf bezier;
  // Four points make one curve: a single m, then control points 4,4 and 8,4 and end point 12,0,
  // each at 0.75 points per pixel.
  bezier.Poly16(POLYBEZIER16, {{0, 0}, {4, 4}, {8, 4}, {12, 0}});
  const Lines lines = Play(bezier.Bytes());
  EXPECT_EQ(Count(lines, " m"), 1);
  EXPECT_EQ(Last(lines, " c"), "3 839 6 839 9 842 c");
}

TEST_F(Player, PathBracketCollectsFiguresAndFillPathPaintsThem) {
  Emf emf;
  emf.Rec(BEGINPATH)
      .Poly16(POLYGON16, {{0, 0}, {40, 0}, {40, 40}})
      .Rec(ENDPATH)
      .Rec(SELECTOBJECT, {0x80000004}) // black brush, chosen after the path
      .Rec(FILLPATH, {0, 0, 0, 0});
  // The figure is written as it is collected and discarded with n. FILLPATH writes it again with
  // the black brush chosen after ENDPATH, so the fill colour is the one in force at fill time, and
  // it fills with f* under the default alternate mode.
  EXPECT_EQ(Play(emf.Bytes()), (Lines{"q", "1 J", "1 j", "0 842 m", "0 842 m", "30 842 l", "30 812 l", "h", "n",
                                      "0 0 0 rg", "0 842 m", "0 842 m", "30 842 l", "30 812 l", "h", "f*", "Q"}));
}

TEST_F(Player, DamagedRecordsAreSkippedAndThePlayGoesOn) {
  const struct {
    const char* name;
    std::function<void(Emf&)> record;
    int skipped;
  } cases[] = {
      {"RESTOREDC far beyond the saved depth",
       [](Emf& e) { e.Rec(SAVEDC).Rec(RESTOREDC, {static_cast<uint32_t>(-1000)}); }, 1},
      {"RESTOREDC of the most negative index", [](Emf& e) { e.Rec(RESTOREDC, {0x80000000}); }, 1},
      {"SELECTOBJECT of an empty slot", [](Emf& e) { e.Rec(SELECTOBJECT, {5}); }, 1},
      {"SELECTOBJECT beyond the handle table", [](Emf& e) { e.Rec(SELECTOBJECT, {9999}); }, 1},
      {"CREATEPEN into slot 0",
       [](Emf& e) {
         // CREATEPEN words are handle slot, style, width x, width y and colour. This record asks
         // for slot 0.
         e.Rec(CREATEPEN, {0, 0, 1, 0, 0});
       },
       1},
      {"CREATEPEN cut short",
       [](Emf& e) {
         // Only the slot and style are present, fewer than the five words the record carries.
         e.Rec(CREATEPEN, {1, 0});
       },
       1},
      {"DELETEOBJECT of a stock object does nothing", [](Emf& e) { e.Rec(DELETEOBJECT, {0x80000004}); }, 0},
      {"POLYLINE16 counting more points than it holds",
       [](Emf& e) {
         // Bounds, then a count of 1000, then a single packed point pair 1,1.
         e.Rec(POLYLINE16, {0, 0, 0, 0, 1000, 0x00010001});
       },
       1},
      {"POLYLINE16 counting 2^32 - 1 points",
       [](Emf& e) {
         // A count whose byte length overflows 32 bits once multiplied by the 4-byte point size.
         e.Rec(POLYLINE16, {0, 0, 0, 0, 0xFFFFFFFF, 0});
       },
       1},
      {"POLYPOLYGON16 whose figures add up to more than its points",
       [](Emf& e) {
         // Two figures of 2 points each need 4 points, but only two packed pairs follow.
         e.Rec(POLYPOLYGON16, {0, 0, 0, 0, 2, 2, 2, 2, 0x00010001, 0x00020002});
       },
       1},
      {"POLYPOLYGON16 with 2^31 figures",
       [](Emf& e) {
         // A figure count of 2^31 followed by a single count word.
         e.Rec(POLYPOLYGON16, {0, 0, 0, 0, 0x80000000, 1, 1});
       },
       1},
      {"EXTCREATEPEN with a style list beyond the record",
       [](Emf& e) {
         // Words are slot, four bitmap fields, style 0x10007, width, brush style, colour, hatch,
         // and then a count of 100 style entries that the record does not hold.
         e.Rec(EXTCREATEPEN, {1, 0, 0, 0, 0, 0x10007, 1, 0, 0, 0, 100});
       },
       1},
  };
  for (const auto& c : cases) {
    Emf emf(8);
    c.record(emf);
    // Each damaged record is followed by a good line to 4,4. Finding 3 839 l at the end shows the
    // play went on past the skip.
    emf.Rec(MOVETOEX, {0, 0}).Rec(LINETO, {4, 4});
    // Starts at -1, so a play that never writes the count fails the check.
    int skipped = -1;
    const Lines lines = Play(emf.Bytes(), &skipped);
    EXPECT_EQ(skipped, c.skipped) << c.name;
    EXPECT_EQ(Last(lines, " l"), "3 839 l") << c.name;
  }
}

TEST_F(Player, HugeAndNonFiniteArcsStayInBounds) {
  // The extreme int32 values make box extents whose differences overflow int32.
  const uint32_t lo = 0x80000000, hi = 0x7FFFFFFF;
  Emf emf;
  // ARC and PIE take a box and two radial points. ANGLEARC takes a centre, a radius, and float
  // start and sweep angles. Of the five arc records, the two ANGLEARCs with NaN or infinite angles
  // are skipped, leaving four that draw.
  emf.Rec(ARC, {lo, lo, hi, hi, hi, 0, lo, 5})
      .Rec(PIE, {lo, lo, hi, hi, 0, hi, 0, lo})
      .Rec(ANGLEARC, {10, 10, 0xFFFFFFFF, F(1e30f), F(-1e30f)})
      .Rec(ANGLEARC, {10, 10, 50, F(0), F(NAN)})
      .Rec(ANGLEARC, {10, 10, 50, F(INFINITY), F(90)})
      .Rec(SETWORLDTRANSFORM, {F(0), F(1), F(-1), F(0), F(0), F(0)})
      .Rec(ARC, {lo, lo, hi, hi, hi, 0, lo, 5});
  int skipped = 0;
  const Lines lines = Play(emf.Bytes(), &skipped);
  EXPECT_EQ(skipped, 2); // the arcs whose angles are not numbers
  // No coordinate may print as nan or inf, including after the rotation set by SETWORLDTRANSFORM.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
  }
  // At most a whole turn of quarter arcs (plus a piece) per record.
  EXPECT_LE(Count(lines, " c"), 4 * 5);
}

TEST_F(Player, ClipLevelsOpenAndCloseWithSaveAndRestore) {
  Emf emf;
  emf.Rec(SAVEDC)
      .Rec(INTERSECTCLIPRECT, {0, 0, 100, 100})
      .Rec(INTERSECTCLIPRECT, {40, 0, 200, 40})
      .Rec(MOVETOEX, {0, 0})
      .Rec(LINETO, {4, 4})
      .Rec(RESTOREDC, {static_cast<uint32_t>(-1)})
      .Rec(LINETO, {8, 8});
  // Each clip change closes the open clip level and opens a new one with every clip still in
  // force. 0,0-100,100 becomes 0 767 75 75, and 40,0-200,40 becomes 30 812 120 30. RESTOREDC -1
  // closes the level, and the pen state that was sent inside it is sent again before the next
  // stroke.
  EXPECT_EQ(Play(emf.Bytes()),
            (Lines{"q", "1 J", "1 j",
                   // the first clip, then both together: clips meet
                   "q", "0 767 75 75 re", "W", "n", "Q", "q", "0 767 75 75 re", "W", "n", "30 812 120 30 re", "W", "n",
                   // state sent inside the clip level is gone after "Q" and sent again
                   "0 0 0 RG", "0 w", "[] 0 d", "0 842 m", "3 839 l", "S", "Q", "0 0 0 RG", "0 w", "[] 0 d", "3 839 m",
                   "6 836 l", "S", "Q"}));
}

TEST_F(Player, PensGiveWidthDashCapsAndJoins) {
  const struct {
    const char* name;
    std::function<void(Emf&)> pen;
    Lines state;
  } cases[] = {
      {"a wide dashed pen draws solid",
       [](Emf& e) {
         // Style 1 is a dash, the width is 4, and the colour is a COLORREF with red in its low
         // byte. 4 pixels make 3 points.
         e.Rec(CREATEPEN, {1, 1, 4, 0, 0x0000FF});
       },
       {"1 0 0 RG", "3 w", "[] 0 d"}},
      {"a thin dashed pen draws dashes in pixels",
       [](Emf& e) {
         // Width 0 draws one device pixel wide. A dash of 18 and a gap of 6 pixels give 13.5 and
         // 4.5 points.
         e.Rec(CREATEPEN, {1, 1, 0, 0, 0xFF0000});
       },
       {"0 0 1 RG", "0 w", "[13.5 4.5] 0 d"}},
      {"a geometric pen with flat caps and mitred joins",
       [](Emf& e) {
         // Geometric style with flat end caps, mitre joins and a dash. Width 8 pixels is 6 points,
         // and dash and gap scale with the width: 24 and 8 pixels, or 18 and 6 points.
         e.Rec(EXTCREATEPEN, {1, 0, 0, 0, 0, 0x10000 | 0x200 | 0x2000 | 1, 8, 0, 0x00FF00, 0, 0});
       },
       {"0 1 0 RG", "6 w", "[18 6] 0 d", "0 J", "0 j"}},
  };
  for (const auto& c : cases) {
    Emf emf;
    c.pen(emf);
    emf.Rec(SELECTOBJECT, {1}).Rec(MOVETOEX, {0, 0}).Rec(LINETO, {4, 4});
    const Lines lines = Play(emf.Bytes());
    // Skips the q, 1 J and 1 j that open the play; the pen state comes right after them.
    EXPECT_EQ(Lines(lines.begin() + 3, lines.begin() + 3 + static_cast<std::ptrdiff_t>(c.state.size())), c.state)
        << c.name;
  }
}

TEST(EMFReader, RefusesWhatIsNoMetafile) {
  std::string good = Emf().Bytes();
  // Overwrites four bytes, little-endian, at an offset in a copy of a good file. Offset 0 is the
  // record type, 4 the record size and 40 the header signature.
  auto with = [&](std::size_t at, uint32_t value) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
    return b;
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"too short", good.substr(0, 80), "not an enhanced metafile (too short)"},
      {"first record not a header", with(0, 2), "not an enhanced metafile (no header record)"},
      {"wrong signature", with(40, 0x12345678), "not an enhanced metafile (wrong signature)"},
      {"header larger than the file", with(4, 0x10000), "damaged metafile header (record size 65536)"},
      {"header size not a multiple of 4", with(4, 110), "damaged metafile header (record size 110)"},
  };
  for (const auto& c : cases) {
    try {
      // Construction must throw EEMFError with exactly the expected message; a file that is
      // accepted counts as a failure.
      TEMFReader reader(c.bytes);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EEMFError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST(EMFReader, RecordSizesEndTheWalkAndHeaderCountsAreNotTrusted) {
  Emf emf;
  emf.Rec(MOVETOEX, {1, 2}).Rec(LINETO, {3, 4});
  std::string bytes = emf.Bytes();
  // Offset 52 holds the header's record count. The walk must follow record sizes instead and still
  // find both records.
  bytes[52] = 1; // nRecords says the header is all there is
  auto walk = [](const std::string& b, bool& truncated) {
    TEMFReader reader(b);
    TEMFRecord record;
    std::vector<uint32_t> types;
    while (reader.Next(record)) types.push_back(record.Type);
    truncated = reader.Truncated();
    return types;
  };
  bool truncated = true;
  // The expected list shows that Next yields neither the header nor the EOF record.
  EXPECT_EQ(walk(bytes, truncated), (std::vector<uint32_t>{MOVETOEX, LINETO}));
  EXPECT_FALSE(truncated);
  // The second record's size field is at 108 + 16 + 4.
  const struct {
    const char* name;
    uint32_t size;
  } sizes[] = {{"below 8", 4}, {"not a multiple of 4", 18}, {"beyond the file", 4096}};
  for (const auto& s : sizes) {
    std::string b = bytes;
    // Each bad size stops the walk after MOVETOEX and marks the reader as truncated.
    for (int i = 0; i < 4; ++i) b[128 + i] = static_cast<char>(s.size >> (8 * i));
    EXPECT_EQ(walk(b, truncated), (std::vector<uint32_t>{MOVETOEX})) << s.name;
    EXPECT_TRUE(truncated) << s.name;
  }
}

namespace {
struct RoundTrip {
  const char* name;
  std::function<void(TMetafileCanvas&)> draw;
  Lines lines; // between the play's opening "q", "1 J", "1 j" and its closing "Q"
};
} // namespace

TEST_F(Player, CanvasCallsPlayBackAsOperators) {
  // Pixels at 96 dpi onto points: x 0.75, y 842 - 0.75 y.
  const RoundTrip cases[] = {
      {"MoveTo and LineTo",
       [](TMetafileCanvas& c) {
         // 4,8 pixels becomes 3 and 842 - 6 = 836.
         c.MoveTo(4, 8);
         c.LineTo(40, 80);
       },
       {"0 0 0 RG", "0 w", "[] 0 d", "3 836 m", "30 782 l", "S"}},
      {"Rectangle",
       [](TMetafileCanvas& c) { c.Rectangle(4, 8, 40, 80); },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "3 782 27 54 re", "B"}},
      {"Ellipse",
       [](TMetafileCanvas& c) { c.Ellipse(0, 0, 40, 80); },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "30 812 m", "30 795.4315 23.2843 782 15 782 c",
        "6.7157 782 0 795.4315 0 812 c", "0 828.5685 6.7157 842 15 842 c", "23.2843 842 30 828.5685 30 812 c", "h",
        "B"}},
      {"RoundRect",
       [](TMetafileCanvas& c) { c.RoundRect(0, 0, 40, 80, 8, 8); },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "27 842 m", "28.6569 842 30 840.6569 30 839 c", "30 785 l",
        "30 783.3431 28.6569 782 27 782 c", "3 782 l", "1.3431 782 0 783.3431 0 785 c", "0 839 l",
        "0 840.6569 1.3431 842 3 842 c", "h", "B"}},
      {"Arc",
       [](TMetafileCanvas& c) { c.Arc(0, 0, 40, 40, 40, 20, 0, 20); },
       {"0 0 0 RG", "0 w", "[] 0 d", "0.4999 826.9999 m", "0.4999 835.008 6.9918 841.4999 14.9999 841.4999 c",
        "23.008 841.4999 29.4999 835.008 29.4999 826.9999 c", "S"}},
      {"Chord",
       [](TMetafileCanvas& c) { c.Chord(0, 0, 40, 40, 40, 20, 0, 20); },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "0.4999 826.9999 m",
        "0.4999 835.008 6.9918 841.4999 14.9999 841.4999 c", "23.008 841.4999 29.4999 835.008 29.4999 826.9999 c",
        "30 827 l", "h", "B*"}},
      {"Pie",
       [](TMetafileCanvas& c) { c.Pie(0, 0, 40, 40, 40, 20, 0, 20); },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "0.4999 826.9999 m",
        "0.4999 835.008 6.9918 841.4999 14.9999 841.4999 c", "23.008 841.4999 29.4999 835.008 29.4999 826.9999 c",
        "15 827 l", "0.5 827 m", "15 827 l", "B*"}},
      {"Polygon",
       [](TMetafileCanvas& c) {
         c.Polygon({{0, 0}, {40, 0}, {40, 40}});
       },
       {"0 0 0 RG", "0 w", "[] 0 d", "1 1 1 rg", "0 842 m", "30 842 l", "30 812 l", "h", "B*"}},
      {"Polyline",
       [](TMetafileCanvas& c) {
         c.Polyline({{0, 0}, {40, 0}, {40, 40}});
       },
       {"0 0 0 RG", "0 w", "[] 0 d", "0 842 m", "30 842 l", "30 812 l", "S"}},
      {"PolyBezier",
       [](TMetafileCanvas& c) {
         c.PolyBezier({{0, 0}, {4, 4}, {8, 4}, {12, 0}});
       },
       {"0 0 0 RG", "0 w", "[] 0 d", "0 842 m", "3 839 6 839 9 842 c", "S"}},
      {"FillRect",
       [](TMetafileCanvas& c) {
         // COLORREF 0x0000FF is red, hence 1 0 0 rg. FillRect fills with the brush and draws no
         // outline.
         c.Brush().Color = 0x0000FF;
         c.FillRect({4, 8, 40, 80});
       },
       {"1 0 0 rg", "3 782 27 54 re", "f"}},
      {"FrameRect",
       [](TMetafileCanvas& c) {
         // Four strips one pixel (0.75 points) wide in the brush colour: the top one at 8 pixels
         // gives 842 - 6 - 0.75 = 835.25, and the right one ends at 30 points, so it starts at
         // 29.25.
         c.FrameRect({4, 8, 40, 80});
       },
       {"1 1 1 rg", "3 835.25 27 0.75 re", "3 782 27 0.75 re", "3 782 0.75 54 re", "29.25 782 0.75 54 re", "f"}},
      {"pen and brush",
       [](TMetafileCanvas& c) {
         c.Pen().Color = 0xFF0000;
         c.Pen().Width = 4;
         // A clear brush leaves only the stroke, and 0xFF0000 is blue.
         c.Brush().Style = bsClear;
         c.Rectangle(4, 8, 40, 80);
       },
       {"0 0 1 RG", "3 w", "[] 0 d", "3 782 27 54 re", "S"}},
      {"clip, save and restore",
       [](TMetafileCanvas& c) {
         // A single clip opens one level directly. RestoreDC closes it, and the pen state is sent
         // again for the next stroke from 6,836.
         c.SaveDC();
         c.IntersectClipRect(0, 0, 40, 40);
         c.LineTo(8, 8);
         c.RestoreDC();
         c.LineTo(16, 16);
       },
       {"q", "0 812 30 30 re", "W", "n", "0 0 0 RG", "0 w", "[] 0 d", "0 842 m", "6 836 l", "S", "Q", "0 0 0 RG", "0 w",
        "[] 0 d", "6 836 m", "12 830 l", "S"}},
  };
  for (const auto& c : cases) {
    TPDFPage& page = *doc.CurrentPage();
    // Each case draws on a fresh canvas, and CloseCanvas plays the recorded metafile onto the
    // page. NewPage at the end keeps the cases from sharing content.
    page.DeleteCanvas();
    page.CreateCanvas();
    c.draw(*page.Canvas());
    page.CloseCanvas();
    const Lines& content = page.Content();
    ASSERT_GE(content.size(), 5u) << c.name;
    EXPECT_EQ(Lines(content.begin(), content.begin() + 3), (Lines{"q", "1 J", "1 j"})) << c.name;
    // The page's own content ("q") follows the play.
    EXPECT_EQ(Lines(content.end() - 2, content.end()), (Lines{"Q", "q"})) << c.name;
    // Whatever lies between the three opening lines and the trailing Q and q is what the canvas
    // calls produced.
    const Lines played(content.begin() + 3, content.end() - 2);
    EXPECT_EQ(played, c.lines) << c.name;
    doc.NewPage();
  }
}
