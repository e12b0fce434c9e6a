/*
 * Checks TBitmap's loading of Windows bitmap data, its pixel-format conversions, masks and saving.
 * Small encoders build each file from parts: Encode turns one colour into a pixel value, Info
 * writes the header, masks and palette, Bits writes the rows, and File adds the 14-byte file
 * header. The same bytes are fed to LoadFromBytes as a whole file and to LoadFromDIB as header and
 * bits. Malformed and randomly damaged files must throw Exception with a one-line message, or load
 * without crashing, and must leave the target bitmap unchanged.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>
#include <random>

#include "platform/Exception.h"

using namespace velmora;

namespace {

// Appends the low 16 bits of v in little-endian order, as every multi-byte field of the bitmap
// format is stored.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Puts the low half first, so 0x11223344 becomes the bytes 44 33 22 11.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The picture every format case stores: 3 x 2 pixels, top row first.
const TColor kPicture[2][3] = {{RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)},
                               {clWhite, clBlack, RGBColor(128, 128, 128)}};

// The defaults give a 40-byte header, 24 bits per pixel, no compression and bottom-up rows. A
// headerSize of 12 selects the core header, and 108 or 124 the larger headers whose mask slots sit
// inside the header. compression 3 goes with masks.
struct DibFormat {
  uint32_t headerSize = 40;
  int bitCount = 24;
  uint32_t compression = 0;
  bool topDown = false;
  std::vector<uint32_t> masks; // red, green, blue (and alpha)
  std::vector<TColor> palette;
  int planes = 1;
};

// One pixel in the format's encoding.
uint32_t Encode(const DibFormat& d, TColor c) {
  const uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // Depths of 8 bits or less store the index of the exact palette match, so the colour must be in
  // the palette.
  if (d.bitCount <= 8) {
    for (std::size_t i = 0; i < d.palette.size(); ++i)
      if (d.palette[i] == c) return static_cast<uint32_t>(i);
    ADD_FAILURE() << "colour not in palette";
    return 0;
  }
  if (d.bitCount == 16) {
    // Without masks, 16 bits hold 5-5-5 and the low three bits of each channel are dropped: red
    // 255 gives 31 << 10 = 0x7C00. This loss is why the 16-bit cases allow a difference of 4.
    if (d.masks.empty()) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); // 5-6-5
  }
  // Bits writes this value least significant byte first, so each pixel's bytes are 0x5A, blue,
  // green, red. This matches the masks 0xFF, 0xFF00, 0xFF0000 and 0xFF000000 for alpha, blue,
  // green and red.
  if (d.bitCount == 32 && !d.masks.empty()) return (r << 24) | (g << 16) | (b << 8) | 0x5A; // R-G-B-A bytes
  // Stored little-endian, this gives the bytes blue, green, red, plus a zero fourth byte at 32
  // bits.
  return (r << 16) | (g << 8) | b;
}

// A BITMAPINFO (header, masks, palette) for the picture.
std::string Info(const DibFormat& d, int width, int height) {
  std::string s;
  Put32(s, d.headerSize);
  // The core header has only 16-bit width, height, planes and bit count, and no way to mark rows
  // top-down.
  if (d.headerSize == 12) {
    Put16(s, static_cast<uint32_t>(width));
    Put16(s, static_cast<uint32_t>(height));
    Put16(s, static_cast<uint32_t>(d.planes));
    Put16(s, static_cast<uint32_t>(d.bitCount));
  } else {
    Put32(s, static_cast<uint32_t>(width));
    // A negative height marks top-down row order.
    Put32(s, static_cast<uint32_t>(d.topDown ? -height : height));
    Put16(s, static_cast<uint32_t>(d.planes));
    Put16(s, static_cast<uint32_t>(d.bitCount));
    // These are compression, image size (0), the two resolution fields in pixels per metre,
    // colours used (the palette size) and important colours (0).
    Put32(s, d.compression);
    Put32(s, 0);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, static_cast<uint32_t>(d.palette.size()));
    Put32(s, 0);
    // The larger headers hold (size - 40) / 4 extra fields, 17 for 108 and 21 for 124. The masks
    // fill the first of them and zeros fill the rest.
    if (d.headerSize > 40) {
      for (std::size_t i = 0; i < (d.headerSize - 40) / 4; ++i) Put32(s, i < d.masks.size() ? d.masks[i] : 0);
    } else {
      // With a 40-byte header the masks follow the header directly.
      for (uint32_t m : d.masks) Put32(s, m);
    }
  }
  // Palette entries are stored blue, green, red. The larger headers add a fourth reserved byte and
  // the core header does not.
  for (TColor c : d.palette) {
    s += static_cast<char>(GetBValue(c));
    s += static_cast<char>(GetGValue(c));
    s += static_cast<char>(GetRValue(c));
    if (d.headerSize != 12) s += '\0';
  }
  return s;
}

std::string Bits(const DibFormat& d, const std::vector<std::vector<TColor>>& rows) {
  const int width = static_cast<int>(rows[0].size());
  // Each row is padded to a multiple of 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12,
  // and at 4 bits give 4.
  const int stride = ((width * d.bitCount + 31) / 32) * 4;
  std::string s;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    // Rows are stored bottom row first unless the format is top-down.
    const auto& row = rows[d.topDown ? n : rows.size() - 1 - n];
    std::string line(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      const uint32_t v = Encode(d, row[static_cast<std::size_t>(x)]);
      const int bit = x * d.bitCount;
      if (d.bitCount < 8) {
        // Sub-byte pixels fill each byte from its high bit: at 1 bit, x = 1 shifts by 8 - 1 - 1 =
        // 6, giving 0x40.
        line[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(v << (8 - d.bitCount - bit % 8));
      } else {
        for (int k = 0; k < d.bitCount / 8; ++k)
          line[static_cast<std::size_t>(bit / 8 + k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
      }
    }
    s += line;
  }
  return s;
}

// The offset field points just past the header and palette, where Bits begins.
std::string File(const std::string& info, const std::string& bits) {
  std::string s = "BM";
  Put32(s, static_cast<uint32_t>(14 + info.size() + bits.size()));
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(14 + info.size()));
  return s + info + bits;
}

std::vector<std::vector<TColor>> PictureRows() {
  return {{kPicture[0][0], kPicture[0][1], kPicture[0][2]}, {kPicture[1][0], kPicture[1][1], kPicture[1][2]}};
}

// Returns the largest single-channel difference, which is what the cases' tolerance bounds.
int MaxDifference(TColor a, TColor b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// The bitmap holds a known 1 x 1 pixel before the load, so the catch block can check that a failed
// load changed nothing. Returns the exception message, or "loaded" if no exception was thrown.
std::string LoadError(const std::string& bytes) {
  TBitmap bmp(1, 1, pf24bit);
  bmp.SetPixel(0, 0, RGBColor(1, 2, 3));
  try {
    bmp.LoadFromBytes(bytes.data(), bytes.size());
  } catch (const Exception& e) {
    // A failed load leaves the bitmap as it was.
    EXPECT_EQ(bmp.Width(), 1);
    EXPECT_EQ(bmp.Pixel(0, 0), RGBColor(1, 2, 3));
    return e.what();
  }
  return "loaded";
}

} // namespace

TEST(Bitmap, ReadsEveryPixelLayout) {
  const std::vector<TColor> six = {kPicture[0][0], kPicture[0][1], kPicture[0][2],
                                   kPicture[1][0], kPicture[1][1], kPicture[1][2]};
  std::vector<TColor> full16 = six;
  // The 16- and 256-entry palettes are padded with black. A core header stores no palette count,
  // so the reader must take 2^bits entries.
  full16.resize(16, clBlack);
  std::vector<TColor> full256 = six; // a core header always has 2^n entries
  full256.resize(256, clBlack);
  const struct {
    const char* name;
    DibFormat dib;
    TPixelFormat format;
    int tolerance;
  } cases[] = {
      {"4-bit, 6 colours", {40, 4, 0, false, {}, six}, pf24bit, 0},
      {"4-bit, full palette, top-down", {40, 4, 0, true, {}, full16}, pf24bit, 0},
      {"8-bit", {40, 8, 0, false, {}, six}, pf24bit, 0},
      {"8-bit, core header", {12, 8, 0, false, {}, full256}, pf24bit, 0},
      {"16-bit 5-5-5", {40, 16, 0, false, {}, {}}, pf24bit, 4},
      {"16-bit 5-6-5 masks", {40, 16, 3, true, {0xF800, 0x07E0, 0x001F}, {}}, pf24bit, 4},
      {"16-bit 5-6-5 in a V4 header", {108, 16, 3, false, {0xF800, 0x07E0, 0x001F}, {}}, pf24bit, 4},
      {"24-bit", {40, 24, 0, false, {}, {}}, pf24bit, 0},
      {"24-bit, top-down, V5 header", {124, 24, 0, true, {}, {}}, pf24bit, 0},
      {"24-bit, core header", {12, 24, 0, false, {}, {}}, pf24bit, 0},
      {"32-bit", {40, 32, 0, false, {}, {}}, pfDevice, 0},
      {"32-bit RGBA masks, V5 header", {124, 32, 3, true, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {}}, pfDevice, 0},
  };
  for (const auto& c : cases) {
    const std::string info = Info(c.dib, 3, 2);
    const std::string bits = Bits(c.dib, PictureRows());
    // Each case is read both as a whole file and as separate header and bits, and the results must
    // match.
    for (bool fromDib : {false, true}) {
      TBitmap bmp;
      if (fromDib) {
        bmp.LoadFromDIB(info.data(), info.size(), bits.data(), bits.size());
      } else {
        const std::string file = File(info, bits);
        bmp.LoadFromBytes(file.data(), file.size());
      }
      ASSERT_EQ(bmp.Width(), 3) << c.name;
      ASSERT_EQ(bmp.Height(), 2) << c.name;
      // The 32-bit layouts load as pfDevice and all others as pf24bit.
      EXPECT_EQ(bmp.PixelFormat(), c.format) << c.name;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
          EXPECT_LE(MaxDifference(bmp.Pixel(x, y), kPicture[y][x]), c.tolerance) << c.name << " at " << x << "," << y;
    }
  }
  // The alpha mask of the RGBA case is kept in the device format's fourth byte.
  const DibFormat rgba{124, 32, 3, false, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {}};
  const std::string file = File(Info(rgba, 3, 2), Bits(rgba, PictureRows()));
  TBitmap bmp;
  bmp.LoadFromBytes(file.data(), file.size());
  // Row 0 is the top row, and its first pixel's fourth byte keeps the 0x5A that Encode put under
  // the alpha mask.
  EXPECT_EQ(bmp.ScanLine(0)[3], 0x5A);
}

// Checks that 1-bit data keeps its pixel format, palette order and bits, and that padding bits are
// cleared.
TEST(Bitmap, OneBitKeepsItsBitsAndPalette) {
  // 10 pixels wide: the row's second byte holds two pixels and padding.
  const std::vector<std::vector<TColor>> rows = {
      {clBlack, clWhite, clBlack, clBlack, clWhite, clWhite, clWhite, clBlack, clWhite, clBlack},
      {clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clBlack}};
  for (bool reversed : {false, true}) {
    DibFormat dib{40, 1, 0, false, {}, {}};
    dib.palette = reversed ? std::vector<TColor>{clWhite, clBlack} : std::vector<TColor>{clBlack, clWhite};
    std::string bits = Bits(dib, rows);
    // Bits stores the bottom row first, so byte 1 is that row's second byte. Its top two bits are
    // pixels 8 and 9, and 0x3F sets the six padding bits below them.
    bits[1] = static_cast<char>(bits[1] | 0x3F); // junk in the padding bits of the bottom row
    const std::string file = File(Info(dib, 10, 2), bits);
    TBitmap bmp;
    bmp.LoadFromBytes(file.data(), file.size());
    ASSERT_EQ(bmp.PixelFormat(), pf1bit);
    EXPECT_EQ(bmp.Palette()[0], dib.palette[0]);
    EXPECT_EQ(bmp.Monochrome(), true);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(bmp.Pixel(x, y), rows[y][x]) << reversed << " " << x << "," << y;
    // With black at index 0, the top row black, white, black, black, white, white, white, black
    // gives 01001110 = 0x4E. The reversed palette inverts every bit, giving 0xB1.
    EXPECT_EQ(bmp.ScanLine(0)[0], reversed ? 0xB1 : 0x4E); // bit 1 is palette index 1
    // ScanLine(1) is the bottom row, because row indices here count from the top.
    EXPECT_EQ(bmp.ScanLine(1)[1] & 0x3F, 0) << "padding bits are cleared";
  }
}

TEST(Bitmap, MalformedFilesGiveOneLineReasons) {
  const DibFormat rgb{40, 24, 0, false, {}, {}};
  const std::string info = Info(rgb, 3, 2);
  const std::string bits = Bits(rgb, PictureRows());
  const std::string good = File(info, bits);
  auto withInfo = [&](auto edit) {
    std::string file = good;
    edit(file);
    return file;
  };
  auto set32 = [](std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  DibFormat eight{40, 8, 0, false, {}, {clBlack, clWhite}};
  std::string bigPalette =
      File(Info(eight, 3, 2), Bits(eight, {{clBlack, clWhite, clBlack}, {clWhite, clWhite, clBlack}}));
  // Offset 14 + 32 is the colours-used field, after the 14-byte file header. The file holds only
  // two palette entries.
  set32(bigPalette, 14 + 32, 256); // 256 colours declared, 2 present

  // The file header is 14 bytes, so the edits hit the header's fields at 18 (width), 22 (height),
  // 26 (planes), 28 (bit count) and 30 (compression). The good file is 14 + 40 + 24 = 78 bytes,
  // and cutting 5 leaves 19 pixel bytes. The expected 21 counts a full 12-byte first row but only
  // the 9 pixel bytes of the last. A width of 1 << 20 needs 3 MiB per row, or 6291456 bytes for
  // two rows. The most negative height must be reported as 2147483648 without overflowing.
  const struct {
    const char* name;
    std::string data;
    std::string message;
  } cases[] = {
      {"truncated pixel array", good.substr(0, good.size() - 5),
       "invalid bitmap: pixel array truncated (19 of 21 bytes)"},
      {"negative width", withInfo([&](std::string& f) { set32(f, 18, static_cast<uint32_t>(-3)); }),
       "invalid bitmap: width -3"},
      {"height 0", withInfo([&](std::string& f) { set32(f, 22, 0); }), "invalid bitmap: height 0"},
      {"absurd height", withInfo([&](std::string& f) { set32(f, 22, 0x7FFFFFFF); }),
       "invalid bitmap: 3 x 2147483647 pixels is too large"},
      {"most negative height", withInfo([&](std::string& f) { set32(f, 22, 0x80000000); }),
       "invalid bitmap: 3 x 2147483648 pixels is too large"},
      {"absurd width", withInfo([&](std::string& f) { set32(f, 18, 5000000); }),
       "invalid bitmap: 5000000 x 2 pixels is too large"},
      {"wide enough to overflow a row", withInfo([&](std::string& f) { set32(f, 18, 1 << 20); }),
       "invalid bitmap: pixel array truncated (24 of 6291456 bytes)"},
      {"unknown bit count", withInfo([&](std::string& f) { f[28] = 7; }), "unsupported bitmap: 7 bits per pixel"},
      {"palette larger than the file", bigPalette,
       "invalid bitmap: the palette of 256 colours runs past the end of the file"},
      {"palette larger than the bit depth", withInfo([&](std::string& f) {
         f[28] = 1;
         set32(f, 14 + 32, 3);
       }),
       "invalid bitmap: palette of 3 colours for 1 bits per pixel"},
      {"two planes", withInfo([&](std::string& f) { f[26] = 2; }), "invalid bitmap: 2 colour planes"},
      {"run-length coded", withInfo([&](std::string& f) { set32(f, 30, 1); }), "unsupported bitmap: RLE8 compression"},
      {"masks with 24 bits", withInfo([&](std::string& f) { set32(f, 30, 3); }),
       "invalid bitmap: colour masks with 24 bits per pixel"},
      {"unknown header", withInfo([&](std::string& f) { set32(f, 14, 64); }), "unsupported bitmap: header of 64 bytes"},
      {"header past the end", good.substr(0, 30), "invalid bitmap: the file ends inside the header"},
      {"bits beyond the end", withInfo([&](std::string& f) { set32(f, 10, 1000); }),
       "invalid bitmap: pixel data offset 1000 is beyond the end of the file"},
      {"bits inside the header", withInfo([&](std::string& f) { set32(f, 10, 20); }),
       "invalid bitmap: pixel data offset 20 points into the header"},
      {"signature only", "BM", "invalid bitmap: the file ends inside the header"},
      {"not a bitmap", "GIF89a", "not a bitmap file"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(c.data), c.message) << c.name;

  DibFormat masks{40, 16, 3, false, {0xF0F0, 0x0F00, 0x000F}, {}};
  // At 16 bits, 3 pixels make an 8-byte row, so 16 zero bytes cover both rows. This isolates the
  // non-contiguous red mask as the only fault.
  const std::string masked = File(Info(masks, 3, 2), std::string(16, '\0'));
  EXPECT_EQ(LoadError(masked), "invalid bitmap: colour mask 0x0000F0F0 is not contiguous");

  TBitmap bmp;
  // A header cut to 20 bytes is shorter than the 40 the header declares.
  EXPECT_THROW(bmp.LoadFromDIB(info.data(), 20, bits.data(), bits.size()), Exception);
  // 20 bytes of bits fall short of the 21 required.
  EXPECT_THROW(bmp.LoadFromDIB(info.data(), info.size(), bits.data(), bits.size() - 4), Exception);
}

TEST(Bitmap, DamagedFilesNeverCrash) {
  DibFormat eight{40, 8, 0, false, {}, {clBlack, clWhite, RGBColor(255, 0, 0)}};
  const std::string good =
      File(Info(eight, 3, 2), Bits(eight, {{clBlack, clWhite, clBlack}, {RGBColor(255, 0, 0), clWhite, clBlack}}));
  // Every prefix length from empty to whole is tried. A prefix that loads must be within two bytes
  // of the full length, and any other must throw Exception rather than crash.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    TBitmap bmp;
    try {
      bmp.LoadFromBytes(good.data(), n);
      EXPECT_GE(n, good.size() - 2) << "only the last row's padding may be missing";
    } catch (const Exception&) {
    }
  }
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string bad = good;
    // Three random bytes land in the 40-byte header at offsets 14 to 53. The fixed seed makes all
    // 3000 rounds repeat exactly.
    for (int k = 0; k < 3; ++k) bad[14 + random() % 40] = static_cast<char>(random());
    TBitmap bmp;
    try {
      bmp.LoadFromBytes(bad.data(), bad.size());
      // Reading every pixel checks that any dimensions that were accepted match the pixel buffer.
      for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) bmp.Pixel(x, y);
    } catch (const Exception&) {
    }
  }
}

TEST(Bitmap, ConversionsMasksAndTransparentColour) {
  TBitmap bmp(4, 2, pf24bit);
  EXPECT_EQ(bmp.Pixel(3, 1), clWhite) << "a new bitmap is white";
  const TColor dark = RGBColor(100, 20, 20), light = RGBColor(200, 220, 160);
  bmp.SetPixel(0, 0, dark);
  bmp.SetPixel(1, 0, light);
  bmp.SetPixel(0, 1, dark); // bottom-left
  // The transparent colour is taken from the bottom-left pixel.
  EXPECT_EQ(bmp.TransparentColor(), dark);
  // x = 4 is one past the width, so Pixel returns clInvalid instead of reading outside the row.
  EXPECT_EQ(bmp.Pixel(4, 0), clInvalid);

  TBitmap device = bmp;
  device.SetPixelFormat(pfDevice);
  EXPECT_EQ(device.BitsPerPixel(), 32);
  device.SetPixelFormat(pf24bit);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(device.Pixel(x, 0), bmp.Pixel(x, 0));

  TBitmap mono = bmp;
  mono.SetPixelFormat(pf1bit);
  EXPECT_EQ(mono.Pixel(0, 0), clBlack);
  EXPECT_EQ(mono.Pixel(1, 0), clWhite);
  // Dark maps to black, and light and the untouched white pixels map to white: 0111 gives 0x70.
  EXPECT_EQ(mono.ScanLine(0)[0], 0x70); // white is bit 1; padding stays 0

  TBitmap mask = bmp;
  mask.Mask(dark);
  ASSERT_EQ(mask.PixelFormat(), pf1bit);
  // Mask sets bit 1 only where the pixel equals the given colour, and dark is at x = 0 in both
  // rows.
  EXPECT_EQ(mask.ScanLine(0)[0], 0x80);
  EXPECT_EQ(mask.ScanLine(1)[0], 0x80);

  TBitmap reversed(3, 1, pf1bit);
  reversed.SetPalette(clWhite, clBlack);
  reversed.Fill(clWhite);
  reversed.SetPixel(1, 0, clBlack);
  // Index 0 is white here, so only the black pixel at x = 1 sets a bit, giving 0x40.
  EXPECT_EQ(reversed.ScanLine(0)[0], 0x40);
  reversed.SetPixelFormat(pf24bit);
  EXPECT_EQ(reversed.Pixel(0, 0), clWhite);
  EXPECT_EQ(reversed.Pixel(1, 0), clBlack);

  TBitmap grown = bmp;
  // Growing keeps the existing pixels in place and fills the new area with white.
  grown.SetSize(5, 3);
  EXPECT_EQ(grown.Pixel(1, 0), light);
  EXPECT_EQ(grown.Pixel(4, 2), clWhite);
  EXPECT_THROW(TBitmap(-1, 5), Exception);
  // Each side may equal the limit, but kMaxDimension squared pixels are rejected.
  EXPECT_THROW(TBitmap(TBitmap::kMaxDimension, TBitmap::kMaxDimension, pf24bit), Exception);
}

// Checks that a saved 24-bit, 1-bit and device-format bitmap each reloads with the same format,
// palette and pixels.
TEST(Bitmap, SavedFilesReadBackTheSame) {
  TBitmap colour(5, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      colour.SetPixel(x, y, RGBColor(static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 7));
  TBitmap mono(13, 2, pf1bit);
  mono.SetPalette(clWhite, RGBColor(0, 0, 128));
  mono.SetPixel(12, 1, RGBColor(0, 0, 128));
  TBitmap device = colour;
  device.SetPixelFormat(pfDevice);
  for (const TBitmap* source : {&colour, &mono, &device}) {
    const std::string file = source->SaveToBytes();
    TBitmap back;
    back.LoadFromBytes(file.data(), file.size());
    EXPECT_EQ(back.PixelFormat(), source->PixelFormat());
    EXPECT_EQ(back.Palette(), source->Palette());
    for (int y = 0; y < source->Height(); ++y)
      for (int x = 0; x < source->Width(); ++x) EXPECT_EQ(back.Pixel(x, y), source->Pixel(x, y));
  }
}
