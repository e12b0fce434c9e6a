/*
 * Reads an enhanced metafile from a byte buffer. TEMFView is a bounds-checked little-endian window
 * over bytes, and each read outside it throws EEMFError. TEMFReader checks the header once in its
 * constructor; Next then walks the records one by one, handing each out as a sub-view limited to
 * that record.
 */
#include "pdf/emf/EMFReader.h"

#include <cstring>

namespace velmora {

void TEMFView::Need(uint64_t offset, uint64_t length) const {
  if (!Has(offset, length)) throw EEMFError("record field outside its record");
}

uint8_t TEMFView::U8(uint64_t offset) const {
  Need(offset, 1);
  return FData[offset];
}

uint16_t TEMFView::U16(uint64_t offset) const {
  Need(offset, 2);
  // Little-endian: the byte at offset is the low byte.
  return static_cast<uint16_t>(FData[offset] | (FData[offset + 1] << 8));
}

uint32_t TEMFView::U32(uint64_t offset) const {
  Need(offset, 4);
  return static_cast<uint32_t>(FData[offset]) | (static_cast<uint32_t>(FData[offset + 1]) << 8) |
         (static_cast<uint32_t>(FData[offset + 2]) << 16) | (static_cast<uint32_t>(FData[offset + 3]) << 24);
}

float TEMFView::F32(uint64_t offset) const {
  const uint32_t bits = U32(offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TRectL TEMFView::Rect(uint64_t offset) const {
  Need(offset, 16);
  return {I32(offset), I32(offset + 4), I32(offset + 8), I32(offset + 12)};
}

// The sub-view's offsets start at 0 here, so a record's field reads cannot reach past its end.
TEMFView TEMFView::Sub(uint64_t offset, uint64_t length) const {
  Need(offset, length);
  return TEMFView(FData + offset, length);
}

TEMFReader::TEMFReader(const uint8_t* data, uint64_t size) : FFile(data, size) {
  // The fixed part of the header ends with szlMillimeters at offset 88.
  if (size < 88) throw EEMFError("not an enhanced metafile (too short)");
  if (FFile.U32(0) != kEMRHeader) throw EEMFError("not an enhanced metafile (no header record)");
  if (FFile.U32(40) != kEMFSignature) throw EEMFError("not an enhanced metafile (wrong signature)");
  const uint32_t headerSize = FFile.U32(4);
  // Size must be 4-aligned and fit the buffer, so FPosition starts on a record boundary inside the
  // data.
  if (headerSize < 88 || headerSize % 4 != 0 || headerSize > size)
    throw EEMFError("damaged metafile header (record size " + std::to_string(headerSize) + ")");
  FHeader.Size = headerSize;
  FHeader.Bounds = FFile.Rect(8);
  FHeader.Frame = FFile.Rect(24);
  FHeader.Version = FFile.U32(44);
  FHeader.Bytes = FFile.U32(48);
  FHeader.Records = FFile.U32(52);
  FHeader.Handles = FFile.U16(56);
  FHeader.Device = {FFile.I32(72), FFile.I32(76)};
  FHeader.Millimeters = {FFile.I32(80), FFile.I32(84)};
  // Headers of 108 bytes or more carry the device size in micrometres.
  if (headerSize >= 108) FHeader.Micrometers = {FFile.I32(100), FFile.I32(104)};
  FPosition = headerSize;
}

bool TEMFReader::Next(TEMFRecord& record) {
  if (FDone) return false;
  // Fewer than 8 bytes left: a file of 100 bytes at position 96 ends truncated; stopping exactly
  // at the end does not.
  if (!FFile.Has(FPosition, 8)) {
    FDone = true;
    FTruncated = FPosition != FFile.Size();
    return false;
  }
  const uint32_t type = FFile.U32(FPosition);
  const uint64_t size = FFile.U32(FPosition + 4);
  // FPosition is at most Size here, so the subtraction cannot wrap.
  if (size < 8 || size % 4 != 0 || size > FFile.Size() - FPosition) {
    FDone = true;
    FTruncated = true;
    return false;
  }
  // The EOF record ends the walk and is never returned.
  if (type == kEMREOF) {
    FDone = true;
    return false;
  }
  record.Type = type;
  record.Offset = FPosition;
  record.Data = FFile.Sub(FPosition, size);
  FPosition += size;
  return true;
}

} // namespace velmora
