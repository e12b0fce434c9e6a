// Bitmaps drawn on a metafile canvas: STRETCHDIBITS records carrying the
// bitmap as a DIB (1-bit with its palette, 24-bit, or 32-bit for the device
// format; rows bottom-up).
#include <algorithm>

#include "platform/Metafile.h"

namespace velmora {

namespace {
constexpr uint32_t EMR_STRETCHDIBITS = 81;
constexpr uint32_t kStretchDIBitsSize = 80; // the fixed part of the record
constexpr std::size_t kFileHeaderSize = 14;
} // namespace

void TMetafileCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  StretchDraw({x, y, x + bitmap.Width(), y + bitmap.Height()}, bitmap);
}

void TMetafileCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
  const int cx = rect.Right - rect.Left, cy = rect.Bottom - rect.Top;
  if (bitmap.Empty() || cx == 0 || cy == 0) return;
  // A .bmp file is a 14-byte file header, then BITMAPINFO and bits as a DIB
  // lays them out.
  const std::string file = bitmap.SaveToBytes();
  const auto offBits = static_cast<uint32_t>(static_cast<uint8_t>(file[10])) |
                       (static_cast<uint32_t>(static_cast<uint8_t>(file[11])) << 8);
  const uint32_t infoSize = offBits - kFileHeaderSize;
  const auto bitsSize = static_cast<uint32_t>(file.size() - offBits);
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_STRETCHDIBITS);
  const int left = std::min(rect.Left, rect.Right), top = std::min(rect.Top, rect.Bottom);
  const int right = std::max(rect.Left, rect.Right) - 1, bottom = std::max(rect.Top, rect.Bottom) - 1;
  w.Rect(left, top, right, bottom);
  w.I32(rect.Left);
  w.I32(rect.Top);
  w.I32(0); // xSrc, ySrc
  w.I32(0);
  w.I32(bitmap.Width());
  w.I32(bitmap.Height());
  w.U32(kStretchDIBitsSize);
  w.U32(infoSize);
  w.U32(kStretchDIBitsSize + infoSize);
  w.U32(bitsSize);
  w.U32(0);          // DIB_RGB_COLORS
  w.U32(0x00CC0020); // SRCCOPY
  w.I32(cx);
  w.I32(cy);
  w.Data().append(file, kFileHeaderSize, std::string::npos);
  w.End();
  FMetafile.AddBounds(left, top, right, bottom);
}

} // namespace velmora
