// JPEG pictures from outside: the header check, the lossless transcoding of
// arithmetic-coded data, and decoding to a bitmap (which a Flate image does).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TJPEGImage picture;
  try {
    picture.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  if (picture.Width() <= 0 || picture.Height() <= 0) __builtin_trap(); // accepted an empty picture
  // Decoding is bounded by the engine's own caps; skip sizes that only make
  // the run slow.
  if (static_cast<int64_t>(picture.Width()) * picture.Height() > (int64_t{1} << 22)) return 0;
  try {
    TBitmap bitmap;
    picture.DecodeToBitmap(bitmap);
    if (bitmap.Width() != picture.Width() || bitmap.Height() != picture.Height()) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
