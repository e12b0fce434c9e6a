#pragma once
// A bitmap in memory: 1 bit per pixel with a two-colour palette, 24-bit
// blue-green-red, or the device format (32-bit blue-green-red plus a fourth
// byte kept as alpha). Rows are stored top row first and padded to 4 bytes,
// as device-independent bitmaps lay them out, so a scan line can be handed
// to coders that expect DIB rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphic.h"
#include "platform/Stream.h"

namespace velmora {

// A colour as 0x00BBGGRR (red in the low byte), as COLORREF values are.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clInvalid = 0xFFFFFFFF;
constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(TColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(TColor c) { return static_cast<uint8_t>(c >> 16); }

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf24bit };

// Ternary raster operations: the low byte of the code's upper word is the
// truth table over pattern (0xF0), source (0xCC) and destination (0xAA).
enum : uint32_t {
  BLACKNESS = 0x00000042,
  NOTSRCERASE = 0x001100A6,
  NOTSRCCOPY = 0x00330008,
  SRCERASE = 0x00440328,
  DSTINVERT = 0x00550009,
  PATINVERT = 0x005A0049,
  SRCINVERT = 0x00660046,
  SRCAND = 0x008800C6,
  MERGEPAINT = 0x00BB0226,
  MERGECOPY = 0x00C000CA,
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  PATCOPY = 0x00F00021,
  PATPAINT = 0x00FB0A09,
  WHITENESS = 0x00FF0062,
};
// True for the fifteen operations above.
bool IsNamedRasterOp(uint32_t rop);
// The colour a raster operation gives for one destination, source and
// pattern colour; every one of the 256 truth tables works, named or not.
TColor ApplyRasterOp(uint32_t rop, TColor dest, TColor source, TColor pattern);

// BLENDFUNCTION fields as a 32-bit value: operation, flags, constant alpha,
// alpha format (AC_SRC_ALPHA: the source carries premultiplied alpha).
constexpr uint32_t AC_SRC_ALPHA = 1;
constexpr uint32_t BlendFunction(uint8_t constantAlpha, uint8_t alphaFormat) {
  return (static_cast<uint32_t>(constantAlpha) << 16) | (static_cast<uint32_t>(alphaFormat) << 24);
}

// What the fixed part of a DIB header says (BITMAPINFOHEADER or the older
// core header), before any check of the sizes against the bits.
struct TDIBHeader {
  uint32_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0; // negative for a top-down DIB
  int BitCount = 0;
  uint32_t Compression = 0; // BI_RGB 0 ... BI_JPEG 4, BI_PNG 5
};
constexpr uint32_t BI_JPEG_DIB = 4, BI_PNG_DIB = 5;
// Raises Exception when the block is too short for the header it announces.
TDIBHeader ReadDIBHeader(const void* info, std::size_t infoSize);

class TBitmap : public TGraphic {
public:
  // Largest width or height accepted, and largest pixel buffer: far above any
  // real picture, low enough that a hostile header cannot make us allocate
  // gigabytes.
  static constexpr int kMaxDimension = 1 << 20;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

  TBitmap() = default;
  TBitmap(int width, int height, TPixelFormat format = pfDevice);

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // New pixels are white; existing pixels inside the new size are kept.
  void SetSize(int width, int height);
  void SetWidth(int value) { SetSize(value, FHeight); }
  void SetHeight(int value) { SetSize(FWidth, value); }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels. To 1 bit: a black-and-white palette, each pixel
  // white when its luminance is at least half.
  void SetPixelFormat(TPixelFormat format);
  int BitsPerPixel() const;
  // Bytes of one stored row (padded to a multiple of 4).
  int RowBytes() const { return FRowBytes; }
  // Row y, counted from the top.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;

  // The two colours of a 1-bit bitmap (index 0 and 1); black and white by default.
  const std::array<TColor, 2>& Palette() const { return FPalette; }
  void SetPalette(TColor color0, TColor color1);
  // True when the palette is black and white in this or the reverse order.
  bool Monochrome() const;

  // The colour of a pixel; clInvalid outside the bitmap.
  TColor Pixel(int x, int y) const;
  // Sets a pixel; a 1-bit bitmap takes the nearer of its two palette colours.
  void SetPixel(int x, int y, TColor color);
  // The colour that counts as transparent: that of the bottom-left pixel.
  TColor TransparentColor() const;
  // Turns the bitmap into a 1-bit black-and-white mask: pixels of the colour
  // become white, all others black.
  void Mask(TColor transparent);
  void Fill(TColor color);

  // Copies the width x height rectangle of source at (sx, sy) onto this
  // bitmap at (x, y) through a raster operation; brush is the pattern colour.
  // Pixels outside either bitmap are left alone.
  void CopyRect(int x, int y, int width, int height, const TBitmap& source, int sx, int sy, uint32_t rop = SRCCOPY,
                TColor brush = clBlack);
  // The source rectangle stretched onto the destination rectangle (nearest
  // pixel) through a raster operation. A negative destination width or height
  // mirrors the picture.
  void StretchDraw(int x, int y, int width, int height, const TBitmap& source, int sx, int sy, int sourceWidth,
                   int sourceHeight, uint32_t rop = SRCCOPY, TColor brush = clBlack);
  // The source rectangle stretched onto the destination rectangle and blended
  // with what is there by a BLENDFUNCTION: constant alpha, and with
  // AC_SRC_ALPHA the source's own premultiplied alpha (device format only).
  void AlphaBlend(int x, int y, int width, int height, const TBitmap& source, int sx, int sy, int sourceWidth,
                  int sourceHeight, uint32_t blendFunction);
  // Sets scan lines of a DIB into the bitmap: bits holds count lines, the
  // first being scan line start (scan lines count from the bottom of a
  // bottom-up DIB, from the top of a top-down one). The DIB's width must not
  // exceed the bitmap's; lines outside the bitmap are left out.
  void SetDIBits(int start, int count, const void* info, std::size_t infoSize, const void* bits,
                 std::size_t bitsSize);

  // Reads a .bmp file (BITMAPFILEHEADER and a DIB). Every header field is
  // checked against the data before anything is allocated; bad data raises
  // Exception with a one-line reason, leaving the bitmap unchanged.
  void LoadFromBytes(const void* data, std::size_t size);
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // Reads a DIB given as a BITMAPINFO (header, colour masks, palette) and
  // its bits, as metafile records carry them. Bits compressed as JPEG or PNG
  // are decoded (a PNG's alpha is blended onto white).
  void LoadFromDIB(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize);
  // Writes a .bmp file: 1-bit with its palette, 24-bit, or 32-bit for the
  // device format; rows bottom-up.
  void SaveToStream(TStream& stream) const;
  std::string SaveToBytes() const;

private:
  static int BitsFor(TPixelFormat format);
  static int RowBytesFor(int width, TPixelFormat format);
  void Reset(int width, int height, TPixelFormat format);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  int FRowBytes = 0;
  std::array<TColor, 2> FPalette{clBlack, clWhite};
  std::vector<uint8_t> FBits;
};

} // namespace velmora
