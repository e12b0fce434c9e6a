// Sizes of the embedded font programs (deflated at level 9, as they go into
// the file) beside hb-subset's subsets of the same characters in the same
// run: 100 characters of DejaVu Sans as a Unicode font (glyph ids kept) and
// as a WinAnsi font (renumbered), and 100 Chinese characters of WenQuanYi
// Micro Hei (a face of a collection) as a Unicode font.
// hb-subset runs twice: as it comes, and without the layout tables (GSUB,
// GPOS, GDEF, kern), which our subsets never carry; the ratio is taken
// against the smaller.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "pdf/fonts/pdfttf.h"
#include "pdf/pdfZLib.h"
#include "platform/FontSource.h"
#include "platform/Stream.h"

using namespace velmora;

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadAll(const std::string& path) {
  std::string data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
  }
  return data;
}

// hb-subset of the characters; empty when it is not installed or fails.
std::string HbSubset(const TFontFace& face, const std::vector<char32_t>& chars, bool retainGids, bool layout) {
  std::string unicodes;
  for (char32_t c : chars) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%X", unicodes.empty() ? "" : ",", static_cast<unsigned>(c));
    unicodes += hex;
  }
  const std::string out =
      (std::filesystem::temp_directory_path() / ("velmora-fontsubsetbench-" + std::to_string(::getpid()) + ".ttf"))
          .string();
  std::string command = "hb-subset --font-file=" + Quote(face.File) + " --face-index=" + std::to_string(face.Index) +
                        " --unicodes=" + unicodes + " --output-file=" + Quote(out);
  if (retainGids) command += " --retain-gids";
  if (!layout) command += " --drop-tables+=GSUB,GPOS,GDEF,kern";
  command += " 2>/dev/null";
  std::string data;
  if (std::system(command.c_str()) == 0) data = ReadAll(out);
  std::remove(out.c_str());
  return data;
}

void Report(const char* what, const std::string& ours, double seconds, const std::string& hb,
            const std::string& hbBare) {
  const std::size_t oursZ = DeflateString(ours, zlMax).size();
  std::printf("%-34s ours %7zu bytes (%7zu raw, %.2f ms)", what, oursZ, ours.size(), seconds * 1000);
  if (hb.empty() || hbBare.empty()) {
    std::printf("   hb-subset not available\n");
    return;
  }
  const std::size_t hbZ = DeflateString(hb, zlMax).size(), bareZ = DeflateString(hbBare, zlMax).size();
  const std::size_t reference = std::min(hbZ, bareZ);
  std::printf("   hb-subset %7zu, without layout %7zu   ratio %.2f (target <= 1.5)\n", hbZ, bareZ,
              static_cast<double>(oursZ) / static_cast<double>(reference));
}

std::vector<char32_t> Range(char32_t first, char32_t last) {
  std::vector<char32_t> out;
  for (char32_t c = first; c <= last; ++c) out.push_back(c);
  return out;
}

} // namespace

int main() {
#ifdef VELMORA_SOURCE_DIR
  ::setenv("FONTCONFIG_FILE", VELMORA_SOURCE_DIR "/tests/support/fonts.conf", 0);
#endif
  auto dejavu = TFontSource::Instance().Select("DejaVu Sans", 400, false);
  auto wqy = TFontSource::Instance().Select("WenQuanYi Micro Hei", 400, false);
  if (!dejavu || !wqy) {
    std::fprintf(stderr, "FontSubsetBench: DejaVu Sans and WenQuanYi Micro Hei must be installed\n");
    return 1;
  }

  // Latin letters, digits, Greek and Cyrillic capitals: 100 characters.
  std::vector<char32_t> latin;
  for (auto part : {Range(U'A', U'Z'), Range(U'a', U'z'), Range(U'0', U'9'), Range(0x391, 0x3A1), Range(0x410, 0x424)})
    latin.insert(latin.end(), part.begin(), part.end());
  {
    const auto start = std::chrono::steady_clock::now();
    TTTFData font("DejaVu Sans", true, 0);
    for (char32_t c : latin) font.GetGlyphIndex(c);
    const std::string file = font.FontFile();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("DejaVu Sans, Unicode, 100 chars", file, seconds, HbSubset(dejavu->Face(), latin, true, true),
           HbSubset(dejavu->Face(), latin, true, false));
  }

  // WinAnsi: "!" to "~" and six accented capitals (composite outlines).
  std::vector<char16_t> ansi;
  std::vector<char32_t> ansi32;
  for (char16_t c = u'!'; c <= u'~'; ++c) ansi.push_back(c);
  for (char16_t c = 0xC0; c <= 0xC5; ++c) ansi.push_back(c);
  for (char16_t c : ansi) ansi32.push_back(c);
  {
    const auto start = std::chrono::steady_clock::now();
    TMemoryStream stream;
    SubsetAnsiFont("DejaVu Sans", 0, stream, ansi);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("DejaVu Sans, WinAnsi, 100 chars", stream.Data(), seconds, HbSubset(dejavu->Face(), ansi32, false, true),
           HbSubset(dejavu->Face(), ansi32, false, false));
  }

  // 100 Chinese characters spread over the unified ideographs.
  std::vector<char32_t> cjk;
  for (char32_t c = 0x4E00; cjk.size() < 100 && c < 0x9FA5; c += 37)
    if (wqy->HasChar(c)) cjk.push_back(c);
  {
    const auto start = std::chrono::steady_clock::now();
    TTTFData font("WenQuanYi Micro Hei", true, 0);
    for (char32_t c : cjk) font.GetGlyphIndex(c);
    const std::string file = font.FontFile();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("WenQuanYi Micro Hei, Unicode, 100", file, seconds, HbSubset(wqy->Face(), cjk, true, true),
           HbSubset(wqy->Face(), cjk, true, false));
  }
  return 0;
}
