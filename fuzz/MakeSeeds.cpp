// make_seeds KIND DIR: writes seed inputs for the fuzz target KIND (jpeg,
// bitmap, emf or document) into DIR, made the way the tests make their pictures.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Little-endian: Put32 of 0x12345678 appends the bytes 78 56 34 12.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A marker segment inserted right after the start-of-image marker.
std::string WithSegment(const std::string& jpeg, uint8_t marker, const std::string& payload) {
  // The length field is big-endian and counts its own 2 bytes plus the payload, so it can hold a
  // payload of at most 65533 bytes; the segment goes after the first 2 bytes of the picture.
  std::string seg = "\xFF";
  seg += static_cast<char>(marker);
  seg += static_cast<char>(((payload.size() + 2) >> 8) & 0xFF);
  seg += static_cast<char>((payload.size() + 2) & 0xFF);
  return jpeg.substr(0, 2) + seg + payload + jpeg.substr(2);
}

void Jpeg(const std::string& dir) {
  const struct {
    const char* name;
    JpegKind kind;
  } kinds[] = {{"baseline", JpegKind::Baseline},
               {"gray", JpegKind::Grayscale},
               {"progressive", JpegKind::Progressive},
               {"cmyk", JpegKind::CMYK},
               {"arithmetic", JpegKind::Arithmetic}};
  // For each kind, one whole picture and one cut to its first half.
  for (const auto& k : kinds) {
    const std::string jpeg = MakeJpeg(19, 11, k.kind, 30, 140, 200, 75);
    WriteFile(dir + "/" + k.name + ".jpg", jpeg);
    WriteFile(dir + "/" + k.name + "-half.jpg", jpeg.substr(0, jpeg.size() / 2));
  }
  const std::string base = MakeJpeg(16, 16, JpegKind::Baseline);
  // Big-endian EXIF with one entry: orientation 6.
  static const char kExif[] = "Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0";
  WriteFile(dir + "/exif.jpg", WithSegment(base, 0xE1, std::string(kExif, sizeof kExif - 1)));
  WriteFile(dir + "/comment.jpg", WithSegment(MakeJpeg(8, 8, JpegKind::Arithmetic), 0xFE, std::string(300, 'c')));
  // Extra bytes appended after the end of the picture.
  WriteFile(dir + "/trailer.jpg", base + "ftypmp42 motion photo data");
}

// A bottom-up DIB file of 5 x 3 pixels with the given bit count, compression
// and palette size; bits are a simple pattern.
std::string Dib(int bitCount, uint32_t compression, int colours, const std::vector<uint32_t>& masks,
                const std::string& rle = "") {
  // A positive height makes the rows bottom-up. 2835 pixels per metre is about 72 dpi. The masks
  // follow the 40-byte header, then the palette, whose entries count as colours.
  const int width = 5, height = 3;
  std::string info;
  Put32(info, 40);
  Put32(info, width);
  Put32(info, height);
  Put16(info, 1);
  Put16(info, static_cast<uint32_t>(bitCount));
  Put32(info, compression);
  Put32(info, 0);
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, static_cast<uint32_t>(colours));
  Put32(info, 0);
  for (uint32_t m : masks) Put32(info, m);
  for (int i = 0; i < colours; ++i) Put32(info, static_cast<uint32_t>(i * 0x0F1F3F) & 0xFFFFFF);
  std::string bits = rle;
  if (bits.empty()) {
    // Each row is padded to a multiple of 4 bytes: at 24 bits, (5 * 24 + 31) / 32 * 4 = 16 bytes
    // per row, 48 in all.
    const int stride = ((width * bitCount + 31) / 32) * 4;
    for (int i = 0; i < stride * height; ++i) bits += static_cast<char>((i * 37) & 0xFF);
  }
  // The 14-byte file header holds "BM", the file size, a reserved 0 and the offset of the bits.
  std::string file = "BM";
  Put32(file, static_cast<uint32_t>(14 + info.size() + bits.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + bits;
}

void Bitmaps(const std::string& dir) {
  WriteFile(dir + "/1bit.bmp", Dib(1, 0, 2, {}));
  WriteFile(dir + "/4bit.bmp", Dib(4, 0, 16, {}));
  WriteFile(dir + "/8bit.bmp", Dib(8, 0, 256, {}));
  WriteFile(dir + "/16bit.bmp", Dib(16, 0, 0, {}));
  WriteFile(dir + "/16bit-565.bmp", Dib(16, 3, 0, {0xF800, 0x07E0, 0x001F}));
  WriteFile(dir + "/24bit.bmp", Dib(24, 0, 0, {}));
  WriteFile(dir + "/32bit.bmp", Dib(32, 0, 0, {}));
  WriteFile(dir + "/rle8.bmp", Dib(8, 1, 4, {}, std::string("\x03\x01\x02\x02\x00\x00\x00\x03\x01\x02\x03\x00\x00\x05\x02\x00\x01", 17)));
  WriteFile(dir + "/rle4.bmp", Dib(4, 2, 4, {}, std::string("\x05\x12\x00\x00\x00\x02\x03\x00\x00\x01", 10)));
  TBitmap device(7, 4, pfDevice);
  device.Fill(RGBColor(10, 200, 30));
  WriteFile(dir + "/device.bmp", device.SaveToBytes());
  // A bare DIB as the target's second form takes it: info length / 5, info, bits.
  const std::string file = Dib(24, 0, 0, {});
  // substr(14) drops the file header; the leading 8 is 40 / 5.
  WriteFile(dir + "/dib", std::string(1, static_cast<char>(8)) + file.substr(14));
  // DIBs carrying a JPEG or a PNG picture (BI_JPEG 4, BI_PNG 5).
  const auto embedded = [](uint32_t compression, const std::string& picture) {
    // Width 6, height 4, one plane, bit count 0 and the given compression, then five zero fields;
    // the picture's own bytes follow.
    std::string info;
    for (uint32_t v : {40u, 6u, 4u}) Put32(info, v);
    Put16(info, 1);
    Put16(info, 0);
    Put32(info, compression);
    for (int i = 0; i < 5; ++i) Put32(info, 0);
    return std::string(1, static_cast<char>(8)) + info + picture;
  };
  WriteFile(dir + "/dib-jpeg", embedded(4, MakeJpeg(6, 4)));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 6;
  image.height = 4;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(6 * 4 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 29);
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size the PNG needs. If either call fails, no
  // dib-png seed is written.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
      WriteFile(dir + "/dib-png", embedded(5, png));
  }
}

