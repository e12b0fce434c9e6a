#pragma once
// The metafile player: plays the records of an enhanced metafile onto a page
// as PDF operators. It keeps the drawing state of a device context itself (a
// stack of state snapshots for SAVEDC and RESTOREDC) instead of asking a
// graphics system, and maps the metafile's coordinates onto page user units.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/emf/EMFReader.h"

namespace velmora {

class TPDFPage;
class TMetafile;

using Extended = long double;

// How fully the player supports one record type.
enum TEMFSupport : uint8_t { esIgnored, esPartial, esFull };

struct TEMFRecordInfo {
  const char* Name = nullptr; // "POLYGON16" (nullptr for an unknown type)
  const char* Category = nullptr;
  TEMFSupport Support = esIgnored;
};

// Name, category and support of a record type (for listings and tests).
TEMFRecordInfo EMFRecordInfo(uint32_t type);

struct TXForm {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  bool operator==(const TXForm&) const = default;
};

// a then b: a point goes through a first.
TXForm MultiplyTransform(const TXForm& a, const TXForm& b);

class TEMWParser {
public:
  explicit TEMWParser(TPDFPage* page);
  ~TEMWParser();
  TEMWParser(const TEMWParser&) = delete;
  TEMWParser& operator=(const TEMWParser&) = delete;

  // The canvas's metafile, recorded at the reference context's resolution;
  // device pixels map to user units at the document's Resolution.
  void LoadMetafile(const TMetafile& metafile);
  // A metafile file's bytes (kept by the parser). Raises EEMFError when they
  // do not start with a sound header.
  void LoadFromBytes(std::string bytes);
  const TEMFHeader& Header() const;
  // Width and height in user units that the canvas mapping gives (the
  // header's bounds right and bottom, plus one).
  void GetMetafileSize(int& width, int& height) const;
  // Maps the file's frame onto a rectangle of the page (user units) instead.
  void SetTargetRect(Extended x, Extended y, Extended width, Extended height);
  // Plays every record once. A record that fails is skipped.
  void Execute();

  int RecordCount() const { return FRecordCount; }
  int SkippedCount() const { return FSkippedCount; }

  struct TState;
  struct TPen;
  struct TBrush;
  struct TObject;
  struct TClipPart;
  struct TLogFont;
  struct TFaceInfo;

private:
  using THandler = void (TEMWParser::*)(const TEMFRecord&);
  struct TEntry {
    uint32_t Type;
    const char* Name;
    const char* Category;
    TEMFSupport Support;
    THandler Handler;
  };
  static const TEntry kEntries[];
  static const TEntry* FindEntry(uint32_t type);
  friend TEMFRecordInfo EMFRecordInfo(uint32_t type);

  void ResetState();
  void PlayRecord(const TEMFRecord& record);
  void UpdateMatrix();

  // ---- mapping
  struct TPt {
    Extended X, Y;
  };
  TPt Map(Extended x, Extended y) const;
  Extended DeviceX(Extended v) const;
  Extended DeviceY(Extended v) const;
  bool AxisAligned() const;
  Extended LengthScale() const; // logical length to device pixels
  uint32_t ResolveColor(uint32_t color) const;

  // ---- painting
  enum TPaint { pkOutline, pkFilled, pkBox };
  void BeginShape(TPaint kind);
  void EndShape(TPaint kind, bool closeFigure = false);
  bool StrokeVisible() const;
  bool FillVisible() const;
  void EnsureStroke();
  void EnsureFill(uint32_t color);
  void EmitFillColor(uint32_t color);
  void PaintHatch(std::size_t pathStart, bool evenOdd);
  void SaveLevel();
  void RestoreLevel();
  void ApplyClip();
  void PathMoveTo(Extended x, Extended y);
  void PathLineTo(Extended x, Extended y);
  void PathCurveTo(const TPt& a, const TPt& b, const TPt& c);
  void LogicalArc(Extended left, Extended top, Extended right, Extended bottom, Extended start, Extended sweep,
                  bool moveFirst);
  void BoxPath(const TRectL& box);
  TPt ArcPath(const TRectL& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool counterClockwise, bool moveFirst);
  void PolyPoints(const TEMFRecord& r, bool sixteen, uint64_t countOffset, uint64_t& count, uint64_t& first) const;
  int32_t PointX(const TEMFRecord& r, bool sixteen, uint64_t first, uint64_t i) const;
  int32_t PointY(const TEMFRecord& r, bool sixteen, uint64_t first, uint64_t i) const;
  void DoPoly(const TEMFRecord& r, bool sixteen, int kind);
  void DoPolyPoly(const TEMFRecord& r, bool sixteen, bool polygon);
  void DoPolyDraw(const TEMFRecord& r, bool sixteen);
  void RegionRects(const TEMFView& data, uint64_t offset, uint64_t length, std::vector<TRectL>& rects) const;
  TObject* Slot(uint32_t index, bool create);
  bool BrushByIndex(uint32_t index, TBrush& brush);
  std::vector<std::string> RectLines(Extended x1, Extended y1, Extended x2, Extended y2);
  std::vector<std::string> LogicalRectLines(const TRectL& rect);
  void CapturePath();
  void CombineClip(TClipPart part, uint32_t mode);
  void FillRects(const std::vector<TRectL>& rects, uint32_t color);

