/*
 * Parses an EXIF APP1 payload: it checks the signature and the TIFF byte-order mark, then walks
 * only the first IFD through a view whose reads yield nullopt outside the buffer. Orientation,
 * both resolutions and the unit are gathered first; the resolutions are converted to pixels per
 * inch only at the end, once the unit is known.
 */
#include "platform/Exif.h"

#include <cstring>
#include <optional>

namespace velmora {

namespace {

// A bounds-checked view of the TIFF structure inside the segment: every read
// names an offset from the TIFF header and fails instead of leaving the data.
class TTiffView {
public:
  TTiffView(const uint8_t* data, std::size_t size, bool bigEndian) : FData(data), FSize(size), FBig(bigEndian) {}

  std::optional<uint16_t> U16(uint64_t offset) const {
    // Testing offset > FSize first keeps FSize - offset from wrapping around.
    if (offset > FSize || FSize - offset < 2) return std::nullopt;
    const uint8_t* p = FData + offset;
    // "MM" data is big-endian and "II" data is little-endian.
    return static_cast<uint16_t>(FBig ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  std::optional<uint32_t> U32(uint64_t offset) const {
    if (offset > FSize || FSize - offset < 4) return std::nullopt;
    const uint8_t* p = FData + offset;
    return FBig ? (uint32_t {p[0]} << 24) | (uint32_t {p[1]} << 16) | (uint32_t {p[2]} << 8) | p[3]
                : (uint32_t {p[3]} << 24) | (uint32_t {p[2]} << 16) | (uint32_t {p[1]} << 8) | p[0];
  }

private:
  const uint8_t* FData;
  std::size_t FSize;
  bool FBig;
};

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagXResolution = 0x011A;
constexpr uint16_t kTagYResolution = 0x011B;
constexpr uint16_t kTagResolutionUnit = 0x0128;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;

// An integer value held in the entry itself (SHORT or LONG, count 1 or more).
std::optional<uint32_t> IntegerValue(const TTiffView& tiff, uint64_t entry) {
  const auto type = tiff.U16(entry + 2);
  const auto count = tiff.U32(entry + 4);
  if (!type || !count || *count < 1) return std::nullopt;
  // The value field begins 8 bytes into the 12-byte entry; a SHORT takes its first two bytes, so
  // with count above 1 the first value is read.
  if (*type == kTypeShort) return tiff.U16(entry + 8);
  if (*type == kTypeLong) return tiff.U32(entry + 8);
  return std::nullopt;
}

// An unsigned RATIONAL, stored at the offset the entry holds.
std::optional<double> RationalValue(const TTiffView& tiff, uint64_t entry) {
  const auto type = tiff.U16(entry + 2);
  const auto offset = tiff.U32(entry + 8);
  // For a RATIONAL, the value field holds an offset from the TIFF header to a numerator and a
  // denominator, each 4 bytes.
  if (!type || *type != kTypeRational || !offset) return std::nullopt;
  const auto num = tiff.U32(*offset);
  const auto den = tiff.U32(uint64_t {*offset} + 4);
  // A zero numerator is also rejected, so a resolution of 0 stays unreported.
  if (!num || !den || *den == 0 || *num == 0) return std::nullopt;
  return static_cast<double>(*num) / *den;
}

} // namespace

TExifInfo ReadExif(const uint8_t* data, std::size_t size) {
  TExifInfo info;
  static const char kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
  // Besides the signature, the 8-byte TIFF header (byte order, 42, first IFD offset) must fit.
  if (data == nullptr || size < sizeof kSignature + 8 || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return info;
  const uint8_t* tiffData = data + sizeof kSignature;
  const std::size_t tiffSize = size - sizeof kSignature;
  bool big;
  if (tiffData[0] == 'M' && tiffData[1] == 'M')
    big = true;
  else if (tiffData[0] == 'I' && tiffData[1] == 'I')
    big = false;
  else
    return info;
  const TTiffView tiff(tiffData, tiffSize, big);
  if (tiff.U16(2) != 42) return info;
  const auto ifd = tiff.U32(4);
  if (!ifd) return info;
  const auto count = tiff.U16(*ifd);
  if (!count) return info;
  std::optional<double> xres, yres;
  uint32_t unit = 2; // inches unless the data says otherwise
  // Entries of 12 bytes follow the 2-byte count; entry 1 starts at ifd + 14.
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t entry = uint64_t {*ifd} + 2 + uint64_t {i} * 12;
    const auto tag = tiff.U16(entry);
    // A count that promises more entries than the data holds ends the walk at the last complete
    // tag.
    if (!tag) break;
    switch (*tag) {
    case kTagOrientation:
      // A value outside 1..8 leaves the default of 1.
      if (const auto v = IntegerValue(tiff, entry); v && *v >= 1 && *v <= 8) info.Orientation = static_cast<int>(*v);
      break;
    case kTagXResolution:
      xres = RationalValue(tiff, entry);
      break;
    case kTagYResolution:
      yres = RationalValue(tiff, entry);
      break;
    case kTagResolutionUnit:
      if (const auto v = IntegerValue(tiff, entry)) unit = *v;
      break;
    default:
      break;
    }
  }
  // 1 means no absolute unit; only inches (2) and centimetres (3) give a size.
  const double perInch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
  // Both resolutions are needed; unit 1 or any unknown unit leaves both at 0.
  if (perInch > 0 && xres && yres) {
    // Example: 72 pixels per centimetre becomes 182.88 pixels per inch.
    info.ResolutionX = *xres * perInch;
    info.ResolutionY = *yres * perInch;
  }
  return info;
}

} // namespace velmora
