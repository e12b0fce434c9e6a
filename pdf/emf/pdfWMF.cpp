/*
 * Plays the records of an enhanced metafile onto a PDF page. A dispatch table maps each record
 * type to a handler. Execute walks the records through a TEMFReader and sends each one to its
 * handler. UpdateMatrix combines the world transform with the window-to-viewport mapping into
 * FA..FF, and Map then applies the device scale and offset set by the constructor or by
 * SetTargetRect. Stroke, fill, dash, cap and join go to the page only when they differ from
 * FEmitted, and FEmittedStack follows every page save and restore. A metafile must be loaded
 * before Header, SetTargetRect or Execute is called, since each of them raises without one.
 */
#include "pdf/emf/pdfWMF.h"

#include <cmath>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMFState.h"
#include "pdf/page/pdfPage.h"
#include "pdf/pdfMisc.h"
#include "platform/Metafile.h"
#include "platform/Stream.h"

namespace velmora {

// ---------------------------------------------------------------- dispatch
// table One entry per record type of the published format, grouped by its
// record categories. Support: esFull as the format describes it, esPartial with
// the limits listed in the README, esIgnored read and skipped.

#define E(type, name, category, support, handler)                                                                      \
  { type, name, category, support, &TEMWParser::handler }
// Each E line expands to one aggregate entry. Every Type must stay below 128, because FindEntry's
// index has 128 slots; the largest here is 122. If a type appears twice, the later entry wins in
// the index. Types 93 and 94 share one handler.
const TEMWParser::TEntry TEMWParser::kEntries[] = {
    // control
    E(1, "HEADER", "control", esFull, DoNothing),
    E(14, "EOF", "control", esFull, DoNothing),
    // drawing
    E(2, "POLYBEZIER", "drawing", esFull, DoPolyBezier),
    E(3, "POLYGON", "drawing", esFull, DoPolygon),
    E(4, "POLYLINE", "drawing", esFull, DoPolyline),
    E(5, "POLYBEZIERTO", "drawing", esFull, DoPolyBezierTo),
    E(6, "POLYLINETO", "drawing", esFull, DoPolylineTo),
    E(7, "POLYPOLYLINE", "drawing", esFull, DoPolyPolyline),
    E(8, "POLYPOLYGON", "drawing", esFull, DoPolyPolygon),
    E(15, "SETPIXELV", "drawing", esFull, DoSetPixelV),
    E(41, "ANGLEARC", "drawing", esFull, DoAngleArc),
    E(42, "ELLIPSE", "drawing", esFull, DoEllipse),
    E(43, "RECTANGLE", "drawing", esFull, DoRectangle),
    E(44, "ROUNDRECT", "drawing", esFull, DoRoundRect),
    E(45, "ARC", "drawing", esFull, DoArc),
    E(46, "CHORD", "drawing", esFull, DoChord),
    E(47, "PIE", "drawing", esFull, DoPie),
    E(53, "EXTFLOODFILL", "drawing", esIgnored, DoNothing),
    E(54, "LINETO", "drawing", esFull, DoLineTo),
    E(55, "ARCTO", "drawing", esFull, DoArcTo),
    E(56, "POLYDRAW", "drawing", esFull, DoPolyDraw),
    E(71, "FILLRGN", "drawing", esPartial, DoFillRgn),
    E(72, "FRAMERGN", "drawing", esPartial, DoFrameRgn),
    E(73, "INVERTRGN", "drawing", esIgnored, DoNothing),
    E(74, "PAINTRGN", "drawing", esPartial, DoPaintRgn),
    E(85, "POLYBEZIER16", "drawing", esFull, DoPolyBezier16),
    E(86, "POLYGON16", "drawing", esFull, DoPolygon16),
    E(87, "POLYLINE16", "drawing", esFull, DoPolyline16),
    E(88, "POLYBEZIERTO16", "drawing", esFull, DoPolyBezierTo16),
    E(89, "POLYLINETO16", "drawing", esFull, DoPolylineTo16),
    E(90, "POLYPOLYLINE16", "drawing", esFull, DoPolyPolyline16),
    E(91, "POLYPOLYGON16", "drawing", esFull, DoPolyPolygon16),
    E(92, "POLYDRAW16", "drawing", esFull, DoPolyDraw16),
    E(96, "POLYTEXTOUTA", "drawing", esIgnored, DoNothing),
    E(97, "POLYTEXTOUTW", "drawing", esIgnored, DoNothing),
    E(118, "GRADIENTFILL", "drawing", esPartial, DoGradientFill),
    // text (pdfWMFTextRecords.cpp) and bitmaps (pdfWMFBitmapRecords.cpp)
    E(83, "EXTTEXTOUTA", "drawing", esFull, DoExtTextOutA),
    E(84, "EXTTEXTOUTW", "drawing", esFull, DoExtTextOutW),
    E(108, "SMALLTEXTOUT", "drawing", esFull, DoSmallTextOut),
    E(76, "BITBLT", "bitmap", esFull, DoBitBlt),
    E(77, "STRETCHBLT", "bitmap", esFull, DoStretchBlt),
    E(78, "MASKBLT", "bitmap", esFull, DoMaskBlt),
    E(79, "PLGBLT", "bitmap", esIgnored, DoNothing),
    E(80, "SETDIBITSTODEVICE", "bitmap", esFull, DoSetDIBitsToDevice),
    E(81, "STRETCHDIBITS", "bitmap", esFull, DoStretchDIBits),
    E(114, "ALPHABLEND", "bitmap", esPartial, DoAlphaBlend),
    E(116, "TRANSPARENTBLT", "bitmap", esFull, DoTransparentBlt),
    // path bracket
    E(59, "BEGINPATH", "path bracket", esFull, DoBeginPath),
    E(60, "ENDPATH", "path bracket", esFull, DoEndPath),
    E(61, "CLOSEFIGURE", "path bracket", esFull, DoCloseFigure),
    E(62, "FILLPATH", "path bracket", esFull, DoFillPath),
    E(63, "STROKEANDFILLPATH", "path bracket", esFull, DoStrokeAndFillPath),
    E(64, "STROKEPATH", "path bracket", esFull, DoStrokePath),
    E(65, "FLATTENPATH", "path bracket", esPartial, DoFlattenPath),
    E(66, "WIDENPATH", "path bracket", esPartial, DoWidenPath),
    E(68, "ABORTPATH", "path bracket", esFull, DoAbortPath),
    // clipping
    E(26, "OFFSETCLIPRGN", "clipping", esIgnored, DoOffsetClipRgn),
    E(28, "SETMETARGN", "clipping", esFull, DoSetMetaRgn),
    E(29, "EXCLUDECLIPRECT", "clipping", esFull, DoExcludeClipRect),
    E(30, "INTERSECTCLIPRECT", "clipping", esFull, DoIntersectClipRect),
    E(67, "SELECTCLIPPATH", "clipping", esFull, DoSelectClipPath),
    E(75, "EXTSELECTCLIPRGN", "clipping", esPartial, DoExtSelectClipRgn),
    // object creation
    E(38, "CREATEPEN", "object creation", esFull, DoCreatePen),
    E(39, "CREATEBRUSHINDIRECT", "object creation", esFull, DoCreateBrushIndirect),
    E(49, "CREATEPALETTE", "object creation", esPartial, DoCreatePalette),
    E(82, "EXTCREATEFONTINDIRECTW", "object creation", esPartial, DoExtCreateFontIndirectW),
    E(93, "CREATEMONOBRUSH", "object creation", esPartial, DoCreatePatternBrush),
    E(94, "CREATEDIBPATTERNBRUSHPT", "object creation", esPartial, DoCreatePatternBrush),
    E(95, "EXTCREATEPEN", "object creation", esFull, DoExtCreatePen),
    E(99, "CREATECOLORSPACE", "object creation", esIgnored, DoNothing),
    E(122, "CREATECOLORSPACEW", "object creation", esIgnored, DoNothing),
    // object manipulation
    E(37, "SELECTOBJECT", "object manipulation", esFull, DoSelectObject),
    E(40, "DELETEOBJECT", "object manipulation", esFull, DoDeleteObject),
    E(48, "SELECTPALETTE", "object manipulation", esFull, DoSelectPalette),
    E(50, "SETPALETTEENTRIES", "object manipulation", esIgnored, DoNothing),
    E(51, "RESIZEPALETTE", "object manipulation", esIgnored, DoNothing),
    E(111, "COLORCORRECTPALETTE", "object manipulation", esIgnored, DoNothing),
    E(100, "SETCOLORSPACE", "object manipulation", esIgnored, DoNothing),
    E(101, "DELETECOLORSPACE", "object manipulation", esIgnored, DoNothing),
    // state
    E(9, "SETWINDOWEXTEX", "state", esFull, DoSetWindowExtEx),
    E(10, "SETWINDOWORGEX", "state", esFull, DoSetWindowOrgEx),
    E(11, "SETVIEWPORTEXTEX", "state", esFull, DoSetViewportExtEx),
    E(12, "SETVIEWPORTORGEX", "state", esFull, DoSetViewportOrgEx),
    E(13, "SETBRUSHORGEX", "state", esFull, DoSetBrushOrgEx),
    E(16, "SETMAPPERFLAGS", "state", esIgnored, DoNothing),
    E(17, "SETMAPMODE", "state", esFull, DoSetMapMode),
    E(18, "SETBKMODE", "state", esFull, DoSetBkMode),
    E(19, "SETPOLYFILLMODE", "state", esFull, DoSetPolyFillMode),
    E(20, "SETROP2", "state", esPartial, DoSetROP2),
    E(21, "SETSTRETCHBLTMODE", "state", esFull, DoSetStretchBltMode),
    E(22, "SETTEXTALIGN", "state", esFull, DoSetTextAlign),
    E(23, "SETCOLORADJUSTMENT", "state", esIgnored, DoNothing),
    E(24, "SETTEXTCOLOR", "state", esFull, DoSetTextColor),
    E(25, "SETBKCOLOR", "state", esFull, DoSetBkColor),
    E(27, "MOVETOEX", "state", esFull, DoMoveToEx),
    E(31, "SCALEVIEWPORTEXTEX", "state", esFull, DoScaleViewportExtEx),
    E(32, "SCALEWINDOWEXTEX", "state", esFull, DoScaleWindowExtEx),
    E(33, "SAVEDC", "state", esFull, DoSaveDC),
    E(34, "RESTOREDC", "state", esFull, DoRestoreDC),
    E(52, "REALIZEPALETTE", "state", esIgnored, DoNothing),
    E(57, "SETARCDIRECTION", "state", esFull, DoSetArcDirection),
    E(58, "SETMITERLIMIT", "state", esIgnored, DoNothing),
    E(98, "SETICMMODE", "state", esIgnored, DoNothing),
    E(104, "PIXELFORMAT", "state", esIgnored, DoNothing),
    E(109, "FORCEUFIMAPPING", "state", esIgnored, DoNothing),
    E(112, "SETICMPROFILEA", "state", esIgnored, DoNothing),
    E(113, "SETICMPROFILEW", "state", esIgnored, DoNothing),
    E(115, "SETLAYOUT", "state", esIgnored, DoNothing),
    E(119, "SETLINKEDUFIS", "state", esIgnored, DoNothing),
    E(120, "SETTEXTJUSTIFICATION", "state", esIgnored, DoNothing),
    E(121, "COLORMATCHTOTARGETW", "state", esIgnored, DoNothing),
    // transform
    E(35, "SETWORLDTRANSFORM", "transform", esFull, DoSetWorldTransform),
    E(36, "MODIFYWORLDTRANSFORM", "transform", esFull, DoModifyWorldTransform),
    // comment, escape, OpenGL
    E(70, "COMMENT", "comment", esIgnored, DoNothing),
    E(105, "DRAWESCAPE", "escape", esIgnored, DoNothing),
    E(106, "EXTESCAPE", "escape", esIgnored, DoNothing),
    E(110, "NAMEDESCAPE", "escape", esIgnored, DoNothing),
    E(102, "GLSRECORD", "OpenGL", esIgnored, DoNothing),
    E(103, "GLSBOUNDEDRECORD", "OpenGL", esIgnored, DoNothing),
};
#undef E

// Unknown types and types of 128 or more give nullptr. For example, 122 finds CREATECOLORSPACEW
// and 200 finds nothing.
const TEMWParser::TEntry* TEMWParser::FindEntry(uint32_t type) {
  // Record types are small numbers: one lookup table, built once.
  static const auto index = [] {
    // The static local is built on the first call only. A kEntries type at or above 128 would
    // index past this vector.
    std::vector<const TEntry*> table(128, nullptr);
    for (const TEntry& entry : kEntries) table[entry.Type] = &entry;
    return table;
  }();
  return type < index.size() ? index[type] : nullptr;
}

// An unknown type gives the default info: a null name, a null category and esIgnored.
TEMFRecordInfo EMFRecordInfo(uint32_t type) {
  const TEMWParser::TEntry* entry = TEMWParser::FindEntry(type);
  if (entry == nullptr) return {};
  return {entry->Name, entry->Category, entry->Support};
}

// Points are row vectors, (x, y) to (x·M11 + y·M21 + Dx, x·M12 + y·M22 + Dy). For example, with a
// moving Dx by 10 and b scaling M11 by 2, r.Dx = 10·2 = 20, so x = 0 lands on 20.
TXForm MultiplyTransform(const TXForm& a, const TXForm& b) {
  TXForm r;
  r.M11 = a.M11 * b.M11 + a.M12 * b.M21;
  r.M12 = a.M11 * b.M12 + a.M12 * b.M22;
  r.M21 = a.M21 * b.M11 + a.M22 * b.M21;
  r.M22 = a.M21 * b.M12 + a.M22 * b.M22;
  r.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
  r.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
  return r;
}

// ---------------------------------------------------------------- life cycle

TEMWParser::TEMWParser(TPDFPage* page) : FPage(page), FState(std::make_unique<TState>()) {
  // The scale turns reference-device pixels into page user units. For example, a document
  // resolution of 72 and 96 pixels per inch give 0.75.
  const TDeviceContext& dc = page->Document()->ReferenceDC();
  FDeviceScaleX = static_cast<Extended>(page->Document()->Resolution()) / dc.GetDeviceCaps(LOGPIXELSX);
  FDeviceScaleY = static_cast<Extended>(page->Document()->Resolution()) / dc.GetDeviceCaps(LOGPIXELSY);
}

TEMWParser::~TEMWParser() = default;

// Only the metafile's bytes are used. They are copied and the copy is kept by LoadFromBytes.
void TEMWParser::LoadMetafile(const TMetafile& metafile) { LoadFromBytes(metafile.Bytes()); }

// The reader only views memory, so the bytes are moved into FBytes first and the reader is built
// over that member copy. A load that replaces an earlier one replaces both the bytes and the
// reader.
void TEMWParser::LoadFromBytes(std::string bytes) {
  FBytes = std::move(bytes);
  FReader = std::make_unique<TEMFReader>(FBytes);
}

// Every sizing and play call goes through here, so each of them raises when nothing was loaded.
const TEMFHeader& TEMWParser::Header() const {
  if (!FReader) throw EEMFError("no metafile loaded");
  return FReader->Header();
}

// Only the right and bottom bounds are used, scaled and rounded, plus one for the inclusive edge.
// For example, Right 199 at scale 0.75 gives 149.25, which becomes 149, plus 1 makes 150.
void TEMWParser::GetMetafileSize(int& width, int& height) const {
  const TEMFHeader& h = Header();
  width = static_cast<int>(std::nearbyint(static_cast<double>(h.Bounds.Right * FDeviceScaleX))) + 1;
  height = static_cast<int>(std::nearbyint(static_cast<double>(h.Bounds.Bottom * FDeviceScaleY))) + 1;
}

namespace {
// Device pixels per 0.01 mm of the metafile's reference device.
void PixelsPerHundredthMm(const TEMFHeader& h, Extended& sx, Extended& sy) {
  // The default is 96 pixels per inch, which is 96 per 2540 hundredths of a millimetre.
  // Millimetres win over micrometres on each axis separately. For example, Device.CX 1920 and
  // Millimeters.CX 508 give 1920 / 50800, about 0.0378. Micrometers.CX 508000 / 10 gives the same
  // 50800 hundredths.
  sx = sy = 96.0L / 2540.0L;
  if (h.Device.CX > 0 && h.Millimeters.CX > 0)
    sx = static_cast<Extended>(h.Device.CX) / (h.Millimeters.CX * 100.0L);
  else if (h.Device.CX > 0 && h.Micrometers.CX > 0)
    sx = static_cast<Extended>(h.Device.CX) / (h.Micrometers.CX / 10.0L);
  if (h.Device.CY > 0 && h.Millimeters.CY > 0)
    sy = static_cast<Extended>(h.Device.CY) / (h.Millimeters.CY * 100.0L);
  else if (h.Device.CY > 0 && h.Micrometers.CY > 0)
    sy = static_cast<Extended>(h.Device.CY) / (h.Micrometers.CY / 10.0L);
}

// The frame in device pixels; the bounds when the frame is empty.
bool FramePixels(const TEMFHeader& h, Extended& left, Extended& top, Extended& right, Extended& bottom) {
  // For example, a frame of 0..2540 at 96 dpi becomes 0..96 pixels. A frame under one pixel wide
  // or high falls back to the bounds, with one added to right and bottom because they are
  // inclusive. The result is false only when both are empty.
  Extended sx, sy;
  PixelsPerHundredthMm(h, sx, sy);
  left = h.Frame.Left * sx;
  top = h.Frame.Top * sy;
  right = h.Frame.Right * sx;
  bottom = h.Frame.Bottom * sy;
  if (right - left >= 1 && bottom - top >= 1) return true;
  left = h.Bounds.Left;
  top = h.Bounds.Top;
  right = static_cast<Extended>(h.Bounds.Right) + 1;
  bottom = static_cast<Extended>(h.Bounds.Bottom) + 1;
  return right - left >= 1 && bottom - top >= 1;
}
} // namespace

// This replaces the scale set in the constructor, so the frame's width and height fill the given
// rectangle and the frame's top-left lands on (x, y). For example, a frame of 0..96 pixels and a
// width of 72 give a scale of 0.75 and FOffsetX = x.
void TEMWParser::SetTargetRect(Extended x, Extended y, Extended width, Extended height) {
  Extended left, top, right, bottom;
  if (!FramePixels(Header(), left, top, right, bottom)) throw EEMFError("the picture is empty");
  FDeviceScaleX = width / (right - left);
  FDeviceScaleY = height / (bottom - top);
  FOffsetX = x - left * FDeviceScaleX;
  FOffsetY = y - top * FDeviceScaleY;
}

// This needs no parser or page, only its own reader over the bytes.
TEMFSizePoints EMFFrameSize(const std::string& bytes) {
  TEMFReader reader(bytes);
  const TEMFHeader& h = reader.Header();
  Extended left, top, right, bottom;
  // When the bounds stand in for the frame, they are still converted with the header's device
  // resolution below.
  if (!FramePixels(h, left, top, right, bottom)) throw EEMFError("the picture is empty");
  Extended sx, sy;
  // For example, 96 pixels at 96 dpi are 2540 hundredths of a millimetre, and 2540 · 72 / 2540 =
  // 72 points.
  PixelsPerHundredthMm(h, sx, sy);
  // pixels -> 0.01 mm -> points
  return {(right - left) / sx * 72.0L / 2540.0L, (bottom - top) / sy * 72.0L / 2540.0L};
}

// This gives a default drawing state and an empty save stack, with the position at 0,0 and no open
// path or clip. FEmitted goes back to its sentinels, so the first stroke and fill always reach the
// page. The matrix is then rebuilt from the fresh state.
void TEMWParser::ResetState() {
  *FState = TState();
  FSaved.clear();
  FPosX = FPosY = 0;
  FInPath = false;
  FClipActive = false;
  FEmitted = TEmitted();
  FEmittedStack.clear();
  UpdateMatrix();
}

// FRecordCount and FSkippedCount are not reset here, so calling Execute again adds to them.
void TEMWParser::Execute() {
  if (!FReader) throw EEMFError("no metafile loaded");
  // The header's handle count sizes the object table, but a huge count only
  // grows the table as records use its slots.
  FHandleCount = FReader->Header().Handles;
  FObjects.clear();
  // The cap of 256 keeps a huge handle count from reserving memory up front.
  FObjects.reserve(std::min<uint32_t>(FHandleCount, 256));
  ResetState();
  // The whole play is one saved level, so that nothing it sets or clips
  // leaks into what the page draws afterwards.
  SaveLevel();
  // Round cap and join are set on the page and recorded in FEmitted, so EnsureStroke sends them
  // again only when a pen needs other values.
  FPage->SetLineCap(1);
  FPage->SetLineJoin(1);
  FEmitted.Cap = FEmitted.Join = 1;
  TEMFRecord record;
  while (FReader->Next(record)) {
    ++FRecordCount;
    PlayRecord(record);
  }
  // A clip level opened by ApplyClip sits on top of the outer level, so it is popped first.
  if (FClipActive) RestoreLevel();
  FClipActive = false;
  // This closes the outer level opened before the loop.
  RestoreLevel();
  // Text drawn on the page afterwards is placed by its top again.
  FPage->BaselineOrigin(false);
  FObjects.clear();
  FSaved.clear();
}

// Unknown types are skipped without being counted.
void TEMWParser::PlayRecord(const TEMFRecord& record) {
  const TEntry* entry = FindEntry(record.Type);
  if (entry == nullptr) return;
  // Each record in its own guard: a damaged record is skipped, the play goes
  // on.
  try {
    (this->*(entry->Handler))(record);
  } catch (const std::exception&) {
    // Only exceptions derived from std::exception are caught and counted here. Any other exception
    // leaves Execute.
    ++FSkippedCount;
  }
}

// This is the handler for the header, the EOF record and every esIgnored type.
void TEMWParser::DoNothing(const TEMFRecord&) {}

// ---------------------------------------------------------------- mapping

void TEMWParser::UpdateMatrix() {
  // Non-text modes scale by viewport extent over window extent. For example, window ext 1000,
  // viewport ext 500, window org 100 and viewport org 0 give sx = 0.5 and ox = −50, so logical 100
  // maps to 0.
  FFontDirty = true; // the font's size follows the mapping
  const TState& s = *FState;
  Extended sx = 1, sy = 1, ox = 0, oy = 0;
  if (s.MapMode == MM_TEXT) {
    // One logical unit is one pixel; the window origin maps onto the
    // viewport origin as in every map mode.
    ox = s.ViewportOrgX - s.WindowOrgX;
    oy = s.ViewportOrgY - s.WindowOrgY;
  } else {
    sx = s.ViewportExtX / s.WindowExtX;
    sy = s.ViewportExtY / s.WindowExtY;
    if (s.MapMode == MM_ISOTROPIC) {
      // Equal units on both axes: the smaller scale wins, signs stay.
      const Extended m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
    ox = s.ViewportOrgX - s.WindowOrgX * sx;
    oy = s.ViewportOrgY - s.WindowOrgY * sy;
  }
  const TXForm& w = s.Transform;
  // The world transform comes first and the page mapping second, as in MultiplyTransform(world,
  // mapping).
  FA = static_cast<double>(w.M11 * sx);
  FB = static_cast<double>(w.M12 * sy);
  FC = static_cast<double>(w.M21 * sx);
  FD = static_cast<double>(w.M22 * sy);
  FE = static_cast<double>(w.Dx * sx + ox);
  FF = static_cast<double>(w.Dy * sy + oy);
}

// FA..FF take logical units to device pixels. The device scale and offset then take pixels to page
// user units.
TEMWParser::TPt TEMWParser::Map(Extended x, Extended y) const {
  return {(FA * x + FC * y + FE) * FDeviceScaleX + FOffsetX, (FB * x + FD * y + FF) * FDeviceScaleY + FOffsetY};
}

// These are for values that are already in device pixels, such as clip or bitmap coordinates, and
// skip the logical matrix.
Extended TEMWParser::DeviceX(Extended v) const { return v * FDeviceScaleX + FOffsetX; }
Extended TEMWParser::DeviceY(Extended v) const { return v * FDeviceScaleY + FOffsetY; }

bool TEMWParser::AxisAligned() const { return FB == 0 && FC == 0; }

// This is the square root of the absolute determinant, the geometric mean of the two axis scales.
// For example, FA = 2 and FD = 0.5 give 1.
Extended TEMWParser::LengthScale() const { return std::sqrt(std::fabs(FA * FD - FB * FC)); }

uint32_t TEMWParser::ResolveColor(uint32_t color) const {
  // The 20 static colours of the default palette (COLORREF order).
  static const uint32_t kPalette[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                        0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                        0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  // A top byte of 1 marks a palette index, and its low 16 bits modulo 20 pick the entry. For
  // example, 0x01000017 gives 23 % 20, which is entry 3. Any other colour has its top byte
  // dropped.
  if ((color >> 24) == 1) return kPalette[(color & 0xFFFF) % 20];
  return color & 0xFFFFFF;
}

// ---------------------------------------------------------------- painting
// state

namespace {
// In COLORREF order, red is the low byte and blue is bits 16 to 23. For example, 0x0000FF gives
// red 1 with green and blue 0.
Extended Red(uint32_t c) { return (c & 0xFF) / 255.0L; }
Extended Green(uint32_t c) { return ((c >> 8) & 0xFF) / 255.0L; }
Extended Blue(uint32_t c) { return ((c >> 16) & 0xFF) / 255.0L; }
} // namespace

// A null pen or brush, or the R2_NOP mode, draws nothing. The shape may still be built, for paths
// or clipping.
bool TEMWParser::StrokeVisible() const { return FState->Pen.Style != PS_NULL && FState->ROP2 != R2_NOP; }

bool TEMWParser::FillVisible() const { return FState->Brush.Style != BS_NULL && FState->ROP2 != R2_NOP; }

void TEMWParser::EnsureStroke() {
  const TState& s = *FState;
  const TPen& pen = s.Pen;
  uint32_t color = ResolveColor(pen.Color);
  // R2_BLACK and R2_NOT both stroke in black, and R2_WHITE strokes in white. Every other mode
  // keeps the pen's colour.
  if (s.ROP2 == R2_BLACK || s.ROP2 == R2_NOT) color = 0;
  if (s.ROP2 == R2_WHITE) color = 0xFFFFFF;
  if (color != FEmitted.StrokeColor) {
    FPage->SetStrokeColor(Red(color), Green(color), Blue(color));
    FEmitted.StrokeColor = color;
  }
  // A cosmetic pen draws the thinnest line the output device can show, which
  // is PDF's line width 0; other pens are as wide as their logical width.
  const Extended pixels = pen.Cosmetic ? 0 : pen.Width * LengthScale();
  // Only the X device scale is applied to the width.
  const Extended width = pixels * FDeviceScaleX;
  if (width != FEmitted.LineWidth) {
    FPage->SetLineWidth(width);
    FEmitted.LineWidth = width;
  }
  // Dashes in device pixels for thin pens, in pen widths for geometric ones.
  std::vector<Extended> pattern;
  // Geometric pens with a nonzero width measure dashes in pen widths. Every other pen measures
  // them in single device pixels.
  const Extended unit = pen.Geometric && pixels > 0 ? pixels : 1;
  switch (pen.Style) {
  case PS_DASH: pattern = pen.Geometric ? std::vector<Extended>{3, 1} : std::vector<Extended>{18, 6}; break;
  case PS_DOT: pattern = pen.Geometric ? std::vector<Extended>{1, 1} : std::vector<Extended>{3, 3}; break;
  case PS_DASHDOT:
    pattern = pen.Geometric ? std::vector<Extended>{3, 1, 1, 1} : std::vector<Extended>{9, 6, 3, 6};
    break;
  case PS_DASHDOTDOT:
    pattern = pen.Geometric ? std::vector<Extended>{3, 1, 1, 1, 1, 1} : std::vector<Extended>{9, 3, 3, 3, 3, 3};
    break;
  case PS_ALTERNATE: pattern = {1, 1}; break;
  case PS_USERSTYLE:
    // User-style lengths are logical. They become pixels through LengthScale and are divided by
    // the unit, so the multiplication below gives pixels back.
    for (Extended v : pen.UserStyle) pattern.push_back(v * LengthScale() / unit);
    break;
  default: break;
  }
  std::string dash = "[]";
  if (!pattern.empty()) {
    dash = "[";
    for (std::size_t i = 0; i < pattern.size(); ++i)
      dash += (i ? " " : "") + FormatNumber(pattern[i] * unit * FDeviceScaleX / (FPage->Resolution() / 72.0L));
    dash += "]";
  }
  // The dash phase is always 0, and a solid pen gives "[] 0". The "?" sentinel in FEmitted never
  // matches, so the first stroke always sends its dash.
  dash += " 0";
  if (dash != FEmitted.Dash) {
    FPage->AppendLine(dash + " d");
    FEmitted.Dash = dash;
  }
  // Non-geometric pens always use cap 1 and join 1, the values set at the start of Execute.
  const int cap = pen.Geometric ? pen.Cap : 1, join = pen.Geometric ? pen.Join : 1;
  if (cap != FEmitted.Cap) {
    FPage->SetLineCap(static_cast<uint8_t>(cap));
    FEmitted.Cap = cap;
  }
  if (join != FEmitted.Join) {
    FPage->SetLineJoin(static_cast<uint8_t>(join));
    FEmitted.Join = join;
  }
}

// The sentinel 0xFFFFFFFF never equals a resolved 24-bit colour, so the first fill after a reset
// always goes out.
void TEMWParser::EmitFillColor(uint32_t color) {
  if (color == FEmitted.FillColor) return;
  FPage->SetFillColor(Red(color), Green(color), Blue(color));
  FEmitted.FillColor = color;
}

void TEMWParser::EnsureFill(uint32_t color) {
  // The same raster-operation rules as for the stroke apply to the fill colour.
  const uint32_t rop = FState->ROP2;
  color = ResolveColor(color);
  if (rop == R2_BLACK || rop == R2_NOT) color = 0;
  if (rop == R2_WHITE) color = 0xFFFFFF;
  EmitFillColor(color);
}

void TEMWParser::SaveLevel() {
  // A PDF restore brings back the page's earlier colours and widths, so a copy of FEmitted is
  // pushed with each save and popped with each restore.
  FPage->SaveState();
  FEmittedStack.push_back(FEmitted);
}

void TEMWParser::RestoreLevel() {
  // Without a matching SaveLevel, a restore does nothing, so a stray restore never pops a page
  // state this parser did not push.
  if (FEmittedStack.empty()) return;
  FPage->RestoreState();
  FEmitted = FEmittedStack.back();
  FEmittedStack.pop_back();
}

// The clip in force is the meta clip and the clip of the state together;
// PDF intersects the successive clip paths of one level.
void TEMWParser::ApplyClip() {
  // PDF can only narrow the clip within a level. To change it, the clip level is dropped and a
  // fresh one is opened.
  if (FClipActive) RestoreLevel();
  FClipActive = false;
  if (FState->Clip.empty() && FState->MetaClip.empty()) return;
  SaveLevel();
  FClipActive = true;
  // The meta clip parts go first, then the state's parts. Each part writes its path lines, then W
  // or W* to intersect, then n to end the path without painting.
  for (const auto* parts : {&FState->MetaClip, &FState->Clip})
    for (const TClipPart& part : *parts) {
      for (const std::string& line : part.Lines) FPage->AppendLine(line);
      FPage->AppendLine(part.EvenOdd ? "W*" : "W");
      FPage->AppendLine("n");
    }
}

// ---------------------------------------------------------------- playing
// files

void PlayEnhMetafile(TPDFPage& page, const std::string& bytes, Extended x, Extended y, Extended width,
                     Extended height) {
  // The order is fixed: the bytes must be loaded before SetTargetRect reads the header, and
  // Execute runs last. Any EEMFError from loading or from an empty picture leaves this function.
  TEMWParser parser(&page);
  parser.LoadFromBytes(bytes);
  parser.SetTargetRect(x, y, width, height);
  parser.Execute();
}

void PlayEnhMetafileFile(TPDFPage& page, const std::string& fileName, Extended x, Extended y, Extended width,
                         Extended height) {
  std::string bytes;
  {
    // The stream lives in its own block, so the file closes before the records are played. The
    // whole file is read into memory.
    TFileStream file(fileName, fmOpenRead);
    const int64_t size = file.Size();
    bytes.resize(static_cast<std::size_t>(size));
    file.ReadBuffer(bytes.data(), bytes.size());
  }
  PlayEnhMetafile(page, bytes, x, y, width, height);
}

} // namespace velmora
