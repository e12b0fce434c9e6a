/*
 * Unit tests for the helpers behind written PDF text, checking each against exact expected
 * strings. Numbers must come out in fixed notation with at most four decimals, clamped to the
 * 32-bit integer range and unaffected by the process locale. Non-finite numbers and
 * cross-reference offsets beyond ten digits must fail with a TPDFException carrying a specific
 * message. The remaining tests cover string escaping, UTF-16 hex conversion by charset, hex and
 * zero padding, the charset-to-code-page table and two geometry helpers.
 */
#include "pdf/pdfMisc.h"

#include <clocale>
#include <limits>
#include <gtest/gtest.h>
#include <locale>

#include "pdf/pdfTypes.h"

using namespace velmora;

// Rounding is half away from zero at the fourth decimal: 0.03125 gives 0.0313, -0.03125 gives
// -0.0313, and -0.00004 gives "0" with no minus sign.
TEST(FormatNumber, RoundsToFourDecimalsAndDropsZeros) {
  const struct {
    long double in;
    const char* out;
  } cases[] = {{0.5L, "0.5"},         {2, "2"},          {300, "300"},       {1.23456L, "1.2346"},
               {0.00004L, "0"},       {-1.5L, "-1.5"},   {-0.00004L, "0"},   {99.99995L, "100"},
               {1e9L, "1000000000"},  {0.1L, "0.1"},     {842, "842"},       {-123.45678L, "-123.4568"},
               {99.9999L, "99.9999"}, {1e-12L, "0"},      {0.03125L, "0.0313"},  {-0.03125L, "-0.0313"}};
  // The input is streamed as a double so that a failure message shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.in), c.out) << static_cast<double>(c.in);
}

// Every reader keeps numbers in 32-bit integers or floats: beyond that limit a
// value is clamped, and it is always written in fixed notation.
TEST(FormatNumber, ClampsHugeValuesToTheReadersIntegerLimit) {
  // Values clamp symmetrically to ±2147483647, so -2147483648 also gives -2147483647, while
  // -2147483646.25 is in range and keeps its fraction.
  const struct {
    long double in;
    const char* out;
  } cases[] = {{2147483647.0L, "2147483647"},  {2147483647.5L, "2147483647"}, {1e10L, "2147483647"},
               {-1e300L, "-2147483647"},       {1e4000L, "2147483647"},      {-2147483646.25L, "-2147483646.25"},
               {-2147483648.0L, "-2147483647"}};
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.in), c.out) << static_cast<double>(c.in);
}

// Infinities and NaN raise "Out of range" instead of being written.
TEST(FormatNumber, RefusesNonFiniteValues) {
  for (long double v : {std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
                        std::numeric_limits<long double>::quiet_NaN()}) {
    try {
      FormatNumber(v);
      // This line is reached only when no exception was thrown; the loop still goes on with the
      // other values.
      ADD_FAILURE() << "accepted " << static_cast<double>(v);
    } catch (const TPDFException& e) {
      EXPECT_STREQ(e.what(), "Out of range");
    }
  }
}

// Offsets are 64-bit all the way; the 10-digit field of a cross-reference
// entry is the only bound, and beyond it the document fails instead of
// writing a wrong table.
TEST(CheckXrefOffset, TenDigitsAndNoMore) {
  // Offsets past 2^31 and 2^32 are accepted up to kMaxXrefOffset, and each one pads to exactly ten
  // digits.
  for (int64_t ok : {int64_t{0}, int64_t{2147483648}, int64_t{4294967296}, kMaxXrefOffset}) {
    EXPECT_NO_THROW(CheckXrefOffset(ok)) << ok;
    EXPECT_EQ(PadZeros(ok, 10).size(), 10u) << ok;
  }
  EXPECT_EQ(PadZeros(2147483648, 10), "2147483648");
  // One past the maximum, and any negative offset, must fail with the message naming the ten-digit
  // limit.
  for (int64_t bad : {kMaxXrefOffset + 1, int64_t{-1}}) {
    try {
      CheckXrefOffset(bad);
      ADD_FAILURE() << bad;
    } catch (const TPDFException& e) {
      EXPECT_STREQ(e.what(), "PDF file too large: offsets beyond 9999999999 bytes do not fit its cross-reference table");
    }
  }
}

