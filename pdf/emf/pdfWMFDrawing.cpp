// The player's drawing and path-bracket records: lines, curves, shapes,
// regions and gradients, painted by the pen and brush of the state.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pdf/emf/pdfWMF.h"
#include "pdf/emf/pdfWMFState.h"
#include "pdf/page/pdfPage.h"
#include "pdf/pdfMisc.h"

namespace velmora {

namespace {
constexpr Extended kPi = std::numbers::pi_v<Extended>;
} // namespace

// ---------------------------------------------------------------- painting

void TEMWParser::BeginShape(TPaint kind) {
  // Inside a path bracket nothing is painted, so no colour is set and FShapeStart stays as it is;
  // the outline is only collected until a fill or stroke record paints it.
  if (FInPath) return;
  if (StrokeVisible()) EnsureStroke();
  // A hatched brush sets no fill colour here, because PaintHatch strokes its lines in the brush
  // colour and fills only the background; an outline kind never fills.
  if (kind != pkOutline && FillVisible() && FState->Brush.Style != BS_HATCHED) EnsureFill(FState->Brush.Color);
  // FShapeStart marks where this shape's path lines begin in the page content, so EndShape can
  // copy them back for a hatch. It must be taken before any path operator of the shape is
  // appended.
  FShapeStart = FPage->Content().size();
}

void TEMWParser::EndShape(TPaint kind, bool closeFigure) {
  // The figure is closed even inside a path bracket, so a polygon collected there stays closed;
  // only the painting below is skipped.
  if (closeFigure) FPage->ClosePath();
  if (FInPath) return;
  const bool stroke = StrokeVisible();
  const bool fill = kind != pkOutline && FillVisible();
  // Boxes fill the same with either rule; polygons follow the fill mode.
  const bool evenOdd = kind == pkFilled && FState->AlternateFill;
  if (fill && FState->Brush.Style == BS_HATCHED) {
    // PaintHatch ends the current path and uses it as a clip inside a saved level, so a copy is
    // taken first and replayed afterwards to stroke the outline with the pen.
    const std::vector<std::string> path(FPage->Content().begin() + static_cast<std::ptrdiff_t>(FShapeStart),
                                        FPage->Content().end());
    PaintHatch(FShapeStart, evenOdd);
    if (!stroke) return;
    EnsureStroke();
    for (const std::string& line : path) FPage->AppendLine(line);
    FPage->Stroke();
    return;
  }
  // A path with neither fill nor stroke is still ended with NewPath, so it does not join the next
  // painting operator.
  if (fill && stroke)
    evenOdd ? FPage->EoFillAndStroke() : FPage->FillAndStroke();
  else if (fill)
    evenOdd ? FPage->EoFill() : FPage->Fill();
  else if (stroke)
    FPage->Stroke();
  else
    FPage->NewPath();
}

// A hatched brush: the shape (ended on the page just before) is used as a
// clip, the background painted when it is opaque, and the hatch lines drawn
// every eight device pixels across the shape's extent.
void TEMWParser::PaintHatch(std::size_t pathStart, bool evenOdd) {
  // The shape's lines are copied out of the content so they can be read for the extent and
  // replayed as the clip.
  std::vector<std::string> lines(FPage->Content().begin() + static_cast<std::ptrdiff_t>(pathStart),
                                 FPage->Content().end());
  // The shape is ended unpainted here; it is appended again below as the clip.
  FPage->NewPath();
  // The extent in points, from the numbers of the path lines.
  Extended minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  // Each token that starts with a digit or a minus sign is taken as a number and read in x, y
  // pairs; operators are skipped. Curve lines give their control points too, which can only widen
  // the box. E.g. "10 20 m" gives the point (10, 20).
  for (const std::string& line : lines) {
    std::vector<Extended> v;
    std::size_t p = 0;
    while (p < line.size()) {
      std::size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      const std::string token = line.substr(p, q - p);
      if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-'))
        v.push_back(std::strtold(token.c_str(), nullptr));
      p = q + 1;
    }
    // A rectangle line "x y w h re" carries a size, not a second corner: "10 20 30 40 re" becomes
    // the corners (10, 20) and (40, 60).
    const bool re = line.size() > 3 && line.compare(line.size() - 3, 3, " re") == 0;
    if (re && v.size() == 4) v = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
      minX = std::min(minX, v[i]);
      maxX = std::max(maxX, v[i]);
      minY = std::min(minY, v[i + 1]);
      maxY = std::max(maxY, v[i + 1]);
    }
  }
  // With no numbers found the sentinels stay crossed and nothing is painted.
  if (!(minX <= maxX && minY <= maxY)) return;
  // The clip lives inside a saved level that is restored at the end, so it does not limit later
  // drawing.
  SaveLevel();
  for (const std::string& line : lines) FPage->AppendLine(line);
  // W or W* followed by n makes the shape the clip without painting it; the caller's evenOdd picks
  // the rule.
  FPage->AppendLine(evenOdd ? "W*" : "W");
  FPage->AppendLine("n");
  // An opaque background fills the whole bounding box in the background colour, and the clip
  // limits it to the shape.
  if (FState->OpaqueBackground) {
    EnsureFill(FState->BkColor);
    FPage->RawRectangle(minX, minY, maxX - minX, maxY - minY);
    FPage->Fill();
  }
  const uint32_t color = ResolveColor(FState->Brush.Color);
  // The colour holds red in its low byte, then green, then blue, each divided by 255 into the 0..1
  // range.
  FPage->SetStrokeColor((color & 0xFF) / 255.0L, ((color >> 8) & 0xFF) / 255.0L, ((color >> 16) & 0xFF) / 255.0L);
  const Extended points = 72.0L / FPage->Resolution();
  FPage->SetLineWidth(FDeviceScaleX);
  // The spacing is eight device pixels turned into page units, with a floor of half a unit so the
  // loops always advance. E.g. FDeviceScaleX 1 at resolution 96 gives 8 · 72/96 = 6 units.
  const Extended step = std::max<Extended>(8 * FDeviceScaleX * points, 0.5L);
  const uint32_t hatch = FState->Brush.Hatch;
  const Extended w = maxX - minX, h = maxY - minY;
  // Hatching is skipped when the line counts of both directions together reach 4000, which bounds
  // the content a huge shape or small step can produce; the background is still painted.
  if (w / step + h / step < 4000) {
    auto line = [&](Extended x1, Extended y1, Extended x2, Extended y2) {
      FPage->RawMoveTo(x1, y1);
      FPage->RawLineTo(x2, y2);
    };
    // 0 horizontal, 1 vertical, 2 falling diagonal, 3 rising, 4 cross, 5
    // diagonal cross
    if (hatch == 0 || hatch == 4)
      for (Extended y = minY; y <= maxY; y += step) line(minX, y, maxX, y);
    if (hatch == 1 || hatch == 4)
      for (Extended x = minX; x <= maxX; x += step) line(x, minY, x, maxY);
    // Each diagonal runs from minX + d on the maxY edge to a point h further along x on the minY
    // edge; d starts at -h so lines that enter through the left side are drawn too.
    if (hatch == 2 || hatch == 5)
      for (Extended d = -h; d <= w; d += step) line(minX + d, maxY, minX + d + h, minY);
    // The rising diagonals use the same offsets, going from the minY edge to the maxY edge.
    if (hatch == 3 || hatch == 5)
      for (Extended d = -h; d <= w; d += step) line(minX + d, minY, minX + d + h, maxY);
    // One stroke paints every hatch line, clipped to the shape.
    FPage->Stroke();
  }
  // Restoring the level removes the clip and the hatch's stroke colour and line width.
  RestoreLevel();
}

