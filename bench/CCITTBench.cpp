// Group 4 fax coding of a scanned-page-sized 1-bit bitmap (A4 at 300 dpi),
// by our coder and by libtiff's in the same run, as megapixels per second.
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdf/page/pdfCCITT.h"
#include "platform/Bitmap.h"

using namespace velmora;

namespace {

// A4 at 300 dpi is 2480 pixels across and 3508 down. 2480 is a multiple of 8, so each row is
// exactly 310 bytes.
constexpr int kWidth = 2480, kHeight = 3508;

// Blackens pixels x0 to x1 - 1 of row y, clipped to the bitmap's width. Pixels are stored most
// significant bit first: x = 10 is bit 0x20 of byte 1.
void FillRow(TBitmap& bmp, int y, int x0, int x1) {
  uint8_t* row = bmp.ScanLine(y);
  for (int x = std::max(0, x0); x < std::min(bmp.Width(), x1); ++x)
    row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7))); // bit 0 is black
}

// Margins, lines of glyph-like strokes at a 12-point pitch, and scanner specks.
TBitmap ScannedPage() {
  TBitmap page(kWidth, kHeight, pf1bit);
  // A fixed seed makes the page, and so both outputs, the same in every run.
  std::mt19937 random(2024);
  for (int line = 300; line + 40 < kHeight - 300; line += 50) {
    int x = 250;
    while (x < kWidth - 250 - 40) {
      // Each glyph is a 4-pixel stem 30 rows high, plus a 4-row bar at a random height across the
      // glyph's width of 14 to 29 pixels. One glyph in three also gets a right stem from row 8
      // down, and one advance in five adds an 18-pixel word gap.
      const int glyph = 14 + static_cast<int>(random() % 16);
      const int bar = line + static_cast<int>(random() % 26);
      for (int y = line; y < line + 30; ++y) FillRow(page, y, x, x + 4);
      for (int y = bar; y < bar + 4; ++y) FillRow(page, y, x, x + glyph);
      if (random() % 3 == 0)
        for (int y = line + 8; y < line + 30; ++y) FillRow(page, y, x + glyph - 4, x + glyph);
      x += glyph + 5 + (random() % 5 == 0 ? 18 : 0);
    }
  }
  // 4000 specks, one to three pixels wide; FillRow clips those near the right edge.
  for (int i = 0; i < 4000; ++i) {
    const int x = static_cast<int>(random() % kWidth), y = static_cast<int>(random() % kHeight);
    FillRow(page, y, x, x + 1 + static_cast<int>(random() % 3));
  }
  return page;
}

// libtiff writing into memory, so that neither side touches the disk.
struct MemoryFile {
  std::vector<char> data;
  // pos may lie past the end of data; a write there grows the vector and fills the gap with zeros.
  toff_t pos = 0;
};
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  const tsize_t n = std::max<tsize_t>(0, std::min<tsize_t>(size, static_cast<tsize_t>(f->data.size() - f->pos)));
  std::memcpy(buf, f->data.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += static_cast<toff_t>(n);
  return n;
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->pos + static_cast<toff_t>(size) > f->data.size()) f->data.resize(f->pos + static_cast<toff_t>(size));
  std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(size));
  f->pos += static_cast<toff_t>(size);
  return size;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  if (whence == SEEK_SET) f->pos = off;
  else if (whence == SEEK_CUR) f->pos += off;
  else f->pos = f->data.size() + off;
  return f->pos;
}
// Closing does nothing: the bytes belong to the MemoryFile, which outlives TIFFClose so the strip
// can be copied out afterwards. MemMap returns 0, so libtiff does not map the file.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// Encodes the coder's bits (0 white) as one Group 4 strip; returns the strip.
std::string LibtiffGroup4(std::vector<uint8_t>& bits) {
  MemoryFile file;
  TIFF* tif = TIFFClientOpen("page", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  // All 3508 rows go out as one strip of 310 x 3508 bytes.
  const tsize_t written = TIFFWriteEncodedStrip(tif, 0, bits.data(), static_cast<tsize_t>(bits.size()));
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  // The strip's offset and size must be read before TIFFClose frees tif.
  TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
  const uint64_t offset = offsets ? offsets[0] : 0, count = counts ? counts[0] : 0;
  TIFFClose(tif);
  // An empty string marks a failed encode; it then compares unequal to any non-empty output of
  // ours.
  if (written < 0 || offset + count > file.data.size()) return {};
  return std::string(file.data.data() + offset, static_cast<std::size_t>(count));
}

template <typename F>
double BestSeconds(F run, int rounds) {
  // Keeps the fastest of the rounds, so a run slowed by other work does not count.
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // Silences libtiff's warnings so they do not mix with the results.
  TIFFSetWarningHandler(nullptr);
  const TBitmap page = ScannedPage();
  std::vector<uint8_t> bits;
  const int rowBytes = (kWidth + 7) / 8;
  // The libtiff input is the page with every bit inverted. The TIFF is written as min-is-white,
  // where 1 must mean black, while in TBitmap a cleared bit is black.
  for (int y = 0; y < kHeight; ++y)
    for (int i = 0; i < rowBytes; ++i) bits.push_back(static_cast<uint8_t>(~page.ScanLine(y)[i]));

  std::string ours, theirs;
  const double oursSeconds = BestSeconds(
      [&] {
        // A fresh stream each round; the last round's bytes are kept for the comparison.
        TMemoryStream out;
        CompressCCITT(page, out, 2);
        ours = out.Release();
      },
      rounds);
  const double theirsSeconds = BestSeconds([&] { theirs = LibtiffGroup4(bits); }, rounds);

  // 2480 x 3508 = 8,699,840 pixels, or about 8.7 megapixels.
  const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
  const bool same = theirs == ours;
  std::printf("CCITT Group 4, %d x %d 1-bit page, best of %d runs\n", kWidth, kHeight, rounds);
  std::printf("  velmora  %8.1f Mpixel/s  (%zu bytes)\n", megapixels / oursSeconds, ours.size());
  std::printf("  libtiff  %8.1f Mpixel/s  (%s)\n", megapixels / theirsSeconds,
              same ? "the same bytes" : "DIFFERENT bytes");
  // A value above 1 means ours is faster, since the ratio divides libtiff's time by ours.
  std::printf("  ratio velmora / libtiff: %.2f\n", theirsSeconds / oursSeconds);
  // The run fails when the two coders' bytes differ, not when one of them is slower.
  return same ? 0 : 1;
}
