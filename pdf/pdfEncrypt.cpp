// The standard security handler (ISO 32000-1, 7.6.3; ISO 32000-2, 7.6.4):
// RC4 with 40-bit keys (revision 2) or 128-bit keys (revision 3), AES-128
// (revision 4) and AES-256 (revision 6). AES, SHA-2 and the random bytes come
// from libcrypto; MD5 and RC4 are our own.
#include <cstring>
#include <memory>
#include <random>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "pdf/PDF.h"
#include "pdf/pdfMD5.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfPassword.h"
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

void RandomBytes(void* out, std::size_t count) {
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(count)) != 1)
    throw Exception("No secure random bytes for the encryption");
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void CipherFailed() { throw Exception("AES encryption failed"); }

// One AES pass of length bytes (whole blocks when padding is off); returns the
// bytes written.
std::size_t AES(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, bool padding, const void* in,
                std::size_t length, uint8_t* out) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1) CipherFailed();
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  int written = 0, last = 0;
  if (length > 0 && EVP_EncryptUpdate(ctx.get(), out, &written, static_cast<const unsigned char*>(in),
                                      static_cast<int>(length)) != 1)
    CipherFailed();
  if (EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1) CipherFailed();
  return static_cast<std::size_t>(written + last);
}

// A string or stream under AES-CBC: a fresh random IV, then the data padded
// to whole blocks (PKCS #7), as 7.6.2 of ISO 32000 lays it out.
std::string AESEncrypt(const uint8_t* key, std::size_t keyLength, const char* data, std::size_t size) {
  std::string out(16 + (size / 16 + 1) * 16, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  RandomBytes(bytes, 16);
  const EVP_CIPHER* cipher = keyLength == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
  const std::size_t n = AES(cipher, key, bytes, true, data, size, bytes + 16);
  if (n + 16 != out.size()) CipherFailed();
  return out;
}

std::string Digest(const EVP_MD* md, const void* data, std::size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, out, &length, md, nullptr) != 1) throw Exception("Hash computation failed");
  return std::string(reinterpret_cast<char*>(out), length);
}

// Algorithm 2.B of ISO 32000-2 (7.6.4.3.4): the revision 6 hash of a prepared
// password (at most 127 bytes), an 8-byte salt and, for the owner, the 48-byte
// /U value.
std::string Hash2B(const std::string& password, const std::string& salt, const std::string& userValue) {
  std::string k = Digest(EVP_sha256(), (password + salt + userValue).data(), password.size() + 8 + userValue.size());
  std::string k1, e;
  for (int round = 1;; ++round) {
    const std::string sequence = password + k + userValue;
    k1.clear();
    k1.reserve(sequence.size() * 64);
    for (int i = 0; i < 64; ++i) k1 += sequence;
    e.resize(k1.size());
    const auto* key = reinterpret_cast<const uint8_t*>(k.data());
    AES(EVP_aes_128_cbc(), key, key + 16, false, k1.data(), k1.size(), reinterpret_cast<uint8_t*>(e.data()));
    // The first 16 bytes as a big-endian number modulo 3: 256 leaves 1 modulo 3,
    // so the sum of the bytes has the same remainder.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<uint8_t>(e[static_cast<std::size_t>(i)]);
    static const EVP_MD* (*const kHashes[])() = {EVP_sha256, EVP_sha384, EVP_sha512};
    k = Digest(kHashes[sum % 3](), e.data(), e.size());
    if (round >= 64 && static_cast<uint8_t>(e.back()) <= round - 32) break;
  }
  OPENSSL_cleanse(k1.data(), k1.size());
  return k.substr(0, 32);
}

// A password as revision 6 takes it: SASLprep, then at most 127 bytes.
std::string PrepareAES256Password(const std::string& password) { return SASLprep(password).substr(0, 127); }
} // namespace

std::string SecureRandomBytes(std::size_t count) {
  std::string out(count, '\0');
  RandomBytes(out.data(), count);
  return out;
}

