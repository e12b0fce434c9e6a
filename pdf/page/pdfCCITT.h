#pragma once
// CCITT facsimile coding of 1-bit bitmaps for /CCITTFaxDecode image data
// (ITU-T T.4 and T.6). Three framings, chosen by mode:
//   0  one-dimensional Modified Huffman rows, no EOL, no byte alignment (K 0)
//   1  each row: EOL, tag bit 0, two-dimensional coding (K 1)
//   2  two-dimensional rows, then the end-of-facsimile block (K -1)
// Inside the coder bit 0 is white and 1 black; the bitmap's rows are inverted
// on the way in, so a set bit (index 1, white in the usual palette) is white.
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace velmora {

class TCCITTCompression {
public:
  TCCITTCompression() = default;
  TCCITTCompression(const TCCITTCompression&) = delete;
  TCCITTCompression& operator=(const TCCITTCompression&) = delete;

  void SetMode(uint8_t mode) { FMode = mode; }
  void SetStream(TStream* stream) { FStream = stream; }
  // Writes the whole image to the stream. Raises Exception "Not set output
  // stream." or "Not b/w image." before writing anything.
  void Encode(const TBitmap& bitmap);

private:
  void EncodeRow1D(const uint8_t* row);
  void EncodeRow2D(const uint8_t* row, const uint8_t* ref);
  void PutSpan(int span, bool black);
  void PutBits(uint32_t value, int length);
  void FlushOutput();

  // Bits are gathered most significant first in a 32-bit word and whole
  // words go to a byte buffer, which reaches the stream in large blocks.
  int FBitsLeft = 32;
  uint32_t FBitBuffer = 0;
  int32_t FRowBytes = 0;
  int32_t FColumns = 0;
  TStream* FStream = nullptr;
  uint8_t FMode = 0;
  std::vector<uint8_t> FReference;
  std::vector<uint8_t> FOutput;
};

// Encodes the bitmap into the stream in the given mode (0, 1 or 2).
void CompressCCITT(const TBitmap& bitmap, TStream& stream, uint8_t mode);

} // namespace velmora
