// The bitmap records: BITBLT, STRETCHBLT, MASKBLT, SETDIBITSTODEVICE,
// STRETCHDIBITS, ALPHABLEND and TRANSPARENTBLT. Each record's DIB is rebuilt
// as a bitmap and placed as an image on the destination rectangle.
//
// A PDF page has no destination pixels to combine with, so a raster
// operation is played against two backgrounds, white and black: a pixel that
// gives white on white and black on black leaves the destination alone and
// becomes transparent (a stencil mask on the image); every other pixel shows
// what the operation gives on white. That is exact for the operations real
// files use to draw through masks (SRCAND, SRCPAINT, the pattern-through-mask
// codes), and the usual white page is what the others meet. SRCINVERT is the
// exception: files use it in pairs around a SRCAND mask to draw a picture
// transparently, so it shows the source wherever the source is not black.
#include <algorithm>
#include <cmath>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/emf/pdfWMFState.h"
#include "pdf/page/pdfPage.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

namespace velmora {

namespace {

// Largest bitmap a record may make us build: 16 M pixels is a 48 MB 24-bit
// picture, far above what drawings carry and small enough that a damaged
// header cannot exhaust memory.
constexpr int64_t kMaxPixels = int64_t{1} << 24;

enum TBltKind : uint8_t { bkRop, bkAlpha, bkTransparent };

} // namespace

struct TEMWParser::TBlt {
  // Destination rectangle, logical units.
  Extended X = 0, Y = 0, CX = 0, CY = 0;
  TBltKind Kind = bkRop;
  uint32_t Rop = SRCCOPY; // raster operation, blend function or transparent colour
  bool HasSource = false;
  TEMFView Info, Bits;
  // Source rectangle in pixels of the DIB from its top-left corner; when
  // SizeFromDestination, the size is the destination's size in device pixels.
  Extended SX = 0, SY = 0, SW = 0, SH = 0;
  bool SizeFromDestination = false;
  // SETDIBITSTODEVICE: the record carries scan lines First .. First+Count-1.
  bool ScanLines = false;
  int64_t First = 0, Count = 0;
  // STRETCHDIBITS and SETDIBITSTODEVICE count the source rectangle from the
  // bottom of a bottom-up DIB.
  bool BottomUpOrigin = false;
  // MASKBLT: a 1-bit mask choosing the foreground (1) or background (0) operation.
  bool HasMask = false;
  TEMFView MaskInfo, MaskBits;
  int64_t MaskX = 0, MaskY = 0;
};

namespace {

// The DIB of a record: BITMAPINFO and bits at offsets given by four 32-bit
// fields at 'at'. Every offset and size is checked against the record in
// 64-bit arithmetic; raises EEMFError when they do not fit. False when the
// record carries no bitmap.
bool RecordDIB(const TEMFRecord& r, uint64_t at, TEMFView& info, TEMFView& bits) {
  const uint64_t offInfo = r.Data.U32(at), cbInfo = r.Data.U32(at + 4);
  const uint64_t offBits = r.Data.U32(at + 8), cbBits = r.Data.U32(at + 12);
  if (cbInfo == 0 || cbBits == 0) return false;
  info = r.Data.Sub(offInfo, cbInfo);
  bits = r.Data.Sub(offBits, cbBits);
  return true;
}

// The header of a DIB, refused when its size is out of range before
// anything is allocated for it.
TDIBHeader CheckedHeader(const TEMFView& info) {
  const TDIBHeader h = ReadDIBHeader(info.Data(), static_cast<std::size_t>(info.Size()));
  const int64_t height = h.Height < 0 ? -h.Height : h.Height;
  if (h.Width <= 0 || height == 0 || h.Width > TBitmap::kMaxDimension || height > TBitmap::kMaxDimension ||
      h.Width * height > kMaxPixels)
    throw EEMFError("bitmap of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
                    " pixels is out of range");
  return h;
}

// A PNG's own size, from its IHDR chunk, before it is decoded.
void CheckPNGSize(const TEMFView& bits) {
  if (bits.Size() < 24) throw EEMFError("embedded PNG data too short");
  const auto be32 = [&](uint64_t at) {
    return (uint32_t{bits.U8(at)} << 24) | (uint32_t{bits.U8(at + 1)} << 16) | (uint32_t{bits.U8(at + 2)} << 8) |
           bits.U8(at + 3);
  };
  const int64_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > TBitmap::kMaxDimension || h > TBitmap::kMaxDimension || w * h > kMaxPixels)
    throw EEMFError("embedded PNG of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is out of range");
}

bool BlackOrWhite(TColor c) { return c == clBlack || c == clWhite; }

} // namespace

