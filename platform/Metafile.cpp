/*
 * Records drawing calls as enhanced-metafile records and assembles the finished file.
 * TMetafileCanvas writes each call into the writer that TMetafile owns and widens the metafile's
 * bounds as it goes. Pens and brushes are created lazily in numbered handle slots. SaveDC and
 * RestoreDC keep a stack of selected slots, and slots named on that stack are never deleted.
 * TMetafile::Bytes then puts a header in front of the recorded data and an end record after it,
 * and patches the total size into the header.
 */
#include "platform/Metafile.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {
// Record types of the published format that the canvas writes.
enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_EOF = 14,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_LINETO = 54,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
};
constexpr uint32_t kStockWhiteBrush = 0x80000000;

// The reference device: 1920 x 1440 pixels at 96 dpi is exactly 508 x 381 mm.
constexpr int32_t kDeviceX = 1920, kDeviceY = 1440, kMillimetresX = 508, kMillimetresY = 381;
} // namespace

// ---------------------------------------------------------------- TMetafile

void TMetafile::AddBounds(int left, int top, int right, int bottom) {
  // Corners may come in either order. The first box sets the bounds and each later box widens them
  // to the union.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (!FHaveBounds) {
    FLeft = left, FTop = top, FRight = right, FBottom = bottom;
    FHaveBounds = true;
    return;
  }
  FLeft = std::min(FLeft, left);
  FTop = std::min(FTop, top);
  FRight = std::max(FRight, right);
  FBottom = std::max(FBottom, bottom);
}

// FHandles counts the table from slot 0 up, so using slot 3 makes it at least 4.
void TMetafile::UseHandle(uint32_t index) { FHandles = std::max(FHandles, index + 1); }

// Builds a fresh header and end record on each call, leaving the recorded data untouched.
std::string TMetafile::Bytes() const {
  TEMFWriter w;
  w.Begin(EMR_HEADER);
  // The bounds are in device pixels with right and bottom inclusive, as AddBounds collected them.
  w.Rect(FLeft, FTop, FRight, FBottom);
  // The frame: Width x Height pixels in 0.01 mm at 96 dpi, inclusive.
  const int32_t frameRight = static_cast<int32_t>(static_cast<int64_t>(FWidth) * 2540 / 96) - 1;
  const int32_t frameBottom = static_cast<int32_t>(static_cast<int64_t>(FHeight) * 2540 / 96) - 1;
  w.Rect(0, 0, frameRight, frameBottom);
  // The format's signature and version fields.
  w.U32(0x464D4520);
  w.U32(0x10000);
  // The total size is only known once the records and the end record are appended, so this offset
  // is remembered and the field is patched at the end.
  const std::size_t bytesAt = w.Data().size();
  w.U32(0); // nBytes, below
  // The count covers the recorded data plus this header and the end record.
  w.U32(FWriter.RecordCount() + 2);
  // The handle count field is 16 bits wide, so larger counts are clamped.
  w.U16(static_cast<uint16_t>(std::min<uint32_t>(FHandles, 0xFFFF)));
  w.U16(0);
  w.U32(0); // no description
  w.U32(0);
  w.U32(0); // no palette
  w.I32(kDeviceX);
  w.I32(kDeviceY);
  w.I32(kMillimetresX);
  w.I32(kMillimetresY);
  w.U32(0); // no pixel format
  w.U32(0);
  w.U32(0); // no OpenGL
  // The same device size in micrometres.
  w.I32(kMillimetresX * 1000);
  w.I32(kMillimetresY * 1000);
  w.End();
  std::string bytes = w.Data();
  bytes += FWriter.Data();
  TEMFWriter eof;
  eof.Begin(EMR_EOF);
  eof.U32(0);  // nPalEntries
  eof.U32(16); // offPalEntries
  // nSizeLast repeats this record's own size: five 32-bit fields make 20 bytes.
  eof.U32(20); // nSizeLast
  eof.End();
  bytes += eof.Data();
  const uint32_t total = static_cast<uint32_t>(bytes.size());
  // Writes the total little-endian into the nBytes field.
  for (int i = 0; i < 4; ++i) bytes[bytesAt + i] = static_cast<char>(static_cast<uint8_t>(total >> (8 * i)));
  return bytes;
}

