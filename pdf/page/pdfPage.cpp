/*
 * Builds a page's content stream and resources, and writes them as PDF objects. Drawing calls take
 * user units with the origin at the top left; ToPointsX and ToPointsY divide by FScale (resolution
 * / 72) and flip y against the page height, and the Raw methods take points and append operator
 * lines to FContent. The state the output depends on (open text object, font in force, character
 * and word spacing, save depth) is mirrored in fields, so operators are written only on change and
 * BT/ET and q/Q stay balanced. A metafile canvas can be recorded separately and is played into the
 * content by CloseCanvas. WritePage closes the open save levels and writes images, nested forms,
 * annotations, resources and content, then the page or form XObject.
 */
#include "pdf/page/pdfPage.h"

#include <cmath>
#include <numbers>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/fonts/pdfResources.h"
#include "pdf/pdfAnnotations.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfZLib.h"

namespace velmora {

namespace {
// 4/3 (sqrt 2 - 1): the control point distance, as a fraction of the radius, with which one cubic
// Bézier curve closely follows a quarter circle.
constexpr Extended kBezierK = 0.5522847498L;
constexpr Extended kPi = std::numbers::pi_v<Extended>;
// Sweeps are compared with a little slack: a whole turn less three quarter
// turns must count as one quarter turn, not as one and a rounding error.
constexpr Extended kSweepSlack = 1e-12L;

struct TPaperSize {
  int Width, Height;
};
// Portrait sizes in points for the paper codes 1 to 19.
constexpr TPaperSize kPaperSizes[20] = {{0, 0},     {612, 792},  {595, 842},  {842, 1190}, {612, 1008},
                                        {516, 728}, {459, 649},  {595, 792},  {728, 1031}, {419, 595},
                                        {612, 936}, {522, 756},  {728, 1031}, {499, 708},  {323, 459},
                                        {312, 623}, {279, 540},  {279, 639},  {297, 684},  {324, 747}};

// Formats a number as an operand for the content stream.
std::string N(Extended v) { return FormatNumber(v); }
} // namespace

// ---------------------------------------------------------------- TPDFPages

TPDFPages::~TPDFPages() { Clear(); }

// Pages created through a form list are forms themselves, and WritePage writes them as form
// XObjects.
TPDFPage* TPDFPages::Add() {
  auto page = std::make_unique<TPDFPage>(FDocument);
  page->FIsForm = FIsFormList;
  FItems.push_back(std::move(page));
  return FItems.back().get();
}

void TPDFPages::Clear() { FItems.clear(); }

// Linear search; returns -1 when the page is not in the list.
int TPDFPages::IndexOf(const TPDFPage* page) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == page) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- TPDFPage

TPDFPage::TPDFPage(TPDFDocument* document) : FDocument(document) {
  // The page object number is reserved at once, so other objects, such as a parent's /XObject
  // entry, can refer to the page before it is written.
  FPageObject = FDocument->GetNextObjectNumber();
  FForms = std::make_unique<TPDFPages>(document, true);
  FResolution = FDocument->Resolution();
  // FScale is user units per point: at a resolution of 300 it is 4.1667, so 2480 units make 595
  // points.
  FScale = FResolution / 72.0L;
  SetSize(2);
  FRotation = 0;
  FSaveDepth = 0;
  // The outermost q: FSaveDepth becomes 1, the level RestoreState never goes below, and WritePage
  // closes it with the last Q.
  SaveState();
  FDrawingStarted = false;
  FPathPending = false;
}

TPDFPage::~TPDFPage() { DeleteCanvas(); }

// Every coordinate conversion sets FDrawingStarted, so page size and orientation are fixed from
// the first drawing call on.
void TPDFPage::CheckNotDrawing() const {
  if (FDrawingStarted) throw TPDFException("Page in progress");
}

// The metafile is sized in reference-device pixels: 595 points at 96 pixels per inch give
// MulDiv(595, 96, 72) = 793. The canvas is rebuilt after the change.
void TPDFPage::ResizeCanvas(bool width, bool height) {
  if (!FCanvas) return;
  const TDeviceContext& dc = FDocument->ReferenceDC();
  if (width) FMetafile->SetWidth(MulDiv(FWidth, dc.GetDeviceCaps(LOGPIXELSX), 72));
  if (height) FMetafile->SetHeight(MulDiv(FHeight, dc.GetDeviceCaps(LOGPIXELSY), 72));
  // The old canvas is destroyed before a new one is made on the same metafile.
  FCanvas.reset();
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetafile, &dc);
}

void TPDFPage::SetWidth(int value) {
  CheckNotDrawing();
  // User units are rounded to whole points: at scale 4.1667, 2480 gives 595.2, stored as 595.
  int points = static_cast<int>(std::lrint(static_cast<double>(value / FScale)));
  if (points == FWidth) return;
  FWidth = points;
  // A size set through width or height is custom, paper code 0.
  FSize = 0;
  ResizeCanvas(true, false);
}

void TPDFPage::SetHeight(int value) {
  CheckNotDrawing();
  int points = static_cast<int>(std::lrint(static_cast<double>(value / FScale)));
  if (points == FHeight) return;
  FHeight = points;
  FSize = 0;
  ResizeCanvas(false, true);
}

void TPDFPage::SetSize(uint8_t code) {
  CheckNotDrawing();
  FSize = code;
  // Codes 1 to 19 set the portrait size from the table; any other code keeps the current size but
  // is still stored.
  if (code >= 1 && code <= 19) {
    FWidth = kPaperSizes[code].Width;
    FHeight = kPaperSizes[code].Height;
  }
  // The stored orientation is applied again, which turns the table's portrait size to landscape
  // when needed.
  SetOrientation(FOrientation);
  ResizeCanvas(true, true);
}

void TPDFPage::SetOrientation(uint8_t value) {
  CheckNotDrawing();
  FOrientation = value;
  // 0 means portrait (height at least the width); any other value means landscape.
  if (value == 0) {
    if (FHeight < FWidth) std::swap(FWidth, FHeight);
  } else {
    if (FWidth < FHeight) std::swap(FWidth, FHeight);
  }
}

Extended TPDFPage::ToPointsX(Extended x) {
  FDrawingStarted = true;
  return x / FScale;
}

// Flips y: on a page 842 points high at scale 1, y = 100 becomes 742.
Extended TPDFPage::ToPointsY(Extended y) {
  FDrawingStarted = true;
  return FHeight - y / FScale;
}

Extended TPDFPage::FromPointsX(Extended x) {
  FDrawingStarted = true;
  return x * FScale;
}

// The inverse of ToPointsY: (842 - 742) * 1 gives back 100.
Extended TPDFPage::FromPointsY(Extended y) {
  FDrawingStarted = true;
  return (FHeight - y) * FScale;
}

// ---------------------------------------------------------------- canvas

void TPDFPage::CreateCanvas() {
  // Only one canvas can exist at a time; CloseCanvas and DeleteCanvas clear FMetafile and allow
  // another.
  if (FMetafile) throw TPDFException("Canvas for this page already created");
  const TDeviceContext& dc = FDocument->ReferenceDC();
  FMetafile = std::make_unique<TMetafile>();
  FMetafile->SetHeight(MulDiv(FHeight, dc.GetDeviceCaps(LOGPIXELSY), 72));
  FMetafile->SetWidth(MulDiv(FWidth, dc.GetDeviceCaps(LOGPIXELSX), 72));
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetafile, &dc);
}

void TPDFPage::CloseCanvas() {
  if (!FMetafile) return;
  // The canvas is released before the metafile is marked enhanced and parsed.
  FCanvas.reset();
  FMetafile->SetEnhanced(true);
  std::unique_ptr<TMetafile> metafile = std::move(FMetafile);
  // The metafile is now held locally and discarded on every return; an empty drawing, or one
  // without size, adds nothing to the page.
  if (!metafile->HasDrawing()) return;
  TEMWParser parser(this);
  parser.LoadMetafile(*metafile);
  int width, height;
  parser.GetMetafileSize(width, height);
  if (width < 1 || height < 1) return;
  // The drawing goes underneath what was drawn directly on the page.
  EndText();
  // Each part is closed with EndText, so no text object spans the join between the recording and
  // the earlier lines.
  std::vector<std::string> previous = std::move(FContent);
  FContent.clear();
  // The recording runs before any Tf written so far, so its first text has to select its font
  // again.
  FFontChanged = true;
  parser.Execute();
  EndText();
  FContent.insert(FContent.end(), std::make_move_iterator(previous.begin()), std::make_move_iterator(previous.end()));
}

