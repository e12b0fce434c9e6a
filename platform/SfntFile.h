#pragma once
// Assembling TrueType font files from tables, by the rules of the TrueType
// reference: big-endian offset table, directory sorted by tag, tables on
// 4-byte boundaries padded with zeros, table checksums, and head's
// checkSumAdjustment recomputed for the whole file.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct TSfntTable {
  uint32_t Tag = 0;
  std::string Data;
};

// Sum of the big-endian 32-bit words of data, the last one padded with zeros.
uint32_t SfntChecksum(const std::string& data);

// A font file of version 0x00010000 holding the tables given (any order).
// A head table of 12 bytes or more gets checkSumAdjustment set so that the
// whole file sums to 0xB1B0AFBA.
std::string BuildSfnt(std::vector<TSfntTable> tables);

} // namespace velmora
