/*
 * Tests for a PDF page: paper size and orientation, the size lock once drawing starts, the exact
 * content-stream lines from the path, state, clip, arc and image operators, and the document's
 * resolution. The fixture begins a document that writes into a memory stream, works on its current
 * page, and compares the lines after the page's initial "q" with expected strings. Callers give y
 * downward from the top, so on an A4 page it comes out as 842 − y in points. Failures are checked
 * through the text of the exception raised.
 */
#include "pdf/page/pdfPage.h"

#include <functional>
#include <gtest/gtest.h>

#include "pdf/PDF.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A document generating into memory, with its current page at hand.
class PageTest : public ::testing::Test {
protected:
  // Resolution and output stream are set before BeginDoc, because that call opens the first page.
  // WidthAndHeightAreInUserUnits aborts and calls this again to restart at 144.
  void Begin(int resolution = 72) {
    doc.SetResolution(resolution);
    doc.SetOutputStream(&out);
    doc.BeginDoc();
  }
  void SetUp() override { Begin(); }
  void TearDown() override {
    // The image test ends with EndDoc, so Abort runs only while the document is still generating.
    if (doc.Generating()) doc.Abort();
  }
  TPDFPage& Page() { return *doc.CurrentPage(); }
  // The lines drawn after the page's initial "q".
  std::vector<std::string> Drawn() {
    const auto& c = Page().Content();
    // Content always starts with the initial "q", as the first test asserts, so dropping element 0
    // leaves only what a test drew.
    return std::vector<std::string>(c.begin() + 1, c.end());
  }
  // Returns what() of any std::exception raised. A call that raises nothing gets a fixed marker,
  // which shows up as a mismatch against the expected message.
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

using Lines = std::vector<std::string>;

} // namespace

TEST_F(PageTest, NewPageIsA4PortraitWithOnlyTheInitialSave) {
  EXPECT_EQ(Page().Width(), 595);
  EXPECT_EQ(Page().Height(), 842);
  EXPECT_EQ(Page().Size(), 2);
  EXPECT_EQ(Page().Content(), Lines{"q"});
  ASSERT_NE(Page().Canvas(), nullptr);
  // The page already has a canvas, so a second CreateCanvas raises.
  EXPECT_EQ(Message([&] { Page().CreateCanvas(); }), "Canvas for this page already created");
}

TEST_F(PageTest, PaperSizesAndOrientation) {
  const struct {
    uint8_t size, orientation;
    int width, height;
  } cases[] = {{1, 0, 612, 792},  {2, 1, 842, 595},  {3, 0, 842, 1190}, {8, 0, 728, 1031},
               {12, 0, 728, 1031}, {19, 1, 747, 324}, {15, 0, 312, 623}};
  // Orientation is set before the size code. Orientation 1 swaps the pair: code 2 gives A4's 595 x
  // 842 in portrait but 842 x 595 here.
  for (const auto& c : cases) {
    Page().SetOrientation(c.orientation);
    Page().SetSize(c.size);
    EXPECT_EQ(Page().Width(), c.width) << int(c.size);
    EXPECT_EQ(Page().Height(), c.height) << int(c.size);
  }
  // Code 0 keeps the dimensions but still applies the orientation.
  Page().SetOrientation(0);
  Page().SetSize(2);
  Page().SetWidth(900);
  // Before this call the page is 900 wide and 842 high. Code 0 keeps both numbers, but portrait
  // puts the smaller one across, giving 842 x 900.
  Page().SetSize(0);
  EXPECT_EQ(Page().Width(), 842);
  EXPECT_EQ(Page().Height(), 900);
  Page().SetSize(30); // unknown codes leave the size alone
  EXPECT_EQ(Page().Width(), 842);
}

TEST_F(PageTest, WidthAndHeightAreInUserUnits) {
  Page().SetWidth(310);
  Page().SetHeight(310);
  EXPECT_EQ(Page().Width(), 310);
  // Any custom dimension drops the size code to 0.
  EXPECT_EQ(Page().Size(), 0);
  doc.NewPage();
  Page().SetSize(2);
  // 595 is already A4's width in points, so the code stays 2.
  Page().SetWidth(595); // the same size in points changes nothing
  EXPECT_EQ(Page().Size(), 2);
  doc.Abort();
  Begin(144);
  Page().SetWidth(310);
  Page().SetHeight(310);
  // At 144 units per inch, 310 units is 310 × 72 / 144 = 155 points. By the same ratio a line
  // width of 2 is written as 1.
  EXPECT_EQ(Page().Width(), 155);
  EXPECT_EQ(Page().Height(), 155);
  Page().SetLineWidth(2);
  EXPECT_EQ(Drawn(), Lines{"1 w"});
}