  // ---- handlers, by record category
  // drawing
  void DoPolyBezier(const TEMFRecord& r);
  void DoPolygon(const TEMFRecord& r);
  void DoPolyline(const TEMFRecord& r);
  void DoPolyBezierTo(const TEMFRecord& r);
  void DoPolylineTo(const TEMFRecord& r);
  void DoPolyPolyline(const TEMFRecord& r);
  void DoPolyPolygon(const TEMFRecord& r);
  void DoPolyBezier16(const TEMFRecord& r);
  void DoPolygon16(const TEMFRecord& r);
  void DoPolyline16(const TEMFRecord& r);
  void DoPolyBezierTo16(const TEMFRecord& r);
  void DoPolylineTo16(const TEMFRecord& r);
  void DoPolyPolyline16(const TEMFRecord& r);
  void DoPolyPolygon16(const TEMFRecord& r);
  void DoPolyDraw(const TEMFRecord& r);
  void DoPolyDraw16(const TEMFRecord& r);
  void DoSetPixelV(const TEMFRecord& r);
  void DoAngleArc(const TEMFRecord& r);
  void DoEllipse(const TEMFRecord& r);
  void DoRectangle(const TEMFRecord& r);
  void DoRoundRect(const TEMFRecord& r);
  void DoArc(const TEMFRecord& r);
  void DoChord(const TEMFRecord& r);
  void DoPie(const TEMFRecord& r);
  void DoLineTo(const TEMFRecord& r);
  void DoArcTo(const TEMFRecord& r);
  void DoFillRgn(const TEMFRecord& r);
  void DoFrameRgn(const TEMFRecord& r);
  void DoPaintRgn(const TEMFRecord& r);
  void DoGradientFill(const TEMFRecord& r);
  // path bracket
  void DoBeginPath(const TEMFRecord& r);
  void DoEndPath(const TEMFRecord& r);
  void DoCloseFigure(const TEMFRecord& r);
  void DoFillPath(const TEMFRecord& r);
  void DoStrokeAndFillPath(const TEMFRecord& r);
  void DoStrokePath(const TEMFRecord& r);
  void DoAbortPath(const TEMFRecord& r);
  void DoFlattenPath(const TEMFRecord& r);
  void DoWidenPath(const TEMFRecord& r);
  // state
  void DoMoveToEx(const TEMFRecord& r);
  void DoSetWindowExtEx(const TEMFRecord& r);
  void DoSetWindowOrgEx(const TEMFRecord& r);
  void DoSetViewportExtEx(const TEMFRecord& r);
  void DoSetViewportOrgEx(const TEMFRecord& r);
  void DoScaleViewportExtEx(const TEMFRecord& r);
  void DoScaleWindowExtEx(const TEMFRecord& r);
  void DoSetMapMode(const TEMFRecord& r);
  void DoSetBkMode(const TEMFRecord& r);
  void DoSetBkColor(const TEMFRecord& r);
  void DoSetTextColor(const TEMFRecord& r);
  void DoSetTextAlign(const TEMFRecord& r);
  void DoSetPolyFillMode(const TEMFRecord& r);
  void DoSetStretchBltMode(const TEMFRecord& r);
  void DoSetArcDirection(const TEMFRecord& r);
  void DoSetROP2(const TEMFRecord& r);
  void DoSetBrushOrgEx(const TEMFRecord& r);
  void DoSaveDC(const TEMFRecord& r);
  void DoRestoreDC(const TEMFRecord& r);
  // transform
  void DoSetWorldTransform(const TEMFRecord& r);
  void DoModifyWorldTransform(const TEMFRecord& r);
  // object creation
  void DoCreatePen(const TEMFRecord& r);
  void DoExtCreatePen(const TEMFRecord& r);
  void DoCreateBrushIndirect(const TEMFRecord& r);
  void DoCreatePatternBrush(const TEMFRecord& r);
  void DoExtCreateFontIndirectW(const TEMFRecord& r);
  void DoCreatePalette(const TEMFRecord& r);
  // object manipulation
  void DoSelectObject(const TEMFRecord& r);
  void DoDeleteObject(const TEMFRecord& r);
  void DoSelectPalette(const TEMFRecord& r);
  // clipping
  void DoIntersectClipRect(const TEMFRecord& r);
  void DoExcludeClipRect(const TEMFRecord& r);
  void DoExtSelectClipRgn(const TEMFRecord& r);
  void DoSelectClipPath(const TEMFRecord& r);
  void DoSetMetaRgn(const TEMFRecord& r);
  void DoOffsetClipRgn(const TEMFRecord& r);
  // bitmaps (pdfWMFBitmapRecords.cpp)
  struct TBlt;
  void DoBitBlt(const TEMFRecord& r);
  void DoStretchBlt(const TEMFRecord& r);
  void DoMaskBlt(const TEMFRecord& r);
  void DoSetDIBitsToDevice(const TEMFRecord& r);
  void DoStretchDIBits(const TEMFRecord& r);
  void DoAlphaBlend(const TEMFRecord& r);
  void DoTransparentBlt(const TEMFRecord& r);
  static TBlt BltDestination(const TEMFRecord& r);
  static void MapSource(const TEMFRecord& r, TBlt& b);
  void PlayBlt(const TBlt& blt);
  void FillDestination(const TBlt& blt);
  void PlaceImage(int index, Extended x0, Extended y0, Extended x1, Extended y1);
  // text
  void DoExtTextOutA(const TEMFRecord& r);
  void DoExtTextOutW(const TEMFRecord& r);
  void DoSmallTextOut(const TEMFRecord& r);
  static TLogFont ReadLogFont(const TEMFView& data, uint64_t offset);
  static TLogFont StockFont(uint32_t stock);
  void PlayText(const TEMFRecord& r, bool wide);
  void SelectCurrentFont(const std::u16string& text);
  const TFaceInfo& FaceInfo(const std::string& name, bool bold, bool italic);
  Extended FontEm() const; // em height of the current font, logical units
  Extended TextAngle() const;
  void DrawTextRun(const std::u16string& text, const std::vector<uint16_t>* glyphs,
                   const std::vector<int32_t>* dx, const TRectL* rect, uint32_t options, int32_t x, int32_t y);
  // ignored records
  void DoNothing(const TEMFRecord& r);