// ---------------------------------------------------------------- paths in
// logical units

void TEMWParser::PathMoveTo(Extended x, Extended y) {
  // Coordinates are logical units mapped through Map to page coordinates; every path helper below
  // does this, so callers pass logical units.
  const TPt p = Map(x, y);
  FPage->MoveTo(p.X, p.Y);
}

void TEMWParser::PathLineTo(Extended x, Extended y) {
  const TPt p = Map(x, y);
  FPage->LineTo(p.X, p.Y);
}

void TEMWParser::PathCurveTo(const TPt& a, const TPt& b, const TPt& c) {
  // Each control point is mapped on its own, which keeps the curve exact under any affine mapping.
  const TPt pa = Map(a.X, a.Y), pb = Map(b.X, b.Y), pc = Map(c.X, c.Y);
  FPage->CurveTo(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y);
}

// An elliptic arc in logical units (angles in radians, counter-clockwise as
// seen with y downwards), as Bézier quarter turns mapped point by point, so
// that a rotated or sheared transform turns the arc with it. Sweeps beyond a
// whole turn are clamped; a non-finite value draws nothing.
void TEMWParser::LogicalArc(Extended cx, Extended cy, Extended rx, Extended ry, Extended start, Extended sweep,
                            bool moveFirst) {
  // A non-finite value raises EEMFError instead of reaching cos, sin or the segment count.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(start) ||
      !std::isfinite(sweep))
    throw EEMFError("arc with a value that is not a number");
  // Clamping keeps a sweep to one turn, so at most four segments, and fmod keeps the start angle
  // within one turn.
  sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
  start = std::fmod(start, 2 * kPi);
  // A point on the ellipse at angle a; y is subtracted so a positive angle turns counter-clockwise
  // when y grows downwards.
  auto at = [&](Extended a) { return TPt{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
  if (moveFirst) {
    const TPt p = at(start);
    PathMoveTo(p.X, p.Y);
  }
  // Segments are quarter turns at most: a sweep of 3π/4 gives ceil(1.5) = 2 segments of 3π/8. The
  // 1e-9 keeps an exact quarter or half turn from gaining a segment through rounding, and a zero
  // sweep still makes one.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9L)));
  const Extended step = sweep / segments;
  // k is the Bézier handle length for an arc of angle step, 4/3 · tan(step/4), about 0.5523 for a
  // quarter turn.
  const Extended k = 4.0L / 3.0L * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const Extended a = start + i * step, b = a + step;
    const TPt p0 = at(a), p3 = at(b);
    // The handles lie on the tangents: the derivative of at() is (-rx · sin a, -ry · cos a), so p1
    // steps forward from p0 and p2 steps back from p3.
    const TPt p1{p0.X - k * rx * std::sin(a), p0.Y - k * ry * std::cos(a)};
    const TPt p2{p3.X + k * rx * std::sin(b), p3.Y + k * ry * std::cos(b)};
    PathCurveTo(p1, p2, p3);
  }
}

void TEMWParser::BoxPath(const TRectL& box) {
  // With an axis-aligned mapping the two mapped corners give the page's rectangle; otherwise the
  // four corners are mapped one by one so a rotation turns the box.
  if (AxisAligned()) {
    const TPt a = Map(box.Left, box.Top), b = Map(box.Right, box.Bottom);
    FPage->Rectangle(a.X, a.Y, b.X, b.Y);
    return;
  }
  PathMoveTo(box.Left, box.Top);
  PathLineTo(box.Right, box.Top);
  PathLineTo(box.Right, box.Bottom);
  PathLineTo(box.Left, box.Bottom);
  FPage->ClosePath();
}

