// Raster operations, stretching, alpha blending and scan-line setting on
// bitmaps, and DIBs that carry JPEG or PNG pictures.
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/Stream.h"

using namespace velmora;

namespace {

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 40-byte BITMAPINFOHEADER, with a palette when given.
std::string Header(int width, int height, int bitCount, uint32_t compression, std::vector<TColor> palette = {}) {
  std::string s;
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(width));
  Put32(s, static_cast<uint32_t>(height));
  Put16(s, 1);
  Put16(s, static_cast<uint32_t>(bitCount));
  Put32(s, compression);
  for (int i = 0; i < 5; ++i) Put32(s, i == 3 ? static_cast<uint32_t>(palette.size()) : 0);
  for (TColor c : palette) Put32(s, (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  return s;
}

TBitmap Solid(int width, int height, TColor color, TPixelFormat format = pf24bit) {
  TBitmap b(width, height, format);
  b.Fill(color);
  return b;
}

int MaxDifference(TColor a, TColor b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

} // namespace

TEST(BitmapRaster, EveryNamedOperationAndTwoUnnamedOnesFollowTheirBooleanFormula) {
  const TColor D = 0x12F05A, S = 0x6C33A5, P = 0xC30FF0;
  const auto n = [](TColor c) { return ~c & 0xFFFFFF; };
  struct Case {
    uint32_t rop;
    TColor expected;
  } cases[] = {
      {BLACKNESS, 0},
      {NOTSRCERASE, n(D | S)},
      {NOTSRCCOPY, n(S)},
      {SRCERASE, S & n(D)},
      {DSTINVERT, n(D)},
      {PATINVERT, P ^ D},
      {SRCINVERT, S ^ D},
      {SRCAND, S & D},
      {MERGEPAINT, n(S) | D},
      {MERGECOPY, P & S},
      {SRCCOPY, S},
      {SRCPAINT, S | D},
      {PATCOPY, P},
      {PATPAINT, P | n(S) | D},
      {WHITENESS, 0xFFFFFF},
      // Where the source is set, the pattern; else the destination (and the reverse).
      {0x00E20746, (S & P) | (n(S) & D)},
      {0x00B8074A, (S & D) | (n(S) & P)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyRasterOp(c.rop, D, S, P), c.expected) << std::hex << c.rop;
    EXPECT_EQ(IsNamedRasterOp(c.rop), c.rop != 0x00E20746 && c.rop != 0x00B8074A) << std::hex << c.rop;
  }
  EXPECT_FALSE(IsNamedRasterOp(0x00AA0029));
}

TEST(BitmapRaster, CopyRectClipsAtEveryEdgeAndMixesFormats) {
  // A 2 x 2 source of four colours copied partly outside a 3 x 3 destination.
  TBitmap src(2, 2, pfDevice);
  src.SetPixel(0, 0, 0x0000FF);
  src.SetPixel(1, 0, 0x00FF00);
  src.SetPixel(0, 1, 0xFF0000);
  src.SetPixel(1, 1, 0x000000);
  TBitmap dst = Solid(3, 3, clWhite);
  dst.CopyRect(2, -1, 2, 2, src, 0, 0);
  EXPECT_EQ(dst.Pixel(2, 0), 0xFF0000u); // source row 1, column 0
  EXPECT_EQ(dst.Pixel(1, 0), clWhite);
  EXPECT_EQ(dst.Pixel(2, 1), clWhite);
  // A source position outside the source clips as well.
  dst.CopyRect(0, 1, 2, 2, src, -1, 1);
  EXPECT_EQ(dst.Pixel(0, 1), clWhite);
  EXPECT_EQ(dst.Pixel(1, 1), 0xFF0000u);
  EXPECT_EQ(dst.Pixel(1, 2), clWhite);

  // AND onto a 1-bit bitmap: black where the source is dark.
  TBitmap mono = Solid(2, 2, clWhite, pf1bit);
  mono.CopyRect(0, 0, 2, 2, src, 0, 0, SRCAND);
  EXPECT_EQ(mono.Pixel(0, 0), clBlack);
  EXPECT_EQ(mono.Pixel(1, 1), clBlack);
  // A 1-bit source with a coloured palette ORed onto grey.
  TBitmap bits(2, 1, pf1bit);
  bits.SetPalette(0x000000, 0x0000FF);
  bits.SetPixel(0, 0, 0x000000);
  bits.SetPixel(1, 0, 0x0000FF);
  TBitmap grey = Solid(2, 1, 0x404040);
  grey.CopyRect(0, 0, 2, 1, bits, 0, 0, SRCPAINT);
  EXPECT_EQ(grey.Pixel(0, 0), 0x404040u);
  EXPECT_EQ(grey.Pixel(1, 0), 0x4040FFu);
  // PATCOPY ignores the source and paints the brush.
  grey.CopyRect(0, 0, 1, 1, bits, 0, 0, PATCOPY, 0x123456);
  EXPECT_EQ(grey.Pixel(0, 0), 0x123456u);
}

TEST(BitmapRaster, StretchDrawScalesAndMirrors) {
  TBitmap src(2, 1, pf24bit);
  src.SetPixel(0, 0, 0x0000FF);
  src.SetPixel(1, 0, 0x00FF00);
  TBitmap wide = Solid(4, 2, clWhite);
  wide.StretchDraw(0, 0, 4, 2, src, 0, 0, 2, 1);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(wide.Pixel(0, y), 0x0000FFu);
    EXPECT_EQ(wide.Pixel(1, y), 0x0000FFu);
    EXPECT_EQ(wide.Pixel(2, y), 0x00FF00u);
    EXPECT_EQ(wide.Pixel(3, y), 0x00FF00u);
  }
  // A negative width mirrors: the first source pixel lands at the right.
  TBitmap mirrored = Solid(2, 1, clWhite);
  mirrored.StretchDraw(1, 0, -2, 1, src, 0, 0, 2, 1);
  EXPECT_EQ(mirrored.Pixel(0, 0), 0x00FF00u);
  EXPECT_EQ(mirrored.Pixel(1, 0), 0x0000FFu);
  // Shrinking picks pixels; parts outside the destination are left out.
  TBitmap one = Solid(1, 1, clWhite);
  one.StretchDraw(-1, 0, 2, 1, src, 0, 0, 2, 1);
  EXPECT_EQ(one.Pixel(0, 0), 0x00FF00u);
  // Through a raster operation.
  TBitmap inverted = Solid(2, 1, clWhite);
  inverted.StretchDraw(0, 0, 2, 1, src, 0, 0, 2, 1, SRCINVERT);
  EXPECT_EQ(inverted.Pixel(0, 0), 0xFFFF00u);
}

TEST(BitmapRaster, AlphaBlendOnWhiteByConstantAndPerPixelAlpha) {
  // Constant alpha 128 of black onto white: mid grey.
  TBitmap white = Solid(1, 1, clWhite);
  white.AlphaBlend(0, 0, 1, 1, Solid(1, 1, clBlack), 0, 0, 1, 1, BlendFunction(128, 0));
  EXPECT_LE(MaxDifference(white.Pixel(0, 0), 0x7F7F7F), 1);

  // Premultiplied source: opaque red, fully transparent, half-covered blue.
  TBitmap src(3, 1, pfDevice);
  const uint8_t pixels[12] = {0, 0, 255, 255, 0, 0, 0, 0, 64, 0, 0, 128};
  std::memcpy(src.ScanLine(0), pixels, sizeof pixels);
  TBitmap dst = Solid(3, 1, clWhite);
  dst.AlphaBlend(0, 0, 3, 1, src, 0, 0, 3, 1, BlendFunction(255, AC_SRC_ALPHA));
  EXPECT_EQ(dst.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(dst.Pixel(1, 0), clWhite);
  EXPECT_LE(MaxDifference(dst.Pixel(2, 0), RGBColor(127, 127, 191)), 1);
  // Constant alpha scales the per-pixel one: half of opaque red on white.
  TBitmap half = Solid(1, 1, clWhite);
  half.AlphaBlend(0, 0, 1, 1, src, 0, 0, 1, 1, BlendFunction(128, AC_SRC_ALPHA));
  EXPECT_LE(MaxDifference(half.Pixel(0, 0), RGBColor(255, 127, 127)), 1);
  // Stretched and mirrored while blending.
  TBitmap wide = Solid(4, 1, clWhite);
  wide.AlphaBlend(3, 0, -4, 1, src, 0, 0, 2, 1, BlendFunction(255, AC_SRC_ALPHA));
  EXPECT_EQ(wide.Pixel(0, 0), clWhite);
  EXPECT_EQ(wide.Pixel(3, 0), 0x0000FFu);
}

TEST(BitmapRaster, SetDIBitsPlacesScanLinesOfBothDirections) {
  // Two 24-bit scan lines, red then green in memory order.
  std::string bits;
  for (TColor c : {0x0000FFu, 0x00FF00u}) {
    bits += static_cast<char>(GetBValue(c));
    bits += static_cast<char>(GetGValue(c));
    bits += static_cast<char>(GetRValue(c));
    bits += '\0';
  }
  // Bottom-up: scan line 1 is the second row from the bottom of four.
  TBitmap up = Solid(1, 4, clWhite);
  const std::string upInfo = Header(1, 4, 24, 0);
  up.SetDIBits(1, 2, upInfo.data(), upInfo.size(), bits.data(), bits.size());
  EXPECT_EQ(up.Pixel(0, 3), clWhite);
  EXPECT_EQ(up.Pixel(0, 2), 0x0000FFu);
  EXPECT_EQ(up.Pixel(0, 1), 0x00FF00u);
  EXPECT_EQ(up.Pixel(0, 0), clWhite);
  // Top-down: scan line 1 is the second row from the top.
  TBitmap down = Solid(1, 4, clWhite);
  const std::string downInfo = Header(1, -4, 24, 0);
  down.SetDIBits(1, 2, downInfo.data(), downInfo.size(), bits.data(), bits.size());
  EXPECT_EQ(down.Pixel(0, 1), 0x0000FFu);
  EXPECT_EQ(down.Pixel(0, 2), 0x00FF00u);
  // Bits that do not cover the lines they announce are refused.
  EXPECT_THROW(down.SetDIBits(0, 3, downInfo.data(), downInfo.size(), bits.data(), bits.size()), Exception);
  EXPECT_THROW(down.SetDIBits(-1, 1, downInfo.data(), downInfo.size(), bits.data(), bits.size()), Exception);
}

TEST(BitmapRaster, DIBsCarryingJPEGOrPNGDecode) {
  // PNG: 2 x 1, opaque blue and a half-transparent black pixel.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const uint8_t rgba[8] = {0, 0, 255, 255, 0, 0, 0, 128};
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
  std::string png(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
  const std::string pngInfo = Header(2, 1, 0, BI_PNG_DIB);
  TBitmap fromPng;
  fromPng.LoadFromDIB(pngInfo.data(), pngInfo.size(), png.data(), png.size());
  ASSERT_EQ(fromPng.Width(), 2);
  EXPECT_EQ(fromPng.Pixel(0, 0), RGBColor(0, 0, 255));
  EXPECT_LE(MaxDifference(fromPng.Pixel(1, 0), 0x7F7F7F), 2); // composed onto white
  // Damaged PNG data is refused with a reason.
  std::string broken = png.substr(0, png.size() / 2);
  try {
    fromPng.LoadFromDIB(pngInfo.data(), pngInfo.size(), broken.data(), broken.size());
    ADD_FAILURE() << "a truncated PNG loaded";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("PNG"), std::string::npos) << e.what();
  }

  // JPEG: a 16 x 8 red picture encoded here.
  TJPEGImage jpeg;
  jpeg.Assign(Solid(16, 8, RGBColor(200, 30, 30)));
  TMemoryStream out;
  jpeg.SaveToStream(out);
  const std::string jpegBytes(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  const std::string jpegInfo = Header(16, 8, 0, BI_JPEG_DIB);
  TBitmap fromJpeg;
  fromJpeg.LoadFromDIB(jpegInfo.data(), jpegInfo.size(), jpegBytes.data(), jpegBytes.size());
  EXPECT_EQ(fromJpeg.Width(), 16);
  EXPECT_EQ(fromJpeg.Height(), 8);
  EXPECT_LE(MaxDifference(fromJpeg.Pixel(5, 5), RGBColor(200, 30, 30)), 8);
  EXPECT_THROW(fromJpeg.LoadFromDIB(jpegInfo.data(), jpegInfo.size(), "xx", 2), Exception);
}