// The canvas goes before the metafile it draws on.
void TPDFPage::DeleteCanvas() {
  FCanvas.reset();
  FMetafile.reset();
}

// Path and graphics operators are not allowed inside BT ... ET, so each of them calls this first.
void TPDFPage::EndText() {
  if (FInText) {
    AppendLine("ET");
    FInText = false;
  }
}

// ---------------------------------------------------------------- path, user units

void TPDFPage::MoveTo(Extended x, Extended y) {
  // Only these user-unit methods set FPathPending; Clip uses it to decide whether W is written.
  FPathPending = true;
  RawMoveTo(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::LineTo(Extended x, Extended y) {
  FPathPending = true;
  RawLineTo(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::CurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3) {
  FPathPending = true;
  RawCurveTo(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x3), ToPointsY(y3));
}

void TPDFPage::Rectangle(Extended x1, Extended y1, Extended x2, Extended y2) {
  NormalizeRectF(x1, y1, x2, y2);
  FPathPending = true;
  // After NormalizeRectF, y2 is the lower edge in PDF space: at scale 1 on an 842-point page, y1 =
  // 100 and y2 = 200 give the corner (x1, 642) and a height of 742 - 642 = 100.
  RawRectangle(ToPointsX(x1), ToPointsY(y2), ToPointsX(x2) - ToPointsX(x1), ToPointsY(y1) - ToPointsY(y2));
}

void TPDFPage::Ellipse(Extended x1, Extended y1, Extended x2, Extended y2) {
  FPathPending = true;
  RawEllipse(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2));
}

// RawArc sweeps clockwise as seen on the page, from its first point to its second. With the points
// swapped, it draws from (x4, y4) to (x3, y3) clockwise, the same curve as counter-clockwise from
// (x3, y3) to (x4, y4). The returned point is the arc's point towards (x4, y4), converted back to
// user units.
TPointF TPDFPage::Arc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                      Extended y4) {
  FPathPending = true;
  TPointF p = RawArc(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4),
                     ToPointsX(x3), ToPointsY(y3));
  return {FromPointsX(p.X), FromPointsY(p.Y)};
}

// Angles are in degrees, counter-clockwise as seen on the page; RawArcByAngles measures clockwise,
// so they are negated and swapped. 0 to 90 becomes -90 to 0: the same quarter, from the top point
// to the right-most one.
TPointF TPDFPage::ArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle,
                              Extended endAngle) {
  FPathPending = true;
  TPointF p = RawArcByAngles(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), -endAngle, -begAngle);
  return {FromPointsX(p.X), FromPointsY(p.Y)};
}

// Draws the arc as Arc does, followed by the two radii.
void TPDFPage::Pie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                   Extended y4) {
  RawPie(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4), ToPointsX(x3),
         ToPointsY(y3));
}

// Each corner is a quarter ellipse of radii w/2 and h/2, drawn as one cubic curve with kBezierK;
// the path starts just after the top-left corner and is closed with h.
void TPDFPage::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
  NormalizeRect(x1, y1, x2, y2);
  const Extended rx = w / 2.0L;
  const Extended ry = h / 2.0L;
  const Extended k = kBezierK;
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  CurveTo((x2 - rx) + k * rx, y1, x2, (y1 + ry) - k * ry, x2, y1 + ry);
  LineTo(x2, y2 - ry);
  CurveTo(x2, (y2 - ry) + k * ry, (x2 - rx) + k * rx, y2, x2 - rx, y2);
  LineTo(x1 + rx, y2);
  CurveTo(x1 + rx - k * rx, y2, x1, (y2 - ry) + k * ry, x1, y2 - ry);
  LineTo(x1, y1 + ry);
  CurveTo(x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
  ClosePath();
}

// ---------------------------------------------------------------- path, points

void TPDFPage::RawMoveTo(Extended x, Extended y) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " m");
}

void TPDFPage::RawLineTo(Extended x, Extended y) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " l");
}

void TPDFPage::RawCurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3) {
  EndText();
  AppendLine(N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2) + " " + N(x3) + " " + N(y3) + " c");
}

void TPDFPage::RawRectangle(Extended x, Extended y, Extended w, Extended h) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " re");
}

// Four cubic quarters around the centre, starting and ending at (cx + a, cy). a and b carry the
// sign of the corner order, so any two opposite corners work.
void TPDFPage::RawEllipse(Extended x1, Extended y1, Extended x2, Extended y2) {
  EndText();
  const Extended a = (x2 - x1) / 2, b = (y2 - y1) / 2;
  const Extended cx = x1 + a, cy = y1 + b, k = kBezierK;
  RawMoveTo(cx + a, cy);
  RawCurveTo(cx + a, cy + k * b, cx + k * a, cy + b, cx, cy + b);
  RawCurveTo(cx - k * a, cy + b, cx - a, cy + k * b, cx - a, cy);
  RawCurveTo(cx - a, cy - k * b, cx - k * a, cy - b, cx, cy - b);
  RawCurveTo(cx + k * a, cy - b, cx + a, cy - k * b, cx + a, cy);
}

// One cubic curve for a sweep of at most a quarter turn. The unit-circle arc from -h to h has ends
// (c, ±s) and control points (c + k, ±m), that is 4/3 tan(h/2) along the tangents, giving k = 4/3
// (1 - cos h); for a quarter turn that tangent length is kBezierK. The points are rotated to the
// middle angle mu = start + h and stretched to rx and ry, so a lands on start and d on start +
// sweep.
void TPDFPage::ArcSegment(bool moveFirst, Extended cx, Extended cy, Extended rx, Extended ry, Extended start,
                          Extended sweep) {
  // A zero sweep draws a zero-length line at the start point.
  if (sweep == 0) {
    const Extended x = cx + rx * std::cos(start), y = cy - ry * std::sin(start);
    if (moveFirst) RawMoveTo(x, y);
    RawLineTo(x, y);
    return;
  }
  const Extended h = sweep / 2;
  const Extended s = std::sin(h), c = std::cos(h);
  const Extended k = (1 - c) * 4 / 3;
  const Extended m = s - k * c / s;
  const double mu = static_cast<double>(start + h);
  const Extended sinMu = std::sin(mu), cosMu = std::cos(mu);
  auto map = [&](Extended px, Extended py) {
    return TPointF{cx + rx * (px * cosMu + py * sinMu) - 0.0001L, cy + ry * (-px * sinMu + py * cosMu) - 0.0001L};
  };
  const TPointF a = map(c, s), b = map(c + k, m), cc = map(c + k, -m), d = map(c, -s);
  if (moveFirst) RawMoveTo(a.X, a.Y);
  RawCurveTo(b.X, b.Y, cc.X, cc.Y, d.X, d.Y);
}

namespace {
// Centre of the bounding box; each radius is half the box's extent less one, never negative: a box
// 101 wide gives rx = 50, and one 0.5 wide gives 0.
void ArcGeometry(Extended x1, Extended y1, Extended x2, Extended y2, Extended& cx, Extended& cy, Extended& rx,
                 Extended& ry) {
  cx = (x1 + x2) / 2;
  cy = (y1 + y2) / 2;
  rx = (std::fabs(x1 - x2) - 1) / 2;
  ry = (std::fabs(y1 - y2) - 1) / 2;
  if (rx < 0) rx = 0;
  if (ry < 0) ry = 0;
}
} // namespace

// Quarter turns first, the rest last; only the first segment moves to its start.
// A sweep beyond one full turn only retraces the ellipse, so it is clamped to
// one turn: a sweep of millions of turns would otherwise emit millions of curves.
void TPDFPage::ArcSegments(Extended cx, Extended cy, Extended rx, Extended ry, Extended start, Extended sweep) {
  if (sweep > 2 * kPi) sweep = 2 * kPi;
  bool moveFirst = true;
  while (sweep > kPi / 2 + kSweepSlack) {
    ArcSegment(moveFirst, cx, cy, rx, ry, start, kPi / 2);
    sweep -= kPi / 2;
    start += kPi / 2;
    moveFirst = false;
  }
  // A negative sweep draws nothing; 0 draws the single point that ArcSegment makes of it.
  if (sweep >= 0) ArcSegment(moveFirst, cx, cy, rx, ry, start, sweep);
}