// The arc of ARC, CHORD and ARCTO from the radial through (x1, y1) to the
// radial through (x2, y2). With an axis-aligned mapping it is the page's arc
// (which keeps huge radii and angles in bounds); returns the arc's start in
// logical units.
TEMWParser::TPt TEMWParser::ArcPath(const TRectL& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    bool counterClockwise, bool moveFirst) {
  const Extended cx = (static_cast<Extended>(box.Left) + box.Right) / 2;
  const Extended cy = (static_cast<Extended>(box.Top) + box.Bottom) / 2;
  const Extended rx = std::fabs(static_cast<Extended>(box.Right) - box.Left) / 2;
  const Extended ry = std::fabs(static_cast<Extended>(box.Bottom) - box.Top) / 2;
  // The radial angles are taken in the ellipse's own parameter, each offset scaled by the other
  // radius. E.g. on a box 200 wide and 100 high, a point at (cx + 100, cy - 50) gives atan2(5000,
  // 5000) = π/4.
  Extended a1 = std::atan2(-(y1 - cy) * rx, (x1 - cx) * ry);
  Extended a2 = std::atan2(-(y2 - cy) * rx, (x2 - cx) * ry);
  const TPt startPoint{cx + rx * std::cos(a1), cy - ry * std::sin(a1)};
  // The page's own arc is used only for an axis-aligned mapping with both scales positive and when
  // the arc begins with a move; otherwise it is built in logical units.
  if (AxisAligned() && moveFirst && FA > 0 && FD > 0) {
    const TPt b1 = Map(box.Left, box.Top), b2 = Map(box.Right, box.Bottom);
    const TPt s = Map(x1, y1), e = Map(x2, y2);
    // For a clockwise arc the ends are swapped, so the page draws from the radial through (x2,
    // y2), and that point is returned as the start.
    if (counterClockwise)
      FPage->Arc(b1.X, b1.Y, b2.X, b2.Y, s.X, s.Y, e.X, e.Y);
    else
      FPage->Arc(b1.X, b1.Y, b2.X, b2.Y, e.X, e.Y, s.X, s.Y);
    return counterClockwise ? startPoint : TPt{cx + rx * std::cos(a2), cy - ry * std::sin(a2)};
  }
  // The sweep goes from a1 to a2 in the chosen direction and is never zero, so equal radials make
  // a full turn. E.g. a1 = π/2 and a2 = 0 counter-clockwise gives -π/2 + 2π = 3π/2.
  Extended sweep = a2 - a1;
  if (counterClockwise) {
    if (!(sweep > 0)) sweep += 2 * kPi;
  } else if (!(sweep < 0)) {
    sweep -= 2 * kPi;
  }
  LogicalArc(cx, cy, rx, ry, a1, sweep, moveFirst);
  return startPoint;
}

// ---------------------------------------------------------------- points

void TEMWParser::PolyPoints(const TEMFRecord& r, bool sixteen, uint64_t countOffset, uint64_t& count,
                            uint64_t& first) const {
  count = r.Data.U32(countOffset);
  first = countOffset + 4;
  const uint64_t size = sixteen ? 4 : 8;
  // Dividing instead of multiplying keeps a huge count from overflowing. E.g. 40 bytes left after
  // the count allow at most 5 points of 8 bytes.
  if (first > r.Data.Size() || count > (r.Data.Size() - first) / size) throw EEMFError("point count beyond its record");
}

int32_t TEMWParser::PointX(const TEMFRecord& r, bool sixteen, uint64_t first, uint64_t i) const {
  // A 16-bit point is two int16 values in 4 bytes, a 32-bit point two int32 values in 8 bytes; i
  // counts points.
  return sixteen ? r.Data.I16(first + i * 4) : r.Data.I32(first + i * 8);
}

int32_t TEMWParser::PointY(const TEMFRecord& r, bool sixteen, uint64_t first, uint64_t i) const {
  return sixteen ? r.Data.I16(first + i * 4 + 2) : r.Data.I32(first + i * 8 + 4);
}

enum { kPolyline, kPolygon, kPolyBezier, kPolyBezierTo, kPolylineTo };