TEST_F(PageTest, SizeIsLockedOnceDrawingStarted) {
  // The y flip is 842 − y against the A4 height. After these calls every size and orientation
  // setter below is refused, and the page stays 595 x 842.
  EXPECT_EQ(Page().ToPointsY(0), 842);
  EXPECT_EQ(Page().ToPointsY(842), 0);
  for (auto f : std::vector<std::function<void()>>{[&] { Page().SetHeight(100); }, [&] { Page().SetWidth(100); },
                                                   [&] { Page().SetSize(1); }, [&] { Page().SetOrientation(1); }})
    EXPECT_EQ(Message(f), "Page in progress");
  EXPECT_EQ(Page().Height(), 842);
  EXPECT_EQ(Page().Width(), 595);
}

TEST_F(PageTest, PathOperators) {
  const struct {
    const char* name;
    std::function<void(TPDFPage&)> draw;
    Lines lines;
  } cases[] = {
      {"MoveTo", [](TPDFPage& p) { p.MoveTo(0, 0); }, {"0 842 m"}},
      {"LineTo", [](TPDFPage& p) { p.LineTo(10.5, 2); }, {"10.5 840 l"}},
      {"Rectangle", [](TPDFPage& p) { p.Rectangle(10, 10, 20, 30); }, {"10 812 10 20 re"}},
      {"Rectangle reversed", [](TPDFPage& p) { p.Rectangle(20, 30, 10, 10); }, {"10 812 10 20 re"}},
      {"RawEllipse",
       [](TPDFPage& p) { p.RawEllipse(0, 0, 100, 50); },
       {"100 25 m", "100 38.8071 77.6142 50 50 50 c", "22.3858 50 0 38.8071 0 25 c", "0 11.1929 22.3858 0 50 0 c",
        "77.6142 0 100 11.1929 100 25 c"}},
      {"ArcByAngles equal angles", [](TPDFPage& p) { p.RawArcByAngles(0, 0, 101, 101, 30, 30); },
       {"93.8013 25.5 m", "93.8013 25.5 l"}},
      {"Paint", [](TPDFPage& p) { p.ClosePath(); p.NewPath(); p.Stroke(); p.Fill(); p.EoFill(); p.FillAndStroke(); p.EoFillAndStroke(); },
       {"h", "n", "S", "f", "f*", "B", "B*"}},
      {"Concat", [](TPDFPage& p) { p.Concat(1, 0, 0, 1, 2.5, -3); }, {"1 0 0 1 2.5 -3 cm"}},
      {"Translate", [](TPDFPage& p) { p.Translate(5, 5); }, {"1 0 0 1 5 5 cm"}},
      {"Rotate", [](TPDFPage& p) { p.Rotate(90); }, {"0 1 -1 0 0 0 cm"}},
      {"Line style", [](TPDFPage& p) { p.SetLineWidth(2); p.SetLineCap(1); p.SetLineJoin(2); }, {"2 w", "1 J", "2 j"}},
      {"Dash once", [](TPDFPage& p) { p.NoDash(); p.SetDash("[3] 0"); p.SetDash("[3] 0"); p.NoDash(); },
       {"[3] 0 d", "[] 0 d"}},
      {"Colours", [](TPDFPage& p) { p.SetFillColor(1, 0.5, 0); p.SetStrokeColor(0, 0, 0.25); },
       {"1 0.5 0 rg", "0 0 0.25 RG"}},
      {"RotatedRectangle", [](TPDFPage& p) { p.RotatedRectangle(10, 10, 20, 5, 90); },
       {"10 10 m", "10 30 l", "5 30 l", "5 10 l", "10 10 l"}},
  };
  // Each case gets a fresh page so Drawn holds only its own lines. For Rectangle (10,10,20,30):
  // width 20 − 10 = 10, height 30 − 10 = 20, bottom 842 − 30 = 812. Reversed corners give the same
  // line.
  for (const auto& c : cases) {
    doc.NewPage();
    c.draw(Page());
    EXPECT_EQ(Drawn(), c.lines) << c.name;
  }
}