  TPDFPage* FPage;
  std::string FBytes;
  std::unique_ptr<TEMFReader> FReader;
  Extended FDeviceScaleX = 1, FDeviceScaleY = 1;
  Extended FOffsetX = 0, FOffsetY = 0;
  int FRecordCount = 0;
  int FSkippedCount = 0;

  std::unique_ptr<TState> FState;
  std::vector<TState> FSaved;
  std::vector<TObject> FObjects;
  uint32_t FHandleCount = 0;
  // logical to device pixels
  double FA = 1, FB = 0, FC = 0, FD = 1, FE = 0, FF = 0;

  int32_t FPosX = 0, FPosY = 0;
  bool FInPath = false;
  std::size_t FPathStart = 0;
  std::size_t FShapeStart = 0;
  // The path of the last bracket, ended on the page and kept for FILLPATH,
  // STROKEPATH, STROKEANDFILLPATH or SELECTCLIPPATH.
  std::vector<std::string> FPathLines;
  bool FHavePath = false;
  bool FClipActive = false;
  int FLevels = 0;
  // The page font must be chosen again before the next text.
  bool FFontDirty = true;
  std::vector<std::unique_ptr<TFaceInfo>> FFaces;
  const TFaceInfo* FCurrentFace = nullptr;
  std::string FFontFace; // the face the page is given
  uint8_t FFontStyle = 0;
  Extended FFontPoints = 12, FFontScaling = 100;

  // What was last sent to the page, so that state goes out only when needed.
  struct TEmitted {
    uint32_t StrokeColor = 0xFFFFFFFF;
    uint32_t FillColor = 0xFFFFFFFF;
    Extended LineWidth = -1;
    std::string Dash = "?";
    int Cap = -1, Join = -1;
  };
  TEmitted FEmitted;
  std::vector<TEmitted> FEmittedStack;
};

// Plays a metafile's bytes onto a page, its frame mapped onto the rectangle
// (user units). Raises EEMFError when the bytes are not an enhanced metafile.
void PlayEnhMetafile(TPDFPage& page, const std::string& bytes, Extended x, Extended y, Extended width, Extended height);
// The same for a file; raises EFileError when it cannot be read.
void PlayEnhMetafileFile(TPDFPage& page, const std::string& fileName, Extended x, Extended y, Extended width,
                         Extended height);

// The frame of a metafile in points (1/72 inch), from its header; when the
// frame is empty, the bounds at the header's device resolution.
struct TEMFSizePoints {
  Extended Width = 0, Height = 0;
};
TEMFSizePoints EMFFrameSize(const std::string& bytes);

} // namespace velmora
