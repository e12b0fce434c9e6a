// Bitmap files (.bmp) and bare DIBs from outside, and what the engine does
// with a loaded bitmap: pixel format changes, masks, and encoding as JPEG.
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
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    TMemoryStream out;
    jpeg.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
