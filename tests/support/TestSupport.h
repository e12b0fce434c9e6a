#pragma once
// Helpers shared by the tests: scratch folders, running programs, making
// JPEG pictures with libjpeg, reading files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A fresh folder under the system's temporary folder, removed at destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

struct RunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs a shell command line; captures standard output and error separately.
RunResult Run(const std::string& commandLine);
// True when a program is on PATH.
bool HaveProgram(const std::string& name);
// Single-quoted for the shell.
std::string Quote(const std::string& text);

enum class JpegKind { Baseline, Grayscale, Progressive, CMYK, Arithmetic };

// Encodes an RGB (or gray, or CMYK) picture with libjpeg. The pixels are a
// flat colour with a small pattern so that different pictures differ.
std::string MakeJpeg(int width, int height, JpegKind kind = JpegKind::Baseline, uint8_t r = 200, uint8_t g = 40,
                     uint8_t b = 40, int quality = 90);
// Encodes interleaved RGB samples (top row first) as a baseline JPEG.
std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality = 95);
// A picture that shows which way up it is: four quadrants in four colours
// (top-left red, top-right green, bottom-left blue, bottom-right yellow).
std::vector<uint8_t> QuadrantPixels(int width, int height);
// The payload of an EXIF APP1 segment holding an Orientation tag (in the byte
// order asked for) and, when resolution > 0, X/YResolution in pixels per inch.
std::string ExifPayload(int orientation, bool bigEndian = false, int resolution = 0);
// The JPEG with an APP1 segment of that payload right after its start marker.
std::string WithApp1(const std::string& jpeg, const std::string& payload);

struct Raster {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> RGB; // top row first
  std::array<int, 3> At(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
    return {RGB[i], RGB[i + 1], RGB[i + 2]};
  }
};
// Reads a binary PPM (P6, maxval 255); an empty raster when it is not one.
Raster ReadPPM(const std::string& data);
// Page of a PDF rendered by pdftoppm at dpi; an empty raster on failure.
Raster RenderPage(const std::string& pdf, int page, int dpi, const std::string& work);

// Hostile and damaged pictures made from good ones:
// a marker segment inserted right after the start-of-image marker;
std::string InsertSegment(const std::string& jpeg, uint8_t marker, const std::string& payload);
// the frame header's size replaced, nothing else changed (a tiny file that
// declares a huge picture);
std::string WithDeclaredSize(const std::string& jpeg, int width, int height);
// 64 x 64 arithmetic-coded with a 5 KB comment, the scan data replaced by
// random bytes (the coefficients it decodes to do not fit Huffman coding).
std::string DamagedArithmeticJpeg();
// Decodes a JPEG with libjpeg into interleaved samples; sets width, height, components.
std::vector<uint8_t> DecodeJpeg(const std::string& jpeg, int& width, int& height, int& components);

// The colour of the pixel in the middle of a PDF page rendered by pdftoppm at
// 72 dpi (work: a scratch folder for the rendering); -1s when it cannot be
// rendered.
std::array<int, 3> MiddlePixel(const std::string& pdf, int page, const std::string& work);

// A TrueType font file loaded by fontTools with checksums verified, every
// table decompiled and every glyph expanded (tests/support/fontcheck.py);
// Out holds the facts the script prints, ExitCode is 0 when it loaded.
RunResult CheckFontFile(const std::string& fontFile);
// Loads and renders every glyph of a font file with FreeType; empty when all
// render, else what failed.
std::string RenderEveryGlyph(const std::string& fontBytes);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);
// Names in a folder (without . and ..), sorted.
std::vector<std::string> ListDir(const std::string& path);

} // namespace velmora::test