// The angles are those of the directions of (x3, y3) and (x4, y4) from the centre, with the
// ellipse scaled to a circle (y negated, each axis weighted by the other radius), so the points
// need not lie on the ellipse.
TPointF TPDFPage::RawArc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                         Extended y4) {
  EndText();
  Extended cx, cy, rx, ry;
  ArcGeometry(x1, y1, x2, y2, cx, cy, rx, ry);
  Extended start = std::atan2(-(y3 - cy) * rx, (x3 - cx) * ry);
  const Extended end = std::atan2(-(y4 - cy) * rx, (x4 - cx) * ry);
  Extended sweep = end - start;
  // Equal points give a full turn, and a start just past the end gives nearly one: 30 degrees to
  // 10 is -20, drawn as 340.
  if (!(sweep > 0)) sweep += 2 * kPi;
  // The returned start point lies on the ellipse even when (x3, y3) does not.
  const TPointF result{cx + rx * std::cos(start), cy - ry * std::sin(start)};
  ArcSegments(cx, cy, rx, ry, start, sweep);
  return result;
}

TPointF TPDFPage::RawArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle,
                                 Extended endAngle) {
  EndText();
  Extended cx, cy, rx, ry;
  ArcGeometry(x1, y1, x2, y2, cx, cy, rx, ry);
  Extended start = begAngle * kPi / 180;
  const Extended end = endAngle * kPi / 180;
  Extended sweep = end - start;
  // Unlike RawArc, equal angles keep a sweep of 0 and draw a single point.
  if (sweep < 0) sweep += 2 * kPi;
  const TPointF result{cx + rx * std::cos(start), cy - ry * std::sin(start)};
  ArcSegments(cx, cy, rx, ry, start, sweep);
  return result;
}

// The arc ends at its second point, and a line runs from there to the centre; a new subpath then
// runs from the arc's start to the centre. The two radii are separate lines that no h closes.
void TPDFPage::RawPie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                      Extended y4) {
  const TPointF start = RawArc(x1, y1, x2, y2, x3, y3, x4, y4);
  const Extended cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2;
  RawLineTo(cx, cy);
  RawMoveTo(start.X, start.Y);
  RawLineTo(cx, cy);
}

// The other three corners are the width, diagonal and height vectors, each turned by angle around
// (x, y); the outline goes back to its start with a line rather than h.
void TPDFPage::RotatedRectangle(Extended x, Extended y, Extended width, Extended height, Extended angle) {
  Extended ax, ay, bx, by, cx, cy;
  RotatePoint(width, 0, angle, ax, ay);
  RotatePoint(width, height, angle, bx, by);
  RotatePoint(0, height, angle, cx, cy);
  RawMoveTo(x, y);
  RawLineTo(x + ax, y + ay);
  RawLineTo(x + bx, y + by);
  RawLineTo(x + cx, y + cy);
  RawLineTo(x, y);
}

// ---------------------------------------------------------------- painting

void TPDFPage::ClosePath() {
  EndText();
  AppendLine("h");
}

void TPDFPage::NewPath() {
  EndText();
  AppendLine("n");
}

// W takes effect with the next painting operator, such as n; when no path is pending, nothing is
// written.
void TPDFPage::Clip() {
  EndText();
  if (FPathPending) AppendLine("W");
}

void TPDFPage::Stroke() {
  EndText();
  AppendLine("S");
  FPathPending = false;
}

void TPDFPage::Fill() {
  EndText();
  AppendLine("f");
  FPathPending = false;
}

void TPDFPage::EoFill() {
  EndText();
  AppendLine("f*");
  FPathPending = false;
}

void TPDFPage::FillAndStroke() {
  EndText();
  AppendLine("B");
  FPathPending = false;
}

void TPDFPage::EoFillAndStroke() {
  EndText();
  AppendLine("B*");
  FPathPending = false;
}

// ---------------------------------------------------------------- graphics state

void TPDFPage::SaveState() {
  // Tc, Tw and Tz belong to the graphics state that Q restores, so their mirrored values are
  // pushed with each q.
  EndText();
  ++FSaveDepth;
  AppendLine("q");
  FSpacingStack.push_back({FCharSpacing, FWordSpacing, FHorizontalScaling, FCharSpacingSize, FWordSpacingSize});
}

void TPDFPage::RestoreState() {
  // Level 1 is the constructor's q, which only WritePage closes.
  if (FSaveDepth == 1) return;
  EndText();
  AppendLine("Q");
  --FSaveDepth;
  // A Tf written at a deeper level than the one now restored is undone by Q, so the next text
  // selects its font again.
  if (FFontDepth > FSaveDepth) FFontChanged = true;
  if (!FSpacingStack.empty()) {
    const TSpacingState& saved = FSpacingStack.back();
    FCharSpacing = saved.CharSpacing;
    FWordSpacing = saved.WordSpacing;
    FHorizontalScaling = saved.HorizontalScaling;
    FCharSpacingSize = saved.CharSpacingSize;
    FWordSpacingSize = saved.WordSpacingSize;
    FSpacingStack.pop_back();
  }
}

void TPDFPage::Concat(Extended a, Extended b, Extended c, Extended d, Extended e, Extended f) {
  EndText();
  AppendLine(N(a) + " " + N(b) + " " + N(c) + " " + N(d) + " " + N(e) + " " + N(f) + " cm");
}

void TPDFPage::Translate(Extended x, Extended y) { Concat(1, 0, 0, 1, x, y); }

// Angle in degrees, counter-clockwise in the current PDF space.
void TPDFPage::Rotate(Extended angle) {
  const Extended a = angle * kPi / 180;
  const Extended c = std::cos(a), s = std::sin(a);
  Concat(c, s, -s, c, 0, 0);
}

// The width is given in user units and written in points.
void TPDFPage::SetLineWidth(Extended width) { AppendLine(N(width / FScale) + " w"); }

void TPDFPage::SetLineCap(uint8_t cap) { AppendLine(IntToStr(cap) + " J"); }

void TPDFPage::SetLineJoin(uint8_t join) { AppendLine(IntToStr(join) + " j"); }

// The string is written as the operands of d; an unchanged string writes nothing.
void TPDFPage::SetDash(const std::string& dash) {
  if (dash == FDash) return;
  FDash = dash;
  AppendLine(dash + " d");
}

void TPDFPage::SetFillColor(Extended r, Extended g, Extended b) { AppendLine(N(r) + " " + N(g) + " " + N(b) + " rg"); }

void TPDFPage::SetStrokeColor(Extended r, Extended g, Extended b) {
  AppendLine(N(r) + " " + N(g) + " " + N(b) + " RG");
}

// ---------------------------------------------------------------- images

void TPDFPage::ShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle) {
  // A zero width or height returns before any conversion, so it does not fix the page size either.
  // y is the top edge, and the PDF lower edge is that minus the height: at scale 1 on an 842-point
  // page, y = 100 and height 50 give 692.
  if (width == 0 || height == 0) return;
  const Extended px = ToPointsX(x);
  const Extended py = ToPointsY(y) - height / FScale;
  RawShowImage(index, px, py, width / FScale, height / FScale, angle);
}

void TPDFPage::RawShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle) {
  TPDFImages& images = FDocument->Images();
  if (index < 0 || index > images.Count() - 1) throw TPDFException("Out of range");
  // Refused before the first line goes in, so that no half placement stays behind.
  for (Extended v : {x, y, width, height, angle})
    if (!std::isfinite(v)) throw TPDFException("Out of range");
  TPDFImage* image = images.Items(index);
  // Gray and 1-bit images need /ImageB in the page's /ProcSet, colour images /ImageC.
  if (image->BitsPerComponent() == 1 || image->Gray())
    FUsesImageB = true;
  else
    FUsesImageC = true;
  // Between q and Q, the image's unit square is moved to (x, y), turned around that corner, then
  // stretched to width by height points.
  SaveState();
  Translate(x, y);
  // Turns of 0.001 degrees or less write no rotation.
  if (std::fabs(angle) > 0.001L) Rotate(angle);
  Concat(width, 0, 0, height, 0, 0);
  AppendLine("/" + image->Name() + " Do");
  RestoreState();
  // Each image appears once in the resource list, however often it is shown.
  for (TPDFImage* used : FImages)
    if (used == image) return;
  FImages.push_back(image);
}

