// Bitmap files (.bmp) and bare DIBs from outside (JPEG and PNG ones too), and
// what the engine does with a loaded bitmap: pixel format changes, masks,
// raster operations, stretching, blending, scan lines, encoding as JPEG.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/Stream.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TBitmap bitmap;
  try {
    if (data[0] == 'B') {
      bitmap.LoadFromBytes(data, size);
    } else {
      // A DIB as a metafile record carries it: the info block, then the bits;
      // the first byte gives the info block's length in fives.
      const std::size_t infoSize = std::min<std::size_t>(std::size_t{data[0]} * 5, size - 1);
      bitmap.LoadFromDIB(data + 1, infoSize, data + 1 + infoSize, size - 1 - infoSize);
    }
  } catch (const Exception&) {
    return 0;
  }
  if (static_cast<int64_t>(bitmap.Width()) * bitmap.Height() > (int64_t{1} << 20)) return 0;
  try {
    if (!bitmap.Empty()) {
      (void)bitmap.Pixel(0, 0);
      (void)bitmap.TransparentColor();
    }
    TBitmap saved;
    const std::string bytes = bitmap.SaveToBytes();
    saved.LoadFromBytes(bytes.data(), bytes.size());
    if (saved.Width() != bitmap.Width() || saved.Height() != bitmap.Height()) __builtin_trap();
    TBitmap mono(bitmap);
    mono.Mask(clWhite);
    // The bitmap as the source of raster operations chosen by the last bytes,
    // at positions that cross every edge.
    const uint32_t rop = (uint32_t{data[size - 1]} << 16) | 0x0020;
    const uint32_t blend = BlendFunction(data[size / 2], data[size - 1] & 1 ? AC_SRC_ALPHA : 0);
    for (TPixelFormat format : {pf1bit, pf24bit, pfDevice}) {
      TBitmap dest(13, 9, format);
      dest.CopyRect(-2, 3, bitmap.Width(), bitmap.Height(), bitmap, 1, -1, rop, 0x3366CC);
      dest.StretchDraw(12, -3, -15, 20, bitmap, -1, 2, bitmap.Width() + 1, bitmap.Height(), rop, 0xCC6633);
      dest.AlphaBlend(-4, 8, 20, -11, bitmap, 0, 0, bitmap.Width(), bitmap.Height(), blend);
      if (data[0] != 'B') {
        const std::size_t infoSize = std::min<std::size_t>(std::size_t{data[0]} * 5, size - 1);
        try {
          dest.SetDIBits(data[size - 1] % 16, 1 + data[size / 2] % 16, data + 1, infoSize, data + 1 + infoSize,
                         size - 1 - infoSize);
        } catch (const Exception&) {
        }
      }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    TMemoryStream out;
    jpeg.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