void TPDFDocument::ComputePermissions() {
  uint32_t p;
  // The 128-bit rights and their base hold for every method after revision 2.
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
  const bool long128 = FProtectionKeyLength != kl40; // revisions 3 and 4
  const std::size_t n = long128 ? 16 : 5;
  std::string owner = PadPassword(FOwnerPassword.empty() ? FUserPassword : FOwnerPassword);
  TMD5Digest digest;
  MD5Buffer(owner.data(), owner.size(), digest);
  if (long128)
    for (int i = 0; i < 50; ++i) MD5Buffer(digest, 16, digest);
  std::string value = PadPassword(FUserPassword);
  Crypt(digest, n, value);
  if (long128) {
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
  if (FProtectionKeyLength == klAES256) {
    CalcAES256Values();
    return;
  }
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
  if (FProtectionKeyLength != kl40)
    for (int i = 0; i < 50; ++i) MD5Buffer(digest, 16, digest);
  std::memcpy(FEncryptionKey, digest, 16);
}

// Algorithms 8, 9 and 10 of ISO 32000-2: a random 32-byte file key, kept under
// the user and the owner password (/U, /UE, /O, /OE), and the permissions
// sealed with it (/Perms). As with RC4, an empty owner password means the
// user password.
void TPDFDocument::CalcAES256Values() {
  const std::string user = PrepareAES256Password(FUserPassword);
  const std::string owner = PrepareAES256Password(FOwnerPassword.empty() ? FUserPassword : FOwnerPassword);
  RandomBytes(FEncryptionKey, 32);
  std::string salts(32, '\0'); // user validation and key salts, owner validation and key salts
  RandomBytes(salts.data(), salts.size());
  static const uint8_t kZeroIV[16] = {};
  auto sealKey = [&](const std::string& key) {
    std::string out(32, '\0');
    AES(EVP_aes_256_cbc(), reinterpret_cast<const uint8_t*>(key.data()), kZeroIV, false, FEncryptionKey, 32,
        reinterpret_cast<uint8_t*>(out.data()));
    return out;
  };
  FUserValue = Hash2B(user, salts.substr(0, 8), "") + salts.substr(0, 16);
  FUserKeyValue = sealKey(Hash2B(user, salts.substr(8, 8), ""));
  FOwnerValue = Hash2B(owner, salts.substr(16, 8), FUserValue) + salts.substr(16, 16);
  FOwnerKeyValue = sealKey(Hash2B(owner, salts.substr(24, 8), FUserValue));

  uint8_t perms[16];
  for (int i = 0; i < 4; ++i) perms[i] = static_cast<uint8_t>(static_cast<uint32_t>(FPermissions) >> (8 * i));
  std::memset(perms + 4, 0xFF, 4);
  std::memcpy(perms + 8, "Tadb", 4); // T: the metadata is encrypted
  RandomBytes(perms + 12, 4);
  FPermsValue.assign(16, '\0');
  AES(EVP_aes_256_ecb(), FEncryptionKey, nullptr, false, perms, 16, reinterpret_cast<uint8_t*>(FPermsValue.data()));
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
  if (FProtectionKeyLength == klAES128) {
    char tail[16];
    RandomBytes(tail, 16);
    return value + std::string(tail, 16);
  }
  std::mt19937 random(ClockSeed());
  std::uniform_int_distribution<int> byte(32, 231);
  for (int i = 0; i < 16; ++i) value += static_cast<char>(byte(random));
  return value;
}

void TPDFDocument::WriteEncryptDict() {
  FEncryptNumber = 0;
  StartObject(FEncryptNumber);
  WriteLine("/Filter /Standard");
  switch (FProtectionKeyLength) {
  case kl40:
    WriteLine("/V 1");
    WriteLine("/R 2");
    break;
  case kl128:
    WriteLine("/V 2");
    WriteLine("/R 3");
    WriteLine("/Length 128");
    break;
  case klAES128:
  case klAES256: {
    const bool aes256 = FProtectionKeyLength == klAES256;
    WriteLine(aes256 ? "/V 5" : "/V 4");
    WriteLine(aes256 ? "/R 6" : "/R 4");
    WriteLine(aes256 ? "/Length 256" : "/Length 128");
    WriteLine(std::string("/CF <</StdCF <</AuthEvent /DocOpen /CFM ") + (aes256 ? "/AESV3 /Length 32" : "/AESV2 /Length 16") +
              ">>>>");
    WriteLine("/StmF /StdCF");
    WriteLine("/StrF /StdCF");
    break;
  }
  }
  WriteLine("/P " + IntToStr(FPermissions));
  WriteLine("/O (" + EscapeString(FOwnerValue) + ")");
  if (FProtectionKeyLength == klAES256) {
    WriteLine("/U (" + EscapeString(FUserValue) + ")");
    WriteLine("/OE (" + EscapeString(FOwnerKeyValue) + ")");
    WriteLine("/UE (" + EscapeString(FUserKeyValue) + ")");
    WriteLine("/Perms (" + EscapeString(FPermsValue) + ")");
  } else {
    WriteLine("/U (" + EscapeString(CalcUserValue()) + ")");
  }
  CloseDictionary();
  EndObject();
}

namespace {
// Algorithm 1 of the standard: the key of one object (generation 0). AES-128
// adds "sAlT" to the hashed bytes; AES-256 uses the file key for every object.
std::size_t ObjectKey(const uint8_t* documentKey, TPDFKeyLength length, int objectNumber, uint8_t key[32]) {
  if (length == klAES256) {
    std::memcpy(key, documentKey, 32);
    return 32;
  }
  const std::size_t n = length == kl40 ? 5 : 16;
  uint8_t buffer[25];
  std::memcpy(buffer, documentKey, n);
  buffer[n] = static_cast<uint8_t>(objectNumber);
  buffer[n + 1] = static_cast<uint8_t>(objectNumber >> 8);
  buffer[n + 2] = static_cast<uint8_t>(objectNumber >> 16);
  buffer[n + 3] = 0;
  buffer[n + 4] = 0;
  std::size_t size = n + 5;
  if (length == klAES128) {
    std::memcpy(buffer + size, "sAlT", 4);
    size += 4;
  }
  TMD5Digest digest;
  MD5Buffer(buffer, size, digest);
  std::memcpy(key, digest, 16);
  return std::min<std::size_t>(n + 5, 16);
}
} // namespace

// AES encrypts empty strings too: the result is an IV and one block of
// padding, which every reader expects of an AES string.
std::string TPDFDocument::EncryptString(const std::string& text, int objectNumber) const {
  if (!FProtectionEnabled || (text.empty() && !UsesAES())) return text;
  uint8_t key[32];
  std::size_t len = ObjectKey(FEncryptionKey, FProtectionKeyLength, objectNumber, key);
  if (UsesAES()) return AESEncrypt(key, len, text.data(), text.size());
  std::string out = text;
  Crypt(key, len, out);
  return out;
}

int64_t TPDFDocument::EncryptedLength(int64_t size) const {
  if (!UsesAES()) return size;
  return 16 + (size / 16 + 1) * 16;
}

std::string TPDFDocument::EncryptHexString(const std::string& hex, int objectNumber) const {
  if (!FProtectionEnabled || (hex.empty() && !UsesAES())) return hex;
  std::string bytes = HexToBytes(hex);
  std::string out = EncryptString(bytes, objectNumber);
  std::string result;
  for (char c : out) result += ByteToHex(static_cast<uint8_t>(c));
  return result;
}

void TPDFDocument::EncryptStream(TMemoryStream& stream, int objectNumber) const {
  if (!FProtectionEnabled || (stream.Size() == 0 && !UsesAES())) return;
  uint8_t key[32];
  std::size_t len = ObjectKey(FEncryptionKey, FProtectionKeyLength, objectNumber, key);
  if (UsesAES()) {
    stream.Assign(AESEncrypt(key, len, stream.Memory(), static_cast<std::size_t>(stream.Size())));
    return;
  }
  TRC4Context rc4;
  RC4Init(rc4, key, len);
  RC4Crypt(rc4, stream.Memory(), stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

} // namespace velmora