void TEMWParser::DoPoly(const TEMFRecord& r, bool sixteen, int kind) {
  uint64_t n, first;
  PolyPoints(r, sixteen, 24, n, first);
  auto X = [&](uint64_t i) { return static_cast<Extended>(PointX(r, sixteen, first, i)); };
  auto Y = [&](uint64_t i) { return static_cast<Extended>(PointY(r, sixteen, first, i)); };
  switch (kind) {
  case kPolyline:
  case kPolygon: {
    if (n == 0) return;
    const TPaint paint = kind == kPolygon ? pkFilled : pkOutline;
    BeginShape(paint);
    PathMoveTo(X(0), Y(0));
    for (uint64_t i = 1; i < n; ++i) PathLineTo(X(i), Y(i));
    // Only a polygon closes its figure.
    EndShape(paint, kind == kPolygon);
    break;
  }
  case kPolylineTo:
    if (n == 0) return;
    BeginShape(pkOutline);
    // Outside a bracket the ...To records start at the current position; inside one the path goes
    // on from where it stands.
    if (!FInPath) PathMoveTo(FPosX, FPosY);
    for (uint64_t i = 0; i < n; ++i) PathLineTo(X(i), Y(i));
    // The current position becomes the last point, read again as integers.
    FPosX = PointX(r, sixteen, first, n - 1);
    FPosY = PointY(r, sixteen, first, n - 1);
    EndShape(pkOutline);
    break;
  case kPolyBezier:
    // A start point and at least one curve of three points are needed; (n - 1)/3 whole curves are
    // drawn. E.g. n = 8 draws two curves, and point 7 is not used.
    if (n < 4) return;
    BeginShape(pkOutline);
    PathMoveTo(X(0), Y(0));
    for (uint64_t k = 0; k < (n - 1) / 3; ++k)
      PathCurveTo({X(3 * k + 1), Y(3 * k + 1)}, {X(3 * k + 2), Y(3 * k + 2)}, {X(3 * k + 3), Y(3 * k + 3)});
    EndShape(pkOutline);
    break;
  case kPolyBezierTo:
    // Curves here start at the current position, so each takes three points: n = 7 draws two
    // curves and the position becomes point 5.
    if (n < 3) return;
    BeginShape(pkOutline);
    if (!FInPath) PathMoveTo(FPosX, FPosY);
    for (uint64_t k = 0; k < n / 3; ++k)
      PathCurveTo({X(3 * k), Y(3 * k)}, {X(3 * k + 1), Y(3 * k + 1)}, {X(3 * k + 2), Y(3 * k + 2)});
    FPosX = PointX(r, sixteen, first, n / 3 * 3 - 1);
    FPosY = PointY(r, sixteen, first, n / 3 * 3 - 1);
    EndShape(pkOutline);
    break;
  }
}

void TEMWParser::DoPolyPoly(const TEMFRecord& r, bool sixteen, bool polygon) {
  const uint64_t polys = r.Data.U32(24);
  const uint64_t total = r.Data.U32(28);
  const uint64_t size = sixteen ? 4 : 8;
  // The polygon count is checked against the bytes after the 32-byte header, then the points
  // against the bytes after the count table, each by division so large counts cannot overflow.
  if (polys > (r.Data.Size() - 32) / 4) throw EEMFError("polygon count beyond its record");
  const uint64_t first = 32 + polys * 4;
  if (total > (r.Data.Size() - first) / size) throw EEMFError("point count beyond its record");
  uint64_t sum = 0;
  for (uint64_t i = 0; i < polys; ++i) sum += r.Data.U32(32 + i * 4);
  // The counts the polygons claim may not exceed total, so every index at + j below stays within
  // the checked points.
  if (sum > total) throw EEMFError("polygon point counts exceed the point count");
  const TPaint paint = polygon ? pkFilled : pkOutline;
  BeginShape(paint);
  uint64_t at = 0;
  for (uint64_t i = 0; i < polys; ++i) {
    const uint64_t count = r.Data.U32(32 + i * 4);
    // An empty polygon adds no move.
    if (count == 0) continue;
    PathMoveTo(PointX(r, sixteen, first, at), PointY(r, sixteen, first, at));
    for (uint64_t j = 1; j < count; ++j)
      PathLineTo(PointX(r, sixteen, first, at + j), PointY(r, sixteen, first, at + j));
    if (polygon) FPage->ClosePath();
    at += count;
  }
  // With no points nothing was drawn, so outside a bracket the path is only ended with NewPath.
  if (sum == 0) {
    if (!FInPath) FPage->NewPath();
    return;
  }
  EndShape(paint);
}

void TEMWParser::DoPolyDraw(const TEMFRecord& r, bool sixteen) {
  uint64_t n, first;
  PolyPoints(r, sixteen, 24, n, first);
  const uint64_t types = first + n * (sixteen ? 4 : 8);
  // One type byte per point follows the points; Need checks that n of them lie in the record.
  r.Data.Need(types, n);
  BeginShape(pkOutline);
  if (!FInPath) PathMoveTo(FPosX, FPosY);
  // startX and startY follow the last move, so a close-figure flag puts the current position back
  // there.
  int32_t startX = FPosX, startY = FPosY;
  for (uint64_t i = 0; i < n;) {
    const uint8_t type = r.Data.U8(types + i);
    const int32_t x = PointX(r, sixteen, first, i), y = PointY(r, sixteen, first, i);
    // Exactly 6 is a move; other values are read by bits: bit 1 a line, bit 2 a Bézier, bit 0 a
    // close figure, so 3 is a line that closes.
    if (type == 6) { // PT_MOVETO
      PathMoveTo(x, y);
      FPosX = startX = x;
      FPosY = startY = y;
      ++i;
    } else if (type & 2) { // PT_LINETO
      PathLineTo(x, y);
      FPosX = x;
      FPosY = y;
      if (type & 1) {
        FPage->ClosePath();
        FPosX = startX;
        FPosY = startY;
      }
      ++i;
    } else if ((type & 4) && i + 2 < n) { // PT_BEZIERTO
      PathCurveTo({static_cast<Extended>(x), static_cast<Extended>(y)},
                  {static_cast<Extended>(PointX(r, sixteen, first, i + 1)),
                   static_cast<Extended>(PointY(r, sixteen, first, i + 1))},
                  {static_cast<Extended>(PointX(r, sixteen, first, i + 2)),
                   static_cast<Extended>(PointY(r, sixteen, first, i + 2))});
      FPosX = PointX(r, sixteen, first, i + 2);
      FPosY = PointY(r, sixteen, first, i + 2);
      if (r.Data.U8(types + i + 2) & 1) {
        FPage->ClosePath();
        FPosX = startX;
        FPosY = startY;
      }
      i += 3;
    } else {
      ++i;
    }
  }
  EndShape(pkOutline);
}

