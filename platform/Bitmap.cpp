/*
 * Reads and writes BMP and DIB data for TBitmap, an in-memory raster kept top row first in a
 * buffer whose rows are padded to 4 bytes, in a 1-bit, 24-bit or 32-bit device format. Loading
 * runs through ParseInfo, which checks a header and builds a DibLayout, and then Decode, which
 * expands the pixel rows into one of the three formats. DIBs that carry JPEG or PNG data go to
 * DecodeEmbedded instead. Pixel access and the drawing operations (CopyRect, StretchDraw,
 * AlphaBlend, SetDIBits) work through ReadPixel and SetPixel, so writes to a 1-bit target snap to
 * the nearer palette entry. SaveToBytes writes a bottom-up file with a 40-byte header.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include <png.h>

#include "platform/Exception.h"
#include "platform/JPEGImage.h"

namespace velmora {

namespace {

constexpr uint16_t kSignature = 0x4D42; // "BM"
// The file header comes before the DIB header; the offset of the pixel data is the 32-bit value at
// byte 10.
constexpr std::size_t kFileHeaderSize = 14;
// Compression codes from the info header; ParseInfo decodes only BI_RGB and BI_BITFIELDS, while
// LoadFromDIB sends BI_JPEG and BI_PNG to DecodeEmbedded.
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5,
                   BI_ALPHABITFIELDS = 6;

// Little-endian readers; callers check the length before reading.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Read as two's complement so that a negative height can mark top-down rows.
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Little-endian writers that append to the output string for SaveToBytes.
void PutU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Invalid reports malformed data and Unsupported reports well-formed features this reader does not
// decode; both throw Exception.
[[noreturn]] void Invalid(const std::string& reason) { throw Exception("invalid bitmap: " + reason); }
[[noreturn]] void Unsupported(const std::string& reason) { throw Exception("unsupported bitmap: " + reason); }

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Rec. 601 weights in 8-bit fixed point.
int Luminance(TColor c) { return (GetRValue(c) * 77 + GetGValue(c) * 150 + GetBValue(c) * 29) >> 8; }

// Squared RGB distance, used to pick the nearer of the two palette entries when writing 1-bit
// pixels; because callers compare with <, a tie goes to entry 0.
int Distance(TColor a, TColor b) {
  const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// One colour component of a BI_BITFIELDS pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  uint32_t max = 0;

  // Takes the shift and width from the mask. For the contiguity test the mask is shifted down to
  // bit 0 and ANDed with itself plus one: 0b0111 & 0b1000 is 0 and passes, while 0b0101 & 0b0110
  // is 0b0100 and is rejected. A zero mask leaves the channel empty.
  void Set(uint32_t m) {
    mask = m;
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
    if (((m >> shift) & ((m >> shift) + 1)) != 0) Invalid("colour mask " + Hex(m) + " is not contiguous");
    // max is the largest raw channel value; the 32-bit case avoids a shift by 32.
    max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  }
  // Channels of 8 bits or more keep their top 8 bits, and narrower ones are scaled with rounding.
  // For a 5-bit channel, 31 gives (7905 + 15) / 31 = 255 and 16 gives (4080 + 15) / 31 = 132.
  uint8_t Get(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// What a DIB header says, checked against the bytes that carry it.
struct DibLayout {
  int width = 0;
  int height = 0; // positive
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = BI_RGB;
  Channel red, green, blue, alpha;
  // Set only when a header of 56 bytes or more gives a nonzero alpha mask.
  bool hasAlphaMask = false;
  std::array<uint8_t, 256 * 3> palette{}; // blue, green, red per entry; black beyond the given entries
  int paletteCount = 0;
  // The first two palette colours, used as the palette of a 1-bit result.
  std::array<TColor, 2> mono{clBlack, clBlack};
  // Stride of one source row: the row's bits rounded up to a multiple of 32, expressed in bytes.
  uint64_t rowBytes = 0;
};

// Reads the header, masks and palette from info (infoSize bytes, of which the
// palette may use all). where names the container for messages.
DibLayout ParseInfo(const uint8_t* info, std::size_t infoSize, const char* where, int64_t scans = 0) {
  // compression stays BI_RGB for a 12-byte header, which has no compression field.
  DibLayout d;
  if (infoSize < 4) Invalid(std::string("the ") + where + " ends inside the header");
  const uint32_t headerSize = U32(info);
  // A 12-byte header has 16-bit unsigned sizes and 3-byte palette entries; every other accepted
  // size begins with the 40-byte layout.
  const bool core = headerSize == 12;
  if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    Unsupported("header of " + std::to_string(headerSize) + " bytes");
  // After this check every header field read below lies inside infoSize.
  if (infoSize < headerSize) Invalid(std::string("the ") + where + " ends inside the header");

  int64_t width, height;
  int planes;
  uint32_t clrUsed = 0;
  if (core) {
    width = U16(info + 4);
    height = U16(info + 6);
    planes = U16(info + 8);
    d.bitCount = U16(info + 10);
  } else {
    width = S32(info + 4);
    height = S32(info + 8);
    planes = U16(info + 12);
    d.bitCount = U16(info + 14);
    d.compression = U32(info + 16);
    clrUsed = U32(info + 32);
  }
  // When SetDIBits passes scans, it replaces the height and keeps the header's top-down sign; a
  // header height of -100 with scans 10 becomes -10.
  if (scans > 0) height = height < 0 ? -scans : scans;
  if (width <= 0) Invalid("width " + std::to_string(width));
  if (height == 0) Invalid("height 0");
  d.topDown = height < 0;
  if (height < 0) height = -height; // int64: INT32_MIN is safe
  if (width > TBitmap::kMaxDimension || height > TBitmap::kMaxDimension)
    Invalid(std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  d.width = static_cast<int>(width);
  d.height = static_cast<int>(height);
  if (planes != 1) Invalid(std::to_string(planes) + " colour planes");
  const int bc = d.bitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
    Unsupported(std::to_string(bc) + " bits per pixel");

  std::size_t tableStart = headerSize;
  switch (d.compression) {
  case BI_RGB: break;
  case BI_BITFIELDS:
    // Masks are accepted only for 16 and 32 bits per pixel.
    if (bc != 16 && bc != 32) Invalid("colour masks with " + std::to_string(bc) + " bits per pixel");
    break;
  case BI_RLE8: Unsupported("RLE8 compression");
  case BI_RLE4: Unsupported("RLE4 compression");
  case BI_JPEG: Unsupported("embedded JPEG data");
  case BI_PNG: Unsupported("embedded PNG data");
  case BI_ALPHABITFIELDS: Unsupported("alpha bit fields compression");
  default: Unsupported("compression " + std::to_string(d.compression));
  }
  // With a 40-byte header the three masks follow it, which moves the palette start to byte 52;
  // larger headers hold the masks at byte 40 inside themselves.
  if (d.compression == BI_BITFIELDS) {
    const uint8_t* m = info + 40;
    if (headerSize == 40) {
      if (infoSize < 52) Invalid(std::string("the ") + where + " ends inside the colour masks");
      tableStart = 52;
    }
    d.red.Set(U32(m));
    d.green.Set(U32(m + 4));
    d.blue.Set(U32(m + 8));
    // Only headers of 56 bytes or more carry an alpha mask.
    if (headerSize >= 56) {
      d.alpha.Set(U32(m + 12));
      d.hasAlphaMask = d.alpha.mask != 0;
    }
  } else if (bc == 16) {
    d.red.Set(0x7C00);
    d.green.Set(0x03E0);
    d.blue.Set(0x001F);
  }

  // Palettes are read only for 1, 4 and 8 bits. A clrUsed of 0 means the full 2^bitCount entries,
  // so an 8-bit image needs 256 entries of 4 bytes, 1024 bytes after the header.
  if (bc <= 8) {
    const uint32_t limit = 1u << bc;
    if (clrUsed > limit)
      Invalid("palette of " + std::to_string(clrUsed) + " colours for " + std::to_string(bc) + " bits per pixel");
    const uint32_t count = clrUsed != 0 ? clrUsed : limit;
    const std::size_t entry = core ? 3 : 4;
    // The palette may end exactly at the end of info but may not run past it.
    if (tableStart + count * entry > infoSize)
      Invalid("the palette of " + std::to_string(count) + " colours runs past the end of the " + where);
    // Only the first three bytes of each entry are kept. Entries beyond count stay zero, so an
    // index past the given palette decodes to black.
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&d.palette[i * 3], info + tableStart + i * entry, 3);
    d.paletteCount = static_cast<int>(count);
    // Filled for 4- and 8-bit images too, but Decode uses mono only for 1-bit ones.
    for (int i = 0; i < 2; ++i)
      d.mono[i] = RGBColor(d.palette[i * 3 + 2], d.palette[i * 3 + 1], d.palette[i * 3]);
  }
  // For example, width 3 at 24 bits is 72 bits, which rounds up to 96 bits, or 12 bytes.
  d.rowBytes = ((static_cast<uint64_t>(d.width) * static_cast<uint64_t>(bc) + 31) / 32) * 4;
  return d;
}

// Decodes into a new bitmap: 1-bit data stays 1-bit, 32-bit data becomes the device format, and
// 4-, 8-, 16- and 24-bit data expand to 24-bit BGR. out is assigned only at the end, so an
// exception leaves it unchanged.
void Decode(const DibLayout& d, const uint8_t* bits, std::size_t bitsSize, TBitmap& out) {
  // The last row may lack its padding; everything before it must be there.
  const uint64_t lastRow = (static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.bitCount) + 7) / 8;
  // Width 3 and height 2 at 24 bits need 12 × 1 + 9 = 21 bytes, not 24. ParseInfo guarantees a
  // height of at least 1, so height - 1 cannot go negative.
  const uint64_t needed = d.rowBytes * static_cast<uint64_t>(d.height - 1) + lastRow;
  if (bitsSize < needed)
    Invalid("pixel array truncated (" + std::to_string(bitsSize) + " of " + std::to_string(needed) + " bytes)");

  const TPixelFormat format = d.bitCount == 1 ? pf1bit : d.bitCount == 32 ? pfDevice : pf24bit;
  TBitmap bmp(d.width, d.height, format);
  if (format == pf1bit) bmp.SetPalette(d.mono[0], d.mono[1]);
  const int w = d.width;
  for (int r = 0; r < d.height; ++r) {
    const uint8_t* src = bits + d.rowBytes * static_cast<uint64_t>(r);
    // Bottom-up data fills the last scan line first, so ScanLine(0) is the top row in both cases.
    uint8_t* dst = bmp.ScanLine(d.topDown ? r : d.height - 1 - r);
    switch (d.bitCount) {
    case 1: {
      const int n = (w + 7) / 8;
      std::memcpy(dst, src, static_cast<std::size_t>(n));
      // Clears the bits past the width in the last byte. For width 10 the second byte keeps its
      // top 2 bits (mask 0xC0).
      if (w % 8) dst[n - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
      break;
    }
    case 4:
    case 8:
      for (int x = 0; x < w; ++x) {
        // In 4-bit rows the left pixel is the high nibble. An index never exceeds 255, so the read
        // stays inside the 256-entry palette.
        const int index = d.bitCount == 8 ? src[x] : (x & 1 ? src[x / 2] & 0x0F : src[x / 2] >> 4);
        std::memcpy(dst + x * 3, &d.palette[static_cast<std::size_t>(index) * 3], 3);
      }
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        // Uses the masks from the header or the fixed 16-bit layout set in ParseInfo.
        const uint32_t v = U16(src + x * 2);
        dst[x * 3] = d.blue.Get(v);
        dst[x * 3 + 1] = d.green.Get(v);
        dst[x * 3 + 2] = d.red.Get(v);
      }
      break;
    case 24: std::memcpy(dst, src, static_cast<std::size_t>(w) * 3); break;
    case 32:
      // BI_RGB 32-bit rows already have the device byte order and are copied whole, fourth byte
      // included.
      if (d.compression == BI_RGB) {
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
      } else {
        for (int x = 0; x < w; ++x) {
          const uint32_t v = U32(src + x * 4);
          dst[x * 4] = d.blue.Get(v);
          dst[x * 4 + 1] = d.green.Get(v);
          dst[x * 4 + 2] = d.red.Get(v);
          // Without an alpha mask the fourth byte is zeroed.
          dst[x * 4 + 3] = d.hasAlphaMask ? d.alpha.Get(v) : 0;
        }
      }
      break;
    }
  }
  out = std::move(bmp);
}

} // namespace

TBitmap::TBitmap(int width, int height, TPixelFormat format) { Reset(width, height, format); }

// Any format other than pf1bit and pf24bit counts as 32 bits.
int TBitmap::BitsFor(TPixelFormat format) { return format == pf1bit ? 1 : format == pf24bit ? 24 : 32; }

// Rows are padded to 4 bytes. Width 10 needs 4 bytes at 1 bit and (240 + 31) / 32 × 4 = 32 bytes
// at 24 bits.
int TBitmap::RowBytesFor(int width, TPixelFormat format) {
  return static_cast<int>(((static_cast<int64_t>(width) * BitsFor(format) + 31) / 32) * 4);
}

int TBitmap::BitsPerPixel() const { return BitsFor(FPixelFormat); }

// A width or height of zero is allowed and gives an empty buffer. Both limits are checked before
// anything is allocated.
void TBitmap::Reset(int width, int height, TPixelFormat format) {
  if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
    throw Exception("bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
  const int rowBytes = RowBytesFor(width, format);
  const uint64_t total = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
  // total is a 64-bit product, so it cannot wrap before the kMaxBytes check.
  if (total > kMaxBytes)
    throw Exception("bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  FBits.assign(static_cast<std::size_t>(total), 0);
  FWidth = width;
  FHeight = height;
  FPixelFormat = format;
  FRowBytes = rowBytes;
  // FPalette is not changed here, so a 1-bit reset fills with whichever palette entry is nearer
  // white.
  Fill(clWhite);
}

// Keeps the top-left overlap of the old pixels and fills the rest with white; the format and
// palette carry over.
void TBitmap::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  TBitmap next(width, height, FPixelFormat);
  next.FPalette = FPalette;
  // Filled again because the constructor filled with next's own palette, while white must map to
  // the nearest entry of the copied palette.
  next.Fill(clWhite);
  const int w = std::min(width, FWidth), h = w > 0 ? std::min(height, FHeight) : 0;
  for (int y = 0; y < h; ++y) {
    // 1-bit rows are copied bit by bit, so bits past the narrower width keep what Fill wrote
    // instead of taking old neighbouring bits.
    if (FPixelFormat == pf1bit) {
      for (int x = 0; x < w; ++x) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t& b = next.ScanLine(y)[x >> 3];
        b = static_cast<uint8_t>(ScanLine(y)[x >> 3] & bit ? b | bit : b & ~bit);
      }
    } else {
      // 24-bit and device rows copy w whole pixels of 3 or 4 bytes each.
      std::memcpy(next.ScanLine(y), ScanLine(y), static_cast<std::size_t>(w) * (BitsPerPixel() / 8));
    }
  }
  *this = std::move(next);
}

uint8_t* TBitmap::ScanLine(int y) {
  // Throws instead of clamping; Pixel and SetPixel check their bounds first and return quietly.
  if (y < 0 || y >= FHeight) throw Exception("Scan line index out of range");
  return FBits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(FRowBytes);
}

// Shares the bounds check of the non-const overload.
const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

// The top byte is masked off so that palette entries compare equal to plain 24-bit colours in
// Monochrome and Mask.
void TBitmap::SetPalette(TColor color0, TColor color1) { FPalette = {color0 & 0xFFFFFF, color1 & 0xFFFFFF}; }

// True only for a black and white palette, in either order.
bool TBitmap::Monochrome() const {
  return (FPalette[0] == clBlack && FPalette[1] == clWhite) || (FPalette[0] == clWhite && FPalette[1] == clBlack);
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clInvalid;
  const uint8_t* row = ScanLine(y);
  switch (FPixelFormat) {
  // Bit 7 of each byte is the leftmost of its eight pixels.
  case pf1bit: return FPalette[(row[x >> 3] >> (7 - (x & 7))) & 1];
  case pf24bit: return RGBColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
  // Reading the device format ignores its fourth byte.
  default: return RGBColor(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

// Coordinates outside the bitmap are ignored. A 1-bit bitmap stores the nearer palette entry,
// entry 0 on a tie, and the device format's fourth byte is left as it was.
void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  uint8_t* row = ScanLine(y);
  switch (FPixelFormat) {
  case pf1bit: {
    const bool one = Distance(color, FPalette[1]) < Distance(color, FPalette[0]);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(one ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    break;
  }
  case pf24bit:
    row[x * 3] = GetBValue(color);
    row[x * 3 + 1] = GetGValue(color);
    row[x * 3 + 2] = GetRValue(color);
    break;
  default:
    row[x * 4] = GetBValue(color);
    row[x * 4 + 1] = GetGValue(color);
    row[x * 4 + 2] = GetRValue(color);
    break;
  }
}

// Only row 0 is set pixel by pixel; every later 24-bit or device row is a copy of it. 1-bit rows
// are set one byte at a time.
void TBitmap::Fill(TColor color) {
  if (FBits.empty()) return;
  for (int y = 0; y < FHeight; ++y) {
    uint8_t* row = ScanLine(y);
    if (FPixelFormat == pf1bit) {
      const bool one = Distance(color, FPalette[1]) < Distance(color, FPalette[0]);
      std::memset(row, one ? 0xFF : 0, static_cast<std::size_t>(FWidth + 7) / 8);
      // When filling with ones, the bits past the width are cleared; width 10 gives the bytes 0xFF
      // and 0xC0.
      if (one && FWidth % 8) row[(FWidth - 1) / 8] = static_cast<uint8_t>(0xFF << (8 - FWidth % 8));
    } else if (y == 0) {
      for (int x = 0; x < FWidth; ++x) SetPixel(x, y, color);
    } else {
      // Copying the whole stride also copies row 0's fourth bytes and padding.
      std::memcpy(row, ScanLine(0), static_cast<std::size_t>(FRowBytes));
    }
  }
}

// The bottom-left pixel; on an empty bitmap Pixel returns clInvalid.
TColor TBitmap::TransparentColor() const { return Pixel(0, FHeight - 1); }

// Converts through a new bitmap that then replaces this one. Converting to 1-bit sets a bit when
// the pixel's luminance is at least 128, whatever the palette; the old palette is not copied.
// Converting from 1-bit takes colours from the current palette. The device format's fourth byte is
// zeroed on entry and dropped on exit.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  TBitmap next(FWidth, FHeight, format);
  for (int y = 0; y < (FWidth > 0 ? FHeight : 0); ++y) {
    const uint8_t* src = ScanLine(y);
    uint8_t* dst = next.ScanLine(y);
    if (format == pf1bit) {
      std::memset(dst, 0, static_cast<std::size_t>(next.FRowBytes));
      for (int x = 0; x < FWidth; ++x)
        if (Luminance(Pixel(x, y)) >= 128) dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
    } else if (FPixelFormat == pf1bit) {
      const int step = format == pf24bit ? 3 : 4;
      for (int x = 0; x < FWidth; ++x) {
        const TColor c = FPalette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        dst[x * step] = GetBValue(c);
        dst[x * step + 1] = GetGValue(c);
        dst[x * step + 2] = GetRValue(c);
        if (step == 4) dst[x * 4 + 3] = 0;
      }
    } else if (format == pf24bit) { // from the device format
      for (int x = 0; x < FWidth; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
    } else { // 24-bit to the device format
      for (int x = 0; x < FWidth; ++x) {
        std::memcpy(dst + x * 4, src + x * 3, 3);
        dst[x * 4 + 3] = 0;
      }
    }
  }
  *this = std::move(next);
}

// Replaces the bitmap with a 1-bit mask of the same size in which bit 1 marks pixels that exactly
// equal transparent. The device format's fourth byte plays no part.
void TBitmap::Mask(TColor transparent) {
  // Drops the top byte so that the comparison with Pixel's 24-bit results can match.
  transparent &= 0xFFFFFF;
  TBitmap next(FWidth, FHeight, pf1bit);
  for (int y = 0; y < (FWidth > 0 ? FHeight : 0); ++y) {
    uint8_t* dst = next.ScanLine(y);
    std::memset(dst, 0, static_cast<std::size_t>(next.FRowBytes));
    for (int x = 0; x < FWidth; ++x)
      if (Pixel(x, y) == transparent) dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
  }
  *this = std::move(next);
}


// ---------------------------------------------------------------- raster operations

namespace {

// The colour of pixel x of a row in the given format.
inline TColor ReadPixel(const uint8_t* row, int x, TPixelFormat format, const std::array<TColor, 2>& palette) {
  // Decodes like Pixel but without bounds checks; callers pass an x inside the row.
  switch (format) {
  case pf1bit: return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
  case pf24bit: return RGBColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
  default: return RGBColor(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

// Clips a copy of a width x height block between two bitmaps.
bool ClipBlock(int& x, int& y, int& width, int& height, int& sx, int& sy, int dw, int dh, int sw, int sh) {
  // Works in 64 bits so that negative offsets and sums with the size cannot overflow. Both origins
  // move right by the larger negative offset, and then the size is cut to fit both bitmaps. With x
  // = -2, sx = 1 and width 5: cutLeft is 2, x becomes 0, sx becomes 3 and width 3, then min(3, dw,
  // sw - 3).
  int64_t x0 = x, y0 = y, s0 = sx, t0 = sy, w = width, h = height;
  const int64_t cutLeft = std::max<int64_t>({0, -x0, -s0}), cutTop = std::max<int64_t>({0, -y0, -t0});
  x0 += cutLeft, s0 += cutLeft, w -= cutLeft;
  y0 += cutTop, t0 += cutTop, h -= cutTop;
  w = std::min<int64_t>({w, dw - x0, sw - s0});
  h = std::min<int64_t>({h, dh - y0, sh - t0});
  if (w <= 0 || h <= 0) return false;
  x = static_cast<int>(x0), y = static_cast<int>(y0), sx = static_cast<int>(s0), sy = static_cast<int>(t0);
  width = static_cast<int>(w), height = static_cast<int>(h);
  return true;
}

} // namespace

// True only for the fifteen named codes below; any other value returns false, even one
// ApplyRasterOp can evaluate.
bool IsNamedRasterOp(uint32_t rop) {
  switch (rop) {
  case BLACKNESS:
  case NOTSRCERASE:
  case NOTSRCCOPY:
  case SRCERASE:
  case DSTINVERT:
  case PATINVERT:
  case SRCINVERT:
  case SRCAND:
  case MERGEPAINT:
  case MERGECOPY:
  case SRCCOPY:
  case SRCPAINT:
  case PATCOPY:
  case PATPAINT:
  case WHITENESS: return true;
  default: return false;
  }
}

// Only bits 16 to 23 of rop are read, as an 8-entry truth table indexed by pattern × 4 + source ×
// 2 + dest. For a table of 0xCC the set indices are 2, 3, 6 and 7, all of which have the source
// bit, so the result is the source.
TColor ApplyRasterOp(uint32_t rop, TColor dest, TColor source, TColor pattern) {
  const uint32_t table = (rop >> 16) & 0xFF;
  uint32_t result = 0;
  // Sum of the minterms the table selects, on all 24 bits at once.
  for (uint32_t index = 0; index < 8; ++index)
    if (table & (1u << index))
      result |= (index & 4 ? pattern : ~pattern) & (index & 2 ? source : ~source) & (index & 1 ? dest : ~dest);
  // Works bitwise on all three channels at once; the top byte is discarded.
  return result & 0xFFFFFF;
}

// Copies a clipped block. SRCCOPY between equal formats other than 1-bit is a memcpy per row,
// fourth byte included. Every other case goes pixel by pixel through ReadPixel, ApplyRasterOp and
// SetPixel, so a 1-bit target gets the nearer palette entry.
void TBitmap::CopyRect(int x, int y, int width, int height, const TBitmap& source, int sx, int sy, uint32_t rop,
                       TColor brush) {
  if (!ClipBlock(x, y, width, height, sx, sy, FWidth, FHeight, source.FWidth, source.FHeight)) return;
  const bool sameLayout = FPixelFormat == source.FPixelFormat && FPixelFormat != pf1bit;
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = source.ScanLine(sy + r);
    uint8_t* dst = ScanLine(y + r);
    if (rop == SRCCOPY && sameLayout) {
      const std::size_t step = FPixelFormat == pf24bit ? 3 : 4;
      std::memcpy(dst + x * step, src + sx * step, static_cast<std::size_t>(width) * step);
      continue;
    }
    for (int i = 0; i < width; ++i) {
      const TColor s = ReadPixel(src, sx + i, source.FPixelFormat, source.FPalette);
      const TColor c = rop == SRCCOPY ? s : ApplyRasterOp(rop, ReadPixel(dst, x + i, FPixelFormat, FPalette), s, brush);
      SetPixel(x + i, y + r, c);
      // SetPixel leaves the fourth byte alone, so a plain copy from device to device moves it
      // here.
      if (FPixelFormat == pfDevice && source.FPixelFormat == pfDevice && rop == SRCCOPY)
        dst[(x + i) * 4 + 3] = src[(sx + i) * 4 + 3];
    }
  }
}

void TBitmap::StretchDraw(int x, int y, int width, int height, const TBitmap& source, int sx, int sy,
                          int sourceWidth, int sourceHeight, uint32_t rop, TColor brush) {
  // A negative width or height mirrors the image along that axis; a source size that isn't
  // positive draws nothing.
  if (width == 0 || height == 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  const int64_t w = width < 0 ? -int64_t{width} : width, h = height < 0 ? -int64_t{height} : height;
  // The near edge of a mirrored extent: x 9 with width -4 covers columns 6 to 9.
  const int64_t left = width < 0 ? int64_t{x} + width + 1 : x, top = height < 0 ? int64_t{y} + height + 1 : y;
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + w, FWidth);
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + h, FHeight);
  for (int64_t dy = y0; dy < y1; ++dy) {
    int64_t j = dy - top;
    if (height < 0) j = h - 1 - j;
    // Nearest neighbour sampled at the middle of each destination step. With 4 source rows into h
    // 2, j 0 gives (0 + 2) / 2 = 1 and j 1 gives (4 + 2) / 2 = 3.
    const int64_t ty = sy + (j * sourceHeight + sourceHeight / 2) / h;
    // Source positions outside the source bitmap leave the destination pixel untouched instead of
    // being clamped.
    if (ty < 0 || ty >= source.FHeight) continue;
    const uint8_t* src = source.ScanLine(static_cast<int>(ty));
    uint8_t* dst = ScanLine(static_cast<int>(dy));
    for (int64_t dx = x0; dx < x1; ++dx) {
      int64_t i = dx - left;
      if (width < 0) i = w - 1 - i;
      const int64_t tx = sx + (i * sourceWidth + sourceWidth / 2) / w;
      if (tx < 0 || tx >= source.FWidth) continue;
      const TColor s = ReadPixel(src, static_cast<int>(tx), source.FPixelFormat, source.FPalette);
      const int px = static_cast<int>(dx);
      SetPixel(px, static_cast<int>(dy),
               rop == SRCCOPY ? s : ApplyRasterOp(rop, ReadPixel(dst, px, FPixelFormat, FPalette), s, brush));
      if (FPixelFormat == pfDevice && source.FPixelFormat == pfDevice && rop == SRCCOPY)
        dst[px * 4 + 3] = src[tx * 4 + 3];
    }
  }
}

// Stretches the source into a temporary bitmap of the destination size and then blends it pixel by
// pixel. Only the constant alpha in bits 16 to 23 of blendFunction and the AC_SRC_ALPHA flag in
// bits 24 to 31 are read.
void TBitmap::AlphaBlend(int x, int y, int width, int height, const TBitmap& source, int sx, int sy,
                         int sourceWidth, int sourceHeight, uint32_t blendFunction) {
  const uint32_t constant = (blendFunction >> 16) & 0xFF;
  // Per-pixel alpha needs the device format's fourth byte; other sources fall back to the constant
  // blend.
  const bool perPixel = ((blendFunction >> 24) & AC_SRC_ALPHA) != 0 && source.FPixelFormat == pfDevice;
  // The source stretched to the destination size first, alpha included.
  TBitmap scaled(width < 0 ? -width : width, height < 0 ? -height : height, source.FPixelFormat);
  scaled.FPalette = source.FPalette;
  // A mirrored extent starts at the far edge of scaled, so StretchDraw's left edge works out to 0
  // and the block fills scaled exactly.
  scaled.StretchDraw(width < 0 ? scaled.FWidth - 1 : 0, height < 0 ? scaled.FHeight - 1 : 0, width, height, source,
                     sx, sy, sourceWidth, sourceHeight);
  const int left = width < 0 ? x + width + 1 : x, top = height < 0 ? y + height + 1 : y;
  for (int r = 0; r < scaled.FHeight; ++r) {
    if (top + r < 0 || top + r >= FHeight) continue;
    const uint8_t* src = scaled.ScanLine(r);
    uint8_t* dst = ScanLine(top + r);
    for (int i = 0; i < scaled.FWidth; ++i) {
      const int px = left + i;
      if (px < 0 || px >= FWidth) continue;
      const TColor s = ReadPixel(src, i, scaled.FPixelFormat, scaled.FPalette);
      const TColor d = ReadPixel(dst, px, FPixelFormat, FPalette);
      TColor out = 0;
      if (perPixel) {
        // Premultiplied: the colour scaled by the constant, the destination
        // kept by what the scaled alpha leaves.
        const uint32_t a = src[i * 4 + 3] * constant / 255;
        for (int shift = 0; shift < 24; shift += 8) {
          // With constant 255, alpha 128, source 100 and destination 200 the result is 100 + 25400
          // / 255 = 100 + 99 = 199; the min keeps any sum above 255 at 255.
          const uint32_t v = ((s >> shift) & 0xFF) * constant / 255 + ((d >> shift) & 0xFF) * (255 - a) / 255;
          out |= std::min<uint32_t>(v, 255) << shift;
        }
      } else {
        for (int shift = 0; shift < 24; shift += 8) {
          // Constant blend with rounding: constant 128, source 255 and destination 0 give (32640 +
          // 0 + 127) / 255 = 128.
          const uint32_t v = (((s >> shift) & 0xFF) * constant + ((d >> shift) & 0xFF) * (255 - constant) + 127) / 255;
          out |= v << shift;
        }
      }
      // On a 1-bit target the blended colour snaps to the nearer palette entry.
      SetPixel(px, top + r, out);
    }
  }
}

// Decodes count scan lines described by info and writes them into existing rows from start. For
// bottom-up data the lines are counted from the bottom. The bitmap keeps its size: lines outside
// it are skipped, and narrower lines leave the rest of each row unchanged.
void TBitmap::SetDIBits(int start, int count, const void* info, std::size_t infoSize, const void* bits,
                        std::size_t bitsSize) {
  if (count <= 0) return;
  if (start < 0) Invalid("first scan line " + std::to_string(start));
  const DibLayout d = ParseInfo(static_cast<const uint8_t*>(info), infoSize, "bitmap info", count);
  if (d.width > FWidth) Invalid("scan lines wider than the bitmap");
  TBitmap lines;
  Decode(d, static_cast<const uint8_t*>(bits), bitsSize, lines);
  for (int r = 0; r < lines.FHeight; ++r) {
    // Row r of the decoded block, counted from its top.
    const int64_t scan = d.topDown ? int64_t{start} + r : int64_t{start} + count - 1 - r;
    // Bottom-up with start 2, count 3 and FHeight 10: decoded row 0 is scan 4, which is row 10 - 1
    // - 4 = 5 from the top.
    const int64_t row = d.topDown ? scan : int64_t{FHeight} - 1 - scan;
    if (row < 0 || row >= FHeight) continue;
    // CopyRect deals with any difference between the decoded format and this bitmap's format.
    CopyRect(0, static_cast<int>(row), lines.FWidth, 1, lines, 0, r);
  }
}

// ---------------------------------------------------------------- DIB reading

void TBitmap::LoadFromBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Only the signature is checked before the data is treated as a bitmap; reading the header size
  // at byte 14 needs 18 bytes.
  if (size < 2 || U16(p) != kSignature) throw Exception("not a bitmap file");
  if (size < kFileHeaderSize + 4) Invalid("the file ends inside the header");
  const uint32_t offBits = U32(p + 10);
  const DibLayout d = ParseInfo(p + kFileHeaderSize, size - kFileHeaderSize, "file");
  // The pixel data must start after the file header and the DIB header; the palette is not counted
  // in this check.
  if (offBits < kFileHeaderSize + U32(p + kFileHeaderSize))
    Invalid("pixel data offset " + std::to_string(offBits) + " points into the header");
  if (offBits > size) Invalid("pixel data offset " + std::to_string(offBits) + " is beyond the end of the file");
  // Decode then checks that the bytes after offBits hold the whole pixel array.
  Decode(d, p + offBits, size - offBits, *this);
}

// Reads the basic fields without validating them, so LoadFromDIB can route JPEG and PNG payloads
// before ParseInfo would reject them. For a 12-byte header Compression keeps its default.
TDIBHeader ReadDIBHeader(const void* info, std::size_t infoSize) {
  const auto* p = static_cast<const uint8_t*>(info);
  if (infoSize < 4) Invalid("the bitmap info ends inside the header");
  TDIBHeader h;
  h.HeaderSize = U32(p);
  const bool core = h.HeaderSize == 12;
  if (h.HeaderSize < (core ? 12u : 40u) || h.HeaderSize > infoSize) Invalid("the bitmap info ends inside the header");
  if (core) {
    h.Width = U16(p + 4);
    h.Height = U16(p + 6);
    h.BitCount = U16(p + 10);
  } else {
    h.Width = S32(p + 4);
    h.Height = S32(p + 8);
    h.BitCount = U16(p + 14);
    h.Compression = U32(p + 16);
  }
  return h;
}

namespace {

// Pictures inside a DIB: the header gives their size, the bits are a whole
// JPEG or PNG file.
void DecodeEmbedded(const TDIBHeader& h, const uint8_t* bits, std::size_t bitsSize, TBitmap& out) {
  // The JPEG's size is checked after the file is loaded but before its pixels are decoded.
  if (h.Compression == BI_JPEG) {
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(std::string(reinterpret_cast<const char*>(bits), bitsSize));
    if (jpeg.Width() > TBitmap::kMaxDimension || jpeg.Height() > TBitmap::kMaxDimension)
      Invalid("embedded JPEG of " + std::to_string(jpeg.Width()) + " x " + std::to_string(jpeg.Height()) +
              " pixels is too large");
    jpeg.DecodeToBitmap(out);
    return;
  }
  // Any compression other than BI_JPEG reaches the PNG path; LoadFromDIB sends only BI_PNG here.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bits, bitsSize))
    Invalid(std::string("embedded PNG data: ") + image.message);
  // Frees the libpng state on every exit, including the throws below.
  struct Release {
    png_image* p;
    ~Release() { png_image_free(p); }
  } release{&image};
  // Checked against the 24-bit stride of the bitmap that is finally returned.
  const uint64_t rowBytes = ((uint64_t{image.width} * 24 + 31) / 32) * 4;
  if (image.width == 0 || image.height == 0 || image.width > TBitmap::kMaxDimension ||
      image.height > TBitmap::kMaxDimension || rowBytes * image.height > TBitmap::kMaxBytes)
    Invalid("embedded PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels is out of range");
  TBitmap bmp(static_cast<int>(image.width), static_cast<int>(image.height), pfDevice);
  // libpng writes blue, green, red and alpha straight into the device rows, which have the same
  // byte order, using the bitmap's own stride.
  image.format = PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&image, nullptr, bmp.ScanLine(0), bmp.RowBytes(), nullptr))
    Invalid(std::string("embedded PNG data: ") + image.message);
  // Transparency composed onto white by the stored values, as blending on a
  // screen does (not in linear light).
  for (int y = 0; y < bmp.Height(); ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < bmp.Width(); ++x) {
      uint8_t* px = row + x * 4;
      const unsigned a = px[3];
      // A value of 0 at alpha 128 becomes (0 + 255 × 127 + 127) / 255 = 127.
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>((px[k] * a + 255 * (255 - a) + 127) / 255);
      px[3] = 0;
    }
  }
  // The alpha bytes are already cleared, so only the change to 24-bit remains.
  bmp.SetPixelFormat(pf24bit);
  out = std::move(bmp);
}

} // namespace

// A JPEG or PNG payload needs a header larger than 12 bytes; everything else takes the same
// ParseInfo and Decode path as a file.
void TBitmap::LoadFromDIB(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize) {
  const TDIBHeader h = ReadDIBHeader(info, infoSize);
  if (h.HeaderSize != 12 && (h.Compression == BI_JPEG || h.Compression == BI_PNG)) {
    DecodeEmbedded(h, static_cast<const uint8_t*>(bits), bitsSize, *this);
    return;
  }
  const DibLayout d = ParseInfo(static_cast<const uint8_t*>(info), infoSize, "bitmap info");
  Decode(d, static_cast<const uint8_t*>(bits), bitsSize, *this);
}

// Reads from the current position to the end. A size of zero or less reads nothing and then fails
// the signature check.
void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  stream.ReadBuffer(bytes.data(), bytes.size());
  LoadFromBytes(bytes.data(), bytes.size());
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  TMemoryStream mem;
  mem.LoadFromFile(fileName);
  LoadFromBytes(mem.Memory(), static_cast<std::size_t>(mem.Size()));
}

// ---------------------------------------------------------------- DIB writing

std::string TBitmap::SaveToBytes() const {
  // Only 1-bit output has a palette: two entries of 4 bytes.
  const uint32_t paletteBytes = FPixelFormat == pf1bit ? 8 : 0;
  const uint32_t offBits = static_cast<uint32_t>(kFileHeaderSize) + 40 + paletteBytes;
  // FBits already uses the stride the file format needs, so its size is the image size.
  const uint32_t imageBytes = static_cast<uint32_t>(FBits.size());
  std::string s;
  s.reserve(offBits + imageBytes);
  PutU16(s, kSignature);
  // The total file size, followed by the two reserved 16-bit fields written as one zero 32-bit
  // value.
  PutU32(s, offBits + imageBytes);
  PutU32(s, 0);
  PutU32(s, offBits);
  PutU32(s, 40);
  PutU32(s, static_cast<uint32_t>(FWidth));
  PutU32(s, static_cast<uint32_t>(FHeight)); // bottom-up
  PutU16(s, 1);
  PutU16(s, static_cast<uint16_t>(BitsPerPixel()));
  PutU32(s, BI_RGB);
  PutU32(s, imageBytes);
  PutU32(s, 3780); // 96 pixels per inch
  PutU32(s, 3780);
  // Colours used: 2 for the 1-bit palette and 0 otherwise; the next field, important colours, is
  // also 0.
  PutU32(s, FPixelFormat == pf1bit ? 2 : 0);
  PutU32(s, 0);
  if (FPixelFormat == pf1bit)
    for (TColor c : FPalette) {
      s += static_cast<char>(GetBValue(c));
      s += static_cast<char>(GetGValue(c));
      s += static_cast<char>(GetRValue(c));
      s += '\0';
    }
  // Rows are written last to first to match the positive height. Device rows are written as 32-bit
  // BI_RGB with their fourth byte as stored.
  for (int y = FHeight - 1; y >= 0; --y) s.append(reinterpret_cast<const char*>(ScanLine(y)), FRowBytes);
  return s;
}

// The whole file is built in memory before it is written.
void TBitmap::SaveToStream(TStream& stream) const { stream.WriteString(SaveToBytes()); }

} // namespace velmora