// A metafile drawn on the canvas with bitmaps of each pixel format, so that
// the player's bitmap records have seeds without the test data.
void Metafiles(const std::string& dir) {
  TMetafile metafile;
  {
    // The canvas lives in its own block, so it is gone before the metafile is sized and its bytes
    // are taken.
    TMetafileCanvas canvas(metafile, nullptr);
    canvas.Rectangle(0, 0, 50, 40);
    int x = 0;
    for (TPixelFormat format : {pf1bit, pf24bit, pfDevice}) {
      TBitmap bmp(5, 3, format);
      for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 5; ++i) bmp.SetPixel(i, y, (i + y) % 2 ? clBlack : RGBColor(200, 30, 90));
      canvas.Draw(x, 5, bmp);
      canvas.StretchDraw({x + 20, 40, x, 10}, bmp);
      x += 10;
    }
  }
  metafile.SetWidth(60);
  metafile.SetHeight(50);
  WriteFile(dir + "/canvas-bitmaps.emf", metafile.Bytes());

  // Text in a few fonts, styles and charsets, with and without background.
  TMetafile text;
  {
    TMetafileCanvas canvas(text, nullptr);
    // y takes the values 0, 16, 32 and 48: sizes 8, 10, 12 and 14, styles 0 to 3, charset 204 only
    // at 16, and a solid brush at 0 and 32.
    int y = 0;
    for (const char* face : {"Arial", "Courier New", "Times New Roman", "Wingdings"}) {
      canvas.Font().Name = face;
      canvas.Font().Size = 8 + y / 8;
      canvas.Font().Style = static_cast<uint8_t>(y / 16);
      canvas.Font().Charset = y == 16 ? 204 : 1;
      canvas.Brush().Style = y % 32 ? bsClear : bsSolid;
      canvas.TextOut(2, y, y == 16 ? "\xD0\x96\xD0\xB8" : "Wg\xC3\xA9\x65\xCC\x81");
      y += 16;
    }
  }
  text.SetWidth(120);
  text.SetHeight(70);
  WriteFile(dir + "/canvas-text.emf", text.Bytes());
}

void Documents(const std::string& dir) {
  // A fixed seed makes the same documents on every run.
  std::mt19937 random(2026);
  for (int n = 0; n < 8; ++n) {
    // Sizes of 256, 512, 1024 and 2048 bytes, repeated twice; odd n also gets a JPEG appended,
    // baseline for 1 and 5 and arithmetic for 3 and 7.
    std::string bytes(static_cast<std::size_t>(256 << (n % 4)), '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    if (n % 2 == 1) bytes += MakeJpeg(8, 8, n % 4 == 1 ? JpegKind::Baseline : JpegKind::Arithmetic);
    WriteFile(dir + "/random-" + std::to_string(n), bytes);
  }
}

} // namespace

int main(int argc, char** argv) {
  // Exit status 2 for a wrong argument count or an unknown kind.
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds jpeg|bitmap|emf|document DIR\n");
    return 2;
  }
  const std::string kind = argv[1], dir = argv[2];
  if (kind == "jpeg") {
    Jpeg(dir);
  } else if (kind == "bitmap") {
    Bitmaps(dir);
  } else if (kind == "emf") {
    Metafiles(dir);
  } else if (kind == "document") {
    Documents(dir);
  } else {
    std::fprintf(stderr, "make_seeds: unknown kind %s\n", kind.c_str());
    return 2;
  }
  return 0;
}
