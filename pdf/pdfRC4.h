#pragma once
// RC4 stream cipher.
#include <cstddef>
#include <cstdint>

namespace velmora {

struct TRC4Context {
  uint8_t State[256];
  uint8_t Original[256]; // the permutation right after key setup
  uint8_t I = 0, J = 0;
};

// Raises Exception "RC4: Invalid key length" unless 1 <= length <= 256.
void RC4Init(TRC4Context& context, const void* key, std::size_t length);
// Returns to the state right after key setup.
void RC4Reset(TRC4Context& context);
// input and output may be the same buffer.
void RC4Crypt(TRC4Context& context, const void* input, void* output, std::size_t length);

} // namespace velmora
