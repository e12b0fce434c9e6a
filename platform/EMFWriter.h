#pragma once
// Little-endian writer of enhanced-metafile records: a record is begun with
// its type, filled field by field, and ended, which pads it to a multiple of
// four bytes and writes its size.
#include <cstdint>
#include <string>

namespace velmora {

class TEMFWriter {
public:
  void Begin(uint32_t type);
  void U8(uint8_t value) { FData.push_back(static_cast<char>(value)); }
  void U16(uint16_t value);
  void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F32(float value);
  void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Pads the open record to four bytes and writes its size.
  void End();
  const std::string& Data() const { return FData; }
  std::string& Data() { return FData; }
  uint32_t RecordCount() const { return FRecordCount; }

private:
  std::string FData;
  std::size_t FStart = 0;
  uint32_t FRecordCount = 0;
};

} // namespace velmora
