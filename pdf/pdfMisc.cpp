/*
 * Turns numbers, byte strings and texts into PDF tokens: locale-free number and integer text,
 * escaped literal strings, hex digits, and text in a Windows code page recoded to UTF-16 through
 * iconv. FormatNumber, EscapeString and WordToHex build a fresh string over the Append variants,
 * which write into a caller's buffer. UnicodeHexString maps a charset to a code page, converts the
 * text, then prefixes "FEFF" and appends the units as hex. An empty result from it therefore means
 * the conversion gave nothing. The remaining helpers are independent arithmetic on rectangles,
 * points and strings.
 */
#include "pdf/pdfMisc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <iconv.h>
#include <numbers>

#include "pdf/pdfTypes.h"

namespace velmora {

// The sign and integer part come from to_chars, and the fraction from the last four decimal digits
// of the rounded count. Example: -1.23456 gives -12346, printed as "-1.2346"; 2.5 gives 25000,
// whose fraction 5000 loses three zeros to print "2.5".
void AppendNumber(std::string& out, long double value) {
  // No reader parses an infinity or a NaN, and a silent 0 would hide the
  // caller's fault.
  if (!std::isfinite(value)) throw TPDFException("Out of range");
  // Readers keep numbers in 32-bit integers or floats; anything beyond the
  // integer limit is clamped to it, so the text always stays short and fixed.
  value = std::clamp(value, -kMaxPDFNumber, kMaxPDFNumber);
  // Round to four decimals (half away from zero, as the pattern formatter
  // does) and print the count of ten-thousandths as integer digits: exact,
  // and free of the locale. The count stays below 2^45.
  const long long scaled = std::llround(value * 10000.0L);
  // A value that rounds to zero, such as -0.00004, prints as "0", never "-0".
  if (scaled == 0) {
    out += '0';
    return;
  }
  unsigned long long magnitude = static_cast<unsigned long long>(scaled < 0 ? -scaled : scaled);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  magnitude /= 10000;
  char buf[40];
  char* p = buf;
  if (scaled < 0) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, magnitude).ptr;
  // Trailing zeros are stripped first, which ends because fraction is nonzero; the remaining
  // digits are then written back to front and keep their leading zeros, so a fraction of 500
  // becomes ".05".
  if (fraction != 0) {
    *p++ = '.';
    int digits = 4;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += digits;
  }
  out.append(buf, p);
}

std::string FormatNumber(long double value) {
  std::string s;
  AppendNumber(s, value);
  return s;
}

std::string IntToStr(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Negative offsets are refused as well as those past the ten-digit field.
void CheckXrefOffset(int64_t offset) {
  if (offset < 0 || offset > kMaxXrefOffset)
    throw TPDFException("PDF file too large: offsets beyond 9999999999 bytes do not fit its cross-reference table");
}

namespace {
// Byte table marking the five characters that AppendEscaped prefixes with a backslash.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'\n', '\r', '(', ')', '\\'}) t[c] = true;
  return t;
}();
} // namespace

// Copies each run of plain bytes in one append, then writes the escape for the byte that stopped
// the run: newline and carriage return become \n and \r, the rest keep their byte after the
// backslash, so "a(b" becomes "a\(b".
void AppendEscaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    const char* from = p;
    while (p != end && !kEscaped[static_cast<unsigned char>(*p)]) ++p;
    out.append(from, p);
    if (p == end) return;
    out += '\\';
    switch (*p) {
    case '\n': out += 'n'; break;
    case '\r': out += 'r'; break;
    default: out += *p;
    }
    ++p;
  }
}

std::string EscapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendEscaped(out, text);
  return out;
}

namespace {
// Some code pages get a named iconv encoding; any other becomes "CP" followed by its number, e.g.
// 1252 gives "CP1252". A name iconv does not know makes iconv_open fail, which both converters
// turn into an empty result.
std::string IconvName(int codePage) {
  std::string from;
  switch (codePage) {
  case 10000: from = "MACINTOSH"; break;
  case 1361: from = "JOHAB"; break;
  case 932: from = "CP932"; break;
  case 936: from = "CP936"; break;
  case 949: from = "CP949"; break;
  case 950: from = "CP950"; break;
  case 874: from = "CP874"; break;
  default: from = "CP" + std::to_string(codePage);
  }
  return from;
}
} // namespace