// ---------------------------------------------------------------- records

// The destination rectangle and raster operation that the BLT records share.
TEMWParser::TBlt TEMWParser::BltDestination(const TEMFRecord& r) {
  TBlt b;
  b.X = r.Data.I32(24), b.Y = r.Data.I32(28), b.CX = r.Data.I32(32), b.CY = r.Data.I32(36);
  b.Rop = r.Data.U32(40);
  return b;
}

// The source rectangle goes through the record's source transform (scale and
// offset) into the bitmap's pixels; a degenerate transform leaves it as it is.
void TEMWParser::MapSource(const TEMFRecord& r, TBlt& b) {
  const Extended m11 = r.Data.F32(52), m22 = r.Data.F32(64), dx = r.Data.F32(68), dy = r.Data.F32(72);
  if (std::isfinite(m11) && std::isfinite(m22) && std::isfinite(dx) && std::isfinite(dy) && m11 != 0 && m22 != 0)
    b.SX = b.SX * m11 + dx, b.SY = b.SY * m22 + dy, b.SW *= m11, b.SH *= m22;
}

void TEMWParser::DoBitBlt(const TEMFRecord& r) {
  TBlt b = BltDestination(r);
  if (b.CX == 0 || b.CY == 0) return;
  b.HasSource = RecordDIB(r, 84, b.Info, b.Bits);
  if (b.HasSource) {
    // The size is the destination's.
    b.SX = r.Data.I32(44), b.SY = r.Data.I32(48);
    MapSource(r, b);
    b.SizeFromDestination = true;
  }
  PlayBlt(b);
}

void TEMWParser::DoStretchBlt(const TEMFRecord& r) {
  TBlt b = BltDestination(r);
  if (b.CX == 0 || b.CY == 0) return;
  b.HasSource = RecordDIB(r, 84, b.Info, b.Bits);
  if (b.HasSource) {
    b.SX = r.Data.I32(44), b.SY = r.Data.I32(48), b.SW = r.Data.I32(100), b.SH = r.Data.I32(104);
    MapSource(r, b);
  }
  PlayBlt(b);
}

void TEMWParser::DoMaskBlt(const TEMFRecord& r) {
  TBlt b = BltDestination(r);
  if (b.CX == 0 || b.CY == 0) return;
  b.HasSource = RecordDIB(r, 84, b.Info, b.Bits);
  b.SX = r.Data.I32(44), b.SY = r.Data.I32(48);
  b.SizeFromDestination = true;
  b.HasMask = RecordDIB(r, 112, b.MaskInfo, b.MaskBits);
  b.MaskX = r.Data.I32(100), b.MaskY = r.Data.I32(104);
  // Without a mask only the foreground operation applies.
  if (!b.HasMask) b.Rop &= 0x00FFFFFF;
  PlayBlt(b);
}

void TEMWParser::DoSetDIBitsToDevice(const TEMFRecord& r) {
  TBlt b;
  b.X = r.Data.I32(24), b.Y = r.Data.I32(28);
  b.SX = r.Data.I32(32), b.SY = r.Data.I32(36), b.SW = r.Data.I32(40), b.SH = r.Data.I32(44);
  b.HasSource = RecordDIB(r, 48, b.Info, b.Bits);
  b.ScanLines = true;
  b.First = r.Data.U32(68), b.Count = r.Data.U32(72);
  b.BottomUpOrigin = true;
  if (!b.HasSource || b.SW <= 0 || b.SH <= 0 || b.Count == 0) return;
  // Set pixel for pixel: the destination is the source's size in device
  // pixels, whatever the mapping.
  b.CX = FA != 0 ? b.SW / FA : 0;
  b.CY = FD != 0 ? b.SH / FD : 0;
  if (!std::isfinite(b.CX) || !std::isfinite(b.CY) || b.CX == 0 || b.CY == 0) return;
  PlayBlt(b);
}