void TEMWParser::DoPolyBezier(const TEMFRecord& r) { DoPoly(r, false, kPolyBezier); }
void TEMWParser::DoPolygon(const TEMFRecord& r) { DoPoly(r, false, kPolygon); }
void TEMWParser::DoPolyline(const TEMFRecord& r) { DoPoly(r, false, kPolyline); }
void TEMWParser::DoPolyBezierTo(const TEMFRecord& r) { DoPoly(r, false, kPolyBezierTo); }
void TEMWParser::DoPolylineTo(const TEMFRecord& r) { DoPoly(r, false, kPolylineTo); }
void TEMWParser::DoPolyPolyline(const TEMFRecord& r) { DoPolyPoly(r, false, false); }
void TEMWParser::DoPolyPolygon(const TEMFRecord& r) { DoPolyPoly(r, false, true); }
void TEMWParser::DoPolyBezier16(const TEMFRecord& r) { DoPoly(r, true, kPolyBezier); }
void TEMWParser::DoPolygon16(const TEMFRecord& r) { DoPoly(r, true, kPolygon); }
void TEMWParser::DoPolyline16(const TEMFRecord& r) { DoPoly(r, true, kPolyline); }
void TEMWParser::DoPolyBezierTo16(const TEMFRecord& r) { DoPoly(r, true, kPolyBezierTo); }
void TEMWParser::DoPolylineTo16(const TEMFRecord& r) { DoPoly(r, true, kPolylineTo); }
void TEMWParser::DoPolyPolyline16(const TEMFRecord& r) { DoPolyPoly(r, true, false); }
void TEMWParser::DoPolyPolygon16(const TEMFRecord& r) { DoPolyPoly(r, true, true); }
void TEMWParser::DoPolyDraw(const TEMFRecord& r) { DoPolyDraw(r, false); }
void TEMWParser::DoPolyDraw16(const TEMFRecord& r) { DoPolyDraw(r, true); }

// ---------------------------------------------------------------- lines and
// shapes

void TEMWParser::DoLineTo(const TEMFRecord& r) {
  const int32_t x = r.Data.I32(8), y = r.Data.I32(12);
  BeginShape(pkOutline);
  if (!FInPath) PathMoveTo(FPosX, FPosY);
  PathLineTo(x, y);
  FPosX = x;
  FPosY = y;
  EndShape(pkOutline);
}

// One device pixel in the given colour, as a small filled square.
void TEMWParser::DoSetPixelV(const TEMFRecord& r) {
  const int32_t x = r.Data.I32(8), y = r.Data.I32(12);
  const uint32_t color = r.Data.U32(16);
  if (FInPath) return;
  // The square is one device pixel, FDeviceScaleX by FDeviceScaleY page units, set at the mapped
  // point in the record's own colour.
  const TPt p = Map(x, y);
  EnsureFill(color);
  FPage->Rectangle(p.X, p.Y, p.X + FDeviceScaleX, p.Y + FDeviceScaleY);
  FPage->Fill();
}

void TEMWParser::DoRectangle(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  // A box empty in either axis draws nothing.
  if (box.Left == box.Right || box.Top == box.Bottom) return;
  BeginShape(pkBox);
  BoxPath(box);
  EndShape(pkBox);
}

void TEMWParser::DoEllipse(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  BeginShape(pkBox);
  // An axis-aligned mapping uses the page's ellipse from the mapped corners; otherwise a full turn
  // of LogicalArc from angle 0 is mapped point by point.
  if (AxisAligned()) {
    const TPt a = Map(box.Left, box.Top), b = Map(box.Right, box.Bottom);
    FPage->Ellipse(a.X, a.Y, b.X, b.Y);
  } else {
    LogicalArc((static_cast<Extended>(box.Left) + box.Right) / 2, (static_cast<Extended>(box.Top) + box.Bottom) / 2,
               std::fabs(static_cast<Extended>(box.Right) - box.Left) / 2,
               std::fabs(static_cast<Extended>(box.Bottom) - box.Top) / 2, 0, 2 * kPi, true);
  }
  EndShape(pkBox, true);
}

void TEMWParser::DoRoundRect(const TEMFRecord& r) {
  TRectL box = r.Data.Rect(8);
  // The box is put in order so l ≤ rr and t ≤ b. E.g. a 100 x 40 box with a 60 x 60 corner gives
  // rx 30 and ry 20.
  Extended l = std::min(box.Left, box.Right), rr = std::max(box.Left, box.Right);
  Extended t = std::min(box.Top, box.Bottom), b = std::max(box.Top, box.Bottom);
  // The corner ellipse never exceeds the box.
  const Extended rx = std::min<Extended>(std::fabs(static_cast<Extended>(r.Data.I32(24))), rr - l) / 2;
  const Extended ry = std::min<Extended>(std::fabs(static_cast<Extended>(r.Data.I32(28))), b - t) / 2;
  BeginShape(pkBox);
  // The outline starts at the right end of the top edge and goes clockwise on the y-down plane;
  // each corner is a negative quarter turn from the angle that faces its edge.
  PathMoveTo(rr - rx, t);
  LogicalArc(rr - rx, t + ry, rx, ry, kPi / 2, -kPi / 2, false);
  PathLineTo(rr, b - ry);
  LogicalArc(rr - rx, b - ry, rx, ry, 0, -kPi / 2, false);
  PathLineTo(l + rx, b);
  LogicalArc(l + rx, b - ry, rx, ry, -kPi / 2, -kPi / 2, false);
  PathLineTo(l, t + ry);
  LogicalArc(l + rx, t + ry, rx, ry, kPi, -kPi / 2, false);
  EndShape(pkBox, true);
}