// ----------------------------------------------------------------
// TMetafileCanvas

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, const TDeviceContext* reference)
    : FMetafile(metafile), FReference(TDeviceContext::CompatibleWith(reference)) {}

TMetafileCanvas::~TMetafileCanvas() = default;

// Reuses the lowest free slot above 0. Only a new slot at the end grows the handle count.
uint32_t TMetafileCanvas::NewSlot() {
  for (uint32_t i = 1; i < FSlots.size(); ++i)
    if (!FSlots[i]) {
      FSlots[i] = true;
      return i;
    }
  FSlots.push_back(true);
  const uint32_t slot = static_cast<uint32_t>(FSlots.size() - 1);
  FMetafile.UseHandle(slot);
  return slot;
}

void TMetafileCanvas::FreeSlot(uint32_t slot) {
  // Slot 0 and out-of-range slots are ignored.
  if (slot != 0 && slot < FSlots.size()) FSlots[slot] = false;
}

// A slot held by any saved state comes back into use on RestoreDC, so it must outlive the current
// selection.
bool TMetafileCanvas::Pinned(uint32_t slot) const {
  for (const TSaved& saved : FSaved)
    if (saved.PenSlot == slot || saved.BrushSlot == slot || saved.FontSlot == slot) return true;
  return false;
}

void TMetafileCanvas::SelectObject(uint32_t slot) {
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_SELECTOBJECT);
  w.U32(slot);
  w.End();
}

void TMetafileCanvas::DeleteObject(uint32_t slot) {
  // Slot 0 means nothing was created. A pinned slot keeps both its handle and its slot.
  if (slot == 0 || Pinned(slot)) return;
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_DELETEOBJECT);
  w.U32(slot);
  w.End();
  FreeSlot(slot);
}

void TMetafileCanvas::RealizePen() {
  // A pen record is written only when the wanted pen differs from the last one realized.
  if (FPen == FRealPen) return;
  const uint32_t slot = NewSlot();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_CREATEPEN);
  w.U32(slot);
  w.U32(FPen.Style);
  w.I32(std::max(0, FPen.Width));
  // The pen width is written as a point whose second coordinate is unused.
  w.I32(0);
  w.U32(FPen.Color & 0xFFFFFF);
  w.End();
  // The new pen is selected before the old one is deleted, so no selected object is ever deleted.
  SelectObject(slot);
  DeleteObject(FPenSlot);
  FPenSlot = slot;
  FRealPen = FPen;
}

void TMetafileCanvas::RealizeBrush() {
  if (FBrush == FRealBrush) return;
  const uint32_t slot = NewSlot();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_CREATEBRUSHINDIRECT);
  w.U32(slot);
  // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2 with the hatch style 0..5.
  const bool hatched = FBrush.Style >= bsHorizontal;
  w.U32(FBrush.Style == bsSolid ? 0 : hatched ? 2 : 1);
  w.U32(FBrush.Color & 0xFFFFFF);
  w.U32(hatched ? FBrush.Style - bsHorizontal : 0);
  w.End();
  SelectObject(slot);
  DeleteObject(FBrushSlot);
  FBrushSlot = slot;
  FRealBrush = FBrush;
}

// Bounds of a shape drawn with the pen: the box widened by half the pen.
void TMetafileCanvas::AddShapeBounds(int left, int top, int right, int bottom) {
  // Example: a width of 0 counts as 1 and gives half 0. A width of 5 gives 2. A clear pen adds
  // nothing.
  const int half = FRealPen.Style == psClear ? 0 : std::max(1, FRealPen.Width) / 2;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  FMetafile.AddBounds(left - half, top - half, right + half, bottom + half);
}

void TMetafileCanvas::MoveTo(int x, int y) {
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_MOVETOEX);
  w.I32(x);
  w.I32(y);
  w.End();
  // Kept only so that LineTo can bound the segment it draws.
  FPenPos = {x, y};
}