// A user's decimal comma must never reach the file.
TEST(FormatNumber, IgnoresTheLocale) {
  // A numpunct facet that reports a comma as the decimal point, for the global C++ locale.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
  const char* cLocale = nullptr;
  // The first locale name the system knows also sets the C numeric locale to a comma; if none
  // exists, only the C++ locale is changed.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "da_DK.UTF-8"})
    if ((cLocale = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
  EXPECT_EQ(FormatNumber(1.5L), "1.5");
  EXPECT_EQ(FormatNumber(-0.25L), "-0.25");
  // Both locales are restored so that later tests run in the classic one.
  std::setlocale(LC_NUMERIC, "C");
  std::locale::global(saved);
}

TEST(EscapeString, EscapesOnlyDelimitersBackslashAndLineEnds) {
  EXPECT_EQ(EscapeString("a(b)c\\d"), "a\\(b\\)c\\\\d");
  // A tab is kept as it is, while CR and LF become \r and \n escapes; NUL and high bytes pass
  // through unchanged.
  EXPECT_EQ(EscapeString("\t"), "\t");
  EXPECT_EQ(EscapeString("\r\n"), "\\r\\n");
  EXPECT_EQ(EscapeString(std::string("\x00\x80\xFF", 3)), std::string("\x00\x80\xFF", 3));
}

TEST(UnicodeHexString, ConvertsFromTheCharsetsCodePage) {
  // Non-empty output starts with the FEFF byte order mark, and each character is four hex digits;
  // empty input gives an empty string.
  EXPECT_EQ(UnicodeHexString("AB", 0), "FEFF00410042");
  EXPECT_EQ(UnicodeHexString("", 0), "");
  EXPECT_EQ(UnicodeHexString("\x80", 0), "FEFF20AC");     // euro sign in Windows-1252
  EXPECT_EQ(UnicodeHexString("\xC0", 204), "FEFF0410");   // Cyrillic A in Windows-1251
  EXPECT_EQ(UnicodeHexString("\x82\xA0", 128), "FEFF3042"); // Hiragana a in Shift-JIS
  EXPECT_EQ(UnicodeHexString("\xC0", 1), "FEFF00C0");     // charset 1 is not resolved here
}

TEST(Formatting, HexAndPadding) {
  EXPECT_EQ(ByteToHex(0x0A), "0A");
  EXPECT_EQ(ByteToHex(0xFF), "FF");
  EXPECT_EQ(WordToHex(0x20AC), "20AC");
  EXPECT_EQ(PadZeros(17, 10), "0000000017");
  // Numbers wider than the field are not cut: eleven digits stay eleven.
  EXPECT_EQ(PadZeros(12345678901LL, 10), "12345678901");
  EXPECT_EQ(ReplaceChar("Times New Roman", ' ', "#20"), "Times#20New#20Roman");
}

TEST(CharsetToCodePage, MapsKnownCharsetsAndResolvesTheDefault) {
  // Charset 1 and charset 255 both resolve to code page 1252, like charset 0.
  const std::pair<int, int> cases[] = {{0, 1252},   {1, 1252},   {77, 10000}, {128, 932},  {129, 949},
                                       {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
                                       {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
                                       {222, 874},  {238, 1250}, {255, 1252}};
  for (auto [charset, cp] : cases) EXPECT_EQ(CharsetToCodePage(charset), cp) << charset;
}

TEST(Geometry, NormalizeAndRotate) {
  int l = 20, t = 30, r = 10, b = 10;
  // The corners are swapped so left <= right and top <= bottom: (20, 30, 10, 10) becomes (10, 10,
  // 20, 30).
  NormalizeRect(l, t, r, b);
  EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{10, 10, 20, 30}));
  long double x, y;
  // The angle is in degrees: (1, 0) turned by 90 lands on (0, 1).
  RotatePoint(1, 0, 90, x, y);
  EXPECT_NEAR(static_cast<double>(x), 0, 1e-12);
  EXPECT_NEAR(static_cast<double>(y), 1, 1e-12);
}
