/*
 * Builds a TrueType font file in memory from tagged tables. Small helpers write big-endian 16- and
 * 32-bit values, and SfntChecksum adds up big-endian words. BuildSfnt sorts the tables by tag,
 * writes the offset table and the directory with each table's checksum, offset and length, and
 * then appends each table padded to four bytes. Last of all, once the whole file is laid out, it
 * patches head's checkSumAdjustment.
 */
#include "platform/SfntFile.h"

#include <algorithm>

namespace velmora {

namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

void Set32(std::string& out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

constexpr uint32_t kHead = 0x68656164; // 'head'

} // namespace

uint32_t SfntChecksum(const std::string& data) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < data.size() ? static_cast<uint8_t>(data[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

std::string BuildSfnt(std::vector<TSfntTable> tables) {
  std::sort(tables.begin(), tables.end(), [](const TSfntTable& a, const TSfntTable& b) { return a.Tag < b.Tag; });
  const uint32_t numTables = static_cast<uint32_t>(tables.size());
  // power becomes the largest power of two not above numTables. For 5 tables, power is 4 and log2
  // is 2, which gives searchRange 64, entrySelector 2 and rangeShift 80 - 64 = 16.
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= numTables) {
    power *= 2;
    ++log2;
  }
  std::string out;
  Put32(out, 0x00010000);
  Put16(out, numTables);
  Put16(out, numTables ? power * 16 : 0);
  Put16(out, numTables ? log2 : 0);
  Put16(out, numTables ? numTables * 16 - power * 16 : 0);
  // The first table starts after the 12-byte offset table and one 16-byte directory entry per
  // table.
  std::size_t offset = 12 + 16 * tables.size();
  std::size_t headAt = 0;
  bool haveHead = false;
  for (TSfntTable& t : tables) {
    if (t.Tag == kHead && t.Data.size() >= 12) {
      Set32(t.Data, 8, 0); // counted as 0 in its own checksum and the file's
      headAt = offset;
      haveHead = true;
    }
    Put32(out, t.Tag);
    Put32(out, SfntChecksum(t.Data));
    Put32(out, static_cast<uint32_t>(offset));
    Put32(out, static_cast<uint32_t>(t.Data.size()));
    // Offsets round each length up to four bytes, so a 13-byte table moves the next offset on by
    // 16.
    offset += (t.Data.size() + 3) & ~std::size_t(3);
  }
  out.reserve(offset);
  for (const TSfntTable& t : tables) {
    out += t.Data;
    out.append((4 - t.Data.size() % 4) % 4, '\0');
  }
  // The field was zeroed in the table before its checksum was taken, so the whole-file sum here
  // counts it as 0.
  if (haveHead) Set32(out, headAt + 8, 0xB1B0AFBAu - SfntChecksum(out));
  return out;
}

} // namespace velmora