// ---------------------------------------------------------------- text state

namespace {
constexpr Extended kDegree = kPi / 180;

// Only U+0020 separates words for link detection.
bool IsBlank(char16_t c) { return c == u' '; }

// The character at text[i]: a surrogate pair gives the code point it stands
// for, a lone surrogate stands for itself (the font has no glyph for it).
char32_t CodePointAt(std::u16string_view text, std::size_t i) {
  const char16_t u = text[i];
  // For the pair D83D DE00 the result is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
    return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  return u;
}

// Whole user units for an annotation rectangle; huge values are held at the
// ends of the integer range instead of overflowing the conversion.
int ClampToInt(Extended v) {
  // NaN compares unequal to itself and gives 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return 2147483647;
  // -2147483647 - 1 spells the lowest int without an out-of-range literal.
  if (v <= -2147483648.0L) return -2147483647 - 1;
  return static_cast<int>(v);
}

// A link target as ASCII: UTF-8 with every byte outside the printable ASCII
// range percent-encoded.
std::string URIFromUTF16(const std::u16string& text) {
  std::string utf8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate cannot be written as UTF-8 and becomes U+FFFD.
      c = 0xFFFD;
    }
    // UTF-8 in one to four bytes: U+00E9 gives 0xC3 0xA9.
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::string uri;
  for (char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    // Spaces, controls and every byte of 0x7F or above become '%' plus ByteToHex of the byte, so
    // 'é' turns into two escapes; all other characters are kept as they are.
    if (b <= 0x20 || b >= 0x7F)
      uri += "%" + ByteToHex(b);
    else
      uri += ch;
  }
  return uri;
}
} // namespace

// BT resets the text matrix to identity, so the mirrored text position goes back to 0, 0.
void TPDFPage::BeginText() {
  if (FInText) return;
  AppendLine("BT");
  FTextX = 0;
  FTextY = 0;
  FInText = true;
}

// A change of name, style or size forces the next text to write Tf; the charset only affects how
// bytes are converted and never forces a Tf.
void TPDFPage::SetFont(const std::string& name, uint8_t style, Extended size, uint8_t charset) {
  if (name != FFontName || style != FFontStyle || size != FFontSize) {
    FFontName = name;
    FFontStyle = style;
    FFontSize = size;
    FFontChanged = true;
    FFontIsUnicode = false;
  }
  // The system's default character set is ANSI here.
  FCharset = charset == 1 ? 0 : charset;
}

// Keeps FFonts free of duplicates for the /Font resource dictionary.
void TPDFPage::UseFont(TPDFFont* font) {
  for (TPDFFont* listed : FFonts)
    if (listed == font) return;
  FFonts.push_back(font);
}

// Writes Tf only when the font changed or the other face (WinAnsi or Unicode) is needed. The size
// operand is 1 because SetTextMatrix scales the matrix by FFontSize, which is also why Tc and Tw
// are divided by it. FFontDepth records the save level, so RestoreState knows when Q undoes this
// Tf.
void TPDFPage::SelectFont(bool unicode) {
  if (!FFontChanged && FFontIsUnicode == unicode) return;
  BeginText();
  FUsesText = true;
  FCurrentFont = FDocument->Fonts().GetFont(FFontName, FFontStyle, unicode);
  UseFont(FCurrentFont);
  AppendLine("/" + FCurrentFont->ResourceName + " 1 Tf");
  FCurrentFont->Used = true;
  FFontChanged = false;
  FFontIsUnicode = unicode;
  FFontDepth = FSaveDepth;
}

void TPDFPage::SetTextMatrix(Extended x, Extended y, Extended angle) {
  BeginText();
  // The matrix is rotation times font size: angle 90 at size 12 gives [0 12 -12 0 x y], up to the
  // rounding of cos.
  Extended c = FFontSize, s = 0;
  if (angle != 0) {
    const Extended a = angle * kDegree;
    c = std::cos(a) * FFontSize;
    s = std::sin(a) * FFontSize;
  }
  std::string line;
  line.reserve(48);
  const Extended values[6] = {c, s, -s, c, x, y};
  for (const Extended v : values) {
    AppendNumber(line, v);
    line += ' ';
  }
  line += "Tm";
  AppendLine(std::move(line));
  FTextX = x;
  FTextY = y;
  FTextAngle = angle;
  // Tc and Tw are in text-space units, which the matrix scales by the font
  // size: a new size needs them again.
  if (FCharSpacing != 0 && FCharSpacingSize != FFontSize) EmitSpacing(FCharSpacing, FCharSpacingSize, " Tc");
  if (FWordSpacing != 0 && FWordSpacingSize != FFontSize) EmitSpacing(FWordSpacing, FWordSpacingSize, " Tw");
}

// Spacing is kept in points and written in text-space units of the size in
// force; the size is remembered so that a new size writes it again.
void TPDFPage::EmitSpacing(Extended spacing, Extended& writtenAtSize, const char* op) {
  // 1 point of character spacing at size 10 is written as 0.1 Tc, and after a change to size 20 as
  // 0.05.
  writtenAtSize = FFontSize;
  AppendLine(N(FFontSize != 0 ? spacing / FFontSize : 0) + op);
}

void TPDFPage::SetCharSpacing(Extended spacing) { RawSetCharSpacing(spacing / FScale); }

void TPDFPage::RawSetCharSpacing(Extended spacing) {
  // Nothing is written when the value is unchanged and is either 0 or already written at the
  // current size; 0 needs no rescaling.
  if (spacing == FCharSpacing && (spacing == 0 || FCharSpacingSize == FFontSize)) return;
  BeginText();
  FCharSpacing = spacing;
  EmitSpacing(spacing, FCharSpacingSize, " Tc");
}

void TPDFPage::SetWordSpacing(Extended spacing) { RawSetWordSpacing(spacing / FScale); }

void TPDFPage::RawSetWordSpacing(Extended spacing) {
  if (spacing == FWordSpacing && (spacing == 0 || FWordSpacingSize == FFontSize)) return;
  BeginText();
  FWordSpacing = spacing;
  EmitSpacing(spacing, FWordSpacingSize, " Tw");
}

// Tz in percent; 100 leaves glyphs unscaled.
void TPDFPage::SetHorizontalScaling(Extended percent) {
  if (percent == FHorizontalScaling) return;
  BeginText();
  FHorizontalScaling = percent;
  AppendLine(N(percent) + " Tz");
}

// ---------------------------------------------------------------- measuring

TPDFFont* TPDFPage::MeasureFont(bool unicode) {
  // Gives the selected font while it is still valid for the requested face; otherwise looks one up
  // without writing Tf, so measuring never changes the content.
  if (!FFontChanged && FFontIsUnicode == unicode && FCurrentFont) return FCurrentFont;
  return FDocument->Fonts().GetFont(FFontName, FFontStyle, unicode);
}

Extended TPDFPage::TextAscent() {
  // 0 with a baseline origin, where the y given is already the baseline. Otherwise the WinAnsi
  // face's ascent in 1/1000 em is turned into points: 750 at size 12 gives 9.
  if (FBaselineOrigin) return 0;
  TPDFFont* font = FFontChanged || !FCurrentFont ? FDocument->Fonts().GetFont(FFontName, FFontStyle, false)
                                                 : FCurrentFont;
  return font->GetAscent() * FFontSize / 1000;
}

