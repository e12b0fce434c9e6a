/*
 * Answers capability queries with the context's pixel densities or a fixed 1920 by 1080
 * resolution, and provides a 64-bit multiply-divide.
 */
#include "platform/DeviceContext.h"

#include <cstdint>

namespace velmora {

int TDeviceContext::GetDeviceCaps(TDeviceCap cap) const {
  switch (cap) {
  case LOGPIXELSX: return FLogPixelsX;
  case LOGPIXELSY: return FLogPixelsY;
  case HORZRES: return 1920;
  case VERTRES: return 1080;
  }
  return 0;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
  // Rounds the magnitude: MulDiv(5, 1, 2) gives 3, and MulDiv(-5, 1, 2) gives -3.
  int64_t q = (ap + half) / ac;
  return static_cast<int>(negative ? -q : q);
}

} // namespace velmora
