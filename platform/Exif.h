#pragma once
// The few EXIF fields that change how a photo is shown: which way up it was
// stored and how many pixels make an inch.
#include <cstddef>
#include <cstdint>

namespace velmora {

struct TExifInfo {
  // 1 (stored upright) to 8, as the Orientation tag numbers them: 2 mirrored
  // left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored
  // along the main diagonal, 6 needs a quarter turn clockwise to stand
  // upright, 7 mirrored along the other diagonal, 8 needs a quarter turn
  // counter-clockwise. Missing or invalid values read as 1.
  int Orientation = 1;
  // Pixels per inch; 0 when the data does not say.
  double ResolutionX = 0;
  double ResolutionY = 0;
};

// Reads the payload of a JPEG APP1 segment (after the length field). Data
// that is not EXIF, or is damaged, yields the defaults: never raises, never
// reads outside [data, data + size).
TExifInfo ReadExif(const uint8_t* data, std::size_t size);

// True when the orientation swaps width and height (5 to 8).
inline bool OrientationTurns(int orientation) { return orientation >= 5 && orientation <= 8; }

} // namespace velmora
