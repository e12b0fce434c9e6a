/*
 * Performs RC4 key setup, rewinding and keystream encryption over a context that holds the running
 * permutation, its two indices and a copy taken after setup.
 */
#include "pdf/pdfRC4.h"

#include <cstring>
#include <utility>

#include "platform/Exception.h"

namespace velmora {

void RC4Init(TRC4Context& context, const void* key, std::size_t length) {
  if (length < 1 || length > 256) throw Exception("RC4: Invalid key length");
  const auto* k = static_cast<const uint8_t*>(key);
  for (int i = 0; i < 256; ++i) context.State[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // The key repeats cyclically over the 256 steps; j wraps modulo 256 through uint8_t.
    j = static_cast<uint8_t>(j + context.State[i] + k[i % length]);
    std::swap(context.State[i], context.State[j]);
  }
  // Kept so that RC4Reset can restart the keystream without the key.
  std::memcpy(context.Original, context.State, 256);
  context.I = context.J = 0;
}

void RC4Reset(TRC4Context& context) {
  std::memcpy(context.State, context.Original, 256);
  context.I = context.J = 0;
}

void RC4Crypt(TRC4Context& context, const void* input, void* output, std::size_t length) {
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  uint8_t i = context.I, j = context.J;
  uint8_t* s = context.State;
  for (std::size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    out[n] = in[n] ^ s[static_cast<uint8_t>(s[i] + s[j])];
  }
  // The indices are stored back, so consecutive calls continue one keystream.
  context.I = i;
  context.J = j;
}

} // namespace velmora
