// The standard security handler (ISO 32000-1, 7.6.3): RC4 with 40-bit keys
// (revision 2) or 128-bit keys (revision 3).
#include <cstring>
#include <random>

#include "pdf/PDF.h"
#include "pdf/pdfMD5.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfRC4.h"

namespace velmora {

namespace {
const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// At most the first 32 bytes, filled up from the padding string.
std::string PadPassword(const std::string& password) {
  std::string out = password.substr(0, 32);
  out.append(reinterpret_cast<const char*>(kPadding), 32 - out.size());
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw TPDFException("Invalid hex string");
}

// Pairs of hex digits as bytes; an odd last digit is ignored.
std::string HexToBytes(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  return out;
}

void Crypt(const uint8_t* key, std::size_t keyLength, std::string& data) {
  TRC4Context rc4;
  RC4Init(rc4, key, keyLength);
  RC4Crypt(rc4, data.data(), data.data(), data.size());
}
} // namespace

void TPDFDocument::ComputePermissions() {
  uint32_t p;
  if (FProtectionKeyLength == kl40) {
    p = 0xFFFFFFC0u;
  } else {
    p = 0xFFFFF0C0u;
    if (FProtectionOptions.Contains(coPrintHi)) p += 0x800;
    if (FProtectionOptions.Contains(coFillAnnotation)) p += 0x100;
    if (FProtectionOptions.Contains(coAssemble)) p += 0x400;
    if (FProtectionOptions.Contains(coExtractInfo)) p += 0x200;
  }
  if (FProtectionOptions.Contains(coPrint)) p += 0x04;
  if (FProtectionOptions.Contains(coModifyStructure)) p += 0x08;
  if (FProtectionOptions.Contains(coCopyInformation)) p += 0x10;
  if (FProtectionOptions.Contains(coModifyAnnotation)) p += 0x20;
  FPermissions = static_cast<int32_t>(p);
}

// Algorithm 3 of the standard: the /O value.
void TPDFDocument::CalcOwnerValue() {
  const std::size_t n = FProtectionKeyLength == kl40 ? 5 : 16;
  std::string owner = PadPassword(FOwnerPassword.empty() ? FUserPassword : FOwnerPassword);
  TMD5Digest digest;
  MD5Buffer(owner.data(), owner.size(), digest);
  if (FProtectionKeyLength == kl128)
    for (int i = 0; i < 50; ++i) MD5Buffer(digest, 16, digest);
  std::string value = PadPassword(FUserPassword);
  Crypt(digest, n, value);
  if (FProtectionKeyLength == kl128) {
    for (int i = 1; i <= 19; ++i) {
      uint8_t key[16];
      for (int k = 0; k < 16; ++k) key[k] = static_cast<uint8_t>(digest[k] ^ i);
      Crypt(key, 16, value);
    }
  }
  FOwnerValue = value;
}

// Algorithm 2 of the standard: the document key.
void TPDFDocument::CalcEncryptionKey() {
  CalcOwnerValue();
  std::string user = PadPassword(FUserPassword);
  uint8_t p[4];
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(FPermissions) >> (8 * i));
  std::string id = HexToBytes(FFileID);
  TMD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, user.data(), user.size());
  MD5Update(ctx, FOwnerValue.data(), FOwnerValue.size());
  MD5Update(ctx, p, 4);
  MD5Update(ctx, id.data(), id.size());
  TMD5Digest digest;
  MD5Final(ctx, digest);
  if (FProtectionKeyLength == kl128)
    for (int i = 0; i < 50; ++i) MD5Buffer(digest, 16, digest);
  std::memcpy(FEncryptionKey, digest, 16);
}

// Algorithms 4 and 5 of the standard: the /U value.
std::string TPDFDocument::CalcUserValue() const {
  if (FProtectionKeyLength == kl40) {
    std::string value(reinterpret_cast<const char*>(kPadding), 32);
    Crypt(FEncryptionKey, 5, value);
    return value;
  }
  std::string id = HexToBytes(FFileID);
  TMD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, kPadding, 32);
  MD5Update(ctx, id.data(), id.size());
  TMD5Digest digest;
  MD5Final(ctx, digest);
  std::string value(reinterpret_cast<const char*>(digest), 16);
  for (int i = 0; i <= 19; ++i) {
    uint8_t key[16];
    for (int k = 0; k < 16; ++k) key[k] = static_cast<uint8_t>(FEncryptionKey[k] ^ i);
    Crypt(key, 16, value);
  }
  // Only the first 16 bytes are checked by readers; the rest is arbitrary.
  std::mt19937 random(ClockSeed());
  std::uniform_int_distribution<int> byte(32, 231);
  for (int i = 0; i < 16; ++i) value += static_cast<char>(byte(random));
  return value;
}

void TPDFDocument::WriteEncryptDict() {
  FEncryptNumber = 0;
  StartObject(FEncryptNumber);
  WriteLine("/Filter /Standard");
  if (FProtectionKeyLength == kl128) {
    WriteLine("/V 2");
    WriteLine("/R 3");
    WriteLine("/Length 128");
  } else {
    WriteLine("/V 1");
    WriteLine("/R 2");
  }
  WriteLine("/P " + IntToStr(FPermissions));
  WriteLine("/O (" + EscapeString(FOwnerValue) + ")");
  WriteLine("/U (" + EscapeString(CalcUserValue()) + ")");
  CloseDictionary();
  EndObject();
}

namespace {
// Algorithm 1 of the standard: the key of one object (generation 0).
std::size_t ObjectKey(const uint8_t* documentKey, TPDFKeyLength length, int objectNumber, uint8_t key[16]) {
  const std::size_t n = length == kl40 ? 5 : 16;
  uint8_t buffer[21];
  std::memcpy(buffer, documentKey, n);
  buffer[n] = static_cast<uint8_t>(objectNumber);
  buffer[n + 1] = static_cast<uint8_t>(objectNumber >> 8);
  buffer[n + 2] = static_cast<uint8_t>(objectNumber >> 16);
  buffer[n + 3] = 0;
  buffer[n + 4] = 0;
  TMD5Digest digest;
  MD5Buffer(buffer, n + 5, digest);
  std::memcpy(key, digest, 16);
  return std::min<std::size_t>(n + 5, 16);
}
} // namespace

std::string TPDFDocument::EncryptString(const std::string& text, int objectNumber) const {
  if (!FProtectionEnabled || text.empty()) return text;
  uint8_t key[16];
  std::size_t len = ObjectKey(FEncryptionKey, FProtectionKeyLength, objectNumber, key);
  std::string out = text;
  Crypt(key, len, out);
  return out;
}

std::string TPDFDocument::EncryptHexString(const std::string& hex, int objectNumber) const {
  if (!FProtectionEnabled || hex.empty()) return hex;
  std::string bytes = HexToBytes(hex);
  std::string out = EncryptString(bytes, objectNumber);
  std::string result;
  for (char c : out) result += ByteToHex(static_cast<uint8_t>(c));
  return result;
}

void TPDFDocument::EncryptStream(TMemoryStream& stream, int objectNumber) const {
  if (!FProtectionEnabled || stream.Size() == 0) return;
  uint8_t key[16];
  std::size_t len = ObjectKey(FEncryptionKey, FProtectionKeyLength, objectNumber, key);
  TRC4Context rc4;
  RC4Init(rc4, key, len);
  RC4Crypt(rc4, stream.Memory(), stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

} // namespace velmora
