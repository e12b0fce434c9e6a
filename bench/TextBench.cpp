// Writes PAGES A4 pages of 60 lines of DejaVu Sans 10 pt text with the
// engine, with cairo's PDF surface and (when built with it) with libharu,
// the same text in the same run, and prints pages per second and the
// engine's ratio to the faster of the others (target: at least 1.0).
//
//   TextBench [PAGES]      default 1000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#ifdef VELMORA_HAVE_HPDF
#include <hpdf.h>
#endif

#include "pdf/PDF.h"
#include "platform/FontSource.h"

using namespace velmora;

namespace {

// All three writers share the line count, so they write the same text.
constexpr int kLines = 60;

// Page and line appear counted from 1, so every line differs and no writer can reuse a whole line.
std::string LineText(int page, int line) {
  return "Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
         ": the quick brown fox jumps over the lazy dog; 0123456789 (ASCII text).";
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lines are 12.5 pt apart from y=40, so the 60th line sits at 777.5.
double Engine(const std::string& output, int pages) {
  const auto start = std::chrono::steady_clock::now();
  TPDFDocument doc;
  doc.SetFileName(output);
  doc.SetCompression(ctFlate);
  doc.SetAutoCreateURL(false);
  doc.BeginDoc();
  for (int p = 0; p < pages; ++p) {
    if (p > 0) doc.NewPage();
    TPDFPage& page = *doc.CurrentPage();
    // The font is set again on each page, after NewPage, before that page's lines.
    page.SetFont("DejaVu Sans", 0, 10);
    for (int l = 0; l < kLines; ++l) page.TextOut(LineText(p, l), 40, 40 + l * 12.5, 0);
  }
  doc.EndDoc();
  return Seconds(start);
}

double Cairo(const std::string& output, int pages) {
  const auto start = std::chrono::steady_clock::now();
  // 595 x 842 points is an A4 page.
  cairo_surface_t* surface = cairo_pdf_surface_create(output.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (int p = 0; p < pages; ++p) {
    for (int l = 0; l < kLines; ++l) {
      // Cairo places text by its baseline, with y growing downward; each line sits 9.3 below the y
      // the engine is given for the same line.
      cairo_move_to(cr, 40, 40 + l * 12.5 + 9.3);
      cairo_show_text(cr, LineText(p, l).c_str());
    }
    // cairo_show_page ends the page and begins a new, empty one for the next loop pass.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // The file is complete only once the surface is finished, so the status is read after finishing,
  // and a write error then yields -1.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? Seconds(start) : -1;
}

#ifdef VELMORA_HAVE_HPDF
// The handler does nothing, so libharu errors show up only through the return values checked
// below.
void HaruError(HPDF_STATUS, HPDF_STATUS, void*) {}

double Haru(const std::string& output, int pages, const std::string& fontFile) {
  const auto start = std::chrono::steady_clock::now();
  HPDF_Doc pdf = HPDF_New(HaruError, nullptr);
  if (!pdf) return -1;
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // The font is loaded from the file chosen in main and embedded; WinAnsiEncoding covers the ASCII
  // text.
  const char* name = HPDF_LoadTTFontFromFile(pdf, fontFile.c_str(), HPDF_TRUE);
  HPDF_Font font = name ? HPDF_GetFont(pdf, name, "WinAnsiEncoding") : nullptr;
  if (!font) {
    HPDF_Free(pdf);
    return -1;
  }
  for (int p = 0; p < pages; ++p) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, 10);
    for (int l = 0; l < kLines; ++l)
      HPDF_Page_TextOut(page, 40, 842 - 40 - l * 12.5f - 9.3f, LineText(p, l).c_str());
    HPDF_Page_EndText(page);
  }
  const bool ok = HPDF_SaveToFile(pdf, output.c_str()) == HPDF_OK;
  HPDF_Free(pdf);
  return ok ? Seconds(start) : -1;
}
#endif

// A missing file prints as -1 instead of throwing.
long long FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

} // namespace

int main(int argc, char** argv) {
  // max(1, ...) turns 0, negatives or non-numeric text into one page.
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
#ifdef VELMORA_SOURCE_DIR
  // The packaged fonts the tests use, for the engine and cairo alike.
  ::setenv("FONTCONFIG_FILE", VELMORA_SOURCE_DIR "/tests/support/fonts.conf", 0);
#endif
  const std::string dir = std::filesystem::temp_directory_path() / ("velmora-textbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string fontFile;
  // Only the first face that is neither bold nor italic and whose family matches exactly is kept,
  // since EnumFaces can return several faces.
  for (const TFontFace& face : TFontSource::Instance().EnumFaces("DejaVu Sans"))
    if (!face.Bold && !face.Italic && face.Family == "DejaVu Sans" && fontFile.empty()) fontFile = face.File;
  if (fontFile.empty()) {
    std::fprintf(stderr, "TextBench: DejaVu Sans is not installed\n");
    return 1;
  }

  // Best of three runs each, interleaved so that the machine's load weighs alike.
  double engine = 1e9, cairo = 1e9, haru = 1e9;
  // The three writers take turns in every round, and each keeps its best time.
  for (int run = 0; run < 3; ++run) {
    engine = std::min(engine, Engine(dir + "/engine.pdf", pages));
    const double c = Cairo(dir + "/cairo.pdf", pages);
    // Failed runs return -1 and are skipped; if every cairo run fails, cairo stays 1e9 and its
    // rate prints near zero.
    if (c > 0) cairo = std::min(cairo, c);
#ifdef VELMORA_HAVE_HPDF
    const double h = Haru(dir + "/haru.pdf", pages, fontFile);
    if (h > 0) haru = std::min(haru, h);
#endif
  }
  std::printf("text: %d A4 pages of %d lines, DejaVu Sans 10 pt (best of 3)\n", pages, kLines);
  // The rate is pages over seconds: 1000 pages in 0.5 s prints 2000.0 pages/s.
  std::printf("  engine  %8.1f pages/s  %9lld bytes\n", pages / engine, FileSize(dir + "/engine.pdf"));
  std::printf("  cairo   %8.1f pages/s  %9lld bytes\n", pages / cairo, FileSize(dir + "/cairo.pdf"));
  double best = cairo;
  // Below 1e9 means libharu is built in and at least one of its runs succeeded.
  if (haru < 1e9) {
    std::printf("  libharu %8.1f pages/s  %9lld bytes\n", pages / haru, FileSize(dir + "/haru.pdf"));
    best = std::min(best, haru);
  } else {
    std::printf("  libharu (not built with it)\n");
  }
  // Above 1 means the engine beat the faster reference: the engine at 0.8 s against cairo at 1.2 s
  // gives 1.50.
  std::printf("  engine / faster reference: %.2fx (target >= 1.0)\n", best / engine);
  std::filesystem::remove_all(dir);
  return 0;
}
