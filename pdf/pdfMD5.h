#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

struct TMD5Context {
  uint32_t State[4];
  uint64_t BitCount;
  uint8_t Buffer[64];
  uint32_t BufferLen;
};

using TMD5Digest = uint8_t[16];

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, std::size_t length);
// Writes the digest and wipes the context.
void MD5Final(TMD5Context& context, TMD5Digest digest);
void MD5Buffer(const void* data, std::size_t length, TMD5Digest digest);
// The digest of the bytes of text as 32 lowercase hex digits.
std::string MD5String(const std::string& text);

} // namespace velmora
