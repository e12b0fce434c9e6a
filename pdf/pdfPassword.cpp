/*
 * Turns a UTF-8 password into the bytes a security handler takes. A strict decoder checks the text
 * first. For AES-256, the stringprep library then runs the SASLprep profile to learn whether it
 * refuses; for the older handlers each code point must fit one Latin-1 byte.
 */
#include "pdf/pdfPassword.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <stringprep.h>

namespace velmora {

namespace {
// Code points of UTF-8 text; false for overlong forms, surrogates, values
// beyond U+10FFFF and cut sequences.
bool DecodeUTF8(const std::string& text, std::vector<char32_t>& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int extra;
    char32_t cp;
    // The lead byte fixes the number of continuation bytes; C0, C1 and F5 to FF are refused
    // outright, as they could only start overlong or too large forms.
    if (c < 0x80) {
      extra = 0;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte needs extra more bytes after it; fewer left is a cut sequence.
    if (n - i <= static_cast<std::size_t>(extra) && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char t = s[i + static_cast<std::size_t>(k)];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The smallest value each length may encode, so E0 80 80, an overlong form of zero, fails.
    static const char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

const char* const kNotUTF8 = "The password is not valid UTF-8 text";
} // namespace

std::string SASLprep(const std::string& utf8) {
  std::vector<char32_t> points;
  if (!DecodeUTF8(utf8, points)) throw TPDFException(kNotUTF8);
  // The library works on C strings: a NUL would cut the password short.
  for (char32_t c : points)
    if (c == 0) throw TPDFException("The password contains a character that PDF passwords cannot hold");
  char* prepared = nullptr;
  const int rc = stringprep_profile(utf8.c_str(), &prepared, "SASLprep", static_cast<Stringprep_profile_flags>(0));
  // Frees the library's buffer on every path, including the throws below.
  std::unique_ptr<char, decltype(&std::free)> owner(prepared, &std::free);
  switch (rc) {
  case STRINGPREP_OK: return std::string(prepared);
  case STRINGPREP_CONTAINS_PROHIBITED:
    throw TPDFException("The password contains a character that PDF passwords cannot hold");
  case STRINGPREP_BIDI_BOTH_L_AND_RAL:
  case STRINGPREP_BIDI_LEADTRAIL_NOT_RAL:
  case STRINGPREP_BIDI_CONTAINS_PROHIBITED:
    throw TPDFException("The password mixes right-to-left and left-to-right text in a way PDF passwords do not allow");
  default: throw TPDFException(std::string("The password cannot be prepared: ") + stringprep_strerror(static_cast<Stringprep_rc>(rc)));
  }
}

std::string PasswordBytes(const std::string& utf8, TPDFKeyLength keyLength) {
  // The SASLprep result is not used; the call is made only for its exceptions.
  if (keyLength == klAES256) {
    SASLprep(utf8);
    return utf8;
  }
  std::vector<char32_t> points;
  if (!DecodeUTF8(utf8, points)) throw TPDFException(kNotUTF8);
  std::string out;
  out.reserve(points.size());
  for (char32_t c : points) {
    // Each code point up to 0xFF becomes its own byte: "é" (C3 A9) becomes the single byte E9.
    if (c > 0xFF)
      throw TPDFException("The password contains characters outside Latin-1, which only AES-256 accepts");
    out += static_cast<char>(c);
  }
  return out;
}

} // namespace velmora