void TEMWParser::DoArc(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  BeginShape(pkOutline);
  // The turning direction comes from the state, set by an earlier record.
  ArcPath(box, r.Data.I32(24), r.Data.I32(28), r.Data.I32(32), r.Data.I32(36), FState->CounterClockwise, true);
  EndShape(pkOutline);
}

void TEMWParser::DoChord(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  BeginShape(pkFilled);
  const TPt start =
      ArcPath(box, r.Data.I32(24), r.Data.I32(28), r.Data.I32(32), r.Data.I32(36), FState->CounterClockwise, true);
  // A chord is the arc plus a straight line back to the arc's start; EndShape closes it.
  PathLineTo(start.X, start.Y);
  EndShape(pkFilled, true);
}

void TEMWParser::DoPie(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  const int32_t x1 = r.Data.I32(24), y1 = r.Data.I32(28), x2 = r.Data.I32(32), y2 = r.Data.I32(36);
  const bool ccw = FState->CounterClockwise;
  BeginShape(pkFilled);
  // As in ArcPath, the page's pie gets the ends swapped for a clockwise arc; otherwise the arc is
  // followed by a line to the box's centre.
  if (AxisAligned() && FA > 0 && FD > 0) {
    const TPt b1 = Map(box.Left, box.Top), b2 = Map(box.Right, box.Bottom);
    const TPt s = Map(ccw ? x1 : x2, ccw ? y1 : y2), e = Map(ccw ? x2 : x1, ccw ? y2 : y1);
    FPage->Pie(b1.X, b1.Y, b2.X, b2.Y, s.X, s.Y, e.X, e.Y);
  } else {
    ArcPath(box, x1, y1, x2, y2, ccw, true);
    PathLineTo((static_cast<Extended>(box.Left) + box.Right) / 2, (static_cast<Extended>(box.Top) + box.Bottom) / 2);
    FPage->ClosePath();
  }
  EndShape(pkFilled);
}

void TEMWParser::DoAngleArc(const TEMFRecord& r) {
  const int32_t cx = r.Data.I32(8), cy = r.Data.I32(12);
  const Extended radius = r.Data.U32(16);
  // The angles are degrees in the record, turned into radians; the radius is unsigned.
  const Extended start = r.Data.F32(20) * kPi / 180, sweep = r.Data.F32(24) * kPi / 180;
  if (!std::isfinite(start) || !std::isfinite(sweep)) throw EEMFError("arc angle is not a number");
  BeginShape(pkOutline);
  if (!FInPath) PathMoveTo(FPosX, FPosY);
  // A line runs from the current position to the arc's start before the arc.
  PathLineTo(cx + radius * std::cos(start), cy - radius * std::sin(start));
  LogicalArc(cx, cy, radius, radius, start, sweep, false);
  // The end uses the same clamp as LogicalArc, so the position lands where the arc stopped,
  // rounded and held within int32. E.g. centre (0, 0), radius 10, start 0, sweep 90 degrees gives
  // (0, -10).
  const Extended end = start + std::clamp(sweep, -2 * kPi, 2 * kPi);
  FPosX = static_cast<int32_t>(std::clamp<Extended>(std::round(cx + radius * std::cos(end)), INT32_MIN, INT32_MAX));
  FPosY = static_cast<int32_t>(std::clamp<Extended>(std::round(cy - radius * std::sin(end)), INT32_MIN, INT32_MAX));
  EndShape(pkOutline);
}

void TEMWParser::DoArcTo(const TEMFRecord& r) {
  const TRectL box = r.Data.Rect(8);
  int32_t x1 = r.Data.I32(24), y1 = r.Data.I32(28), x2 = r.Data.I32(32), y2 = r.Data.I32(36);
  const bool ccw = FState->CounterClockwise;
  const Extended cx = (static_cast<Extended>(box.Left) + box.Right) / 2;
  const Extended cy = (static_cast<Extended>(box.Top) + box.Bottom) / 2;
  const Extended rx = std::fabs(static_cast<Extended>(box.Right) - box.Left) / 2;
  const Extended ry = std::fabs(static_cast<Extended>(box.Bottom) - box.Top) / 2;
  // The same angle math as ArcPath, but the arc is always built in logical units, with a line from
  // the current position to its start; the position ends at the arc's end.
  const Extended a1 = std::atan2(-(y1 - cy) * rx, (x1 - cx) * ry);
  const Extended a2 = std::atan2(-(y2 - cy) * rx, (x2 - cx) * ry);
  BeginShape(pkOutline);
  if (!FInPath) PathMoveTo(FPosX, FPosY);
  PathLineTo(cx + rx * std::cos(a1), cy - ry * std::sin(a1));
  Extended sweep = a2 - a1;
  if (ccw) {
    if (!(sweep > 0)) sweep += 2 * kPi;
  } else if (!(sweep < 0)) {
    sweep -= 2 * kPi;
  }
  LogicalArc(cx, cy, rx, ry, a1, sweep, false);
  FPosX = static_cast<int32_t>(std::clamp<Extended>(std::round(cx + rx * std::cos(a2)), INT32_MIN, INT32_MAX));
  FPosY = static_cast<int32_t>(std::clamp<Extended>(std::round(cy - ry * std::sin(a2)), INT32_MIN, INT32_MAX));
  EndShape(pkOutline);
}

// ---------------------------------------------------------------- regions and
// gradients