TEST_F(PageTest, ArcsAreSplitIntoQuarterTurns) {
  // 200 degrees: two quarter turns and the rest; only the first segment moves.
  Page().RawArcByAngles(0, 0, 101, 101, 0, 200);
  Lines lines = Drawn();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "100.4999 50.4999 m"); // the -0.0001 shift of arc points
  for (int i = 1; i < 4; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].back(), 'c');

  // Start and end on the same ray: a full ellipse of four segments.
  doc.NewPage();
  // Start and end points lie on the same ray, so the arc becomes a full ellipse: one move plus
  // four curves that end where they began.
  Page().RawArc(0, 0, 101, 51, 100, 25.5, 80, 25.5);
  lines = Drawn();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "100.4999 25.4999 m");
  EXPECT_TRUE(lines[4].ends_with(" 100.4999 25.4999 c")) << lines[4];

  // Three quarters of a turn (clockwise in points) and both radii.
  doc.NewPage();
  Page().RawPie(0, 0, 101, 101, 100, 50, 50, 100);
  lines = Drawn();
  // Seven lines: the move, three quarter-turn curves, a line to the centre, then a move to the
  // unshifted start and a second line to the centre.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "100.4973 49.9949 m");
  EXPECT_EQ(lines[4], "50.5 50.5 l");
  EXPECT_EQ(lines[5], "100.4974 49.995 m"); // the arc's start, without the shift
  EXPECT_EQ(lines[6], "50.5 50.5 l");
}

// A sweep of many turns only retraces the ellipse: at most one turn is drawn,
// however absurd the angles (a drawing's numbers are not to be trusted).
TEST_F(PageTest, ArcSweepsAreClampedToOneTurn) {
  const struct {
    long double from, to;
  } cases[] = {{0, 1e9L}, {0, 1e30L}, {-1e30L, 1e30L}, {0, 720}};
  for (const auto& c : cases) {
    doc.NewPage();
    Page().RawArcByAngles(0, 0, 101, 101, c.from, c.to);
    const Lines lines = Drawn();
    // Whatever the sweep, the arc is one move plus at most four curves.
    EXPECT_EQ(lines.size(), 5u) << static_cast<double>(c.to); // a move and four quarter turns
  }
  // Exactly one turn, as a full ellipse: ends where it started.
  doc.NewPage();
  Page().RawArcByAngles(0, 0, 101, 101, 0, 1e9L);
  const Lines lines = Drawn();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "100.4999 50.4999 m");
  EXPECT_TRUE(lines[4].ends_with(" 100.4999 50.4999 c")) << lines[4];
}

// Runs without the fixture, since resolution is set on a document that was never begun.
TEST(PageResolution, ZeroOrNegativeIsRefused) {
  TPDFDocument doc;
  for (int r : {0, -1, -72}) {
    try {
      doc.SetResolution(r);
      ADD_FAILURE() << "accepted " << r;
    } catch (const TPDFException& e) {
      EXPECT_STREQ(e.what(), "Out of range");
    }
  }
  // Refused values leave the default of 72. 1, the smallest positive value, is accepted.
  EXPECT_EQ(doc.Resolution(), 72);
  doc.SetResolution(1);
  EXPECT_EQ(doc.Resolution(), 1);
}

TEST_F(PageTest, UserArcRunsCounterClockwiseOnThePage) {
  // From 0 to 90 degrees as seen on the page: traced from the 90 degree end.
  const TPointF start = Page().ArcByAngles(0, 0, 101, 101, 0, 90);
  EXPECT_NEAR(static_cast<double>(start.X), 50.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(start.Y), 0.5, 1e-9);
  const Lines lines = Drawn();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "50.4999 841.4999 m");
}

TEST_F(PageTest, ClipNeedsAUserPath) {
  // A raw rectangle in points is not a user path, so Clip adds no "W" for it.
  Page().RawRectangle(0, 0, 10, 10);
  Page().Clip();
  EXPECT_EQ(Drawn(), Lines{"0 0 10 10 re"});
  Page().Rectangle(0, 0, 10, 10);
  // After the user-space rectangle, Clip emits "W" and stays pending across "n". It emits "W"
  // again and is used up only by the painting "f", so the last Clip writes nothing.
  Page().Clip();
  Page().NewPath();
  Page().Clip(); // still pending: n does not paint
  Page().Fill();
  Page().Clip();
  EXPECT_EQ(Drawn(), (Lines{"0 0 10 10 re", "0 832 10 10 re", "W", "n", "W", "f"}));
}