void TMetafileCanvas::LineTo(int x, int y) {
  RealizePen();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_LINETO);
  w.I32(x);
  w.I32(y);
  w.End();
  AddShapeBounds(FPenPos.X, FPenPos.Y, x, y);
  FPenPos = {x, y};
}

void TMetafileCanvas::BoxRecord(uint32_t type, int x1, int y1, int x2, int y2) {
  RealizePen();
  RealizeBrush();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(type);
  w.Rect(x1, y1, x2, y2);
  // The round-rectangle record is left open so that RoundRect can append the corner size and close
  // it.
  if (type != EMR_ROUNDRECT) w.End();
  // Filled shapes leave out their right and bottom edges.
  AddShapeBounds(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) - 1, std::max(y1, y2) - 1);
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2) { BoxRecord(EMR_RECTANGLE, x1, y1, x2, y2); }

void TMetafileCanvas::Ellipse(int x1, int y1, int x2, int y2) { BoxRecord(EMR_ELLIPSE, x1, y1, x2, y2); }

void TMetafileCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
  BoxRecord(EMR_ROUNDRECT, x1, y1, x2, y2);
  TEMFWriter& w = FMetafile.Writer();
  w.I32(cornerWidth);
  w.I32(cornerHeight);
  w.End();
}

void TMetafileCanvas::ArcRecord(uint32_t type, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  RealizePen();
  // An arc is not filled, so only the other shapes need the brush.
  if (type != EMR_ARC) RealizeBrush();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(type);
  w.Rect(x1, y1, x2, y2);
  w.I32(x3);
  w.I32(y3);
  w.I32(x4);
  w.I32(y4);
  w.End();
  AddShapeBounds(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) - 1, std::max(y1, y2) - 1);
}

void TMetafileCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  ArcRecord(EMR_ARC, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TMetafileCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  ArcRecord(EMR_CHORD, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TMetafileCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  ArcRecord(EMR_PIE, x1, y1, x2, y2, x3, y3, x4, y4);
}

// The 16-bit form when every point fits, as the system writes it.
void TMetafileCanvas::PolyRecord(uint32_t type32, uint32_t type16, const std::vector<TPoint>& points) {
  // An empty list writes nothing, not even a pen.
  if (points.empty()) return;
  RealizePen();
  if (type32 == EMR_POLYGON) RealizeBrush();
  int left = points[0].X, top = points[0].Y, right = left, bottom = top;
  bool small = true;
  for (const TPoint& p : points) {
    left = std::min(left, p.X);
    top = std::min(top, p.Y);
    right = std::max(right, p.X);
    bottom = std::max(bottom, p.Y);
    auto fits = [](int v) {
      return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    };
    // Example: a single point at x = 40000 forces the 32-bit form for the whole record.
    small = small && fits(p.X) && fits(p.Y);
  }
  const int half = FRealPen.Style == psClear ? 0 : std::max(1, FRealPen.Width) / 2;
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(small ? type16 : type32);
  // The record's own bounds include half the pen width, like the metafile bounds.
  w.Rect(left - half, top - half, right + half, bottom + half);
  w.U32(static_cast<uint32_t>(points.size()));
  for (const TPoint& p : points) {
    if (small) {
      w.I16(static_cast<int16_t>(p.X));
      w.I16(static_cast<int16_t>(p.Y));
    } else {
      w.I32(p.X);
      w.I32(p.Y);
    }
  }
  w.End();
  AddShapeBounds(left, top, right, bottom);
}

void TMetafileCanvas::Polygon(const std::vector<TPoint>& points) { PolyRecord(EMR_POLYGON, EMR_POLYGON16, points); }

void TMetafileCanvas::Polyline(const std::vector<TPoint>& points) { PolyRecord(EMR_POLYLINE, EMR_POLYLINE16, points); }

void TMetafileCanvas::PolyBezier(const std::vector<TPoint>& points) {
  // A Bezier needs a start point plus three points per curve (4, 7, 10 and so on). Any other count
  // draws nothing.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
  PolyRecord(EMR_POLYBEZIER, EMR_POLYBEZIER16, points);
}

// A region of one rectangle (device pixels, right and bottom excluded) after
// the record's fixed fields.
void TMetafileCanvas::RegionRecord(uint32_t type, const TRect& rect) {
  RealizeBrush();
  const int l = std::min(rect.Left, rect.Right), r = std::max(rect.Left, rect.Right);
  const int t = std::min(rect.Top, rect.Bottom), b = std::max(rect.Top, rect.Bottom);
  // An empty rectangle writes no record.
  if (l == r || t == b) return;
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(type);
  w.Rect(l, t, r - 1, b - 1);
  // 48 bytes: a 32-byte region header followed by one 16-byte rectangle.
  w.U32(48); // cbRgnData: header and one rectangle
  // When no brush has been created, the stock white brush is named instead.
  w.U32(FBrushSlot == 0 ? kStockWhiteBrush : FBrushSlot);
  if (type == EMR_FRAMERGN) {
    // A frame region record also carries the frame's width and height, here one pixel each.
    w.I32(1);
    w.I32(1);
  }
  w.U32(32); // RGNDATAHEADER: dwSize, RDH_RECTANGLES, nCount, nRgnSize, rcBound
  w.U32(1);
  w.U32(1);
  w.U32(16);
  // The region's bounding box, then its single rectangle, both with right and bottom excluded.
  w.Rect(l, t, r, b);
  w.Rect(l, t, r, b);
  w.End();
  FMetafile.AddBounds(l, t, r - 1, b - 1);
}

void TMetafileCanvas::FillRect(const TRect& rect) { RegionRecord(EMR_FILLRGN, rect); }

void TMetafileCanvas::FrameRect(const TRect& rect) { RegionRecord(EMR_FRAMERGN, rect); }

void TMetafileCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
  // Clipping is only recorded. It does not narrow the metafile bounds.
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_INTERSECTCLIPRECT);
  w.Rect(left, top, right, bottom);
  w.End();
}