// Widths in 1/1000 em summed over the text; counted units take Tc, blanks Tw.
// Spacing and widths alike are scaled by Tz, as the reader places them.
Extended TPDFPage::DecorationWidth(Extended widths, int counted, int blanks) const {
  // Widths of 2500 at size 10 give 25 points; two blanks with Tw 1 add 2, five counted units with
  // Tc 0.5 add 2.5, and Tz 50 halves the 29.5 to 14.75.
  Extended w = widths * FFontSize / 1000;
  if (FWordSpacing != 0) w += blanks * FWordSpacing;
  if (FCharSpacing != 0) w += counted * FCharSpacing;
  if (FHorizontalScaling != 100) w = w * FHorizontalScaling / 100;
  return w;
}

std::u16string TPDFPage::ToUnicodeText(const std::string& text, std::vector<int>* sourceBytes) {
  std::vector<int> bytes;
  // bytes[k] is the number of source bytes behind unit k, which the spaced methods use to merge
  // per-byte advances. An empty result throws.
  std::u16string units = CodePageToUTF16(text, CharsetToCodePage(FCharset), bytes);
  if (units.empty()) throw TPDFException("Cannot convert text to unicode");
  if (sourceBytes) *sourceBytes = std::move(bytes);
  return units;
}

Extended TPDFPage::RawTextWidth(const std::string& text) {
  // Zero or negative Tz, and empty text, measure 0.
  if (FHorizontalScaling <= 0 || text.empty()) return 0;
  if (FCharset != 0) {
    std::u16string units = ToUnicodeText(text, nullptr);
    return RawWideTextWidth(units.data(), static_cast<int>(units.size()));
  }
  TPDFFont* font = MeasureFont(false);
  Extended w = 0;
  int counted = 0, blanks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    // The same substitutions as in ShowText, so the measured width matches what is drawn.
    if (b < 32 || (b == 160 && !font->Standard)) b = 32;
    const int32_t width = font->GetAnsiWidth(b);
    const bool last = i + 1 == text.size();
    w += width;
    // A zero-width last character takes no Tc, and a last blank takes no Tw; every earlier unit
    // counts.
    if (width != 0 || !last) ++counted;
    if (b == 32 && !last) ++blanks;
  }
  return DecorationWidth(w, counted, blanks);
}

Extended TPDFPage::RawWideTextWidth(const char16_t* text, int count) {
  if (count <= 0 || FHorizontalScaling <= 0) return 0;
  TPDFFont* ansi = nullptr;
  TPDFFont* wide = nullptr;
  Extended w = 0;
  int counted = 0, blanks = 0;
  for (int i = 0; i < count; ++i) {
    char16_t u = text[i];
    // No-break spaces and controls measure as blanks, as ShowWideText draws them.
    if (u == 0xA0 || u < 32) u = u' ';
    const bool last = i + 1 == count;
    int32_t width;
    // WinAnsi characters are measured in the WinAnsi face and are the only ones counted as blanks;
    // the rest are measured by code point in the Unicode face, with a surrogate pair counted as
    // one character.
    if (IsWinAnsiChar(u)) {
      if (!ansi) ansi = MeasureFont(false);
      width = ansi->GetAnsiWidth(UnicodeToWinAnsi(u));
      if (u == u' ' && !last) ++blanks;
    } else {
      if (!wide) wide = MeasureFont(true);
      const std::u16string_view rest(text + i, static_cast<std::size_t>(count - i));
      std::size_t at = 0;
      const char32_t c = CodePointAt(rest, at);
      width = wide->GetCharWidth(c);
      if (c > 0xFFFF) ++i;
    }
    w += width;
    if (width != 0 || !last) ++counted;
  }
  return DecorationWidth(w, counted, blanks);
}

// ---------------------------------------------------------------- showing

void TPDFPage::DrawTextDecoration(Extended width) {
  // Drawn from FTextX and FTextY, the origin of the last text matrix, as filled rectangles 0.05 of
  // the font size thick. At size 20 an unrotated underline spans 1 to 2 points below the baseline,
  // and a strike-out 5 to 6 points above it; a rotated underline sits 3 points below the baseline
  // instead.
  const bool underline = FFontStyle & fsUnderline, strikeOut = FFontStyle & fsStrikeOut;
  if (!underline && !strikeOut) return;
  const Extended s = FFontSize, a = FTextAngle, x = FTextX, y = FTextY;
  const Extended sinA = std::sin(a * kDegree), cosA = std::cos(a * kDegree);
  if (underline) {
    if (a != 0)
      RotatedRectangle(x + 3 * sinA, y - 3 * cosA, width, -0.05L * s, a);
    else
      RawRectangle(x, y - 0.05L * s, width, -0.05L * s);
  }
  if (strikeOut) {
    if (a != 0)
      RotatedRectangle(x - (s / 4) * sinA, y + (s / 4) * cosA, width, 0.05L * s, a);
    else
      RawRectangle(x, y + s / 4, width, 0.05L * s);
  }
  // The rectangles end the text object, and Fill clears FPathPending.
  Fill();
}

// Non-zero charsets are converted to UTF-16 and go through ShowWideText; with charset 0 the bytes
// are written as they are in the WinAnsi face.
void TPDFPage::ShowText(const std::string& text) {
  FUsesText = true;
  std::string s = text;
  if (FCharset != 0) {
    for (char& c : s)
      if (static_cast<uint8_t>(c) < 32) c = ' ';
    std::u16string units = ToUnicodeText(s, nullptr);
    ShowWideText(units.data(), static_cast<int>(units.size()));
    return;
  }
  SelectFont(false);
  // Controls show as blanks, and so does the no-break space in a TrueType
  // font, whose subset has no glyph for it.
  const bool standard = FCurrentFont->Standard;
  for (char& c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || (b == 160 && !standard)) c = ' ';
  }
  // Records the bytes drawn with the font.
  FCurrentFont->MarkUsedChars(s);
  std::string line;
  line.reserve(s.size() + 8);
  line += '(';
  AppendEscaped(line, s);
  line += ") Tj";
  AppendLine(std::move(line));
  // The decoration measures the substituted bytes, so no-break spaces and controls count as the
  // blanks that were drawn.
  if (FFontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(RawTextWidth(s));
}