void TEMWParser::DoStretchDIBits(const TEMFRecord& r) {
  TBlt b;
  b.X = r.Data.I32(24), b.Y = r.Data.I32(28);
  b.SX = r.Data.I32(32), b.SY = r.Data.I32(36), b.SW = r.Data.I32(40), b.SH = r.Data.I32(44);
  b.Rop = r.Data.U32(68);
  b.CX = r.Data.I32(72), b.CY = r.Data.I32(76);
  b.BottomUpOrigin = true;
  if (b.CX == 0 || b.CY == 0) return;
  b.HasSource = RecordDIB(r, 48, b.Info, b.Bits);
  PlayBlt(b);
}

void TEMWParser::DoAlphaBlend(const TEMFRecord& r) {
  TBlt b = BltDestination(r);
  b.Kind = bkAlpha; // the raster operation's field holds the BLENDFUNCTION
  b.SX = r.Data.I32(44), b.SY = r.Data.I32(48), b.SW = r.Data.I32(100), b.SH = r.Data.I32(104);
  if (b.CX == 0 || b.CY == 0 || b.SW < 1 || b.SH < 1) return;
  b.HasSource = RecordDIB(r, 84, b.Info, b.Bits);
  if (!b.HasSource) return;
  PlayBlt(b);
}

void TEMWParser::DoTransparentBlt(const TEMFRecord& r) {
  TBlt b = BltDestination(r);
  b.Kind = bkTransparent;
  b.Rop = r.Data.U32(40) & 0xFFFFFF;
  b.SX = r.Data.I32(44), b.SY = r.Data.I32(48), b.SW = r.Data.I32(100), b.SH = r.Data.I32(104);
  if (b.CX == 0 || b.CY == 0) return;
  b.HasSource = RecordDIB(r, 84, b.Info, b.Bits);
  if (b.HasSource && (b.SW < 1 || b.SH < 1)) return;
  PlayBlt(b);
}

// ---------------------------------------------------------------- playing

// A record without a bitmap paints what its raster operation gives with the
// brush alone: PATCOPY the brush, BLACKNESS black, WHITENESS white. Codes that
// keep or invert the destination paint nothing: a page cannot invert.
void TEMWParser::FillDestination(const TBlt& b) {
  if (b.Kind != bkRop || !IsNamedRasterOp(b.Rop)) return;
  const TBrush& brush = FState->Brush;
  const uint32_t table = (b.Rop >> 16) & 0xFF;
  const bool usesPattern = ((table >> 4) & 0x0F) != (table & 0x0F);
  if (usesPattern && brush.Style == BS_NULL) return;
  const TColor pattern = ResolveColor(brush.Color);
  const TColor onWhite = ApplyRasterOp(b.Rop, clWhite, clBlack, pattern);
  const TColor onBlack = ApplyRasterOp(b.Rop, clBlack, clBlack, pattern);
  if (onWhite != onBlack) return;
  EmitFillColor(onWhite);
  const TRectL rect{static_cast<int32_t>(b.X), static_cast<int32_t>(b.Y), static_cast<int32_t>(b.X + b.CX),
                    static_cast<int32_t>(b.Y + b.CY)};
  for (const std::string& line : LogicalRectLines(rect)) FPage->AppendLine(line);
  FPage->Fill();
}

void TEMWParser::PlaceImage(int index, Extended x0, Extended y0, Extended x1, Extended y1) {
  // The source's top-left pixel goes to the first corner: negative sizes
  // mirror the picture, as they do on a device.
  if (AxisAligned()) {
    const TPt a = Map(x0, y0), b = Map(x1, y1);
    FPage->ShowImage(index, a.X, a.Y, b.X - a.X, b.Y - a.Y, 0);
    return;
  }
  // Rotated or sheared: the box around the mapped corners.
  const TPt c[4] = {Map(x0, y0), Map(x1, y0), Map(x1, y1), Map(x0, y1)};
  Extended left = c[0].X, right = c[0].X, top = c[0].Y, bottom = c[0].Y;
  for (const TPt& p : c) {
    left = std::min(left, p.X), right = std::max(right, p.X);
    top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
  }
  FPage->ShowImage(index, left, top, right - left, bottom - top, 0);
}