void TMetafileCanvas::ResetClip() {
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_EXTSELECTCLIPRGN);
  w.U32(0);
  w.U32(5); // RGN_COPY of no region
  w.End();
}

int TMetafileCanvas::SaveDC() {
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_SAVEDC);
  w.End();
  FSaved.push_back(
      {FPenSlot, FBrushSlot, FRealPen, FRealBrush, FFontSlot, FRealFont, FRealTextColor, FRealBkColor, FRealOpaque});
  // Returns the new depth, which RestoreDC accepts as a positive level.
  return static_cast<int>(FSaved.size());
}

void TMetafileCanvas::RestoreDC(int level) {
  const int64_t depth = static_cast<int64_t>(FSaved.size());
  // A positive level counts from 1 at the bottom of the stack; a negative one counts back from the
  // top. Example: at depth 3, level -1 and level 3 both restore the third state and leave 2 on the
  // stack.
  const int64_t target = level < 0 ? depth + level : static_cast<int64_t>(level) - 1;
  // Level 0 and levels outside the stack write nothing.
  if (level == 0 || target < 0 || target >= depth) return;
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_RESTOREDC);
  w.I32(level);
  w.End();
  // Kept so that slots dropped by the restore can be deleted after the state is replaced.
  const uint32_t pen = FPenSlot, brush = FBrushSlot, font = FFontSlot;
  const TSaved saved = FSaved[static_cast<std::size_t>(target)];
  // The stack is shrunk before the deletes below, so Pinned checks only the states that remain.
  FSaved.resize(static_cast<std::size_t>(target));
  FPenSlot = saved.PenSlot;
  FBrushSlot = saved.BrushSlot;
  FRealPen = saved.RealPen;
  FRealBrush = saved.RealBrush;
  FFontSlot = saved.FontSlot;
  FRealFont = saved.RealFont;
  FRealTextColor = saved.TextColor;
  FRealBkColor = saved.BkColor;
  FRealOpaque = saved.Opaque;
  // Objects selected before the restore are no longer selected anywhere.
  if (pen != FPenSlot) DeleteObject(pen);
  if (brush != FBrushSlot) DeleteObject(brush);
  if (font != FFontSlot) DeleteObject(font);
}

} // namespace velmora
