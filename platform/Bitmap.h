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

  // Reads a .bmp file (BITMAPFILEHEADER and a DIB). Every header field is
  // checked against the data before anything is allocated; bad data raises
  // Exception with a one-line reason, leaving the bitmap unchanged.
  void LoadFromBytes(const void* data, std::size_t size);
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // Reads a DIB given as a BITMAPINFO (header, colour masks, palette) and
  // its bits, as metafile records carry them.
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
