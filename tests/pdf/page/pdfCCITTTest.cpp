/*
 * Tests the CCITT fax coder in three ways: single rows and long runs are compared with fixed code
 * bytes, and empty and wrong inputs are checked for their exact outcomes. Group 4 output is also
 * compared with what libtiff's tiffcp writes for the same pixels. Encode runs CompressCCITT into a
 * memory stream, and Hex spells the bytes as spaced upper-case hex so that failures print
 * readably. For the libtiff check, UncompressedTiff writes the bitmap as a plain one-strip TIFF
 * and tiffcp recompresses it. StripOf then pulls the strip back out for a byte-by-byte comparison.
 */
#include "pdf/page/pdfCCITT.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "support/TestBitmaps.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Mode 0 is one-dimensional coding, 1 two-dimensional with end-of-line codes and 2 Group 4, as the
// case names below call them; the result is whatever bytes the coder wrote.
std::string Encode(const TBitmap& bmp, uint8_t mode) {
  TMemoryStream out;
  CompressCCITT(bmp, out, mode);
  return out.Data();
}

std::string Hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    // Each byte adds two hex digits, with a space before every byte but the first; buf holds the
    // space, two digits and the terminator, so "\x35\x14" becomes "35 14".
    std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", c);
    s += buf;
  }
  return s;
}

// Bytes from a string of code bits, zero-filled to a whole byte.
std::string FromBits(const std::string& bits) {
  // The byte count rounds up, so 12 bits give 2 bytes; bits fill each byte from the most
  // significant end, so "101" gives 0xA0.
  std::string bytes((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
  return bytes;
}

// A minimal uncompressed bilevel TIFF (min-is-white, one strip) of the coder's
// bits: 0 white, 1 black, which is the bitmap's rows inverted.
std::string UncompressedTiff(const TBitmap& bmp) {
  // Rows are padded to whole bytes, so a 203-pixel row takes 26 bytes.
  const uint32_t rowBytes = static_cast<uint32_t>((bmp.Width() + 7) / 8);
  std::string data;
  for (int y = 0; y < bmp.Height(); ++y)
    for (uint32_t i = 0; i < rowBytes; ++i) data += static_cast<char>(~bmp.ScanLine(y)[i]);
  // "II" marks little-endian, which matches put writing the lowest byte first.
  std::string s = "II";
  auto put = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The magic number 42 comes first, then offset 8, where the one directory starts directly after
  // the header.
  put(42, 2);
  put(8, 4);
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, static_cast<uint32_t>(bmp.Width())},
                 {257, 4, static_cast<uint32_t>(bmp.Height())},
                 {258, 3, 1},
                 {259, 3, 1},
                 {262, 3, 0},
                 {273, 4, 8 + 2 + 9 * 12 + 4},
                 {277, 3, 1},
                 {278, 4, static_cast<uint32_t>(bmp.Height())},
                 {279, 4, static_cast<uint32_t>(data.size())}};
  put(9, 2);
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    // Every entry holds one value, written in 4 bytes even for type 3, so each entry is exactly 12
    // bytes.
    put(1, 4);
    put(e.value, 4);
  }
  // A zero next-directory offset ends the chain after this one directory.
  put(0, 4);
  return s + data;
}

// The data of the single strip of a little- or big-endian TIFF.
std::string StripOf(const std::string& tiff) {
  // The byte order is taken from the first two bytes, so the strip is found in either a little- or
  // a big-endian file.
  const bool little = tiff.substr(0, 2) == "II";
  auto get = [&](std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = static_cast<unsigned char>(tiff.at(at + static_cast<std::size_t>(i)));
      // In big-endian files the first byte is the most significant one.
      v |= little ? b << (8 * i) : b << (8 * (bytes - 1 - i));
    }
    return v;
  };
  const uint32_t ifd = get(4, 4);
  uint32_t offset = 0, count = 0;
  for (uint32_t i = 0, n = get(ifd, 2); i < n; ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    const uint32_t tag = get(e, 2), type = get(e + 2, 2), values = get(e + 4, 4);
    // Type 3 values sit in the first two bytes of the value field; all other types are read as 4
    // bytes.
    const uint32_t value = type == 3 ? get(e + 8, 2) : get(e + 8, 4);
    // A 273 entry with several values would mean several strips, of which only one would be
    // compared.
    EXPECT_TRUE(tag != 273 || values == 1) << "more than one strip";
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  // substr throws if the offset lies past the end of the file, and it stops at the end if the
  // count runs over.
  return tiff.substr(offset, count);
}

} // namespace

TEST(CCITT, SingleRowsCodeAsSpecified) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    uint8_t mode;
    std::string hex;
  } cases[] = {
      {"1-D white", {"........"}, 0, "98"},
      {"1-D black: white 0, black 8", {"########"}, 0, "35 14"},
      {"2-D with EOL and tag, white", {"........"}, 1, "00 14"},
      {"Group 4 white, then EOFB", {"........"}, 2, "80 08 00 80"},
  };
  // MonoFromRows draws each case's row strings as a 1-bit bitmap; the case name is printed on a
  // mismatch.
  for (const auto& c : cases) EXPECT_EQ(Hex(Encode(MonoFromRows(c.rows), c.mode)), c.hex) << c.name;
}

