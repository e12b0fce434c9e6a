/*
 * Appends little-endian fields to one growing string; Begin notes where the open record starts and
 * reserves its size word, and End fills that word in.
 */
#include "platform/EMFWriter.h"

#include <cstring>

namespace velmora {

void TEMFWriter::Begin(uint32_t type) {
  FStart = FData.size();
  U32(type);
  U32(0); // size, written by End
}

void TEMFWriter::U16(uint16_t value) {
  U8(static_cast<uint8_t>(value));
  U8(static_cast<uint8_t>(value >> 8));
}

void TEMFWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(value >> (8 * i)));
}

void TEMFWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U32(bits);
}

void TEMFWriter::Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  I32(left);
  I32(top);
  I32(right);
  I32(bottom);
}

void TEMFWriter::End() {
  while ((FData.size() - FStart) % 4 != 0) U8(0);
  const uint32_t size = static_cast<uint32_t>(FData.size() - FStart);
  // The size word sits 4 bytes after the record start, after the type; a 10-byte record is padded
  // and 12 is written there.
  for (int i = 0; i < 4; ++i) FData[FStart + 4 + i] = static_cast<char>(static_cast<uint8_t>(size >> (8 * i)));
  ++FRecordCount;
}

} // namespace velmora
