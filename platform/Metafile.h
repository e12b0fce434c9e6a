#pragma once
// An enhanced metafile held in memory as EMF records, and the canvas that
// records drawing into it: each call becomes the record a Windows device
// context would write, with its bounds in device pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/Bitmap.h"
#include "platform/EMFWriter.h"

namespace velmora {

class TMetafile {
public:
  int Width() const { return FWidth; }   // device pixels
  int Height() const { return FHeight; } // device pixels
  void SetWidth(int value) { FWidth = value; }
  void SetHeight(int value) { FHeight = value; }
  bool Enhanced() const { return FEnhanced; }
  void SetEnhanced(bool value) { FEnhanced = value; }
  // The records between the header and the end-of-file record.
  const std::string& Records() const { return FWriter.Data(); }
  TEMFWriter& Writer() { return FWriter; }
  bool HasDrawing() const { return !FWriter.Data().empty(); }
  // Widens the bounds of the drawing (device pixels, inclusive).
  void AddBounds(int left, int top, int right, int bottom);
  // Object slots used so far, slot 0 included.
  void UseHandle(uint32_t index);
  // The whole file: a header (bounds of the drawing, frame of Width x Height
  // pixels at 96 dpi), the records and an end-of-file record.
  std::string Bytes() const;

private:
  int FWidth = 0;
  int FHeight = 0;
  bool FEnhanced = true;
  TEMFWriter FWriter;
  bool FHaveBounds = false;
  int FLeft = 0, FTop = 0, FRight = -1, FBottom = -1;
  uint32_t FHandles = 1;
};

struct TPoint {
  int X = 0, Y = 0;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A COLORREF: 0x00BBGGRR.
using TColor = uint32_t;

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle : uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

struct TCanvasPen {
  TColor Color = 0;
  int Width = 1;
  TPenStyle Style = psSolid;
  bool operator==(const TCanvasPen&) const = default;
};

struct TCanvasBrush {
  TColor Color = 0xFFFFFF;
  TBrushStyle Style = bsSolid;
  bool operator==(const TCanvasBrush&) const = default;
};

// The canvas font: a face name, a size in points, bold/italic/underline/
// strike-out (the page font styles' bits 1, 2, 4, 8), a colour and a Windows
// character set.
struct TCanvasFont {
  std::string Name = "Arial";
  int Size = 10;
  uint8_t Style = 0;
  TColor Color = 0;
  uint8_t Charset = 1; // DEFAULT_CHARSET
  bool operator==(const TCanvasFont&) const = default;
};

// Records drawing in logical units that are device pixels (MM_TEXT). The pen
// and brush are plain values: a call that draws with them first creates and
// selects a matching object when they changed, in the lowest free slot, and
// deletes the object it replaces.
class TMetafileCanvas {
public:
  TMetafileCanvas(TMetafile& metafile, const TDeviceContext* reference);
  ~TMetafileCanvas();
  TMetafileCanvas(const TMetafileCanvas&) = delete;
  TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;
  TMetafile& Metafile() { return FMetafile; }
  const TDeviceContext& Reference() const { return FReference; }

  TCanvasPen& Pen() { return FPen; }
  TCanvasBrush& Brush() { return FBrush; }
  TCanvasFont& Font() { return FFont; }
  TPoint PenPos() const { return FPenPos; }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Polygon(const std::vector<TPoint>& points);
  void Polyline(const std::vector<TPoint>& points);
  // 1 + 3n points: a start point and n curves of two control points and an end.
  void PolyBezier(const std::vector<TPoint>& points);
  // The rectangle (right and bottom excluded) in the brush, without outline.
  void FillRect(const TRect& rect);
  // A one-pixel frame inside the rectangle in the brush's colour.
  void FrameRect(const TRect& rect);
  // A bitmap with its top-left corner at (x, y), pixel for pixel, and a
  // bitmap stretched onto a rectangle (a reversed rectangle mirrors it); both
  // recorded as STRETCHDIBITS with SRCCOPY. An empty bitmap records nothing.
  void Draw(int x, int y, const TBitmap& bitmap);
  void StretchDraw(const TRect& rect, const TBitmap& bitmap);
  // Text (UTF-8) in the font, its top left corner at (x, y), recorded as
  // EXTTEXTOUTW with the advance of every character from the installed face
  // (the one the player will choose for the name). The background is
  // painted in the brush's colour unless the brush is clear.
  void TextOut(int x, int y, const std::string& text);
  // Limits later drawing to the rectangle (within the clip in force).
  void IntersectClipRect(int left, int top, int right, int bottom);
  // Removes the clip.
  void ResetClip();
  // Saves the drawing state (pen, brush, clip); returns the saved level (1, 2,
  // ...).
  int SaveDC();
  // Restores a level: a negative value counts back from the last save.
  void RestoreDC(int level = -1);

private:
  void RealizePen();
  void RealizeBrush();
  void RealizeFont();
  uint32_t NewSlot();
  void FreeSlot(uint32_t slot);
  bool Pinned(uint32_t slot) const;
  void SelectObject(uint32_t slot);
  void DeleteObject(uint32_t slot);
  void BoxRecord(uint32_t type, int x1, int y1, int x2, int y2);
  void ArcRecord(uint32_t type, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void PolyRecord(uint32_t type32, uint32_t type16, const std::vector<TPoint>& points);
  void RegionRecord(uint32_t type, const TRect& rect);
  void AddShapeBounds(int left, int top, int right, int bottom);

  struct TSaved {
    uint32_t PenSlot, BrushSlot;
    TCanvasPen RealPen;
    TCanvasBrush RealBrush;
    uint32_t FontSlot = 0;
    TCanvasFont RealFont;
    TColor TextColor = 0, BkColor = 0xFFFFFF;
    bool Opaque = true;
  };

  TMetafile& FMetafile;
  TDeviceContext FReference;
  TCanvasPen FPen;
  TCanvasBrush FBrush;
  // What the recorded device context has selected (slot 0: the stock default).
  TCanvasPen FRealPen;
  TCanvasBrush FRealBrush;
  uint32_t FPenSlot = 0, FBrushSlot = 0;
  TCanvasFont FFont;
  TCanvasFont FRealFont{"", 0, 0, 0, 0}; // nothing selected yet
  uint32_t FFontSlot = 0;
  // Text attributes of the recorded context (its defaults first).
  TColor FRealTextColor = 0;
  TColor FRealBkColor = 0xFFFFFF;
  bool FRealOpaque = true;
  std::vector<bool> FSlots{true};
  std::vector<TSaved> FSaved;
  TPoint FPenPos;
};

} // namespace velmora
