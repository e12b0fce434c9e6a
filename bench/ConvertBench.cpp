// Converts N pictures of realistic size (1 to 5 MB) with jpg2pdf and prints
// its wall time and peak memory beside `cat` of the same files into one file
// (and img2pdf when installed), all measured in this run.
//
//   ConvertBench [JPG2PDF] [N ...]      defaults: build/jpg2pdf, N = 100 1000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Measure {
  double Seconds = 0;
  double PeakMB = 0;
  int Status = -1;
};

// Runs argv with standard output into outFile (or /dev/null); wall time and the
// child's peak RSS.
Measure RunMeasured(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Measure m;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return m;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  m.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return m;
}

// The better of a few runs, so that one disturbed run does not decide. Every
// run starts without its output file: replacing a large file has a cost of
// its own in the file system, which is not what is measured here.
Measure Best(const std::vector<std::string>& args, const std::string& outFile, const std::string& output, int runs) {
  Measure best;
  best.Seconds = 1e30;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove(output);
    Measure m = RunMeasured(args, outFile);
    if (m.Status != 0) return m;
    if (m.Seconds < best.Seconds) best.Seconds = m.Seconds;
    best.PeakMB = std::max(best.PeakMB, m.PeakMB);
    best.Status = 0;
  }
  return best;
}

// A copy of a picture as a phone writes it: an EXIF segment right after the
// start marker with the orientation (6: stored lying on its side) and 24 KB
// of further data where a thumbnail would be.
void WriteWithExif(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::string data;
  char buf[65536];
  for (std::size_t n; in != nullptr && (n = std::fread(buf, 1, sizeof buf, in)) > 0;) data.append(buf, n);
  if (in != nullptr) std::fclose(in);
  std::string tiff("MM\0\x2A\0\0\0\x08"                 // big-endian header, IFD at 8
                   "\0\x01"                             // one entry
                   "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" // Orientation SHORT 1 = 6
                   "\0\0\0\0",                          // no next IFD
                   26);
  tiff.append(24 * 1024, '\x55');
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  const std::string out = data.substr(0, 2) + segment + payload + data.substr(2);
  std::FILE* f = std::fopen(to.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string jpg2pdf = "build/jpg2pdf";
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::isdigit(static_cast<unsigned char>(argv[i][0])))
      counts.push_back(std::atoi(argv[i]));
    else
      jpg2pdf = argv[i];
  }
  if (counts.empty()) counts = {100, 1000};
  const fs::path makePictures = fs::path(jpg2pdf).parent_path() / "make_pictures";
  if (!fs::exists(jpg2pdf) || !fs::exists(makePictures)) {
    std::fprintf(stderr, "ConvertBench: %s or make_pictures not found (pass the jpg2pdf path)\n", jpg2pdf.c_str());
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
  fs::create_directories(work / "pictures");

  // Eight distinct photographs from 1 to 5 MB, listed over and over.
  const int sizes[][2] = {{1600, 1200}, {2000, 1500}, {2400, 1800}, {2800, 2100},
                          {3000, 2250}, {1800, 2400}, {2200, 1650}, {3200, 2400}};
  std::vector<std::string> pictures;
  std::uintmax_t largest = 0;
  for (int i = 0; i < 8; ++i) {
    const fs::path dir = work / "pictures" / std::to_string(i);
    fs::create_directories(dir);
    RunMeasured({makePictures.string(), dir.string(), "1", std::to_string(sizes[i][0]), std::to_string(sizes[i][1]),
                 "noise"},
                "");
    const fs::path file = dir / "picture-0001.jpg";
    pictures.push_back(file.string());
    largest = std::max(largest, fs::file_size(file));
    std::printf("picture %d: %dx%d, %.2f MB\n", i + 1, sizes[i][0], sizes[i][1], fs::file_size(file) / 1048576.0);
  }
  const double largestMB = static_cast<double>(largest) / 1048576.0;
  const bool img2pdf = Have("img2pdf");

  std::printf("\n%-8s %6s %10s %10s %12s %12s\n", "tool", "N", "wall s", "peak MB", "time / cat", "limit MB");
  for (int n : counts) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) list.push_back(pictures[static_cast<std::size_t>(i) % pictures.size()]);
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), list.begin(), list.end());
    std::vector<std::string> ours = {jpg2pdf, "-q", "-o", (work / "out.pdf").string()};
    ours.insert(ours.end(), list.begin(), list.end());
    RunMeasured(cat, (work / "cat.bin").string()); // warm the page cache
    const Measure c = Best(cat, (work / "cat.bin").string(), (work / "cat.bin").string(), 5);
    const Measure o = Best(ours, "", (work / "out.pdf").string(), 5);
    const double limit = largestMB + 32;
    std::printf("%-8s %6d %10.3f %10.1f %12s %12s\n", "cat", n, c.Seconds, c.PeakMB, "1.00", "");
    std::printf("%-8s %6d %10.3f %10.1f %12.2f %12.1f%s\n", "jpg2pdf", n, o.Seconds, o.PeakMB, o.Seconds / c.Seconds,
                limit, o.Status != 0 ? "  (FAILED)" : "");
    if (img2pdf) {
      std::vector<std::string> peer = {"img2pdf", "-o", (work / "peer.pdf").string()};
      peer.insert(peer.end(), list.begin(), list.end());
      const Measure p = Best(peer, "", (work / "peer.pdf").string(), 1);
      std::printf("%-8s %6d %10.3f %10.1f %12.2f\n", "img2pdf", n, p.Seconds, p.PeakMB, p.Seconds / c.Seconds);
    }
    std::printf("targets: time <= 1.30 x cat: %s; peak <= largest picture + 32 "
                "MB: %s\n",
                o.Seconds <= 1.3 * c.Seconds ? "met" : "MISSED", o.PeakMB <= limit ? "met" : "MISSED");
    fs::remove(work / "out.pdf");
    fs::remove(work / "cat.bin");
    fs::remove(work / "peer.pdf");
  }

  // Reading the orientation: the same pictures with and without an EXIF
  // segment, converted alternately so that drift hits both alike.
  {
    const int n = counts.front();
    std::vector<std::string> plain = {jpg2pdf, "-q", "-o", (work / "out.pdf").string()};
    std::vector<std::string> exif = plain;
    for (std::size_t i = 0; i < pictures.size(); ++i) WriteWithExif(pictures[i], pictures[i] + ".exif.jpg");
    for (int i = 0; i < n; ++i) {
      plain.push_back(pictures[static_cast<std::size_t>(i) % pictures.size()]);
      exif.push_back(plain.back() + ".exif.jpg");
    }
    double tPlain = 1e30, tExif = 1e30;
    for (int round = 0; round < 5; ++round) {
      tPlain = std::min(tPlain, Best(plain, "", (work / "out.pdf").string(), 1).Seconds);
      tExif = std::min(tExif, Best(exif, "", (work / "out.pdf").string(), 1).Seconds);
    }
    std::printf("\norientation: %d pictures with EXIF %.3f s, without %.3f s, "
                "ratio %.3f\n",
                n, tExif, tPlain, tExif / tPlain);
  }
  fs::remove_all(work);
  return 0;
}
