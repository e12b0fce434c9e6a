// Writes a document of N pages, each with a drawn content stream and a small
// JPEG, unprotected, protected with RC4 128-bit and with AES-256, and prints
// the times and their ratios to the unprotected run (targets: RC4 at most 1.5,
// AES-256 at most 1.3).
//
//   EncryptBench [PAGES]      default 1000
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h> // after <cstdio>: it uses size_t and FILE

#include "pdf/PDF.h"

using namespace velmora;

namespace {

// A 64 x 64 baseline JPEG with a gradient, made in memory.
std::string SmallJpeg() {
  // The error manager is attached before jpeg_create_compress, as libjpeg requires; with
  // jpeg_std_error, a library error exits the process instead of returning here.
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates and grows buffer itself; buffer and size are final only after
  // jpeg_finish_compress, which is why they are read only after that call.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 64;
  cinfo.image_height = 64;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the size, component count and colour space must be
  // set before this call.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(64 * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (unsigned x = 0; x < 64; ++x) {
      // Red rises with the column and green with the row: x runs from 0 to 63, so x*4 spans 0 to
      // 252, and scanline 63 gives green 252; blue stays at 128.
      row[x * 3] = static_cast<unsigned char>(x * 4);
      row[x * 3 + 1] = static_cast<unsigned char>(cinfo.next_scanline * 4);
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before the buffer goes; jpeg_mem_dest allocates it with malloc, hence
  // std::free rather than delete.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// The clock covers construction through EndDoc, so the time includes setup, drawing, image
// embedding and writing the file; method matters only when protect is true.
double WriteDocument(const std::string& jpeg, const std::string& output, int pages, bool protect,
                     TPDFKeyLength method = kl128) {
  const auto start = std::chrono::steady_clock::now();
  TPDFDocument doc;
  doc.SetFileName(output);
  doc.SetCompression(ctFlate);
  if (protect) {
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(method);
    doc.SetUserPassword("user");
    doc.SetOwnerPassword("owner");
    doc.SetProtectionOptions({coPrint, coPrintHi});
  }
  doc.DocumentInfo().SetTitle("Benchmark");
  doc.BeginDoc();
  // The page that is current after BeginDoc serves as page one, and NewPage is called only for the
  // later pages, so exactly pages pages are written.
  for (int p = 0; p < pages; ++p) {
    if (p > 0) doc.NewPage();
    TPDFPage* page = doc.CurrentPage();
    // Each page gets twenty filled rectangles and twenty stroked lines; the fill steps from blue
    // towards red, and i=10 gives (0.5, 0.5, 0.5).
    for (int i = 0; i < 20; ++i) {
      page->SetFillColor(i / 20.0L, 0.5L, 1 - i / 20.0L);
      page->Rectangle(20 + i * 10, 20 + i * 5, 200 + i * 10, 80 + i * 5);
      page->Fill();
      page->MoveTo(10, 10 + i * 30);
      page->LineTo(580, 10 + i * 30);
      page->Stroke();
    }
    // The JPEG is added on every page, not once, so the image work also grows with the page count.
    int image = doc.AddImageFromFile(jpeg, icDCT);
    page->ShowImage(image, 100, 400, 300, 300, 0);
  }
  doc.EndDoc();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which the check below rejects with exit code 2.
  const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (pages <= 0) {
    std::fprintf(stderr, "EncryptBench: PAGES must be positive\n");
    return 2;
  }
  // The process id in the name keeps runs that happen at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("encrypt-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string jpeg = (dir / "small.jpg").string();
  {
    std::FILE* f = std::fopen(jpeg.c_str(), "wb");
    const std::string bytes = SmallJpeg();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string output = (dir / "out.pdf").string();
  // Best of five, alternating, so that a disturbed run decides nothing.
  double plain = 1e30, prot = 1e30, aes = 1e30;
  // Each round writes all three variants in turn to the same output path, each overwriting the
  // last, so a slow moment affects only one sample of one variant.
  for (int run = 0; run < 5; ++run) {
    plain = std::min(plain, WriteDocument(jpeg, output, pages, false));
    prot = std::min(prot, WriteDocument(jpeg, output, pages, true, kl128));
    aes = std::min(aes, WriteDocument(jpeg, output, pages, true, klAES256));
  }
  // The file read here is the last one written, the AES-256 run, and the printout calls it the
  // protected file.
  const auto size = std::filesystem::file_size(output);
  std::filesystem::remove_all(dir);
  std::printf("pages: %d (each a content stream and a JPEG), protected file %.1f MB\n", pages, size / 1048576.0);
  std::printf("unprotected:       %8.3f s\n", plain);
  // A ratio above 1 means protection costs time: with plain 2.0 s and RC4 2.6 s, this prints 1.30.
  std::printf("RC4 128-bit:       %8.3f s   ratio %5.2f x (target <= 1.5)\n", prot, prot / plain);
  std::printf("AES-256:           %8.3f s   ratio %5.2f x (target <= 1.3)\n", aes, aes / plain);
  return 0;
}
