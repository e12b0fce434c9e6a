// Plays every good test metafile into page content and prints records per
// second beside libemf2svg's in-memory conversion of the same files into SVG
// (target: at least 1.0 x), for all files, for the files without text or
// bitmaps (whose records both sides draw) and for the files with bitmap
// records (whose pictures are encoded during the play); then the slowest
// damaged file.
//
//   EMFBench [EMF-FOLDER] [ROUNDS]      default ../shared/emf beside the source, 5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <emf2svg.h>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/page/pdfPage.h"
#include "platform/Stream.h"

using namespace velmora;

namespace {

struct TFile {
  std::string Name, Bytes;
  long Records = 0;
  bool Geometry = false;
  bool Bitmaps = false; // has bitmap records

};

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

long CountRecords(const std::string& bytes, bool& bitmaps) {
  long n = 1; // the header
  try {
    TEMFReader reader(bytes);
    TEMFRecord record;
    while (reader.Next(record)) {
      ++n;
      const TEMFRecordInfo info = EMFRecordInfo(record.Type);
      bitmaps = bitmaps || (info.Category != nullptr && std::strcmp(info.Category, "bitmap") == 0);
    }
  } catch (const std::exception&) {
  }
  return n + 1; // and EOF
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Plays the files onto pages of one document held in memory; the time of the
// plays alone.
double PlayAll(const std::vector<const TFile*>& files) {
  TMemoryStream out;
  TPDFDocument doc;
  doc.SetFileName("bench.pdf");
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  double seconds = 0;
  for (const TFile* file : files) {
    TPDFPage* page = doc.CurrentPage();
    const auto start = std::chrono::steady_clock::now();
    try {
      PlayEnhMetafile(*page, file->Bytes, 0, 0, page->Width(), page->Height());
    } catch (const std::exception&) {
    }
    seconds += Seconds(start);
    doc.NewPage();
  }
  doc.Abort();
  return seconds;
}

double SvgAll(const std::vector<const TFile*>& files) {
  double seconds = 0;
  for (const TFile* file : files) {
    generatorOptions options{};
    char nameSpace[] = "svg";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    std::string copy = file->Bytes;
    char* svg = nullptr;
    size_t length = 0;
    const auto start = std::chrono::steady_clock::now();
    emf2svg(copy.data(), copy.size(), &svg, &length, &options);
    seconds += Seconds(start);
    std::free(svg);
  }
  return seconds;
}

struct TGroup {
  const char* Label;
  std::vector<const TFile*> Files;
  double Ours = 1e300, Theirs = 1e300;
};

// libemf2svg releases fontconfig's caches after each text it converts, which
// fontconfig refuses (an assertion) once the player's fonts hold them: every
// libemf2svg run comes before the first play.
void Compare(std::vector<TGroup>& groups, int rounds) {
  for (TGroup& g : groups)
    for (int r = 0; r < rounds; ++r) g.Theirs = std::min(g.Theirs, SvgAll(g.Files));
  for (TGroup& g : groups)
    for (int r = 0; r < rounds; ++r) g.Ours = std::min(g.Ours, PlayAll(g.Files));
  for (const TGroup& g : groups) {
    long records = 0;
    for (const TFile* f : g.Files) records += f->Records;
    const double oursRate = records / g.Ours, theirRate = records / g.Theirs;
    std::printf("%-28s %5zu files %8ld records   player %10.0f records/s   libemf2svg %10.0f records/s   ratio %.2f x\n",
                g.Label, g.Files.size(), records, oursRate, theirRate, oursRate / theirRate);
  }
}

} // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : VELMORA_SOURCE_DIR "/../shared/emf";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const char* geometry[] = {"test-007", "test-008", "test-010", "test-012", "test-023", "test-025", "test-026",
                            "test-027", "test-028", "test-030", "test-038", "test-065", "test-092", "test-123",
                            "test-132", "test-133", "test-152", "test-153", "test-154"};
  std::vector<TFile> good, damaged;
  for (const char* sub : {"good", "corrupt"}) {
    if (!std::filesystem::is_directory(folder / sub)) {
      std::fprintf(stderr, "EMFBench: no metafiles in %s\n", (folder / sub).c_str());
      return 1;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder / sub))
      if (entry.path().extension() == ".emf") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      TFile f{path.stem().string(), Read(path)};
      f.Records = CountRecords(f.Bytes, f.Bitmaps);
      for (const char* g : geometry) f.Geometry = f.Geometry || f.Name == g;
      (std::strcmp(sub, "good") == 0 ? good : damaged).push_back(std::move(f));
    }
  }
  std::vector<const TFile*> all, geometryOnly, bitmaps;
  for (const TFile& f : good) {
    all.push_back(&f);
    if (f.Geometry) geometryOnly.push_back(&f);
    if (f.Bitmaps) bitmaps.push_back(&f);
  }
  std::vector<TGroup> groups{{"all good files", all},
                             {"files without text, bitmaps", geometryOnly},
                             {"files with bitmap records", bitmaps}};
  Compare(groups, rounds);

  double slowest = 0;
  std::string slowestName;
  for (const TFile& f : damaged) {
    const double s = PlayAll({&f});
    if (s > slowest) slowest = s, slowestName = f.Name;
  }
  std::printf("damaged files: %zu, slowest play %.3f s (%s)\n", damaged.size(), slowest, slowestName.c_str());
  return 0;
}