// Feeds iconv one character per call so that the bytes each character consumed are known: inp -
// before after the call is that count.
std::u16string CodePageToUTF16(const std::string& text, int codePage, std::vector<int>& sourceBytes) {
  sourceBytes.clear();
  std::u16string result;
  if (text.empty()) return result;
  iconv_t cd = iconv_open("UTF-16BE", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return result;
  std::string in = text;
  char* inp = in.data();
  std::size_t inLeft = in.size();
  while (inLeft > 0) {
    // One character at a time: an output room of one unit (two for a pair)
    // makes the converter stop after each character.
    char out[4];
    std::size_t converted = 0;
    char* before = inp;
    // Output room of two bytes comes first; only when nothing was written and iconv reported
    // E2BIG, meaning the character needs a surrogate pair, is it retried with four.
    for (std::size_t room : {std::size_t{2}, std::size_t{4}}) {
      char* outp = out;
      std::size_t outLeft = room;
      std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
      converted = room - outLeft;
      if (converted > 0 || rc != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    // No output: if the input did not move either (an undefined or cut byte), that byte is
    // dropped; if input was consumed without output, the loop just goes on.
    if (converted == 0) {
      if (inp == before) {
        ++inp; // a byte the code page does not define is skipped
        --inLeft;
      }
      continue;
    }
    for (std::size_t i = 0; i + 1 < converted; i += 2) {
      result += static_cast<char16_t>((static_cast<unsigned char>(out[i]) << 8) | static_cast<unsigned char>(out[i + 1]));
      // Example: a two-byte character giving one unit records 2; a character giving a surrogate
      // pair records its byte count on the first unit and 0 on the second.
      sourceBytes.push_back(i == 0 ? static_cast<int>(inp - before) : 0);
    }
  }
  iconv_close(cd);
  return result;
}

// Converts in one pass into a buffer of four output bytes per input byte plus slack; after a
// failed call iconv stands at the offending byte, which is skipped before the call resumes.
std::u16string CodePageToUTF16(const std::string& text, int codePage) {
  if (text.empty()) return {};
  iconv_t cd = iconv_open("UTF-16BE", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  std::string out(text.size() * 4 + 8, '\0');
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char* outp = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
      // Skip a byte the code page does not define, as the system converter does.
      ++inp;
      --inLeft;
    }
  }
  iconv_close(cd);
  // Only the bytes iconv wrote are read back, as big-endian pairs, into UTF-16 units.
  std::size_t bytes = out.size() - outLeft;
  std::u16string result;
  for (std::size_t i = 0; i + 1 < bytes; i += 2)
    result += static_cast<char16_t>((static_cast<unsigned char>(out[i]) << 8) | static_cast<unsigned char>(out[i + 1]));
  return result;
}

// Charsets not listed, including 0, read the text as code page 1252. Example: "A" gives
// "FEFF0041". An empty result, for empty text or a failed conversion, comes back without the
// prefix.
std::string UnicodeHexString(const std::string& text, int charset) {
  int cp = 1252;
  switch (charset) {
  case 128: cp = 932; break;
  case 129: cp = 949; break;
  case 134: cp = 936; break;
  case 136: cp = 950; break;
  case 161: cp = 1253; break;
  case 162: cp = 1254; break;
  case 186: cp = 1257; break;
  case 204: cp = 1251; break;
  case 238: cp = 1250; break;
  default: break;
  }
  std::u16string units = CodePageToUTF16(text, cp);
  if (units.empty()) return {};
  std::string out = "FEFF";
  for (char16_t u : units) out += WordToHex(static_cast<uint16_t>(u));
  return out;
}

// Uppercase, high nibble first: 0xAF gives "AF".
std::string ByteToHex(uint8_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[value >> 4], kHex[value & 15]};
}

std::string WordToHex(uint16_t value) {
  std::string s;
  AppendWordHex(s, value);
  return s;
}

// Four uppercase digits, most significant first, in one append: 0x01A2 gives "01A2".
void AppendWordHex(std::string& out, uint16_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  const char digits[4] = {kHex[value >> 12], kHex[(value >> 8) & 15], kHex[(value >> 4) & 15], kHex[value & 15]};
  out.append(digits, 4);
}

// Pads on the left with '0' up to width, and a longer number stays as is: 42 with width 5 gives
// "00042".
std::string PadZeros(int64_t value, int width) {
  std::string s = IntToStr(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// Charset 1 is folded into 0, which like any unlisted charset falls to 1252.
int CharsetToCodePage(int charset) {
  // The default charset (1) stands for the system's font charset, which is ANSI here.
  if (charset == 1) charset = 0;
  switch (charset) {
  case 77: return 10000;
  case 128: return 932;
  case 129: return 949;
  case 130: return 1361;
  case 134: return 936;
  case 136: return 950;
  case 161: return 1253;
  case 162: return 1254;
  case 163: return 1258;
  case 177: return 1255;
  case 178: return 1256;
  case 186: return 1257;
  case 204: return 1251;
  case 222: return 874;
  case 238: return 1250;
  default: return 1252;
  }
}

// Each occurrence of c becomes the whole replacement; an empty replacement deletes it.
std::string ReplaceChar(const std::string& text, char c, const std::string& replacement) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c)
      out += replacement;
    else
      out += ch;
  }
  return out;
}

// Each axis is ordered on its own, so afterwards left <= right and top <= bottom.
void NormalizeRect(int& left, int& top, int& right, int& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

void NormalizeRectF(long double& left, long double& top, long double& right, long double& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

// The angle is in degrees, turned counterclockwise (with y up) by the standard rotation matrix: 90
// degrees takes (1, 0) to about (0, 1).
void RotatePoint(long double x, long double y, long double angle, long double& outX, long double& outY) {
  long double a = angle * std::numbers::pi_v<long double> / 180.0L;
  outX = x * std::cos(a) - y * std::sin(a);
  outY = x * std::sin(a) + y * std::cos(a);
}

} // namespace velmora
