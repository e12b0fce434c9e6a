// The player's state records: objects, attributes, window and viewport, world
// transform, SAVEDC and RESTOREDC, and clipping.
#include <algorithm>
#include <cmath>

#include "pdf/emf/pdfWMF.h"
#include "pdf/emf/pdfWMFState.h"
#include "pdf/page/pdfPage.h"
#include "pdf/pdfMisc.h"

namespace velmora {

// ---------------------------------------------------------------- objects

TEMWParser::TObject* TEMWParser::Slot(uint32_t index, bool create) {
  // Slot 0 stands for the metafile itself and is never an object.
  if (index == 0 || index >= FHandleCount) throw EEMFError("object index out of range");
  // Slots grow on demand: a creating record extends the table to index + 1, and the new slots are
  // empty (okNone) objects. A lookup past the end returns null instead of growing the table.
  if (index >= FObjects.size()) {
    if (!create) return nullptr;
    FObjects.resize(index + 1);
  }
  // The pointer is only good until a later Slot call grows FObjects, because resize may move the
  // elements.
  return &FObjects[index];
}

namespace {
// Maps a stock index to a brush. Indices 0 to 4 are solid greys from white to black, 5 is the null
// brush, and 18 is taken as solid white. Any other index returns false, so the caller can try pens
// and fonts next.
bool StockBrush(uint32_t stock, TEMWParser::TBrush& brush) {
  static const uint32_t kColors[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (stock <= 4)
    brush = {BS_SOLID, kColors[stock], 0};
  else if (stock == 5)
    brush = {BS_NULL, 0xFFFFFF, 0};
  else if (stock == 18)
    brush = {BS_SOLID, 0xFFFFFF, 0}; // DC_BRUSH
  else
    return false;
  return true;
}
} // namespace

bool TEMWParser::BrushByIndex(uint32_t index, TBrush& brush) {
  // The high bit marks a stock object. For example, 0x80000004 becomes stock 4, the solid black
  // brush.
  if (index & 0x80000000u) return StockBrush(index & 0x7FFFFFFF, brush);
  // Unlike Slot, an index that is out of range or not yet filled gives false here instead of
  // throwing.
  if (index == 0 || index >= FHandleCount || index >= FObjects.size()) return false;
  if (FObjects[index].Kind != TObject::okBrush) return false;
  brush = FObjects[index].Brush;
  return true;
}

void TEMWParser::DoCreatePen(const TEMFRecord& r) {
  TObject* slot = Slot(r.Data.U32(8), true);
  TPen pen;
  pen.Style = r.Data.U32(12) & 0xF;
  // The width is the int32 at offset 16, and the colour is at 24. The four bytes at 20 are not
  // read.
  const int32_t width = r.Data.I32(16);
  pen.Color = r.Data.U32(24);
  // The width is widened to int64 before abs, so INT32_MIN becomes 2147483648 instead of
  // overflowing.
  pen.Width = std::abs(static_cast<int64_t>(width));
  pen.Cosmetic = width == 0;
  // Wide pens made this way draw solid lines whatever their style.
  if (width > 1 && pen.Style >= PS_DASH && pen.Style <= PS_DASHDOTDOT) pen.Style = PS_SOLID;
  // Styles above PS_INSIDEFRAME, such as user styles, fall back to solid, since this record
  // carries no style entries.
  if (pen.Style > PS_INSIDEFRAME) pen.Style = PS_SOLID;
  slot->Kind = TObject::okPen;
  slot->Pen = pen;
}

// The extended pen is read at fixed offsets: style at 28, width at 32, brush style at 36, colour
// at 40, entry count at 48 and entries from 52.
void TEMWParser::DoExtCreatePen(const TEMFRecord& r) {
  TObject* slot = Slot(r.Data.U32(8), true);
  const uint32_t style = r.Data.U32(28);
  TPen pen;
  pen.Style = style & 0xF;
  pen.Geometric = (style & PS_GEOMETRIC) != 0;
  pen.Cosmetic = !pen.Geometric;
  pen.Width = r.Data.U32(32);
  // A geometric pen of width zero is still drawn as one device pixel.
  if (pen.Geometric && pen.Width == 0) pen.Cosmetic = true;
  const uint32_t brushStyle = r.Data.U32(36);
  pen.Color = r.Data.U32(40);
  // A pen whose brush is null draws nothing, whatever its line style.
  if (brushStyle == BS_NULL) pen.Style = PS_NULL;
  // Caps are stored as PDF line cap codes: 0 butt, 1 round, 2 projecting square. Round is the
  // default.
  switch (style & PS_ENDCAP_MASK) {
  case PS_ENDCAP_SQUARE: pen.Cap = 2; break;
  case PS_ENDCAP_FLAT: pen.Cap = 0; break;
  default: pen.Cap = 1; break;
  }
  // Joins are stored as PDF line join codes: 0 miter, 1 round, 2 bevel. Round is the default.
  switch (style & PS_JOIN_MASK) {
  case PS_JOIN_BEVEL: pen.Join = 2; break;
  case PS_JOIN_MITER: pen.Join = 0; break;
  default: pen.Join = 1; break;
  }
  if (pen.Style == PS_USERSTYLE) {
    const uint64_t entries = r.Data.U32(48);
    // The count may not exceed the 4-byte entries after offset 52. The min keeps the subtraction
    // from wrapping on short records. For example, a 60-byte record allows 2 entries, so a count
    // of 3 throws.
    if (entries > (r.Data.Size() - std::min<uint64_t>(r.Data.Size(), 52)) / 4)
      throw EEMFError("style entry count beyond its record");
    // At most 16 entries are kept; any further entries are ignored.
    for (uint64_t i = 0; i < std::min<uint64_t>(entries, 16); ++i) pen.UserStyle.push_back(r.Data.U32(52 + i * 4));
    // A dash array that is empty or all zeros would draw no usable pattern, so the pen becomes
    // solid.
    if (pen.UserStyle.empty() ||
        std::all_of(pen.UserStyle.begin(), pen.UserStyle.end(), [](Extended v) { return v == 0; }))
      pen.Style = PS_SOLID;
  }
  // Style codes 9 to 15 in the low nibble fall back to solid.
  if (pen.Style > PS_ALTERNATE) pen.Style = PS_SOLID;
  slot->Kind = TObject::okPen;
  slot->Pen = pen;
}

void TEMWParser::DoCreateBrushIndirect(const TEMFRecord& r) {
  TObject* slot = Slot(r.Data.U32(8), true);
  TBrush brush;
  brush.Style = r.Data.U32(12);
  brush.Color = r.Data.U32(16);
  brush.Hatch = r.Data.U32(20);
  // A hatch index above 5 is not drawn as a hatch; the brush becomes solid in the record's colour.
  if (brush.Style == BS_HATCHED && brush.Hatch > 5) brush.Style = BS_SOLID;
  // Only null and hatched styles survive. Pattern and DIB styles become solid in the record's
  // colour.
  if (brush.Style != BS_NULL && brush.Style != BS_HATCHED) brush.Style = BS_SOLID;
  slot->Kind = TObject::okBrush;
  slot->Brush = brush;
}

// Pattern brushes paint in a middle grey: their bitmaps are not read yet.
void TEMWParser::DoCreatePatternBrush(const TEMFRecord& r) {
  TObject* slot = Slot(r.Data.U32(8), true);
  slot->Kind = TObject::okBrush;
  slot->Brush = {BS_SOLID, 0x808080, 0};
}

// The LOGFONT starts at offset 12, right after the object index.
void TEMWParser::DoExtCreateFontIndirectW(const TEMFRecord& r) {
  TObject* slot = Slot(r.Data.U32(8), true);
  slot->Kind = TObject::okFont;
  slot->Font = ReadLogFont(r.Data, 12);
}

void TEMWParser::DoCreatePalette(const TEMFRecord& r) {
  // The palette's entries are not kept. The kind is set so that later select and delete records
  // find a filled slot.
  TObject* slot = Slot(r.Data.U32(8), true);
  slot->Kind = TObject::okPalette;
}

void TEMWParser::DoSelectObject(const TEMFRecord& r) {
  const uint32_t index = r.Data.U32(8);
  TState& s = *FState;
  if (index & 0x80000000u) {
    const uint32_t stock = index & 0x7FFFFFFF;
    TBrush brush;
    // Stock brushes are tried first, so stock indices 0 to 5 and 18 never reach the pen or font
    // branches.
    if (StockBrush(stock, brush)) {
      s.Brush = brush;
    } else if (stock == 6 || stock == 7 || stock == 19) { // WHITE_PEN, BLACK_PEN, DC_PEN
      // A fresh TPen is solid, cosmetic, of width 0 and black. Only WHITE_PEN changes its colour.
      s.Pen = TPen();
      s.Pen.Color = stock == 6 ? 0xFFFFFF : 0;
    } else if (stock == 8) { // NULL_PEN
      s.Pen = TPen();
      s.Pen.Style = PS_NULL;
    } else if (stock >= 10 && stock <= 17 && stock != 15) { // the stock fonts
      s.Font = StockFont(stock);
      // Marks that the selected font changed, for the text records.
      FFontDirty = true;
    }
    // Other stock indices, such as 9 or 15, are ignored.
    return;
  }
  const TObject* slot = Slot(index, false);
  // A palette slot passes this check but changes nothing in the state.
  if (slot == nullptr || slot->Kind == TObject::okNone) throw EEMFError("selecting an empty object slot");
  if (slot->Kind == TObject::okPen) s.Pen = slot->Pen;
  if (slot->Kind == TObject::okBrush) s.Brush = slot->Brush;
  if (slot->Kind == TObject::okFont) {
    s.Font = slot->Font;
    FFontDirty = true;
  }
}

void TEMWParser::DoDeleteObject(const TEMFRecord& r) {
  const uint32_t index = r.Data.U32(8);
  if (index & 0x80000000u) return; // stock objects are never deleted
  TObject* slot = Slot(index, false);
  // The slot is reset to an empty object, so selecting it again throws. An index past the table is
  // ignored, while 0 or an index at or above FHandleCount throws inside Slot.
  if (slot != nullptr) *slot = TObject();
}

// The index is read but not kept.
void TEMWParser::DoSelectPalette(const TEMFRecord& r) { r.Data.U32(8); }

// ---------------------------------------------------------------- attributes

void TEMWParser::DoMoveToEx(const TEMFRecord& r) {
  // The current position is in logical units. Inside a path bracket it also starts a new subpath.
  FPosX = r.Data.I32(8);
  FPosY = r.Data.I32(12);
  if (FInPath) PathMoveTo(FPosX, FPosY);
}

namespace {
// Only these two modes let records change the extents.
bool Scalable(uint32_t mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }
} // namespace

// Extents count only in the two scalable map modes; a zero extent is refused.
void TEMWParser::DoSetWindowExtEx(const TEMFRecord& r) {
  const int32_t cx = r.Data.I32(8), cy = r.Data.I32(12);
  if (cx == 0 || cy == 0 || !Scalable(FState->MapMode)) return;
  FState->WindowExtX = cx;
  FState->WindowExtY = cy;
  UpdateMatrix();
}

void TEMWParser::DoSetWindowOrgEx(const TEMFRecord& r) {
  // Origins are taken in every map mode, unlike extents.
  FState->WindowOrgX = r.Data.I32(8);
  FState->WindowOrgY = r.Data.I32(12);
  UpdateMatrix();
}

void TEMWParser::DoSetViewportExtEx(const TEMFRecord& r) {
  const int32_t cx = r.Data.I32(8), cy = r.Data.I32(12);
  if (cx == 0 || cy == 0 || !Scalable(FState->MapMode)) return;
  FState->ViewportExtX = cx;
  FState->ViewportExtY = cy;
  UpdateMatrix();
}

void TEMWParser::DoSetViewportOrgEx(const TEMFRecord& r) {
  FState->ViewportOrgX = r.Data.I32(8);
  FState->ViewportOrgY = r.Data.I32(12);
  UpdateMatrix();
}

namespace {
// Each extent becomes extent * num / denom. If any of the four numbers is zero, both axes stay
// unchanged.
bool ScaleExtent(Extended& x, Extended& y, int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
  if (xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0) return false;
  // The arithmetic is done in Extended, so a fraction is kept. For example, 1000 scaled by 1/3
  // stays near 333.33 instead of being truncated.
  x = x * xNum / xDenom;
  y = y * yNum / yDenom;
  return true;
}
} // namespace

void TEMWParser::DoScaleViewportExtEx(const TEMFRecord& r) {
  const int32_t xNum = r.Data.I32(8), xDenom = r.Data.I32(12), yNum = r.Data.I32(16), yDenom = r.Data.I32(20);
  if (!Scalable(FState->MapMode)) return;
  if (ScaleExtent(FState->ViewportExtX, FState->ViewportExtY, xNum, xDenom, yNum, yDenom)) UpdateMatrix();
}

void TEMWParser::DoScaleWindowExtEx(const TEMFRecord& r) {
  const int32_t xNum = r.Data.I32(8), xDenom = r.Data.I32(12), yNum = r.Data.I32(16), yDenom = r.Data.I32(20);
  if (!Scalable(FState->MapMode)) return;
  if (ScaleExtent(FState->WindowExtX, FState->WindowExtY, xNum, xDenom, yNum, yDenom)) UpdateMatrix();
}

// The metric map modes fix the extents from the reference device's size:
// logical units per millimetre against device pixels per millimetre, y up.
void TEMWParser::DoSetMapMode(const TEMFRecord& r) {
  const uint32_t mode = r.Data.U32(8);
  // Codes outside 1 to 8 are ignored, and the current mode stays.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  TState& s = *FState;
  const TEMFHeader& h = Header();
  // Without device size and millimetres in the header, 96 pixels per inch is assumed, which is
  // about 3.78 pixels per millimetre.
  Extended pxX = 96 / 25.4L, pxY = 96 / 25.4L;
  // The reference device's pixels per millimetre, for example 1920 pixels over 508 mm, is about
  // 3.78.
  if (h.Device.CX > 0 && h.Millimeters.CX > 0) pxX = static_cast<Extended>(h.Device.CX) / h.Millimeters.CX;
  if (h.Device.CY > 0 && h.Millimeters.CY > 0) pxY = static_cast<Extended>(h.Device.CY) / h.Millimeters.CY;
  Extended perMm = 0;
  switch (mode) {
  case MM_LOMETRIC:
  // Isotropic mode starts at the metric scale of 10 units per mm. Anisotropic gets 0 here and
  // keeps the current extents.
  case MM_ISOTROPIC: perMm = 10; break;
  case MM_HIMETRIC: perMm = 100; break;
  // Hundredths of an inch give about 3.937 units per mm, thousandths about 39.37, and twips (1440
  // per inch) about 56.69.
  case MM_LOENGLISH: perMm = 100 / 25.4L; break;
  case MM_HIENGLISH: perMm = 1000 / 25.4L; break;
  case MM_TWIPS: perMm = 1440 / 25.4L; break;
  default: break;
  }
  if (mode == MM_TEXT) {
    s.WindowExtX = s.WindowExtY = s.ViewportExtX = s.ViewportExtY = 1;
  } else if (perMm > 0) {
    s.WindowExtX = s.WindowExtY = perMm;
    s.ViewportExtX = pxX;
    // The negative viewport y turns the y axis upward. For example, with HIMETRIC at 96 dpi, a
    // window of 100 against a viewport of -3.78 makes one unit 0.0378 pixels, with y increasing
    // upward.
    s.ViewportExtY = -pxY;
  }
  // The mode is stored even when the extents were left alone, so a later extent record sees
  // whether it is scalable.
  s.MapMode = mode;
  UpdateMatrix();
}

// Any value other than TRANSPARENT counts as opaque.
void TEMWParser::DoSetBkMode(const TEMFRecord& r) { FState->OpaqueBackground = r.Data.U32(8) != TRANSPARENT; }
void TEMWParser::DoSetBkColor(const TEMFRecord& r) { FState->BkColor = r.Data.U32(8); }
void TEMWParser::DoSetTextColor(const TEMFRecord& r) { FState->TextColor = r.Data.U32(8); }
void TEMWParser::DoSetTextAlign(const TEMFRecord& r) { FState->TextAlign = r.Data.U32(8); }
// Any value other than ALTERNATE selects nonzero winding fill.
void TEMWParser::DoSetPolyFillMode(const TEMFRecord& r) { FState->AlternateFill = r.Data.U32(8) == ALTERNATE; }
void TEMWParser::DoSetStretchBltMode(const TEMFRecord& r) { r.Data.U32(8); }
// The y of the brush origin is read, and nothing is kept.
void TEMWParser::DoSetBrushOrgEx(const TEMFRecord& r) { r.Data.I32(12); }

// Any value other than AD_CLOCKWISE counts as counter-clockwise.
void TEMWParser::DoSetArcDirection(const TEMFRecord& r) { FState->CounterClockwise = r.Data.U32(8) != AD_CLOCKWISE; }

void TEMWParser::DoSetROP2(const TEMFRecord& r) {
  const uint32_t mode = r.Data.U32(8);
  // Values outside 1 to 16 leave the current mix mode unchanged.
  if (mode >= 1 && mode <= 16) FState->ROP2 = mode;
}

// ---------------------------------------------------------------- SAVEDC,
// RESTOREDC

void TEMWParser::DoSaveDC(const TEMFRecord&) {
  // A runaway file cannot grow the stack without end.
  if (FSaved.size() >= 10000) throw EEMFError("too many saved states");
  // The whole state is copied, including both clip lists, so a restore brings back the clip as
  // well.
  FSaved.push_back(*FState);
}

// A negative index goes back that many levels, a positive one to that saved
// level; an index beyond the saved levels (or 0) changes nothing.
void TEMWParser::DoRestoreDC(const TEMFRecord& r) {
  // The index is widened to int64, so depth + relative and relative - 1 cannot overflow.
  const int64_t relative = r.Data.I32(8);
  const int64_t depth = static_cast<int64_t>(FSaved.size());
  int64_t target;
  // For example, with 3 saved states, -1 targets index 2 (the latest), and 1 targets index 0 (the
  // first saved). In both cases that entry and every entry above it are popped.
  if (relative < 0)
    target = depth + relative;
  else if (relative > 0)
    target = relative - 1;
  else
    return;
  // A target outside the stack throws.
  if (target < 0 || target >= depth) throw EEMFError("restoring a state that was never saved");
  // Whether a clip was in effect must be noted before the state is overwritten, so that a restore
  // to an unclipped state still lets ApplyClip clear the old clip.
  const bool clipped = FClipActive;
  *FState = FSaved[static_cast<std::size_t>(target)];
  FSaved.resize(static_cast<std::size_t>(target));
  // The matrix is rebuilt from the restored window, viewport and world transform.
  UpdateMatrix();
  if (clipped || !FState->Clip.empty() || !FState->MetaClip.empty()) ApplyClip();
}

// ---------------------------------------------------------------- world
// transform

namespace {
TXForm ReadXForm(const TEMFView& data, uint64_t offset) {
  // Six floats are read in order: M11, M12, M21, M22, Dx, Dy, covering 24 bytes from the offset.
  TXForm x{data.F32(offset),      data.F32(offset + 4),  data.F32(offset + 8),
           data.F32(offset + 12), data.F32(offset + 16), data.F32(offset + 20)};
  // A NaN or infinite entry is refused, so it never reaches the matrix.
  for (double v : {x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy})
    if (!std::isfinite(v)) throw EEMFError("transform with a value that is not a number");
  return x;
}
} // namespace

void TEMWParser::DoSetWorldTransform(const TEMFRecord& r) {
  FState->Transform = ReadXForm(r.Data, 8);
  UpdateMatrix();
}

void TEMWParser::DoModifyWorldTransform(const TEMFRecord& r) {
  const TXForm x = ReadXForm(r.Data, 8);
  TXForm& t = FState->Transform;
  // The mode sits at offset 32, right after the 24-byte transform. LEFTMULTIPLY passes the
  // record's transform as MultiplyTransform's first operand, and RIGHTMULTIPLY as the second.
  switch (r.Data.U32(32)) {
  case MWT_IDENTITY: t = TXForm(); break;
  case MWT_LEFTMULTIPLY: t = MultiplyTransform(x, t); break;
  case MWT_RIGHTMULTIPLY: t = MultiplyTransform(t, x); break;
  case MWT_SET: t = x; break;
  // An unknown mode leaves the transform and matrix untouched.
  default: return;
  }
  UpdateMatrix();
}

// ---------------------------------------------------------------- clipping

std::vector<std::string> TEMWParser::RectLines(Extended x1, Extended y1, Extended x2, Extended y2) {
  NormalizeRectF(x1, y1, x2, y2);
  // The rectangle is written as one re operator. Its origin is (x1, y2) in points, and its width
  // and height are differences of the converted corners.
  const Extended px = FPage->ToPointsX(x1), py = FPage->ToPointsY(y2);
  return {FormatNumber(px) + " " + FormatNumber(py) + " " + FormatNumber(FPage->ToPointsX(x2) - px) + " " +
          FormatNumber(FPage->ToPointsY(y1) - py) + " re"};
}

std::vector<std::string> TEMWParser::LogicalRectLines(const TRectL& rc) {
  // When the mapping keeps rectangles upright, one re is enough. Otherwise the four mapped corners
  // form a closed polygon: a move to the first corner, lines to the rest, then h.
  if (AxisAligned()) {
    const TPt a = Map(rc.Left, rc.Top), b = Map(rc.Right, rc.Bottom);
    return RectLines(a.X, a.Y, b.X, b.Y);
  }
  std::vector<std::string> lines;
  const TPt corners[4] = {Map(rc.Left, rc.Top), Map(rc.Right, rc.Top), Map(rc.Right, rc.Bottom),
                          Map(rc.Left, rc.Bottom)};
  for (int i = 0; i < 4; ++i)
    lines.push_back(FormatNumber(FPage->ToPointsX(corners[i].X)) + " " + FormatNumber(FPage->ToPointsY(corners[i].Y)) +
                    (i ? " l" : " m"));
  lines.push_back("h");
  return lines;
}

namespace {
// A rectangle around everything a page can show, for clips made by exclusion.
const char* const kEverything = "-100000 -100000 200000 200000 re";
} // namespace

void TEMWParser::CombineClip(TClipPart part, uint32_t mode) {
  std::vector<TClipPart>& clip = FState->Clip;
  switch (mode) {
  // Clip parts are kept as a list, and every part is intersected with the others.
  case RGN_AND: clip.push_back(std::move(part)); break;
  case RGN_OR:
    // A union of rectangle lists is one nonzero clip of all the rectangles.
    if (clip.size() == 1 && !clip[0].EvenOdd && !part.EvenOdd)
      clip[0].Lines.insert(clip[0].Lines.end(), part.Lines.begin(), part.Lines.end());
    else
      clip = {std::move(part)};
    break;
  case RGN_DIFF:
    // The huge rectangle plus the part, filled even-odd, covers everything except the inside of
    // the part. This is how exclusion becomes one more intersected clip.
    part.Lines.insert(part.Lines.begin(), kEverything);
    part.EvenOdd = true;
    clip.push_back(std::move(part));
    break;
  default: clip = {std::move(part)}; break; // RGN_COPY; XOR as a copy
  }
  // The PDF clip is rebuilt after every change to the list.
  ApplyClip();
}

void TEMWParser::DoIntersectClipRect(const TEMFRecord& r) {
  TClipPart part;
  part.Lines = LogicalRectLines(r.Data.Rect(8));
  CombineClip(std::move(part), RGN_AND);
}

void TEMWParser::DoExcludeClipRect(const TEMFRecord& r) {
  TClipPart part;
  part.Lines = LogicalRectLines(r.Data.Rect(8));
  CombineClip(std::move(part), RGN_DIFF);
}

void TEMWParser::DoExtSelectClipRgn(const TEMFRecord& r) {
  const uint32_t length = r.Data.U32(8);
  const uint32_t mode = r.Data.U32(12);
  // The region length is at offset 8, the mode at 12, and the region data starts at 16.
  if (length == 0) {
    // Only a copy of no region means anything: the clip is removed.
    if (mode == RGN_COPY) {
      FState->Clip.clear();
      ApplyClip();
    }
    return;
  }
  std::vector<TRectL> rects;
  RegionRects(r.Data, 16, length, rects);
  TClipPart part;
  for (const TRectL& rc : rects) {
    // Region rectangles are in device units, so they go through DeviceX and DeviceY rather than
    // the logical Map.
    const auto lines = RectLines(DeviceX(rc.Left), DeviceY(rc.Top), DeviceX(rc.Right), DeviceY(rc.Bottom));
    part.Lines.insert(part.Lines.end(), lines.begin(), lines.end());
  }
  // A region with no rectangles becomes an empty rectangle, which clips everything away.
  if (part.Lines.empty()) part.Lines.push_back("0 0 0 0 re");
  CombineClip(std::move(part), mode);
}

void TEMWParser::DoSelectClipPath(const TEMFRecord& r) {
  const uint32_t mode = r.Data.U32(8);
  CapturePath();
  // If no path was captured, the record changes nothing.
  if (!FHavePath) return;
  TClipPart part;
  part.Lines = FPathLines;
  // The fill mode at the time of selection decides whether the path clips even-odd or nonzero.
  part.EvenOdd = FState->AlternateFill;
  // The path is used up by the clip and is not kept for later records.
  FHavePath = false;
  if (part.Lines.empty()) part.Lines.push_back("0 0 0 0 re");
  CombineClip(std::move(part), mode);
}

// The clip becomes part of the meta region, which every later clip meets.
void TEMWParser::DoSetMetaRgn(const TEMFRecord&) {
  TState& s = *FState;
  // The meta clip only grows. The clip is emptied, so later clip records start fresh while still
  // lying within the meta region.
  s.MetaClip.insert(s.MetaClip.end(), s.Clip.begin(), s.Clip.end());
  s.Clip.clear();
}

// The offset's y is read, and the clip is left as it is.
void TEMWParser::DoOffsetClipRgn(const TEMFRecord& r) { r.Data.I32(12); }

} // namespace velmora
