/*
 * Holds the helpers shared by the tests: temporary directories, shell commands with captured
 * output, JPEG pictures built and decoded through libjpeg, EXIF and segment splicing, page
 * rendering through pdftoppm, small file utilities, and a FreeType pass over every glyph of a
 * font. Run is the one path to child processes: RenderPage, MiddlePixel and CheckFontFile all go
 * through it, and Quote protects every path they pass. When VELMORA_SOURCE_DIR is defined, a
 * static initializer points fontconfig at the tests' own configuration before any test runs, and
 * every child process inherits that setting.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

#ifdef VELMORA_SOURCE_DIR
namespace {
// Every test program (and every program a test starts) sees only the fonts
// of the packages the install script adds.
[[maybe_unused]] const bool kPrivateFonts = [] {
  ::setenv("FONTCONFIG_FILE", VELMORA_SOURCE_DIR "/tests/support/fonts.conf", 1);
  // The value only gives the lambda a place to run during static initialisation; setenv must
  // happen before anything loads fontconfig.
  return true;
}();
} // namespace
#endif

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place with a unique suffix and creates the directory, which is
  // why a writable buffer is passed.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(FPath, ec);
}

// Wraps text in single quotes for /bin/sh, where nothing inside is special. Each embedded quote
// becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

RunResult Run(const std::string& commandLine) {
  TempDir dir;
  const std::string out = dir / "out", err = dir / "err";
  // The parentheses make the redirections apply to the whole command line, pipes included. Stdin
  // from /dev/null keeps a child from waiting for input, and the output files live in a directory
  // removed on return.
  const std::string cmd = "(" + commandLine + ") >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  int status = std::system(cmd.c_str());
  RunResult r;
  // A child ended by a signal reports -1, which no normal exit code matches.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Out = ReadFile(out);
  r.Err = ReadFile(err);
  return r;
}

bool HaveProgram(const std::string& name) {
  // command -v succeeds only when the shell can find the name.
  return std::system(("command -v " + Quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string MakeJpeg(int width, int height, JpegKind kind, uint8_t r, uint8_t g, uint8_t b, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  int comps = 3;
  if (kind == JpegKind::Grayscale) {
    comps = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
  } else if (kind == JpegKind::CMYK) {
    comps = 4;
    cinfo.in_color_space = JCS_CMYK;
  } else {
    cinfo.in_color_space = JCS_RGB;
  }
  cinfo.input_components = comps;
  jpeg_set_defaults(&cinfo);
  if (kind == JpegKind::CMYK) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  // Passing TRUE limits the quantisation tables to baseline 8-bit values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
  if (kind == JpegKind::Arithmetic) cinfo.arith_code = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(width * comps));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A flat colour with a faint checker, so that compression has some work.
      const int d = ((x / 8 + y / 8) % 2) ? 12 : 0;
      uint8_t* p = &row[static_cast<std::size_t>(x * comps)];
      // The clamp keeps bright channels in range, so 250 + 12 becomes 255.
      auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
      if (comps == 1) {
        // Grey is the channel average plus the checker offset, for example (200 + 100 + 0) / 3 =
        // 100.
        p[0] = clamp((r + g + b) / 3 + d);
      } else if (comps == 3) {
        p[0] = clamp(r + d);
        p[1] = clamp(g + d);
        p[2] = clamp(b + d);
      } else {
        // Inverted CMYK, as Adobe writes it (the library adds the APP14
        // marker).
        p[0] = clamp(r + d);
        p[1] = clamp(g + d);
        p[2] = clamp(b + d);
        // In the inverted convention, 255 means no black ink.
        p[3] = 255;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The output buffer is allocated by the library during compression and belongs to the caller, so
  // the bytes are copied out before it is freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// Expects width * height * 3 bytes of RGB in row-major order. Each row is handed to the library
// straight from the vector; the const_cast only satisfies the row type, since compression reads
// the rows.
std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * static_cast<std::size_t>(width) * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> QuadrantPixels(int width, int height) {
  static const uint8_t kColours[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 220, 20}};
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A lower-half row adds 2 and a right-half column adds 1, so the table's entries go
      // top-left, top-right, bottom-left, bottom-right. With width 5, columns 2 to 4 count as
      // right.
      const uint8_t* c = kColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      std::copy(
          c, c + 3,
          &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3]);
    }
  return rgb;
}

// Builds an APP1 EXIF payload: an 8-byte TIFF header, then one IFD holding Orientation and
// optionally both resolutions and their unit. Offsets count from the TIFF header's first byte.
std::string ExifPayload(int orientation, bool bigEndian, int resolution) {
  std::string tiff;
  auto u16 = [&](unsigned v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    // Big-endian order swaps each byte pair, and u32 writes its high half first in that case, so
    // every field follows the declared order.
    tiff += bigEndian ? std::string {b[1], b[0]} : std::string {b[0], b[1]};
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  tiff += bigEndian ? "MM" : "II";
  u16(42);
  u32(8);
  // Without a resolution, only the Orientation entry is written.
  const unsigned entries = resolution > 0 ? 4 : 1;
  u16(entries);
  // With 4 entries, 8 + 2 + 48 + 4 = 62, so XResolution's rational sits at 62 and YResolution's at
  // 70.
  const uint32_t values = 8 + 2 + entries * 12 + 4; // where the rationals go
  u16(0x0112);                                      // Orientation, SHORT, 1
  u16(3);
  u32(1);
  u16(static_cast<unsigned>(orientation));
  // A SHORT value fills the first half of the 4-byte value field, and the zero pads the rest.
  u16(0);
  if (resolution > 0) {
    u16(0x011A); // XResolution, RATIONAL, 1
    u16(5);
    u32(1);
    u32(values);
    u16(0x011B); // YResolution
    u16(5);
    u32(1);
    u32(values + 8);
    u16(0x0128); // ResolutionUnit: inch
    u16(3);
    u32(1);
    u16(2);
    u16(0);
  }
  u32(0); // no next IFD
  if (resolution > 0)
    for (int i = 0; i < 2; ++i) {
      // Each rational is resolution/1, written for X and then for Y.
      u32(static_cast<uint32_t>(resolution));
      u32(1);
    }
  // The explicit length keeps the two NUL bytes, which a plain literal would drop.
  return std::string("Exif\0\0", 6) + tiff;
}

std::string WithApp1(const std::string& jpeg, const std::string& payload) {
  // The length counts its own two bytes but not the marker, so 100 payload bytes give 102 (00 66).
  // It must fit 16 bits, which allows a payload of up to 65533 bytes.
  const std::size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  // The segment goes right after the two start-of-image bytes.
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

Raster ReadPPM(const std::string& data) {
  Raster r;
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> r.Width >> r.Height >> max;
  // This consumes the single whitespace byte after the maximum value, so that tellg points at the
  // first pixel.
  in.get();
  const std::size_t need = static_cast<std::size_t>(r.Width) * static_cast<std::size_t>(r.Height) * 3;
  // Anything other than binary P6 with a maximum of 255 and a positive size, or a file too short
  // for its pixels, yields a default Raster.
  if (!in || magic != "P6" || max != 255 || r.Width <= 0 || r.Height <= 0) return {};
  const std::size_t at = static_cast<std::size_t>(in.tellg());
  if (data.size() < at + need) return {};
  r.RGB.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + need));
  return r;
}

Raster RenderPage(const std::string& pdf, int page, int dpi, const std::string& work) {
  const std::string base = work + "/page";
  // With -singlefile, pdftoppm writes base.ppm with no page-number suffix; the page number counts
  // from 1.
  const RunResult r = Run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile " + Quote(pdf) + " " + Quote(base));
  if (r.ExitCode != 0) return {};
  Raster raster = ReadPPM(ReadFile(base + ".ppm"));
  // The image is deleted after reading, so repeated renders into one work directory don't see an
  // old page.
  std::remove((base + ".ppm").c_str());
  return raster;
}

std::string InsertSegment(const std::string& jpeg, uint8_t marker, const std::string& payload) {
  std::string segment = "\xFF";
  segment += static_cast<char>(marker);
  // Same layout as WithApp1 with any marker. Both length bytes are masked, so the result stays
  // within 0 to 255 even for lengths above 16 bits.
  segment += static_cast<char>(((payload.size() + 2) >> 8) & 0xFF);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::string WithDeclaredSize(const std::string& jpeg, int width, int height) {
  // The first start-of-frame marker: C0..CF but for DHT (C4), JPG (C8), DAC (CC).
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const auto m = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC)
      continue;
    std::string out = jpeg;
    out[i + 5] = static_cast<char>(height >> 8);
    out[i + 6] = static_cast<char>(height & 0xFF);
    out[i + 7] = static_cast<char>(width >> 8);
    out[i + 8] = static_cast<char>(width & 0xFF);
    return out;
  }
  throw std::runtime_error("no frame header");
}

std::string DamagedArithmeticJpeg() {
  std::string jpeg = InsertSegment(MakeJpeg(64, 64, JpegKind::Arithmetic), 0xFE, std::string(5000, 'c'));
  const std::size_t sos = jpeg.find("\xFF\xDA");
  // The segment length counts itself, so sos + 2 + length is the first byte of entropy-coded data.
  const std::size_t data = sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
  const std::size_t end = jpeg.size() - 2; // the end-of-image marker stays
  uint32_t state = 59; // a seed whose coefficients overflow Huffman coding
  for (std::size_t i = data; i < end; ++i) {
    state = state * 1103515245u + 12345u;
    // No 0xFF: a marker inside the scan would end it early.
    jpeg[i] = static_cast<char>((state >> 16) % 255);
  }
  return jpeg;
}

// The sizes come back through the reference parameters. With the standard error manager, a fatal
// decoding error ends the process instead of throwing, so callers pass JPEGs expected to decode.
std::vector<uint8_t> DecodeJpeg(const std::string& jpeg, int& width, int& height, int& components) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  components = cinfo.output_components;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width * height * components));
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each scanline is written in place at row * width * components bytes into the buffer.
    JSAMPROW row = &pixels[static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(width * components)];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

std::array<int, 3> MiddlePixel(const std::string& pdf, int page, const std::string& work) {
  // At 72 dpi, one pixel is one point.
  const RunResult r = Run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " -singlefile " + Quote(pdf) + " " + Quote(work + "/render"));
  // A failed rendering answers a colour no pixel has, so that checks fail.
  if (r.ExitCode != 0) return {-1, -1, -1};
  const std::string ppm = ReadFile(work + "/render.ppm");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  // This is the byte offset of pixel (w/2, h/2). A 612 by 792 render gives (396 * 612 + 306) * 3
  // past the header.
  const std::size_t at = static_cast<std::size_t>(in.tellg()) + static_cast<std::size_t>(((h / 2) * w + w / 2) * 3);
  // All three bytes of the pixel must lie inside the file.
  if (!in || at + 2 >= ppm.size()) return {-1, -1, -1};
  return {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
          static_cast<unsigned char>(ppm[at + 2])};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // Inserting the file buffer copies every byte, so a missing file reads as an empty string
  // instead of throwing.
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Trunc replaces any earlier contents; a failed open or write throws with the path.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // The names come back sorted, with "." and ".." left out; a directory that cannot be opened
      // gives an empty list.
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef VELMORA_SOURCE_DIR
RunResult CheckFontFile(const std::string& fontFile) {
  // The script's exit code and output come back unchanged for the test to judge.
  return Run("/usr/bin/python3 " + Quote(VELMORA_SOURCE_DIR "/tests/support/fontcheck.py") + " " + Quote(fontFile));
}
#endif

// An empty result means every glyph loaded and rendered; otherwise the first failure is described.
std::string RenderEveryGlyph(const std::string& fontBytes) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "FreeType did not start";
  std::string failure;
  FT_Face face = nullptr;
  // A memory face reads the caller's bytes directly, and fontBytes stays alive until the face is
  // done.
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(fontBytes.data()),
                         static_cast<FT_Long>(fontBytes.size()), 0, &face) != 0) {
    failure = "FreeType cannot open the font";
  } else {
    // A width of 0 takes the height, so glyphs are rasterised at 64 pixels per em.
    FT_Set_Pixel_Sizes(face, 0, 64);
    // The loop stops at the first glyph that fails.
    for (FT_Long g = 0; g < face->num_glyphs && failure.empty(); ++g) {
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_DEFAULT) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        failure = "glyph " + std::to_string(g) + " does not render";
    }
    // The face is released before the library that owns it.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return failure;
}

} // namespace velmora::test
