#pragma once
// Small pictures of JPEG files for previews: libjpeg decodes at 1/2, 1/4 or
// 1/8 of the size straight from the DCT coefficients, which costs a fraction
// of a full decode.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct TRGBPicture {
  int Width = 0;
  int Height = 0;
  int Denominator = 1;          // the picture is 1/Denominator of the file's size
  int SourceWidth = 0;          // the file's own size in pixels
  int SourceHeight = 0;
  std::vector<uint8_t> Pixels;  // RGB, 3 bytes a pixel, rows from the top
};

// Decodes the JPEG file at path (the file system's bytes) at the smallest of
// the scales 1/8, 1/4, 1/2 and 1 whose longer side still reaches minSide
// (a picture smaller than that is decoded whole). Grey and CMYK pictures come
// out as RGB. Returns an empty string on success, else the reason; a broken
// or truncated file never crashes and never leaves half a picture in out.
std::string DecodeJPEGFileScaled(const std::string& path, int minSide, TRGBPicture& out);

} // namespace velmora