TEST(CCITT, LongRunsUseTheExtendedMakeUpCodes) {
  // Runs longer than 2560 start with the shared 2560 make-up code, repeated as needed; the rest is
  // coded with a 64 make-up code, a terminating code, or both.
  const std::string makeUp2560 = "000000011111", white40 = "00101001", white0 = "00110101", whiteMakeUp64 = "11011";
  const std::string black0 = "0000110111", black40 = "000001101100", blackMakeUp64 = "0000001111";
  // The traces are: 2600 = 2560 + 40, and 2624 = 2560 + 64 + 0, so a zero terminator follows the
  // make-up code. 5184 = 2 × 2560 + 64. A black row first codes a white run of length 0, hence the
  // leading white0.
  const struct {
    const char* name;
    int white, black;
    std::string bits;
  } cases[] = {
      {"white 2600", 2600, 0, makeUp2560 + white40},
      {"white 2624", 2624, 0, makeUp2560 + whiteMakeUp64 + white0},
      {"white 5184 (two 2560 codes)", 5184, 0, makeUp2560 + makeUp2560 + whiteMakeUp64 + white0},
      {"black 2600", 0, 2600, white0 + makeUp2560 + black40},
      {"black 2624", 0, 2624, white0 + makeUp2560 + blackMakeUp64 + black0},
  };
  for (const auto& c : cases) {
    // The row has its white pixels first, then the black pixels filled from x = white; with black
    // 0 the fill is empty.
    TBitmap bmp(c.white + c.black, 1, pf1bit);
    FillRect(bmp, c.white, 0, c.black, 1, clBlack);
    // Both sides pass through Hex, so a mismatch shows readable bytes.
    EXPECT_EQ(Hex(Encode(bmp, 0)), Hex(FromBits(c.bits))) << c.name;
  }
}

TEST(CCITT, EmptyBitmapsGiveNoBytesAndErrorsComeFirst) {
  // Zero width or zero height writes nothing in any of the three modes.
  for (uint8_t mode : {0, 1, 2}) {
    EXPECT_EQ(Encode(TBitmap(0, 5, pf1bit), mode), "");
    EXPECT_EQ(Encode(TBitmap(5, 0, pf1bit), mode), "");
  }
  TMemoryStream out;
  try {
    // The 24-bit bitmap is refused before any byte reaches the stream, which the size check after
    // the catch confirms.
    CompressCCITT(TBitmap(8, 1, pf24bit), out, 2);
    FAIL() << "a colour bitmap was coded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Not b/w image.");
  }
  EXPECT_EQ(out.Size(), 0);
  // A coder built without an output stream throws as soon as it is asked to encode.
  TCCITTCompression coder;
  try {
    coder.Encode(TBitmap(8, 1, pf1bit));
    FAIL() << "coded without a stream";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Not set output stream.");
  }
}

// Group 4 is fully determined by the pixels, so libtiff's encoder (a coder
// nobody here wrote) must produce the same bytes.
TEST(CCITT, Group4MatchesLibtiffByteForByte) {
  if (!HaveProgram("tiffcp")) GTEST_SKIP() << "tiffcp is not installed";
  TempDir dir;
  const struct {
    const char* name;
    TBitmap bitmap;
  } cases[] = {
      {"text 200 wide", TextLikeBitmap(200, 120, 1)},
      {"text 203 wide", TextLikeBitmap(203, 97, 2)},
      {"text 2700 wide", TextLikeBitmap(2700, 60, 3)},
      {"noise 5%", NoisyBitmap(77, 50, 4, 5)},
      {"noise 50%", NoisyBitmap(130, 40, 5, 50)},
      {"noise 97%", NoisyBitmap(65, 30, 6, 97)},
      {"run ladder 2700 wide", RunLadderBitmap(2700, 7)},
      {"single column", NoisyBitmap(1, 40, 8, 50)},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "in.tif", UncompressedTiff(c.bitmap));
    // -c g4 asks tiffcp for Group 4, and -r with the height keeps all rows in one strip for
    // StripOf.
    const RunResult r = velmora::test::Run("tiffcp -c g4 -r " + std::to_string(c.bitmap.Height()) + " " +
                                           Quote(dir / "in.tif") + " " + Quote(dir / "out.tif"));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string theirs = StripOf(ReadFile(dir / "out.tif"));
    const std::string ours = Encode(c.bitmap, 2);
    // An empty strip would mean tiffcp's output was not read, not that the two codings agree.
    ASSERT_FALSE(theirs.empty()) << c.name;
    // Using EXPECT_TRUE with the sizes instead of EXPECT_EQ keeps binary data out of the failure
    // message.
    EXPECT_TRUE(ours == theirs) << c.name << ": " << ours.size() << " bytes against " << theirs.size();
  }
}
