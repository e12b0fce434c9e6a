#pragma once
// Formatting helpers that turn numbers and texts into PDF tokens. None of them
// depends on the process locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The largest magnitude written as a number: the integer limit of PDF readers.
inline constexpr long double kMaxPDFNumber = 2147483647.0L;

// Fixed notation, at most four decimals, trailing zeros dropped ("0.####").
// Magnitudes beyond kMaxPDFNumber are clamped to it; an infinity or a NaN
// raises "Out of range".
std::string FormatNumber(long double value);
// The same, appended to out (no string of its own on the way).
void AppendNumber(std::string& out, long double value);
std::string IntToStr(int64_t value);
// The largest offset that the 10-digit field of a cross-reference entry holds.
inline constexpr int64_t kMaxXrefOffset = 9999999999;
// Raises when a file offset does not fit a cross-reference entry (the file
// has grown beyond 9,999,999,999 bytes).
void CheckXrefOffset(int64_t offset);
// Inside of a literal string: \n \r \( \) \\ escaped, every other byte kept.
std::string EscapeString(const std::string& text);
void AppendEscaped(std::string& out, std::string_view text);
// "FEFF" and four hex digits per UTF-16 unit of text read in the charset's code page.
std::string UnicodeHexString(const std::string& text, int charset);
std::string ByteToHex(uint8_t value);
std::string WordToHex(uint16_t value);
void AppendWordHex(std::string& out, uint16_t value);
std::string PadZeros(int64_t value, int width);
int CharsetToCodePage(int charset);
std::string ReplaceChar(const std::string& text, char c, const std::string& replacement);
void NormalizeRect(int& left, int& top, int& right, int& bottom);
void NormalizeRectF(long double& left, long double& top, long double& right, long double& bottom);
void RotatePoint(long double x, long double y, long double angle, long double& outX, long double& outY);

// Text in a Windows code page as UTF-16; empty when the code page is unknown.
std::u16string CodePageToUTF16(const std::string& text, int codePage);
// The same, also giving for each UTF-16 unit the number of source bytes it
// came from (0 for the second unit of a surrogate pair), so that values given
// per byte can be gathered per character.
std::u16string CodePageToUTF16(const std::string& text, int codePage, std::vector<int>& sourceBytes);

} // namespace velmora
