#pragma once
// Reading enhanced metafiles: a bounds-checked little-endian view over the
// bytes, the header with its checks, and the walk over the records. Nothing
// here casts raw bytes to structures; every read names its offset and is
// checked against the record (or file) it belongs to, in 64-bit arithmetic.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace velmora {

// Data that is not a metafile, or a record field that lies outside its record.
class EEMFError : public Exception {
public:
  using Exception::Exception;
};

struct TRectL {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TSizeL {
  int32_t CX = 0, CY = 0;
};

// A window on bytes that it does not own. Reads outside it raise EEMFError.
class TEMFView {
public:
  TEMFView() = default;
  TEMFView(const uint8_t* data, uint64_t size) : FData(data), FSize(size) {}
  uint64_t Size() const { return FSize; }
  const uint8_t* Data() const { return FData; }
  // Raises unless [offset, offset + length) lies inside the view.
  void Need(uint64_t offset, uint64_t length) const;
  bool Has(uint64_t offset, uint64_t length) const { return offset <= FSize && length <= FSize - offset; }
  uint8_t U8(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  int16_t I16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(uint64_t offset) const;
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(uint64_t offset) const;
  TRectL Rect(uint64_t offset) const;
  TEMFView Sub(uint64_t offset, uint64_t length) const;

private:
  const uint8_t* FData = nullptr;
  uint64_t FSize = 0;
};

struct TEMFRecord {
  uint32_t Type = 0;
  uint64_t Offset = 0; // of the record in the file
  TEMFView Data;       // the whole record, type and size included
};

struct TEMFHeader {
  TRectL Bounds; // device units, inclusive
  TRectL Frame;  // 0.01 mm, inclusive
  uint32_t Version = 0;
  uint32_t Bytes = 0;
  uint32_t Records = 0;
  uint16_t Handles = 0;
  TSizeL Device;      // reference device in pixels
  TSizeL Millimeters; // reference device in millimetres
  TSizeL Micrometers; // when the header is long enough, else 0 x 0
  uint32_t Size = 0;  // of the header record
};

constexpr uint32_t kEMFSignature = 0x464D4520; // " EMF"
constexpr uint32_t kEMRHeader = 1;
constexpr uint32_t kEMREOF = 14;

// Walks the records of a metafile held elsewhere (the bytes must outlive the
// reader). The constructor checks the header and raises EEMFError with a
// short reason when the data is not an enhanced metafile.
class TEMFReader {
public:
  TEMFReader(const uint8_t* data, uint64_t size);
  explicit TEMFReader(const std::string& bytes)
      : TEMFReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  const TEMFHeader& Header() const { return FHeader; }
  // The next record after the header. False at the EOF record, at the end of
  // the data, or at a record whose size is below 8, not a multiple of 4 or
  // larger than what remains: the walk ends there. The header's record count
  // and byte count are not trusted.
  bool Next(TEMFRecord& record);
  // True when the walk stopped at a malformed record rather than at its end.
  bool Truncated() const { return FTruncated; }

private:
  TEMFView FFile;
  TEMFHeader FHeader;
  uint64_t FPosition = 0;
  bool FDone = false;
  bool FTruncated = false;
};

} // namespace velmora