void TEMWParser::PlayBlt(const TBlt& b) {
  if (FInPath) return; // a path collects outlines, not pictures
  if (!b.HasSource) {
    FillDestination(b);
    return;
  }
  if (b.Kind == bkRop && !b.HasMask && (b.Rop & 0xFFFFFF) == 0x00AA0029) return; // keeps the destination

  const TDIBHeader header = CheckedHeader(b.Info);
  const bool embedded = header.HeaderSize != 12 && (header.Compression == BI_JPEG_DIB || header.Compression == BI_PNG_DIB);
  const int64_t dibWidth = header.Width, dibHeight = header.Height < 0 ? -header.Height : header.Height;

  // The source rectangle, in the DIB's pixels from its top-left corner.
  Extended sx = b.SX, sy = b.SY, sw = b.SW, sh = b.SH;
  if (b.SizeFromDestination) {
    sw = std::fabs(b.CX * FA), sh = std::fabs(b.CY * FD);
    // A rectangle that misses the bitmap's edge by rounding takes the rest of it.
    if (std::fabs(sw - (dibWidth - sx)) < 1) sw = dibWidth - sx;
    if (std::fabs(sh - (dibHeight - sy)) < 1) sh = dibHeight - sy;
  }
  if (!(sw > 0 && sh > 0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh))
    return;
  if (b.BottomUpOrigin && header.Height > 0 && !embedded) sy = dibHeight - sy - sh;
  // The part of it inside the bitmap, and the matching part of the destination.
  const Extended vx0 = std::max<Extended>(sx, 0), vy0 = std::max<Extended>(sy, 0);
  const Extended vx1 = std::min<Extended>(sx + sw, dibWidth), vy1 = std::min<Extended>(sy + sh, dibHeight);
  const int ix0 = static_cast<int>(std::floor(vx0)), iy0 = static_cast<int>(std::floor(vy0));
  const int ix1 = static_cast<int>(std::ceil(vx1)), iy1 = static_cast<int>(std::ceil(vy1));
  if (ix1 <= ix0 || iy1 <= iy0) return;
  const Extended dx0 = b.X + b.CX * (ix0 - sx) / sw, dx1 = b.X + b.CX * (ix1 - sx) / sw;
  const Extended dy0 = b.Y + b.CY * (iy0 - sy) / sh, dy1 = b.Y + b.CY * (iy1 - sy) / sh;
  const bool whole = ix0 == 0 && iy0 == 0 && ix1 == dibWidth && iy1 == dibHeight;

  // A JPEG copied as it is passes through unchanged.
  const bool plainCopy = b.Kind == bkRop && !b.HasMask && (b.Rop & 0xFFFFFF) == SRCCOPY;
  if (embedded && header.Compression == BI_JPEG_DIB) {
    // The picture's own size, read from its header, before it is decoded.
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(std::string(reinterpret_cast<const char*>(b.Bits.Data()), b.Bits.Size()));
    if (static_cast<int64_t>(jpeg.Width()) * jpeg.Height() > kMaxPixels)
      throw EEMFError("embedded JPEG is too large");
    if (plainCopy && whole) {
      const int index = FPage->Document()->AddImageFromGraphic(jpeg, icDCT);
      PlaceImage(index, dx0, dy0, dx1, dy1);
      return;
    }
  }
  if (embedded && header.Compression == BI_PNG_DIB) CheckPNGSize(b.Bits);

  TBitmap source;
  if (b.ScanLines) {
    source = TBitmap(static_cast<int>(dibWidth), static_cast<int>(dibHeight), pf24bit);
    if (b.First > dibHeight || b.Count > dibHeight) return;
    source.SetDIBits(static_cast<int>(b.First), static_cast<int>(b.Count), b.Info.Data(),
                     static_cast<std::size_t>(b.Info.Size()), b.Bits.Data(), static_cast<std::size_t>(b.Bits.Size()));
  } else {
    source.LoadFromDIB(b.Info.Data(), static_cast<std::size_t>(b.Info.Size()), b.Bits.Data(),
                       static_cast<std::size_t>(b.Bits.Size()));
  }
  if (source.Width() != dibWidth || source.Height() != dibHeight) {
    // A picture whose own size differs from the header's: take it whole.
    if (!whole) return;
  } else if (!whole) {
    TBitmap part(ix1 - ix0, iy1 - iy0, source.PixelFormat());
    part.SetPalette(source.Palette()[0], source.Palette()[1]);
    part.CopyRect(0, 0, part.Width(), part.Height(), source, ix0, iy0);
    source = std::move(part);
  }
  const bool oneBit = source.PixelFormat() == pf1bit;

  // What each pixel shows, and which pixels leave the destination alone.
  const int w = source.Width(), h = source.Height();
  TBitmap shown;
  TBitmap keep(w, h, pf1bit); // white: transparent
  keep.Fill(clBlack);
  int kept = 0;
  bool blackAndWhite = true;
  if (plainCopy) {
    shown = std::move(source);
  } else {
    shown = TBitmap(w, h, pf24bit);
    TBitmap blended;
    uint32_t constant = 255;
    bool perPixel = false;
    if (b.Kind == bkAlpha) {
      blended = TBitmap(w, h, pf24bit);
      blended.AlphaBlend(0, 0, w, h, source, 0, 0, w, h, b.Rop);
      constant = (b.Rop >> 16) & 0xFF;
      perPixel = ((b.Rop >> 24) & AC_SRC_ALPHA) != 0 && source.PixelFormat() == pfDevice;
    }
    TBitmap mask;
    if (b.HasMask) {
      mask.LoadFromDIB(b.MaskInfo.Data(), static_cast<std::size_t>(b.MaskInfo.Size()), b.MaskBits.Data(),
                       static_cast<std::size_t>(b.MaskBits.Size()));
    }
    const TColor pattern = FState->Brush.Style == BS_NULL ? clWhite : ResolveColor(FState->Brush.Color);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor s = source.Pixel(x, y);
        TColor out = s;
        bool transparent = false;
        switch (b.Kind) {
        case bkAlpha:
          out = blended.Pixel(x, y);
          transparent = constant == 0 || (perPixel && source.ScanLine(y)[x * 4 + 3] == 0);
          break;
        case bkTransparent: transparent = s == b.Rop; break;
        case bkRop: {
          uint32_t rop = b.Rop & 0xFFFFFF;
          if (b.HasMask) {
            // A set mask bit takes the foreground operation, a clear one the
            // background operation (the code's high byte).
            const int64_t mx = b.MaskX + x, my = b.MaskY + y;
            bool set = true;
            if (mx >= 0 && my >= 0 && mx < mask.Width() && my < mask.Height()) {
              if (mask.PixelFormat() == pf1bit)
                set = (mask.ScanLine(static_cast<int>(my))[mx >> 3] >> (7 - (mx & 7))) & 1;
              else
                set = mask.Pixel(static_cast<int>(mx), static_cast<int>(my)) == clWhite;
            }
            if (!set) rop = (b.Rop >> 8) & 0x00FF0000;
          }
          if (((rop >> 16) & 0xFF) == ((SRCINVERT >> 16) & 0xFF)) {
            transparent = s == clBlack;
          } else {
            const TColor onWhite = ApplyRasterOp(rop, clWhite, s, pattern);
            transparent = onWhite == clWhite && ApplyRasterOp(rop, clBlack, s, pattern) == clBlack;
            out = onWhite;
          }
          break;
        }
        }
        if (transparent) {
          keep.SetPixel(x, y, clWhite);
          ++kept;
          out = clWhite;
        }
        if (!BlackOrWhite(out)) blackAndWhite = false;
        shown.SetPixel(x, y, out);
      }
    if (kept == w * h) return; // nothing of it shows
    if (oneBit && blackAndWhite) shown.SetPixelFormat(pf1bit);
  }

  TPDFDocument& doc = *FPage->Document();
  int maskIndex = -1;
  if (kept > 0) maskIndex = doc.AddImageFromGraphic(keep, icCCITTGroup4, -1, true, static_cast<int>(clWhite));
  // Two-colour pictures that are not black and white keep their colours.
  if (shown.PixelFormat() == pf1bit && !shown.Monochrome()) shown.SetPixelFormat(pf24bit);
  ImageCompression compression = doc.EMFImageAsJpeg() ? icDCT : icFlate;
  if (shown.PixelFormat() == pf1bit) compression = icCCITTGroup4;
  const int index = doc.AddImageFromGraphic(shown, compression, maskIndex);
  PlaceImage(index, dx0, dy0, dx1, dy1);
}

} // namespace velmora