TEST_F(PageTest, RestoreNeverClosesTheInitialSave) {
  // Restoring with nothing saved writes nothing. Of the later pair, only the restore matching
  // SaveState is written, and SaveDepth still counts the initial save.
  Page().RestoreState();
  EXPECT_TRUE(Drawn().empty());
  Page().SaveState();
  Page().RestoreState();
  Page().RestoreState();
  EXPECT_EQ(Drawn(), (Lines{"q", "Q"}));
  EXPECT_EQ(Page().SaveDepth(), 1);
}

TEST_F(PageTest, RoundRectUsesCurvedCorners) {
  // The 20 and 10 are halved to corner radii 10 and 5. So the top edge runs from x 10 to 90, and
  // the first corner's control point is at 90 + 10 × 0.5523 ≈ 95.5228.
  Page().RoundRect(0, 0, 100, 50, 20, 10);
  const Lines lines = Drawn();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "10 842 m");
  EXPECT_EQ(lines[1], "90 842 l");
  EXPECT_EQ(lines[2], "95.5228 842 100 839.7614 100 837 c");
  EXPECT_EQ(lines[9], "h");
}

TEST_F(PageTest, ShowImagePlacesTheUnitSquare) {
  TempDir dir;
  WriteFile(dir / "a.jpg", MakeJpeg(8, 8));
  WriteFile(dir / "g.jpg", MakeJpeg(8, 8, JpegKind::Grayscale));
  const int im = doc.AddImageFromFile(dir / "a.jpg", icDCT);
  Page().SetWidth(310);
  Page().SetHeight(310);
  // The image is drawn by translating to its lower-left corner and scaling the unit square. On a
  // 310-high page, y 5 with height 300 puts the bottom at 310 − 5 − 300 = 5.
  Page().ShowImage(im, 5, 5, 300, 300, 0);
  EXPECT_EQ(Drawn(), (Lines{"q", "1 0 0 1 5 5 cm", "300 0 0 300 0 0 cm", "/Im0 Do", "Q"}));

  doc.NewPage();
  // Zero height draws nothing and leaves the page unstarted.
  Page().ShowImage(im, 0, 0, 10, 0, 0); // empty rectangle: nothing, and no drawing started
  EXPECT_FALSE(Page().DrawingStarted());
  // An angle of 0.0005 degrees writes no rotation matrix, while 90 does.
  Page().ShowImage(im, 0, 0, 10, 20, 0.0005L);
  Page().ShowImage(im, 0, 0, 10, 20, 90);
  // A negative height moves the corner to 842 − (−20) = 862 and scales by −20, which mirrors the
  // image.
  Page().ShowImage(im, 0, 0, 10, -20, 0); // mirrored through the scaling
  EXPECT_EQ(Drawn(), (Lines{"q", "1 0 0 1 0 822 cm", "10 0 0 20 0 0 cm", "/Im0 Do", "Q", "q", "1 0 0 1 0 822 cm",
                            "0 1 -1 0 0 0 cm", "10 0 0 20 0 0 cm", "/Im0 Do", "Q", "q", "1 0 0 1 0 862 cm",
                            "10 0 0 -20 0 0 cm", "/Im0 Do", "Q"}));
  EXPECT_EQ(Page().Images().size(), 1u);

  const auto before = Page().Content().size();
  // Only index 0 exists, so 2 and −1 are refused without adding content.
  EXPECT_EQ(Message([&] { Page().ShowImage(2, 0, 0, 10, 10, 0); }), "Out of range");
  EXPECT_EQ(Message([&] { Page().ShowImage(-1, 0, 0, 10, 10, 0); }), "Out of range");
  EXPECT_EQ(Page().Content().size(), before);

  const int gray = doc.AddImageFromFile(dir / "g.jpg", icDCT);
  EXPECT_EQ(gray, 1);
  Page().ShowImage(gray, 0, 0, 10, 10, 0);
  doc.EndDoc();
  const std::string pdf = out.Data();
  // The grey image brings ImageB into the ProcSet alongside ImageC, and it is named /Im1 after its
  // index.
  EXPECT_NE(pdf.find(" /ProcSet [/PDF /ImageB /ImageC ]"), std::string::npos);
  EXPECT_NE(pdf.find("/Im1 "), std::string::npos);
}