void TEMWParser::RegionRects(const TEMFView& data, uint64_t offset, uint64_t length, std::vector<TRectL>& rects) const {
  const TEMFView region = data.Sub(offset, length);
  const uint64_t count = region.U32(8);
  // A region holds its count at byte 8 and 16-byte rectangles from byte 32. A region shorter than
  // 32 bytes leaves room for none, so any count raises EEMFError.
  if (count > (region.Size() - std::min<uint64_t>(region.Size(), 32)) / 16)
    throw EEMFError("region rectangle count beyond its record");
  rects.clear();
  rects.reserve(count);
  for (uint64_t i = 0; i < count; ++i) rects.push_back(region.Rect(32 + i * 16));
}

void TEMWParser::FillRects(const std::vector<TRectL>& rects, uint32_t color) {
  if (rects.empty() || FInPath) return;
  EnsureFill(color);
  // Region rectangles go through DeviceX and DeviceY, not Map, and all of them fill in one
  // painting operator.
  for (const TRectL& rc : rects)
    FPage->Rectangle(DeviceX(rc.Left), DeviceY(rc.Top), DeviceX(rc.Right), DeviceY(rc.Bottom));
  FPage->Fill();
}

void TEMWParser::DoFillRgn(const TEMFRecord& r) {
  const uint32_t length = r.Data.U32(24);
  TBrush brush;
  // An index that names no brush falls back to the state's current brush.
  if (!BrushByIndex(r.Data.U32(28), brush)) brush = FState->Brush;
  if (length == 0 || brush.Style == BS_NULL) return;
  std::vector<TRectL> rects;
  RegionRects(r.Data, 32, length, rects);
  FillRects(rects, brush.Color);
}

void TEMWParser::DoPaintRgn(const TEMFRecord& r) {
  const uint32_t length = r.Data.U32(24);
  if (length == 0 || FState->Brush.Style == BS_NULL) return;
  std::vector<TRectL> rects;
  RegionRects(r.Data, 28, length, rects);
  FillRects(rects, FState->Brush.Color);
}

// The outline of each rectangle of the region, as wide as the record's
// stroke size (device pixels), in the record's brush colour.
void TEMWParser::DoFrameRgn(const TEMFRecord& r) {
  const uint32_t length = r.Data.U32(24);
  TBrush brush;
  if (!BrushByIndex(r.Data.U32(28), brush)) brush = FState->Brush;
  // The band sizes are at least one; each rectangle gets four bands, top, bottom, left and right,
  // all filled together.
  const int32_t w = std::max(1, r.Data.I32(32)), h = std::max(1, r.Data.I32(36));
  if (length == 0 || brush.Style == BS_NULL || FInPath) return;
  std::vector<TRectL> rects;
  RegionRects(r.Data, 40, length, rects);
  EnsureFill(brush.Color);
  for (const TRectL& rc : rects) {
    const Extended l = DeviceX(rc.Left), t = DeviceY(rc.Top), rr = DeviceX(rc.Right), b = DeviceY(rc.Bottom);
    // E.g. a width of 2 with FDeviceScaleX 0.75 gives bands 1.5 units thick.
    const Extended dw = w * FDeviceScaleX, dh = h * FDeviceScaleY;
    FPage->Rectangle(l, t, rr, t + dh);
    FPage->Rectangle(l, b - dh, rr, b);
    FPage->Rectangle(l, t, l + dw, b);
    FPage->Rectangle(rr - dw, t, rr, b);
  }
  FPage->Fill();
}

// Rectangles shade in strips of at most two device pixels (and at most 256
// strips); triangles are filled with the mean of their corner colours.
void TEMWParser::DoGradientFill(const TEMFRecord& r) {
  const uint64_t vertices = r.Data.U32(24), items = r.Data.U32(28);
  const uint32_t mode = r.Data.U32(32);
  // Modes 0 and 1 are rectangles with 8-byte items of two vertex indices, mode 2 triangles with
  // 12-byte items of three; other modes draw nothing.
  if (mode > 2) return;
  const uint64_t itemSize = mode == 2 ? 12 : 8;
  // Vertices take 16 bytes each from byte 36, then come the items; both counts are checked by
  // division before anything is read.
  if (vertices > (r.Data.Size() - 36) / 16) throw EEMFError("vertex count beyond its record");
  const uint64_t itemsAt = 36 + vertices * 16;
  if (items > (r.Data.Size() - itemsAt) / itemSize) throw EEMFError("gradient count beyond its record");
  // The counts are checked even inside a path bracket, where nothing is drawn.
  if (FInPath) return;
  struct TVertex {
    int32_t X, Y;
    Extended R, G, B;
  };
  auto vertex = [&](uint64_t index) {
    if (index >= vertices) throw EEMFError("gradient vertex index out of range");
    const uint64_t at = 36 + index * 16;
    // Each channel is 16 bits; dividing by 65280 maps 0xFF00 to 1, and larger values are clamped
    // to 255 when packed.
    return TVertex{r.Data.I32(at), r.Data.I32(at + 4), r.Data.U16(at + 8) / 65280.0L, r.Data.U16(at + 10) / 65280.0L,
                   r.Data.U16(at + 12) / 65280.0L};
  };
  auto color = [](Extended rr, Extended g, Extended b) {
    auto c = [](Extended v) { return static_cast<uint32_t>(std::clamp<Extended>(std::round(v * 255), 0, 255)); };
    // Packed with red in the low byte, as the fill colours elsewhere are.
    return c(rr) | (c(g) << 8) | (c(b) << 16);
  };
  for (uint64_t i = 0; i < items; ++i) {
    const uint64_t at = itemsAt + i * itemSize;
    if (mode == 2) {
      const TVertex a = vertex(r.Data.U32(at)), b = vertex(r.Data.U32(at + 4)), c = vertex(r.Data.U32(at + 8));
      // The triangle is filled flat in the mean of its corner colours.
      EnsureFill(color((a.R + b.R + c.R) / 3, (a.G + b.G + c.G) / 3, (a.B + b.B + c.B) / 3));
      PathMoveTo(a.X, a.Y);
      PathLineTo(b.X, b.Y);
      PathLineTo(c.X, c.Y);
      FPage->ClosePath();
      FPage->Fill();
      continue;
    }
    const TVertex a = vertex(r.Data.U32(at)), b = vertex(r.Data.U32(at + 4));
    const bool horizontal = mode == 0;
    const Extended from = horizontal ? a.X : a.Y, to = horizontal ? b.X : b.Y;
    // The strip count is the span's device pixels over two, between 1 and 256. E.g. 100 logical
    // units at FA = 1.5 is 150 pixels, giving 75 strips.
    const Extended pixels = std::fabs((to - from) * (horizontal ? FA : FD));
    const int strips = static_cast<int>(std::clamp<Extended>(std::ceil(pixels / 2), 1, 256));
    for (int s = 0; s < strips; ++s) {
      // f runs from 0 for the first strip to 1 for the last; a single strip takes the middle
      // colour.
      const Extended f = strips == 1 ? 0.5L : static_cast<Extended>(s) / (strips - 1);
      EnsureFill(color(a.R + (b.R - a.R) * f, a.G + (b.G - a.G) * f, a.B + (b.B - a.B) * f));
      const Extended s0 = from + (to - from) * s / strips;
      // Each strip reaches to the end, so that no seam shows between strips.
      const TPt p = horizontal ? Map(s0, a.Y) : Map(a.X, s0), q = Map(b.X, b.Y);
      // Each later strip paints over the rest of the earlier one, so the colour steps from a
      // toward b across the span.
      FPage->Rectangle(p.X, p.Y, q.X, q.Y);
      FPage->Fill();
    }
  }
}