// Runs of WinAnsi characters go out as literal strings in the WinAnsi font,
// the others as glyph ids in the Unicode font. With advances, each run carries
// the average extra spacing as Tc and the next run starts at the summed
// advances; glyphs is for text that is made of glyph ids already.
void TPDFPage::ShowRuns(const std::u16string& text, const std::vector<Extended>* advances, bool glyphs) {
  const std::size_t n = text.size();
  const Extended hs = FHorizontalScaling;
  // Without advances the runs follow each other at the font's own widths, and the widths summed
  // over all runs size the decoration.
  if (!advances) {
    Extended w = 0;
    int counted = 0, blanks = 0;
    std::size_t i = 0;
    while (i < n) {
      // A glyph list is one run in the Unicode face. Text switches face wherever WinAnsi
      // membership changes, and SelectFont writes Tf only on a switch.
      const bool ansi = !glyphs && IsWinAnsiChar(text[i]);
      SelectFont(!ansi);
      std::string run;
      for (; i < n && (glyphs || IsWinAnsiChar(text[i]) == ansi); ++i) {
        const bool last = i + 1 == n;
        int32_t width;
        if (ansi) {
          const uint8_t b = UnicodeToWinAnsi(text[i]);
          run += static_cast<char>(b);
          width = FCurrentFont->GetAnsiWidth(b);
          if (b == 32 && !last) ++blanks;
        } else if (glyphs) {
          char32_t code = 0;
          width = FCurrentFont->UseGlyph(text[i], code);
          // Each glyph id is written as a 16-bit hex value.
          AppendWordHex(run, text[i]);
          if (code == U' ') ++blanks;
        } else {
          const char32_t c = CodePointAt(text, i);
          width = FCurrentFont->GetCharWidth(c);
          AppendWordHex(run, FCurrentFont->GetGlyphIndex(c));
          if (c > 0xFFFF) ++i;
        }
        w += width;
        if (width != 0 || !last) ++counted;
      }
      std::string line;
      line.reserve(run.size() + 8);
      if (ansi) {
        FCurrentFont->MarkUsedChars(run);
        line += '(';
        AppendEscaped(line, run);
        line += ") Tj";
      } else {
        line += '<';
        line += run;
        line += "> Tj";
      }
      AppendLine(std::move(line));
    }
    if (FFontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(DecorationWidth(w, counted, blanks));
    return;
  }

  // With advances, given in ems (text-space units at size 1), a run collects characters as long as
  // each glyph's width, scaled by Tz, is within 0.1 em of its wanted advance. The run then gets Tc
  // set to the average surplus (sum - natural) / j, converted to points and divided by Tz/100, and
  // the next run starts sum ems further on through Td. text must not be empty.
  const std::vector<Extended>& a = *advances;
  Extended total = 0, want2 = 0;
  std::size_t i = 0;
  for (;;) {
    const bool ansi = !glyphs && IsWinAnsiChar(text[i]);
    SelectFont(!ansi);
    std::string run;
    int j = 0;
    Extended sum = 0, natural = 0;
    bool mismatch = false;
    while (i < n && (glyphs || IsWinAnsiChar(text[i]) == ansi)) {
      // The average covers only the characters before the current one.
      const Extended average = j > 0 ? (sum - natural) / j : 0;
      Extended g;
      if (ansi) {
        uint8_t b = UnicodeToWinAnsi(text[i]);
        g = FCurrentFont->GetAnsiWidth(b) / 1000.0L;
        if (b < 32) b = 32;
        run += static_cast<char>(b);
        FCurrentFont->MarkUsedChar(b);
      } else if (glyphs) {
        char32_t code = 0;
        g = FCurrentFont->UseGlyph(text[i], code) / 1000.0L;
        AppendWordHex(run, text[i]);
      } else {
        const char32_t c = CodePointAt(text, i);
        g = FCurrentFont->GetCharWidth(c) / 1000.0L;
        AppendWordHex(run, FCurrentFont->GetGlyphIndex(c));
        // The two units of a pair are one character: one glyph, both advances.
        if (c > 0xFFFF) {
          want2 = i < a.size() ? a[i] : 0;
          ++i;
        }
      }
      if (hs != 100) g = g * hs / 100;
      // want2 carries the advance of a pair's first unit, so a pair adds both: 0.3 and 0.2 give
      // 0.5 for its single glyph.
      const Extended want = (i < a.size() ? a[i] : 0) + want2;
      want2 = 0;
      // Close enough: the glyph stays in the run, and its surplus joins the average.
      if (std::fabs(g - want) <= 0.1L) {
        sum += want;
        natural += g;
        ++j;
        ++i;
        continue;
      }
      // Spacing is given to RawSetCharSpacing in points; the reader scales
      // it by Tz like the glyphs, so it is given unscaled.
      if (j > 0) RawSetCharSpacing(hs > 0 ? average * FFontSize * 100 / hs : 0);
      // The mismatching character ends the run. It is drawn with the Tc of the characters before
      // it, and its wanted advance still goes into sum, so the next run starts where the caller
      // wants. Wanted 0.5, 0.5, 0.9 against natural 0.5, 0.5, 0.5 give Tc 0 and a Td of 1.9.
      sum += want;
      ++j;
      ++i;
      mismatch = true;
      break;
    }
    // A run ended by a change of face, or by the text's end, has no mismatch; all its characters
    // fit, so Tc is their average surplus.
    if (!mismatch && j > 0) RawSetCharSpacing(hs > 0 ? (sum - natural) / j * FFontSize * 100 / hs : 0);
    if (j > 0) AppendLine(ansi ? "(" + EscapeString(run) + ") Tj" : "<" + run + "> Tj");
    total += sum;
    if (i >= n) break;
    // Td moves from the start of this run, so the distance is sum, not total; the text matrix
    // scales it by the font size.
    AppendLine(N(sum) + " 0 Td");
  }
  // total is in ems; multiplied by the size it gives points.
  if (FFontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(total * FFontSize);
}

// Blanks replace no-break spaces and controls, and the copy is shown without advances.
void TPDFPage::ShowWideText(const char16_t* text, int count) {
  if (count <= 0 || !text) return;
  // A copy: the caller's buffer stays as it was.
  std::u16string s(text, static_cast<std::size_t>(count));
  for (char16_t& u : s)
    if (u == 0xA0 || u < 32) u = u' ';
  FUsesText = true;
  ShowRuns(s, nullptr, false);
}

// Tz, Tw and Tc are reset because each character is placed by its own Td. Advances are in ems, one
// per byte; bytes without one count as 0.
void TPDFPage::ShowTextSpaced(const std::string& text, const std::vector<Extended>& advances) {
  if (text.empty()) return;
  FUsesText = true;
  SetHorizontalScaling(100);
  SetWordSpacing(0);
  SetCharSpacing(0);
  std::string s = text;
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  if (FCharset != 0) {
    // Advances are given per byte; a character of two bytes takes both.
    std::vector<int> bytes;
    std::u16string units = ToUnicodeText(s, &bytes);
    // A two-byte character with advances 0.4 and 0.3 gets 0.7.
    std::vector<Extended> merged(units.size(), 0);
    std::size_t at = 0;
    for (std::size_t k = 0; k < units.size(); ++k)
      for (int b = 0; b < bytes[k]; ++b, ++at)
        if (at < advances.size()) merged[k] += advances[at];
    ShowWideTextSpaced(units.data(), static_cast<int>(units.size()), merged);
    return;
  }
  SelectFont(false);
  // A TrueType face has no glyph for 160, so it is drawn as a blank; control bytes were already
  // blanked above.
  if (!FCurrentFont->Standard)
    for (char& c : s)
      if (static_cast<uint8_t>(c) == 160) c = ' ';
  FCurrentFont->MarkUsedChars(s);
  Extended total = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Extended a = i < advances.size() ? advances[i] : 0;
    // One Tj and one Td per byte; each Td is relative to the previous character's start, so every
    // character lands exactly on its advance.
    AppendLine("(" + EscapeString(std::string(1, s[i])) + ") Tj " + N(a) + " 0 Td");
    total += a;
  }
  if (FFontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(total * FFontSize);
}

void TPDFPage::ShowWideTextSpaced(const char16_t* text, int count, const std::vector<Extended>& advances) {
  if (count <= 0 || !text) return;
  FUsesText = true;
  // Only Tw is reset here, because ShowRuns sets Tc for each run and allows for Tz itself.
  SetWordSpacing(0);
  std::u16string s(text, static_cast<std::size_t>(count));
  for (char16_t& u : s)
    if (u == 0xA0) u = u' ';
  ShowRuns(s, &advances, false);
}

// Glyph ids only have meaning in the Unicode face; a standard face draws nothing, though
// SelectFont may already have written its Tf.
void TPDFPage::ShowGlyphs(const uint16_t* glyphs, int count, const std::vector<Extended>* advances) {
  if (count <= 0 || !glyphs) return;
  SelectFont(true);
  if (FCurrentFont->Standard) return;
  FUsesText = true;
  std::u16string ids(glyphs, glyphs + count);
  // Tw is reset only when advances place the glyphs.
  if (advances) SetWordSpacing(0);
  ShowRuns(ids, advances, true);
}

// ---------------------------------------------------------------- placing

void TPDFPage::PlaceText(const std::string& text, Extended x, Extended y, Extended angle) {
  SetTextMatrix(x, y, angle);
  ShowText(text);
}

void TPDFPage::PlaceWideText(const char16_t* text, int count, Extended x, Extended y, Extended angle) {
  SetTextMatrix(x, y, angle);
  ShowWideText(text, count);
}

void TPDFPage::PlaceTextSpaced(const std::string& text, const std::vector<Extended>& advances, Extended x,
                               Extended y, Extended angle) {
  SetTextMatrix(x, y, angle);
  ShowTextSpaced(text, advances);
}

void TPDFPage::PlaceWideTextSpaced(const char16_t* text, int count, const std::vector<Extended>& advances,
                                   Extended x, Extended y, Extended angle) {
  SetTextMatrix(x, y, angle);
  ShowWideTextSpaced(text, count, advances);
}

void TPDFPage::PlaceGlyphs(const uint16_t* glyphs, int count, const std::vector<Extended>* advances, Extended x,
                           Extended y, Extended angle) {
  SetTextMatrix(x, y, angle);
  ShowGlyphs(glyphs, count, advances);
}

// Moves from the top-left user point to the baseline, in points: down by the ascent, or, when
// rotated, by the ascent along the text's downward normal. At angle 0 with an ascent of 9, this
// gives py - 9.
void TPDFPage::TextOrigin(Extended x, Extended y, Extended angle, Extended& ox, Extended& oy) {
  const Extended asc = TextAscent();
  const Extended px = ToPointsX(x), py = ToPointsY(y);
  if (angle != 0) {
    const Extended t = angle * kDegree;
    ox = px + asc * std::sin(t);
    oy = py - asc * std::cos(t);
  } else {
    ox = px;
    oy = py - asc;
  }
}

// Links are searched only in unrotated text on ordinary pages, using the call's user coordinates x
// and y.
void TPDFPage::TextOut(const std::string& text, Extended x, Extended y, Extended angle) {
  if (text.empty()) return;
  Extended ox, oy;
  TextOrigin(x, y, angle, ox, oy);
  PlaceText(text, ox, oy, angle);
  if (angle == 0 && FDocument->AutoCreateURL() && !FIsForm) {
    std::u16string scan;
    if (FCharset != 0) {
      scan = ToUnicodeText(text, nullptr);
      ScanLinks(scan, nullptr, false, x, y);
    } else {
      // Each byte is widened on its own, so each unit matches one byte; single = true lets
      // ScanLinks measure with the WinAnsi widths the text was drawn with.
      for (char c : text) scan += WinAnsiToUnicode(static_cast<uint8_t>(c));
      ScanLinks(scan, nullptr, true, x, y);
    }
  }
}

void TPDFPage::WideTextOut(const char16_t* text, int count, Extended x, Extended y, Extended angle) {
  if (count <= 0 || !text) return;
  Extended ox, oy;
  TextOrigin(x, y, angle, ox, oy);
  PlaceWideText(text, count, ox, oy, angle);
  if (angle == 0 && FDocument->AutoCreateURL() && !FIsForm)
    ScanLinks(std::u16string(text, static_cast<std::size_t>(count)), nullptr, false, x, y);
}

// advances holds one user-unit advance per byte; dividing by FScale and the font size turns it
// into ems for the text matrix, so at scale 1 and size 10, 6 becomes 0.6. The user-unit copy sizes
// the link rectangles.
void TPDFPage::ExtTextOut(const std::string& text, const float* advances, Extended x, Extended y, Extended angle) {
  if (!advances) return TextOut(text, x, y, angle);
  if (text.empty()) return;
  std::vector<Extended> a(text.size());
  std::vector<Extended> user(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    user[i] = advances[i];
    a[i] = advances[i] / FScale / FFontSize;
  }
  Extended ox, oy;
  TextOrigin(x, y, angle, ox, oy);
  PlaceTextSpaced(text, a, ox, oy, angle);
  if (angle == 0 && FDocument->AutoCreateURL() && !FIsForm) {
    std::u16string scan;
    if (FCharset != 0) {
      std::vector<int> bytes;
      scan = ToUnicodeText(text, &bytes);
      // Per-byte advances are merged onto units as in ShowTextSpaced.
      std::vector<Extended> merged(scan.size(), 0);
      std::size_t at = 0;
      for (std::size_t k = 0; k < scan.size(); ++k)
        for (int b = 0; b < bytes[k]; ++b, ++at)
          if (at < user.size()) merged[k] += user[at];
      user = std::move(merged);
    } else {
      for (char c : text) scan += WinAnsiToUnicode(static_cast<uint8_t>(c));
    }
    ScanLinks(scan, &user, false, x, y);
  }
}

void TPDFPage::WideExtTextOut(const char16_t* text, int count, const float* advances, Extended x, Extended y,
                              Extended angle) {
  if (!advances) return WideTextOut(text, count, x, y, angle);
  if (count <= 0 || !text) return;
  std::vector<Extended> a(static_cast<std::size_t>(count)), user(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    user[static_cast<std::size_t>(i)] = advances[i];
    a[static_cast<std::size_t>(i)] = advances[i] / FScale / FFontSize;
  }
  Extended ox, oy;
  TextOrigin(x, y, angle, ox, oy);
  PlaceWideTextSpaced(text, count, a, ox, oy, angle);
  if (angle == 0 && FDocument->AutoCreateURL() && !FIsForm)
    ScanLinks(std::u16string(text, static_cast<std::size_t>(count)), &user, false, x, y);
}

// Glyph runs are not searched for links.
void TPDFPage::GlyphTextOut(const uint16_t* glyphs, int count, const float* advances, Extended x, Extended y,
                            Extended angle) {
  if (count <= 0 || !glyphs) return;
  std::vector<Extended> a;
  if (advances) {
    a.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) a[static_cast<std::size_t>(i)] = advances[i] / FScale / FFontSize;
  }
  Extended ox, oy;
  TextOrigin(x, y, angle, ox, oy);
  PlaceGlyphs(glyphs, count, advances ? &a : nullptr, ox, oy, angle);
}

void TPDFPage::SetFormIndex(int value) {
  // -1 means no form; any other value is an index into the document's form pages, drawn beneath
  // the page's content by WritePage.
  if (value < -1 || value >= FDocument->FormPages().Count()) throw TPDFException("Out of range");
  FFormIndex = value;
}

void TPDFPage::SetThumbnailIndex(int value) {
  // -1 means no thumbnail; any other value is an image index, written with the page's resources
  // and referred to by /Thumb.
  if (value < -1 || value >= FDocument->Images().Count()) throw TPDFException("Out of range");
  FThumbnailIndex = value;
}

// ---------------------------------------------------------------- links

// Finds web and mail addresses that start a word of an unrotated text and
// lays a link over each. Only ASCII letters fold, so that no other script
// can pass for a prefix. single: the text is the caller's single bytes
// (measured as they were drawn); advances: the caller's advances in user units.
void TPDFPage::ScanLinks(const std::u16string& text, const std::vector<Extended>* advances, bool single,
                         Extended x, Extended y) {
  // Lower-casing changes only ASCII letters, so positions in scan and text stay the same, and the
  // link target keeps its original case.
  std::u16string scan = text;
  for (char16_t& c : scan)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  static const std::u16string kPrefixes[3] = {u"http://", u"ftp://", u"mailto:"};
  bool any = false;
  for (const auto& p : kPrefixes)
    if (scan.find(p) != std::u16string::npos) any = true;
  // Returns at once when no prefix occurs anywhere.
  if (!any) return;
  // Gives the width of units from..from+length in user units: the caller's advances when they are
  // given, otherwise the text measured again as it was drawn.
  auto width = [&](std::size_t from, std::size_t length) -> Extended {
    if (advances) {
      Extended w = 0;
      for (std::size_t k = from; k < from + length && k < advances->size(); ++k) w += (*advances)[k];
      return w;
    }
    if (single) {
      std::string bytes;
      for (std::size_t k = from; k < from + length; ++k) bytes += static_cast<char>(UnicodeToWinAnsi(text[k]));
      return TextWidth(bytes);
    }
    return WideTextWidth(text.data() + from, static_cast<int>(length));
  };
  for (const auto& prefix : kPrefixes) {
    std::size_t e = 0;
    for (;;) {
      const std::size_t d = scan.find(prefix, e);
      if (d == std::u16string::npos) break;
      // A prefix inside a word is skipped, and the search resumes after it.
      if (d != 0 && !IsBlank(scan[d - 1])) {
        e = d + prefix.size();
        continue;
      }
      std::size_t end = d;
      while (end < scan.size() && !IsBlank(scan[end])) ++end;
      // The link runs to the next blank or to the text's end; its left edge is x plus the width of
      // everything before it.
      const Extended left = x + (d == 0 ? 0 : width(0, d));
      const Extended w = width(d, end - d);
      // With a baseline origin, y is the baseline and the rectangle reaches one font size above
      // it; otherwise y is the top and the rectangle reaches down by the ascent. Both are in user
      // units.
      const Extended bottom = FBaselineOrigin ? y - FFontSize * FScale : y + TextAscent() * FScale;
      AddURLLink(ClampToInt(left), ClampToInt(y), ClampToInt(left + w), ClampToInt(bottom),
                 URIFromUTF16(text.substr(d, end - d)));
      // The search resumes after the link, so each address gives one link.
      e = end;
    }
  }
}

// ---------------------------------------------------------------- link annotations

TPDFActionAnnotation* TPDFPage::AddURLLink(int left, int top, int right, int bottom, const std::string& url) {
  if (FIsForm) throw TPDFException("Cannot create URL to watermark");
  // Checked before the link is made, so that a refused address leaves no link behind.
  auto action = std::make_unique<TPDFURLAction>(url);
  TPDFActionAnnotation* link = TPDFActionAnnotation::Create(this);
  link->SetRect(left, top, right, bottom);
  link->SetAction(FDocument->RegisterAction(std::move(action)));
  link->SetBorder("[]");
  return link;
}

// ---------------------------------------------------------------- writing

void TPDFPage::PrepareResources() {
  // Reserves numbers for used fonts, which are written elsewhere; writes images and the thumbnail
  // now, before this page's objects; and reserves annotation numbers so the page can list them.
  for (TPDFFont* font : FFonts)
    if (font->ObjectNumber == -1 && font->Used) font->ObjectNumber = FDocument->GetNextObjectNumber();
  for (TPDFImage* image : FImages)
    if (image->ObjectNumber() == -1) image->WriteImage(*FDocument);
  for (auto& annotation : FAnnotations)
    if (annotation->AnnotationObjectNumber() == -1)
      annotation->SetAnnotationObjectNumber(FDocument->GetNextObjectNumber());
  if (FThumbnailIndex >= 0) {
    TPDFImage* thumb = FDocument->Images().Items(FThumbnailIndex);
    if (thumb->ObjectNumber() == -1) thumb->WriteImage(*FDocument);
  }
}

std::string TPDFPage::ContentText() const {
  std::size_t size = 0;
  // The exact size: each line plus its CR LF.
  for (const auto& line : FContent) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : FContent) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The caller has started the object's dictionary; this writes /Length, the filter and the data,
// and the caller ends the stream. /Length is the length after encryption.
void TPDFPage::WriteContentStream(int objectNumber) {
  TPDFDocument& doc = *FDocument;
  std::string text = ContentText();
  if (doc.Compression() == ctFlate) {
    // The data is compressed into memory first, because its length must be written before the
    // stream.
    TMemoryStream packed;
    {
      TCompressionStream z(zlDefault, packed);
      z.Write(text.data(), text.size());
      z.Finish();
    }
    doc.WriteLine("/Length " + IntToStr(doc.EncryptedLength(packed.Size())));
    doc.WriteLine("/Filter /FlateDecode");
    doc.CloseDictionary();
    doc.StartStream();
    doc.EncryptStream(packed, objectNumber);
    packed.SetPosition(0);
    doc.Output().CopyFrom(packed, packed.Size());
    // A line break after the data, before the caller's endstream.
    doc.WriteLine("");
  } else {
    doc.WriteLine("/Length " + IntToStr(doc.EncryptedLength(static_cast<int64_t>(text.size()))));
    doc.CloseDictionary();
    doc.StartStream();
    doc.WriteLine(doc.EncryptString(text, objectNumber));
  }
}

void TPDFPage::WritePage() {
  TPDFDocument& doc = *FDocument;
  // Closes every save level above 1 with Q; RestoreState stops at 1.
  const int depth = FSaveDepth;
  for (int i = 0; i < depth; ++i) RestoreState();
  PrepareResources();
  // Nested forms are written first, each one complete, so no objects nest.
  for (int i = 0; i < FForms->Count(); ++i) FForms->Items(i)->WritePage();
  FResourcesObject = doc.GetNextObjectNumber();
  // Forms carry their content in their own XObject; only pages get a separate content object.
  if (!FIsForm) FContentObject = doc.GetNextObjectNumber();
  // Lifting the depth to 2 lets RestoreState write the Q that closes the constructor's q.
  FSaveDepth = 2;
  RestoreState();
  // Annotations are written before the resources object starts.
  for (auto& annotation : FAnnotations) annotation->WriteObject(doc);

  doc.StartObject(FResourcesObject);
  std::string procSet = " /ProcSet [/PDF ";
  if (FUsesText) procSet += "/Text ";
  if (FUsesImageB) procSet += "/ImageB ";
  if (FUsesImageC) procSet += "/ImageC ";
  doc.WriteLine(procSet + "]");
  if (!FFonts.empty()) {
    doc.WriteLine("/Font <<");
    for (TPDFFont* font : FFonts)
      if (font->Used) doc.WriteLine("/" + font->ResourceName + " " + IntToStr(font->ObjectNumber) + " 0 R");
    doc.WriteLine(">>");
  }
  // Shown images, the watermark form and nested forms share one /XObject dictionary, under the
  // names Im..., /FormN and /IFn.
  if (!FImages.empty() || FFormIndex >= 0 || FForms->Count() > 0) {
    doc.WriteLine(" /XObject <<");
    for (TPDFImage* image : FImages) doc.WriteLine("/" + image->Name() + " " + IntToStr(image->ObjectNumber()) + " 0 R");
    if (FFormIndex >= 0)
      doc.WriteLine("/Form" + IntToStr(FFormIndex) + " " +
                    IntToStr(doc.FormPages().Items(FFormIndex)->PageObjectNumber()) + " 0 R");
    for (int i = 0; i < FForms->Count(); ++i)
      doc.WriteLine("/IF" + IntToStr(i) + " " + IntToStr(FForms->Items(i)->PageObjectNumber()) + " 0 R");
    doc.WriteLine(">>");
  }
  doc.CloseDictionary();
  doc.EndObject();

  if (!FIsForm) {
    // The watermark form is drawn first, so it lies beneath the page's content.
    if (FFormIndex >= 0) FContent.insert(FContent.begin(), "q /Form" + IntToStr(FFormIndex) + " Do   Q");
    doc.StartObject(FContentObject);
    WriteContentStream(FContentObject);
    // Swapping with an empty vector frees the memory of the lines.
    std::vector<std::string>().swap(FContent);
    doc.EndStream();
    doc.EndObject();

    doc.StartObject(FPageObject);
    doc.WriteLine("/Type /Page");
    doc.WriteLine("/Parent " + IntToStr(doc.PagesNumber()) + " 0 R");
    doc.WriteLine("/Resources " + IntToStr(FResourcesObject) + " 0 R");
    doc.WriteLine("/Contents [" + IntToStr(FContentObject) + " 0 R]");
    if (FThumbnailIndex >= 0)
      doc.WriteLine("/Thumb " + IntToStr(doc.Images().Items(FThumbnailIndex)->ObjectNumber()) + " 0 R");
    doc.WriteLine("/MediaBox [0 0 " + IntToStr(FWidth) + " " + IntToStr(FHeight) + "]");
    // Rotation codes 1 to 3 write 90, 180 or 270 degrees; any other code writes no /Rotate.
    if (FRotation >= 1 && FRotation <= 3) doc.WriteLine("/Rotate " + IntToStr(FRotation * 90));
    if (!FAnnotations.empty()) {
      doc.WriteLine("/Annots [");
      for (auto& annotation : FAnnotations) doc.WriteLine(IntToStr(annotation->AnnotationObjectNumber()) + " 0 R");
      doc.WriteLine("]");
    }
    doc.CloseDictionary();
    doc.EndObject();
  } else {
    // A form is one stream object: its dictionary, with /Matrix from FFormMatrix and /BBox of the
    // page size, followed by its content.
    doc.StartObject(FPageObject);
    doc.WriteLine("/Type /XObject");
    doc.WriteLine("/Subtype /Form");
    doc.WriteLine("/Resources " + IntToStr(FResourcesObject) + " 0 R");
    std::string matrix = "/Matrix [";
    for (int i = 0; i < 6; ++i) matrix += (i ? " " : "") + N(FFormMatrix[i]);
    doc.WriteLine(matrix + " ]");
    doc.WriteLine("/BBox [0 0 " + IntToStr(FWidth) + " " + IntToStr(FHeight) + "]");
    WriteContentStream(FPageObject);
    std::vector<std::string>().swap(FContent);
    doc.EndStream();
    doc.EndObject();
  }
}

} // namespace velmora
