/*
 * Encodes a 1-bit bitmap as CCITT facsimile data. Encode checks its input, inverts each scan line
 * into a padded row buffer and passes it to the one-dimensional or two-dimensional row coder that
 * the mode selects. Both row coders measure runs of equal bits with FindSpan and emit codes
 * through PutSpan and PutBits. PutBits packs the codes most significant bit first into a 32-bit
 * word and appends each full word to a byte buffer, which goes to the stream whenever it passes 64
 * KiB and once more at the end, after the partly filled word. In the two-dimensional modes the
 * previous coded row is kept as the reference row, starting from an all-white row, and each Encode
 * call starts with an empty bit word and byte buffer.
 */
#include "pdf/page/pdfCCITT.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform/Exception.h"

namespace velmora {

namespace {

// Code tables of ITU-T T.4 (tables 2 and 3): terminating codes for runs 0 to
// 63, then make-up codes 64 to 1728, then the extended make-up codes 1792 to
// 2560 shared by both colours. The make-up code for run r sits at 63 + r / 64.
constexpr const char* kWhiteCodes[104] = {
    // 0..63
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001",
    "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011", "01010010",
    "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011",
    "01001010", "01001011", "00110010", "00110011", "00110100",
    // 64..1728
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",
    "010011011",
    // 1792..2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

// Same layout as kWhiteCodes; the thirteen extended make-up codes at the end are the same strings
// in both tables.
constexpr const char* kBlackCodes[104] = {
    // 0..63
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
    "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100",
    "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010",
    "000001100110", "000001100111",
    // 64..1728
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101",
    "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101",
    "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
    // 1792..2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

// One code: Code holds its Length bits right-aligned, so PutBits can send it as it is; RunLength
// is the run the code stands for, and 0 for the mode codes.
struct TTableEntry {
  uint8_t Length; // bits
  uint16_t Code;
  int16_t RunLength;
};
using TCodeTable = std::array<TTableEntry, 104>;

// Turns each string of '0' and '1' into a right-aligned value at compile time. The run is the
// index below 64 and (index - 63) * 64 from 64 on, so index 64 gives 64, index 90 gives 1728 and
// index 103 gives 2560. The longest code has 13 bits, which fits the 16-bit Code.
constexpr TCodeTable MakeTable(const char* const (&codes)[104]) {
  TCodeTable table{};
  for (int i = 0; i < 104; ++i) {
    uint16_t code = 0;
    uint8_t length = 0;
    for (const char* c = codes[i]; *c; ++c, ++length) code = static_cast<uint16_t>((code << 1) | (*c == '1'));
    table[static_cast<std::size_t>(i)] = {length, code, static_cast<int16_t>(i < 64 ? i : (i - 63) * 64)};
  }
  return table;
}

constexpr TCodeTable kWhiteTable = MakeTable(kWhiteCodes);
constexpr TCodeTable kBlackTable = MakeTable(kBlackCodes);
// Checks the last extended and the last ordinary make-up entries against the run lengths the index
// formula must give.
static_assert(kWhiteTable[103].RunLength == 2560 && kBlackTable[90].RunLength == 1728);

// Two-dimensional mode codes; vertical codes indexed by b1 - a1 + 3.
constexpr TTableEntry kPassCode{4, 0b0001, 0};
constexpr TTableEntry kHorizontalCode{3, 0b001, 0};
// Index 0 is a1 three pixels right of b1 (b1 - a1 = -3), and index 6 is a1 three pixels left of
// it.
constexpr TTableEntry kVerticalCodes[7] = {
    {7, 0b0000011, 0}, // VR3
    {6, 0b000011, 0},  // VR2
    {3, 0b011, 0},     // VR1
    {1, 0b1, 0},       // V0
    {3, 0b010, 0},     // VL1
    {6, 0b000010, 0},  // VL2
    {7, 0b0000010, 0}, // VL3
};
// Sent twice in a row, it closes a mode 2 image.
constexpr uint32_t kEOL = 1; // 000000000001
constexpr int kEOLLength = 12;

// Leading 0 bits and leading 1 bits of each byte value.
constexpr std::array<uint8_t, 256> MakeRuns(bool ones) {
  std::array<uint8_t, 256> runs{};
  // Counts bits from the most significant one while they equal ones: 0x0F gives 4 leading zeros
  // and no leading ones, and 0x00 gives 8 zeros.
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    while (n < 8 && (((v >> (7 - n)) & 1) != 0) == ones) ++n;
    runs[static_cast<std::size_t>(v)] = static_cast<uint8_t>(n);
  }
  return runs;
}
// The zero runs measure white spans and the one runs measure black spans, since the coder uses 1
// for black.
constexpr std::array<uint8_t, 256> kZeroRuns = MakeRuns(false);
constexpr std::array<uint8_t, 256> kOneRuns = MakeRuns(true);

// Length of the run of 0 bits (Black false) or 1 bits (Black true) from bit
// bs, ending before be.
template <bool Black>
inline int FindSpan(const uint8_t* row, int bs, int be) {
  // be is the row's column count in every call, and the result never reaches past it.
  const std::array<uint8_t, 256>& runs = Black ? kOneRuns : kZeroRuns;
  constexpr uint8_t kFill = Black ? 0xFF : 0x00;
  constexpr uint64_t kFillWord = Black ? ~uint64_t{0} : 0;
  int bits = be - bs;
  if (bits <= 0) return 0;
  int span = 0;
  const uint8_t* p = row + (bs >> 3);
  const int n = bs & 7;
  // Shifting out the n bits before bs pulls 0 bits in at the bottom, which a white count would
  // take for pixels, so the count is cut to the 8 - n bits really left. For bs = 3 and a byte 0xE0
  // the zero count is 8, cut to 5; because 3 + 5 reaches 8, the scan goes on in the next byte.
  if (n != 0) { // partial first byte
    span = runs[static_cast<uint8_t>(*p << n)];
    if (span > 8 - n) span = 8 - n;
    if (span > bits) span = bits;
    // A run that stops inside this byte is complete.
    if (n + span < 8) return span;
    bits -= span;
    ++p;
  }
  // Long runs: eight bytes at a time, then byte by byte.
  while (bits >= 64) {
    // Each 64-bit test lies wholly before be, because at least 64 bits remain. memcpy reads the
    // bytes with no alignment demand. Byte order does not matter, since only an all-0 or all-1
    // word is accepted.
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word != kFillWord) break;
    span += 64;
    bits -= 64;
    p += 8;
  }
  while (bits >= 8) {
    // The first byte that is not all one colour ends the run. With at least 8 bits left, its up to
    // 7 leading bits all lie before be.
    if (*p != kFill) return span + runs[*p];
    span += 8;
    bits -= 8;
    ++p;
  }
  // Fewer than 8 bits remain, so the leading count is cut to them and bits of the last byte past
  // be never count.
  if (bits > 0) {
    const int last = runs[*p];
    span += last > bits ? bits : last;
  }
  return span;
}

// Bit p of a row, most significant bit first; inside the coder 1 is black.
inline int Pixel(const uint8_t* row, int p) { return (row[p >> 3] >> (7 - (p & 7))) & 1; }

// Returns the first position at or after p whose colour differs from color, or end; when the pixel
// at p already differs, the result is p itself.
inline int FindDiff(const uint8_t* row, int p, int end, int color) {
  return p + (color ? FindSpan<true>(row, p, end) : FindSpan<false>(row, p, end));
}

// Also accepts p at or past end and then answers end; EncodeRow2D needs this when b1 or a1 is
// already at end.
inline int FindDiff2(const uint8_t* row, int p, int end, int color) {
  return p < end ? FindDiff(row, p, end, color) : end;
}

// Size at which Encode passes the byte buffer on to the stream.
constexpr std::size_t kOutputBlock = 65536;
// Rows are read a word past their end (the colour at the right edge); the
// padding keeps those reads inside the buffer.
constexpr std::size_t kRowPadding = 8;

} // namespace

// FBitsLeft counts the free low bits of FBitBuffer. A code that fits is shifted up against the
// bits already there; one that does not is split, its top FBitsLeft bits completing the word and
// the remaining bits starting the next. Example: with 5 bits free, a 12-bit code gives rest 7, the
// word takes code >> 7, and the new buffer is code << 25, whose top 7 bits are the code's low 7.
// Codes here are at most 13 bits long.
inline void TCCITTCompression::PutBits(uint32_t value, int length) {
  if (length <= FBitsLeft) {
    FBitsLeft -= length;
    FBitBuffer |= value << FBitsLeft;
    // A word with bits still free waits; an exactly filled word falls through to be written,
    // followed by an empty word.
    if (FBitsLeft != 0) return;
    FBitsLeft = 32;
  } else {
    const int rest = length - FBitsLeft;
    FBitBuffer |= value >> rest;
    FBitsLeft = 32 - rest;
  }
  // The word goes out high byte first, which keeps the bits in the order they were put.
  const uint8_t bytes[4] = {static_cast<uint8_t>(FBitBuffer >> 24), static_cast<uint8_t>(FBitBuffer >> 16),
                            static_cast<uint8_t>(FBitBuffer >> 8), static_cast<uint8_t>(FBitBuffer)};
  FOutput.insert(FOutput.end(), bytes, bytes + 4);
  // The bits that did not fit (none when the word was filled exactly).
  FBitBuffer = FBitsLeft == 32 ? 0 : value << FBitsLeft;
}

// Splits a run as T.4 requires: extended make-up codes of 2560 while the run is 2624 or more, then
// at most one make-up code for a multiple of 64, then always one terminating code, even for 0.
// Below 2624, one make-up code (at most 2560) and one terminating code (at most 63) suffice. For
// 3000 this gives 2560, then 384 (index 63 + 440 / 64 = 69), then 56.
void TCCITTCompression::PutSpan(int span, bool black) {
  const TCodeTable& table = black ? kBlackTable : kWhiteTable;
  while (span >= 2624) {
    const TTableEntry& e = table[63 + (2560 >> 6)];
    PutBits(e.Code, e.Length);
    span -= e.RunLength;
  }
  if (span >= 64) {
    const TTableEntry& e = table[static_cast<std::size_t>(63 + (span >> 6))];
    PutBits(e.Code, e.Length);
    span -= e.RunLength;
  }
  const TTableEntry& e = table[static_cast<std::size_t>(span)];
  PutBits(e.Code, e.Length);
}

// Modified Huffman: each row starts with a white run, 0 long when the first pixel is black, and
// white and black runs alternate to the row's end; no EOL or fill bits are added.
void TCCITTCompression::EncodeRow1D(const uint8_t* row) {
  int p = 0;
  for (;;) {
    const int white = FindSpan<false>(row, p, FColumns);
    PutSpan(white, false);
    p += white;
    if (p >= FColumns) break;
    const int black = FindSpan<true>(row, p, FColumns);
    PutSpan(black, true);
    p += black;
    if (p >= FColumns) break;
  }
}

// The two-dimensional coding procedure of T.4 section 4.2.1.3: a0 is the
// reference element on the coding line, a1 and a2 the next changes on it,
// b1 and b2 the changes on the reference line.
void TCCITTCompression::EncodeRow2D(const uint8_t* row, const uint8_t* ref) {
  const int end = FColumns;
  int a0 = 0;
  // a0 starts at 0, standing for the imaginary white pixel before the row, so a1 and b1 are the
  // first black pixels, or 0 when pixel 0 is black.
  int a1 = Pixel(row, 0) ? 0 : FindDiff(row, 0, end, 0);
  int b1 = Pixel(ref, 0) ? 0 : FindDiff(ref, 0, end, 0);
  for (;;) {
    // b2 is the next change after b1 on the reference line, or end.
    const int b2 = FindDiff2(ref, b1, end, Pixel(ref, b1));
    // Pass mode: b2 lies left of a1, so the reference span b1..b2 is passed over and coding
    // resumes under b2.
    if (b2 < a1) { // pass mode
      PutBits(kPassCode.Code, kPassCode.Length);
      a0 = b2;
    } else {
      const int d = b1 - a1;
      // Vertical mode: a1 is within three pixels of b1; d = 2 means a1 is two pixels left of b1
      // and selects VL2.
      if (d >= -3 && d <= 3) { // vertical mode
        const TTableEntry& e = kVerticalCodes[d + 3];
        PutBits(e.Code, e.Length);
        a0 = a1;
      } else { // horizontal mode
        // Horizontal mode: the runs a0..a1 and a1..a2 go out as Modified Huffman codes, the first
        // in the colour of a0.
        const int a2 = FindDiff2(row, a1, end, Pixel(row, a1));
        PutBits(kHorizontalCode.Code, kHorizontalCode.Length);
        // At the row start with pixel 0 black, a0 and a1 are both 0. a0 still stands for the
        // imaginary white pixel, so the first run is a white run of 0, although Pixel(row, 0) is
        // 1.
        if (a0 + a1 == 0 || Pixel(row, a0) == 0) {
          PutSpan(a1 - a0, false);
          PutSpan(a2 - a1, true);
        } else {
          PutSpan(a1 - a0, true);
          PutSpan(a2 - a1, false);
        }
        a0 = a2;
      }
    }
    // The row is done once a0 reaches the column count.
    if (a0 >= end) break;
    // a1 is the next change after a0. b1 is found by skipping reference pixels of the opposite
    // colour to reach one of a0's colour, then skipping that run; this lands on the first change
    // to the opposite colour right of a0.
    const int color = Pixel(row, a0);
    a1 = FindDiff(row, a0, end, color);
    b1 = FindDiff(ref, a0, end, !color);
    b1 = FindDiff(ref, b1, end, color);
  }
}

// An empty buffer writes nothing.
void TCCITTCompression::FlushOutput() {
  if (FOutput.empty()) return;
  FStream->WriteBuffer(FOutput.data(), FOutput.size());
  FOutput.clear();
}

void TCCITTCompression::Encode(const TBitmap& bitmap) {
  if (FStream == nullptr) throw Exception("Not set output stream.");
  if (bitmap.PixelFormat() != pf1bit) throw Exception("Not b/w image.");
  if (FMode > 2) throw Exception("Unknown CCITT mode " + std::to_string(FMode));
  // A bitmap with no pixels leaves the stream untouched.
  if (bitmap.Width() == 0 || bitmap.Height() == 0) return;

  // FColumns bounds every run search, and FRowBytes is the number of scan line bytes copied per
  // row.
  FColumns = bitmap.Width();
  FRowBytes = (FColumns + 7) / 8;
  const std::size_t rowBytes = static_cast<std::size_t>(FRowBytes);
  // The padding bytes of both row buffers stay 0 (white), because only the first rowBytes bytes
  // are ever written.
  std::vector<uint8_t> row(rowBytes + kRowPadding, 0);
  if (FMode != 0) FReference.assign(rowBytes + kRowPadding, 0); // an all-white row above the first
  FBitsLeft = 32;
  FBitBuffer = 0;
  FOutput.clear();
  FOutput.reserve(kOutputBlock + 1024);

  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    // Bits past FColumns in the last byte are copied too, but FindSpan never counts them.
    for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~src[i]);
    switch (FMode) {
    case 0: EncodeRow1D(row.data()); break;
    case 1:
      PutBits(kEOL, kEOLLength);
      PutBits(0, 1); // tag: the row is coded two-dimensionally
      EncodeRow2D(row.data(), FReference.data());
      // The coded row becomes the next reference; the old reference buffer is overwritten by the
      // next scan line.
      row.swap(FReference);
      break;
    // Mode 2 codes every row two-dimensionally with no EOL, so the chain of reference rows runs
    // through the whole image.
    default:
      EncodeRow2D(row.data(), FReference.data());
      row.swap(FReference);
      break;
    }
    // Flushing at row boundaries keeps the buffer near 64 KiB; the partial word in FBitBuffer
    // stays behind.
    if (FOutput.size() >= kOutputBlock) FlushOutput();
  }
  if (FMode == 2) { // end of facsimile block
    PutBits(kEOL, kEOLLength);
    PutBits(kEOL, kEOLLength);
  }
  // The partly filled word, its unused low bits 0.
  for (int used = 32 - FBitsLeft, shift = 24; used > 0; used -= 8, shift -= 8)
    FOutput.push_back(static_cast<uint8_t>(FBitBuffer >> shift));
  // Reset so that a later Encode starts from an empty word.
  FBitsLeft = 32;
  FBitBuffer = 0;
  FlushOutput();
  // Frees the reference row.
  FReference.clear();
}

// Uses a fresh coder for each call, so no state carries over between images; a mode above 2 makes
// Encode throw before anything is written.
void CompressCCITT(const TBitmap& bitmap, TStream& stream, uint8_t mode) {
  TCCITTCompression coder;
  coder.SetMode(mode);
  coder.SetStream(&stream);
  coder.Encode(bitmap);
}

} // namespace velmora
