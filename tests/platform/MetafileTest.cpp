// The canvas records each call as the EMF record a Windows device context
// writes; the bytes are compared record by record.
#include "platform/Metafile.h"

#include <functional>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Little-endian bytes as 32-bit words in hex, one space between words.
std::string Hex(const std::string& bytes) {
  // Each byte becomes two lowercase hex digits, and a space goes before every fourth byte. For
  // example, the bytes 0a 00 00 00 1b come out as "0a000000 1b".
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The four bytes at `at` are read as a little-endian word, starting from the highest byte. For
// example, 6c 00 00 00 gives 108. `at + 3` must lie inside `bytes`.
uint32_t U32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// draw runs on a fresh canvas, and records is the expected Hex of everything the canvas wrote.
struct CanvasCase {
  const char* name;
  std::function<void(TMetafileCanvas&)> draw;
  const char* records;
};

} // namespace

TEST(MetafileCanvas, EachCallWritesItsRecord) {
  // Every case starts from a new metafile, so untouched default pens and brushes add no records
  // before the drawing call.
  const CanvasCase cases[] = {
      {"MoveTo", [](TMetafileCanvas& c) { c.MoveTo(10, 20); }, "1b000000 10000000 0a000000 14000000"},
      {"LineTo with the default pen", [](TMetafileCanvas& c) { c.LineTo(30, 40); },
       "36000000 10000000 1e000000 28000000"},
      {"Rectangle", [](TMetafileCanvas& c) { c.Rectangle(1, 2, 30, 40); },
       "2b000000 18000000 01000000 02000000 1e000000 28000000"},
      {"Ellipse", [](TMetafileCanvas& c) { c.Ellipse(1, 2, 30, 40); },
       "2a000000 18000000 01000000 02000000 1e000000 28000000"},
      {"RoundRect", [](TMetafileCanvas& c) { c.RoundRect(1, 2, 30, 40, 5, 6); },
       "2c000000 20000000 01000000 02000000 1e000000 28000000 05000000 "
       "06000000"},
      {"Arc", [](TMetafileCanvas& c) { c.Arc(0, 0, 20, 20, 20, 10, 0, 10); },
       "2d000000 28000000 00000000 00000000 14000000 14000000 14000000 "
       "0a000000 00000000 0a000000"},
      {"Chord", [](TMetafileCanvas& c) { c.Chord(0, 0, 20, 20, 20, 10, 0, 10); },
       "2e000000 28000000 00000000 00000000 14000000 14000000 14000000 "
       "0a000000 00000000 0a000000"},
      {"Pie", [](TMetafileCanvas& c) { c.Pie(0, 0, 20, 20, 20, 10, 0, 10); },
       "2f000000 28000000 00000000 00000000 14000000 14000000 14000000 "
       "0a000000 00000000 0a000000"},
      {"Polygon of small points: the 16-bit form, bounds first",
       [](TMetafileCanvas& c) {
         // Every coordinate fits in 16 bits, so the points are packed two to a word, and the
         // bounds come before the count.
         c.Polygon({{1, 2}, {3, 4}, {5, 6}});
       },
       "56000000 28000000 01000000 02000000 05000000 06000000 03000000 "
       "01000200 03000400 05000600"},
      {"Polyline beyond 16 bits: the 32-bit form",
       [](TMetafileCanvas& c) {
         // 70000 is 0x11170, which needs more than 16 bits, so each point takes two full words;
         // its x appears as 70110100.
         c.Polyline({{0, 0}, {70000, 1}});
       },
       "04000000 2c000000 00000000 00000000 70110100 01000000 02000000 "
       "00000000 00000000 70110100 01000000"},
      {"PolyBezier",
       [](TMetafileCanvas& c) {
         c.PolyBezier({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
       },
       "55000000 2c000000 00000000 00000000 04000000 02000000 04000000 "
       "00000000 01000200 03000200 04000000"},
      {"PolyBezier with a wrong point count writes nothing",
       [](TMetafileCanvas& c) {
         // A Bézier run needs 1 + 3n points, so three points are refused.
         c.PolyBezier({{0, 0}, {1, 2}, {3, 2}});
       },
       ""},
      {"FillRect: a one-rectangle region in the stock white brush",
       [](TMetafileCanvas& c) {
         // Filling uses a stock brush, so no brush creation or selection record comes first.
         c.FillRect({0, 0, 10, 5});
       },
       "47000000 50000000 00000000 00000000 09000000 04000000 30000000 "
       "00000080 20000000 01000000 01000000 "
       "10000000 00000000 00000000 0a000000 05000000 00000000 00000000 "
       "0a000000 05000000"},
      {"FrameRect: one pixel wide",
       [](TMetafileCanvas& c) {
         c.FrameRect({0, 0, 10, 5});
       },
       "48000000 58000000 00000000 00000000 09000000 04000000 30000000 "
       "00000080 01000000 01000000 20000000 "
       "01000000 01000000 10000000 00000000 00000000 0a000000 05000000 "
       "00000000 00000000 0a000000 05000000"},
      {"A changed pen is created in slot 1 and selected before drawing",
       [](TMetafileCanvas& c) {
         // Changing the colour and width makes the next drawing call create the pen in slot 1 and
         // select it first.
         c.Pen().Color = 0x0000FF;
         c.Pen().Width = 2;
         c.LineTo(5, 5);
       },
       "26000000 1c000000 01000000 00000000 02000000 00000000 ff000000 "
       "25000000 0c000000 01000000 "
       "36000000 10000000 05000000 05000000"},
      {"A hatched brush",
       [](TMetafileCanvas& c) {
         // The hatched brush is created and selected just as a changed pen is.
         c.Brush().Style = bsCross;
         c.Brush().Color = 0x00FF00;
         c.Rectangle(0, 0, 4, 4);
       },
       "27000000 18000000 01000000 02000000 00ff0000 04000000 25000000 "
       "0c000000 01000000 "
       "2b000000 18000000 00000000 00000000 04000000 04000000"},
      {"Replaced objects are deleted and their slots reused from the lowest",
       [](TMetafileCanvas& c) {
         // Each new pen is created and selected before the old one is deleted. The slot in use is
         // never free at creation time, so slots alternate 1, 2, 1.
         c.Pen().Width = 2;
         c.LineTo(1, 1);
         c.Pen().Width = 3;
         c.LineTo(2, 2);
         c.Pen().Width = 4;
         c.LineTo(3, 3);
       },
       "26000000 1c000000 01000000 00000000 02000000 00000000 00000000 "
       "25000000 0c000000 01000000 "
       "36000000 10000000 01000000 01000000 "
       "26000000 1c000000 02000000 00000000 03000000 00000000 00000000 "
       "25000000 0c000000 02000000 "
       "28000000 0c000000 01000000 36000000 10000000 02000000 02000000 "
       "26000000 1c000000 01000000 00000000 04000000 00000000 00000000 "
       "25000000 0c000000 01000000 "
       "28000000 0c000000 02000000 36000000 10000000 03000000 03000000"},
      {"IntersectClipRect", [](TMetafileCanvas& c) { c.IntersectClipRect(1, 2, 3, 4); },
       "1e000000 18000000 01000000 02000000 03000000 04000000"},
      {"ResetClip: a copy of no region", [](TMetafileCanvas& c) { c.ResetClip(); },
       "4b000000 10000000 00000000 05000000"},
      {"SaveDC and RestoreDC",
       [](TMetafileCanvas& c) {
         c.SaveDC();
         // With no argument the restored level is written as ffffffff.
         c.RestoreDC();
       },
       "21000000 08000000 22000000 0c000000 ffffffff"},
      {"RestoreDC without a saved level writes nothing", [](TMetafileCanvas& c) { c.RestoreDC(-3); }, ""},
      {"A pen selected in a saved level is kept until the level is restored",
       [](TMetafileCanvas& c) {
         // Inside the saved level, slot 1 is not deleted when the pen changes. Slot 2 is deleted
         // only after RestoreDC.
         c.Pen().Width = 2;
         c.LineTo(1, 1);
         c.SaveDC();
         c.Pen().Width = 3;
         c.LineTo(2, 2);
         c.RestoreDC();
       },
       "26000000 1c000000 01000000 00000000 02000000 00000000 00000000 "
       "25000000 0c000000 01000000 "
       "36000000 10000000 01000000 01000000 21000000 08000000 "
       "26000000 1c000000 02000000 00000000 03000000 00000000 00000000 "
       "25000000 0c000000 02000000 "
       "36000000 10000000 02000000 02000000 22000000 0c000000 ffffffff "
       "28000000 0c000000 02000000"},
  };
  for (const auto& c : cases) {
    TMetafile metafile;
    {
      // The canvas lives in its own block, so it is destroyed before Records() is read.
      TMetafileCanvas canvas(metafile, nullptr);
      c.draw(canvas);
    }
    EXPECT_EQ(Hex(metafile.Records()), c.records) << c.name;
  }
}

TEST(MetafileCanvas, HeaderAndEndRecordFrameTheDrawing) {
  TMetafile metafile;
  metafile.SetWidth(96);
  metafile.SetHeight(48);
  {
    TMetafileCanvas canvas(metafile, nullptr);
    canvas.Pen().Width = 4;
    // The recorded bounds grow by the pen width around the shape: 10,20 .. 30,40 becomes 8,18 ..
    // 31,41.
    canvas.Rectangle(10, 20, 30, 40); // 8,18 .. 31,41 with half the pen
    canvas.MoveTo(40, 3);
    canvas.LineTo(50, 5); // 38,1 .. 52,7
  }
  const std::string bytes = metafile.Bytes();
  // Header: type, size, bounds, frame (96 x 48 pixels at 96 dpi in 0.01 mm).
  EXPECT_EQ(Hex(bytes.substr(0, 44)), "01000000 6c000000 08000000 01000000 34000000 29000000 "
                                      "00000000 00000000 eb090000 f5040000 20454d46");
  // The header's size word must equal the whole byte string.
  EXPECT_EQ(U32(bytes, 48), bytes.size());               // nBytes
  // Seven records: the header, the pen's creation and selection, Rectangle, MoveTo, LineTo and the
  // end record.
  EXPECT_EQ(U32(bytes, 52), 7u);                         // header, five records, EOF
  // Only the low 16 bits are compared.
  EXPECT_EQ(U32(bytes, 56) & 0xFFFF, 2u);                // nHandles: slot 0 and the pen
  // The pixel and millimetre sizes must have the ratio 960 to 254, that is 96 pixels per 25.4 mm.
  // A device width of 960 would need 254 mm.
  EXPECT_EQ(U32(bytes, 72) * 254, U32(bytes, 80) * 960); // device and millimetres agree at 96 dpi
  EXPECT_EQ(U32(bytes, 76) * 254, U32(bytes, 84) * 960);
  // The end record closes the byte string.
  EXPECT_EQ(Hex(bytes.substr(bytes.size() - 20)), "0e000000 14000000 00000000 10000000 14000000");
}

TEST(MetafileCanvas, EmptyDrawingHasEmptyBounds) {
  TMetafile metafile;
  { TMetafileCanvas canvas(metafile, nullptr); }
  EXPECT_FALSE(metafile.HasDrawing());
  // With nothing drawn, the bounds are left and top 0 with right and bottom all ones, which is -1
  // as signed, so the rectangle covers no pixel.
  EXPECT_EQ(Hex(metafile.Bytes().substr(8, 16)), "00000000 00000000 ffffffff ffffffff");
}