// ---------------------------------------------------------------- path bracket

void TEMWParser::DoBeginPath(const TEMFRecord&) {
  FInPath = true;
  FHavePath = false;
  FPathLines.clear();
  // FPathStart marks where the bracket's lines begin in the content; the path opens with a move to
  // the current position so a following ...To record has a start.
  FPathStart = FPage->Content().size();
  PathMoveTo(FPosX, FPosY);
}

// The bracket's path is ended on the page ("n") and kept as lines, so that
// state operators may come between it and the record that paints it.
void TEMWParser::CapturePath() {
  if (!FInPath) return;
  FInPath = false;
  const auto& content = FPage->Content();
  // The start is held within the content's size so the copied range is always valid.
  if (FPathStart > content.size()) FPathStart = content.size();
  FPathLines.assign(content.begin() + static_cast<std::ptrdiff_t>(FPathStart), content.end());
  FHavePath = true;
  // The lines stay in the page content; NewPath ends them there unpainted while FPathLines keeps
  // the copy to replay.
  if (!FPathLines.empty()) FPage->NewPath();
}

void TEMWParser::DoEndPath(const TEMFRecord&) { CapturePath(); }

void TEMWParser::DoCloseFigure(const TEMFRecord&) {
  if (FInPath) FPage->ClosePath();
}

void TEMWParser::DoAbortPath(const TEMFRecord&) {
  CapturePath();
  // An aborted bracket keeps no path for a later fill or stroke.
  FHavePath = false;
  FPathLines.clear();
}

// The path is kept as it is: curves are not flattened and the outline is not widened.
void TEMWParser::DoFlattenPath(const TEMFRecord&) {}
void TEMWParser::DoWidenPath(const TEMFRecord&) {}

void TEMWParser::DoFillPath(const TEMFRecord&) {
  CapturePath();
  // With fewer than two lines there is no more than the opening move, so nothing is painted.
  if (!FHavePath || FPathLines.size() < 2) return;
  // Filled only: the pen takes no part.
  if (FillVisible() && FState->Brush.Style != BS_HATCHED) EnsureFill(FState->Brush.Color);
  // FShapeStart is set to the replayed lines so PaintHatch finds this path.
  FShapeStart = FPage->Content().size();
  for (const std::string& line : FPathLines) FPage->AppendLine(line);
  if (!FillVisible()) {
    FPage->NewPath();
  } else if (FState->Brush.Style == BS_HATCHED) {
    PaintHatch(FShapeStart, FState->AlternateFill);
  } else {
    FState->AlternateFill ? FPage->EoFill() : FPage->Fill();
  }
  // The path is painted once; a second paint record finds no path.
  FHavePath = false;
}

void TEMWParser::DoStrokeAndFillPath(const TEMFRecord&) {
  CapturePath();
  if (!FHavePath || FPathLines.size() < 2) return;
  // Stroke and fill goes through BeginShape and EndShape like a polygon, so fill mode, hatching
  // and pen all apply and the figure is closed.
  BeginShape(pkFilled);
  for (const std::string& line : FPathLines) FPage->AppendLine(line);
  EndShape(pkFilled, true);
  FHavePath = false;
}

void TEMWParser::DoStrokePath(const TEMFRecord&) {
  CapturePath();
  if (!FHavePath || FPathLines.size() < 2) return;
  // Stroked only: the path is left open and the brush takes no part.
  BeginShape(pkOutline);
  for (const std::string& line : FPathLines) FPage->AppendLine(line);
  EndShape(pkOutline);
  FHavePath = false;
}

} // namespace velmora
