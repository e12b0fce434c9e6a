// jpg2pdf as photo users meet it: upright pictures, page layouts, option
// forms, interrupts, and the output file's identity. Pages are checked by
// rendering them with poppler and comparing with ImageMagick.
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TestSupport.h"

extern char** environ;

using namespace velmora::test;

namespace {

// Path to the program under test, fixed when the test is built; every test in this file runs this
// binary.
const std::string kJpg2pdf = VELMORA_JPG2PDF;
// ImageMagick's own program, not whatever "convert" comes first on PATH.
const std::string kImageMagick = "convert-im6.q16";

// Fixture for the layout tests: each test gets its own temporary folder and is skipped when qpdf,
// pdfinfo or pdftoppm is missing.
class Jpg2pdfLayout : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Puts -q before the caller's arguments so that only errors reach standard error; the caller
  // must already have quoted every file name.
  RunResult Convert(const std::string& args) { return velmora::test::Run(Quote(kJpg2pdf) + " -q " + args); }
  TempDir dir;
};

// Mean absolute difference per sample; a large value when the sizes differ.
double MeanDifference(const Raster& a, const Raster& b) {
  // Sizes are compared first, so a picture turned the wrong way (64 x 48 against 48 x 64) scores
  // 1e9 and fails any threshold instead of reading past the shorter buffer; empty rasters score
  // 1e9 too.
  if (a.Width != b.Width || a.Height != b.Height || a.RGB.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.RGB.size(); ++i) sum += std::abs(a.RGB[i] - b.RGB[i]);
  // Divides by the number of samples, not pixels, so the result is the average difference of one
  // channel on the 0-255 scale.
  return sum / static_cast<double>(a.RGB.size());
}

// Each of the three channels must lie within the tolerance on its own; one channel off by more
// fails the whole pixel.
bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

const std::array<int, 3> kWhite = {255, 255, 255};
const std::array<int, 3> kRed = {200, 40, 40}; // MakeJpeg's default colour

// Returns pdfinfo's page size with leading spaces removed, such as "612 x 792 pts (letter)", or
// "none" when pdfinfo printed no such line.
std::string PageSize(const std::string& pdf) {
  const std::string info = velmora::test::Run("pdfinfo " + Quote(pdf)).Out;
  const std::size_t at = info.find("Page size:");
  if (at == std::string::npos) return "none";
  // 10 is the length of "Page size:"; the value ends at the next newline, and when there is none
  // substr keeps the rest of the output.
  std::string line = info.substr(at + 10, info.find('\n', at) - at - 10);
  line.erase(0, line.find_first_not_of(' '));
  return line;
}

} // namespace

// Each pass reuses the same stored pixels, tagged with one of the eight EXIF orientations, and is
// skipped without ImageMagick because its -auto-orient output is the reference.
TEST_F(Jpg2pdfLayout, EveryOrientationComesOutUpright) {
  if (!HaveProgram(kImageMagick)) GTEST_SKIP() << kImageMagick << " is not installed";
  // Not square, and every quadrant its own colour: any wrong turn or mirror
  // shows.
  const int w = 64, h = 48;
  const std::string stored = EncodeJpeg(QuadrantPixels(w, h), w, h);
  WriteFile(dir / "plain.jpg", stored);
  ASSERT_EQ(Convert("-o " + Quote(dir / "today.pdf") + " " + Quote(dir / "plain.jpg")).ExitCode, 0);
  // The untagged picture on the default page; 310 pixels at 72 dpi means a page 310 points wide,
  // which the page-size table below also expects.
  const Raster today = RenderPage(dir / "today.pdf", 1, 72, dir.Path());
  ASSERT_EQ(today.Width, 310);
  for (int o = 1; o <= 8; ++o) {
    const std::string name = "o" + std::to_string(o);
    const std::string picture = dir / (name + ".jpg");
    WriteFile(picture, WithApp1(stored, ExifPayload(o, o % 2 == 0)));
    const RunResult upright = velmora::test::Run(kImageMagick + " " + Quote(picture) + " -auto-orient ppm:-");
    ASSERT_EQ(upright.ExitCode, 0) << upright.Err;
    const Raster expected = ReadPPM(upright.Out);
    // Orientations 5 to 8 include a quarter turn, so the upright picture is 48 wide; 1 to 4 keep
    // it 64 wide.
    ASSERT_EQ(expected.Width, o >= 5 ? h : w) << name;

    // A page the size of the picture at 72 dpi: one page pixel per picture
    // pixel.
    const std::string pdf = dir / (name + ".pdf");
    RunResult r = Convert("--page-size picture --margin 0 -o " + Quote(pdf) + " " + Quote(picture));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const Raster page = RenderPage(pdf, 1, 72, dir.Path());
    // A threshold of 6 per channel allows rendering noise but not a turned or mirrored picture,
    // whose differently coloured quadrants would swap places.
    EXPECT_LT(MeanDifference(page, expected), 6) << name;
    for (auto [x, y] :
         {std::pair {0.25, 0.25}, std::pair {0.75, 0.25}, std::pair {0.25, 0.75}, std::pair {0.75, 0.75}}) {
      // Once the sizes differ the mean check has already failed, and At could reach outside the
      // smaller raster, so the probes are skipped.
      if (page.Width != expected.Width || page.Height != expected.Height) break;
      // The probes sit in the middle of each quadrant: on a 64 x 48 page x becomes 16 or 48 and y
      // becomes 12 or 36.
      const int px = static_cast<int>(x * page.Width), py = static_cast<int>(y * page.Height);
      EXPECT_TRUE(Near(page.At(px, py), expected.At(px, py), 30)) << name << " at " << px << "," << py;
    }

    // Ignored, the page is today's page of the stored pixels.
    r = Convert("--ignore-orientation -o " + Quote(pdf) + " " + Quote(picture));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const Raster ignored = RenderPage(pdf, 1, 72, dir.Path());
    // It must equal the untagged render byte for byte: with the tag ignored, nothing in the output
    // may change.
    EXPECT_EQ(ignored.RGB, today.RGB) << name;
  }
}

TEST_F(Jpg2pdfLayout, PageSizesAndFitsForWideTallAndSquarePictures) {
  WriteFile(dir / "wide.jpg", MakeJpeg(160, 80));
  WriteFile(dir / "tall.jpg", MakeJpeg(80, 160));
  WriteFile(dir / "square.jpg", MakeJpeg(120, 120));
  // Letter with a half-inch margin: the space inside is 540 x 720 at (36, 36).
  // Probes (top-down pixels at 72 dpi): the centre, the page corner, the
  // corner of the space, the middle of its left edge, the middle of its top.
  const std::pair<int, int> probes[] = {{306, 396}, {10, 10}, {40, 40}, {40, 396}, {306, 40}};
  // Each letter of red belongs to one probe. Wide 160 x 80 with contain scales by 540/160 = 3.375
  // to 540 x 270, centred from y 261 to 531, so (40, 396) is red while (40, 40) and (306, 40) are
  // white: RWWRW. Tall 80 x 160 scales by 4.5 to 360 x 720, from x 126 to 486: RWWWR. Square
  // scales by 4.5 to 540 x 540, from y 126 to 666: RWWRW. Stretch and cover fill the space.
  const struct {
    const char* picture;
    const char* fit;
    const char* red; // which probes show the picture (R), which are blank (W)
  } cases[] = {
      {"wide", "stretch", "RWRRR"},   {"wide", "contain", "RWWRW"},   {"wide", "cover", "RWRRR"},
      {"tall", "stretch", "RWRRR"},   {"tall", "contain", "RWWWR"},   {"tall", "cover", "RWRRR"},
      {"square", "stretch", "RWRRR"}, {"square", "contain", "RWWRW"}, {"square", "cover", "RWRRR"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.picture) + " " + c.fit;
    const std::string pdf = dir / "layout.pdf";
    const RunResult r = Convert("--page-size=letter --margin 0.5in --fit " + std::string(c.fit) + " -o " + Quote(pdf) +
                                " " + Quote(dir / (std::string(c.picture) + ".jpg")));
    ASSERT_EQ(r.ExitCode, 0) << what << ": " << r.Err;
    EXPECT_EQ(PageSize(pdf), "612 x 792 pts (letter)") << what;
    EXPECT_EQ(velmora::test::Run("qpdf --check " + Quote(pdf)).ExitCode, 0) << what;
    const Raster page = RenderPage(pdf, 1, 72, dir.Path());
    // At 72 dpi one pixel is one point, so a letter page renders 612 pixels wide and the probes
    // are in points.
    ASSERT_EQ(page.Width, 612) << what;
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      const auto colour = page.At(probes[i].first, probes[i].second);
      // A tolerance of 24 per channel allows for rendering noise around kRed and white.
      EXPECT_TRUE(Near(colour, c.red[i] == 'R' ? kRed : kWhite, 24))
          << what << " probe " << i << ": " << colour[0] << "," << colour[1] << "," << colour[2];
    }
  }

  // Every size is tried on the 160 x 80 wide picture. 100 x 50 mm is 283.5 x 141.7 points, shown
  // rounded as 283 x 142; no option gives the square default; picture makes the page the picture's
  // pixels as points plus the margin on each side, so 10 gives 160 + 20 by 80 + 20.
  const struct {
    const char* args;
    const char* size;
  } sizes[] = {
      {"--page-size a4", "595 x 842 pts (A4)"},
      {"--page-size 100x50mm", "283 x 142 pts"},
      {"--page-size square", "310 x 310 pts"},
      {"", "310 x 310 pts"},
      {"--page-size picture --margin 0", "160 x 80 pts"},
      {"--page-size picture --margin 10", "180 x 100 pts"},
  };
  for (const auto& s : sizes) {
    const RunResult r = Convert(std::string(s.args) + " -o " + Quote(dir / "size.pdf") + " " + Quote(dir / "wide.jpg"));
    ASSERT_EQ(r.ExitCode, 0) << s.args << ": " << r.Err;
    EXPECT_EQ(PageSize(dir / "size.pdf"), s.size) << s.args;
  }
}

TEST_F(Jpg2pdfLayout, OptionFormsAndRefusals) {
  WriteFile(dir / "a.jpg", MakeJpeg(16, 16));
  WriteFile(dir / "-o", MakeJpeg(16, 16)); // a picture whose name looks like an option
  // Each case runs in the temporary folder, so relative names such as one.pdf and a.jpg resolve
  // there.
  const std::string cd = "cd " + Quote(dir.Path()) + " && " + Quote(kJpg2pdf) + " ";
  // The accepted forms are an attached value, --output=, bundled -qo and --, after which the file
  // named -o is a second picture, so four.pdf has 2 pages; every refused case exits 2 and names
  // out.pdf.
  const struct {
    const char* args;
    int code;
    const char* err;  // the first line of standard error
    const char* made; // the file that must exist afterwards, if any
    int pages;
  } cases[] = {
      {"-q -oone.pdf a.jpg", 0, "", "one.pdf", 1},
      {"-q --output=two.pdf a.jpg", 0, "", "two.pdf", 1},
      {"-qo three.pdf a.jpg", 0, "", "three.pdf", 1},
      {"-q -o four.pdf -- -o a.jpg", 0, "", "four.pdf", 2},
      {"-q -o out.pdf -", 2,
       "jpg2pdf: '-': reading pictures from standard input is not supported "
       "(for a file named -, "
       "write ./-)\n",
       nullptr, 0},
      {"-q -o - a.jpg", 2,
       "jpg2pdf: writing the PDF to standard output is not supported; give a "
       "file name\n",
       nullptr, 0},
      {"-q --open=yes -o out.pdf a.jpg", 2, "jpg2pdf: option '--open' takes no value\n", nullptr, 0},
      {"-q -o out.pdf --fit", 2, "jpg2pdf: option '--fit' needs a mode\n", nullptr, 0},
      {"-q -o out.pdf --fit fill a.jpg", 2, "jpg2pdf: fit 'fill' is not stretch, contain or cover\n", nullptr, 0},
      {"-q -o out.pdf --page-size a5 a.jpg", 2,
       "jpg2pdf: page size 'a5' is not square, a4, letter, picture or "
       "WIDTHxHEIGHT[pt|mm|cm|in]\n",
       nullptr, 0},
      {"-q -o out.pdf --margin 3in a.jpg", 2, "jpg2pdf: the margins leave no room for the picture\n", nullptr, 0},
      {"-q -o out.pdf --margin=-3 a.jpg", 2,
       "jpg2pdf: length '-3' is not a number with an optional unit pt, mm, cm "
       "or in\n",
       nullptr, 0},
      {"-x -o out.pdf a.jpg", 2, "jpg2pdf: unknown option '-x'\n", nullptr, 0},
  };
  for (const auto& c : cases) {
    const RunResult r = velmora::test::Run(cd + c.args);
    EXPECT_EQ(r.ExitCode, c.code) << c.args;
    // Only the first line of standard error is compared, its newline included; with no newline
    // find gives npos, npos + 1 wraps to 0, and the empty expectation matches.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), c.err) << c.args;
    if (c.made != nullptr) {
      const std::string info = velmora::test::Run("pdfinfo " + Quote(dir / c.made)).Out;
      const std::size_t at = info.find("Pages:");
      // 6 skips the "Pages:" label and atoi skips the spaces after it; -1 stands for a missing
      // line.
      EXPECT_EQ(at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6), c.pages) << c.args;
    }
  }
  // Every refused case names out.pdf, so its absence shows that none of them left a file.
  EXPECT_FALSE(Exists(dir / "out.pdf"));
  const RunResult help = velmora::test::Run(Quote(kJpg2pdf) + " --help");
  // 130 is the exit status the interrupt test expects after SIGINT, so the help must mention it.
  for (const char* word : {"--page-size", "--fit", "--margin", "--ignore-orientation", "130"})
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
}

TEST_F(Jpg2pdfLayout, OpenSaysWhenNoViewerCouldBeStarted) {
  WriteFile(dir / "a.jpg", MakeJpeg(16, 16));
  // This folder alone forms PATH, so the only xdg-open jpg2pdf can find is the one written here.
  const std::string bin = dir / "bin";
  ::mkdir(bin.c_str(), 0755);
  const std::string out = dir / "out.pdf";
  const struct {
    const char* name;
    const char* script; // the xdg-open on PATH; none when nullptr
    const char* err;
  } cases[] = {
      {"a viewer starts", "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/opened\"\n", ""},
      {"no viewer for PDF", "#!/bin/sh\nexit 3\n", "jpg2pdf: OUT: no PDF viewer could be started\n"},
      {"no xdg-open at all", nullptr, "jpg2pdf: OUT: no PDF viewer could be started\n"},
  };
  for (const auto& c : cases) {
    // Clears the previous case's script; the last case then finds no xdg-open on PATH at all.
    std::remove((bin + "/xdg-open").c_str());
    if (c.script != nullptr) {
      WriteFile(bin + "/xdg-open", c.script);
      ::chmod((bin + "/xdg-open").c_str(), 0755);
    }
    // PATH is replaced only for jpg2pdf's command, and the scripts name /bin/sh by its full path,
    // so they still start.
    const RunResult r = velmora::test::Run("PATH=" + Quote(bin) + " " + Quote(kJpg2pdf) + " -q --open -o " +
                                           Quote(out) + " " + Quote(dir / "a.jpg"));
    EXPECT_EQ(r.ExitCode, 0) << c.name; // the file was written all the same
    std::string err = c.err;
    // The placeholder OUT becomes the output's full path.
    if (const auto at = err.find("OUT"); at != std::string::npos) err.replace(at, 3, out);
    EXPECT_EQ(r.Err, err) << c.name;
  }
  // Only the first script writes opened, and later cases never remove it, so it still holds the
  // path handed to the viewer.
  EXPECT_EQ(ReadFile(bin + "/opened"), out);
}

namespace {
// Starts jpg2pdf with stop signals at their defaults, standard error into a
// file.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile) {
  std::vector<char*> argv;
  std::vector<std::string> all = {kJpg2pdf};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of all, which outlive the posix_spawn call that reads them.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null so the child never reads the test's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  // A signal ignored in the test process would stay ignored across exec; resetting SIGINT and
  // SIGTERM to their defaults and clearing the mask lets the signals sent below reach jpg2pdf.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawn does not search PATH; on failure pid becomes 0, which the caller's ASSERT_GT
  // rejects.
  if (posix_spawn(&pid, kJpg2pdf.c_str(), &actions, &attr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}
} // namespace

TEST_F(Jpg2pdfLayout, AnInterruptedRunLeavesNothingBehind) {
  const std::string pictures = dir / "pictures";
  ::mkdir(pictures.c_str(), 0755);
  const std::string jpeg = MakeJpeg(400, 300);
  std::vector<std::string> args = {"-o", dir / "album.pdf"};
  for (int i = 0; i < 60; ++i) {
    args.push_back(pictures + "/p" + std::to_string(100 + i) + ".jpg");
    WriteFile(args.back(), jpeg);
  }
  // The run stops at a pipe that nobody writes: the interrupt reaches it
  // half-way, with pages already in its temporary file.
  const std::string pipe = pictures + "/waiting.jpg";
  // Opening a FIFO for reading blocks until a writer opens it, and none does, so jpg2pdf halts at
  // this last argument.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  args.push_back(pipe);
  // Each exit status is 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is 15,
  // giving 143.
  for (auto [sig, code] : {std::pair {SIGINT, 130}, std::pair {SIGTERM, 143}})
    for (bool existing : {false, true}) {
      const std::string what = std::string(strsignal(sig)) + (existing ? ", over an older album" : "");
      if (existing) WriteFile(dir / "album.pdf", "an older album");
      const pid_t pid = Start(args, dir / "err");
      ASSERT_GT(pid, 0);
      // Wait until the temporary file holds the pages before the pipe.
      bool written = false;
      // Polls up to 3000 times at 10 ms, about 30 seconds, for a file whose name starts with
      // ".album.pdf." and holds more than 40 pictures' worth of bytes, so the signal lands
      // mid-run.
      for (int t = 0; t < 3000 && !written; ++t) {
        for (const auto& name : ListDir(dir.Path())) {
          struct stat st {};
          if (name.rfind(".album.pdf.", 0) == 0 && ::stat((dir / name).c_str(), &st) == 0 &&
              st.st_size > 40 * static_cast<off_t>(jpeg.size()))
            written = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(written) << what;
      ::kill(pid, sig);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // jpg2pdf must exit with the status itself rather than die from the signal, which WIFEXITED
      // tells apart.
      EXPECT_TRUE(WIFEXITED(status)) << what;
      EXPECT_EQ(WEXITSTATUS(status), code) << what;
      EXPECT_EQ(ReadFile(dir / "err"), "jpg2pdf: interrupted; nothing was written\n") << what;
      // err is removed before the listing so that the folder shows only what jpg2pdf left.
      std::remove((dir / "err").c_str());
      const std::vector<std::string> left = ListDir(dir.Path());
      const std::vector<std::string> expected =
          existing ? std::vector<std::string> {"album.pdf", "pictures"} : std::vector<std::string> {"pictures"};
      EXPECT_EQ(left, expected) << what;
      if (existing) {
        EXPECT_EQ(ReadFile(dir / "album.pdf"), "an older album") << what;
      }
      // Removes the album so the next round starts with or without one, as it chooses.
      std::remove((dir / "album.pdf").c_str());
    }
}

TEST_F(Jpg2pdfLayout, TheOutputKeepsItsLinkAndItsPermissions) {
  WriteFile(dir / "a.jpg", MakeJpeg(16, 16));
  const std::string real = dir / "real";
  ::mkdir(real.c_str(), 0755);
  const struct {
    const char* name;
    const char* target;  // where the output really goes, relative to dir
    const char* link;    // the name given to jpg2pdf, a link to target
    const char* content; // the target before; none when nullptr
    mode_t mode;
  } cases[] = {
      {"private file through an absolute link", "real/private.pdf", "abs-link.pdf", "old", 0600},
      {"shared file through a relative link", "real/shared.pdf", "rel-link.pdf", "old", 0644},
      {"link to a file not yet there", "real/new.pdf", "dangling.pdf", nullptr, 0},
      {"plain private file", "plain.pdf", nullptr, "old", 0600},
  };
  for (const auto& c : cases) {
    const std::string target = dir / c.target;
    if (c.content != nullptr) {
      WriteFile(target, c.content);
      ::chmod(target.c_str(), c.mode);
    }
    std::string given = target;
    if (c.link != nullptr) {
      given = dir / c.link;
      // A relative link text resolves from the link's own folder, dir, so c.target such as
      // real/shared.pdf works; the other links hold the absolute path.
      const std::string linkText = std::string(c.name).find("relative") != std::string::npos ? c.target : target;
      ASSERT_EQ(::symlink(linkText.c_str(), given.c_str()), 0) << c.name;
    }
    const RunResult r = Convert("-o " + Quote(given) + " " + Quote(dir / "a.jpg"));
    ASSERT_EQ(r.ExitCode, 0) << c.name << ": " << r.Err;
    struct stat st {};
    if (c.link != nullptr) {
      // lstat looks at the link itself, which must still be a link and not a regular file put in
      // its place.
      ASSERT_EQ(::lstat(given.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
    }
    ASSERT_EQ(::stat(target.c_str(), &st), 0) << c.name;
    EXPECT_EQ(ReadFile(target).substr(0, 5), "%PDF-") << c.name;
    if (c.content != nullptr) {
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    } else {
      // umask cannot be read without setting it, so it is set to 0 and at once restored; a new
      // file gets 0666 less the umask, 0644 with 022.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << c.name;
    }
  }
  // Nothing else appeared beside the files.
  EXPECT_EQ(ListDir(real), (std::vector<std::string> {"new.pdf", "private.pdf", "shared.pdf"}));
}

TEST_F(Jpg2pdfLayout, OwnerAndGroupStayAndReadOnlyOutputsAreRefused) {
  if (!HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  WriteFile(dir / "a.jpg", MakeJpeg(16, 16));
  // The folder must be open to the ordinary user that runs jpg2pdf below.
  ::chmod(dir.Path().c_str(), 0777);
  ::chmod((dir / "a.jpg").c_str(), 0644);
  const bool root = ::geteuid() == 0;
  // As root an ordinary user runs the command; else we are one.
  const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";

  const std::string readOnly = dir / "read-only.pdf";
  WriteFile(readOnly, "kept");
  ::chmod(readOnly.c_str(), 0444);
  RunResult r = velmora::test::Run(asUser + Quote(kJpg2pdf) + " -q -o " + Quote(readOnly) + " " + Quote(dir / "a.jpg"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "jpg2pdf: " + readOnly + ": cannot create: the file is read-only (Permission denied)\n");
  EXPECT_EQ(ReadFile(readOnly), "kept");

  // Only root can give a file to uid 65534, so the rest runs only as root.
  if (!root) return;
  // Root replacing another user's file keeps its owner, group and mode, and
  // may replace a read-only file, as cp may.
  const std::string theirs = dir / "theirs.pdf";
  WriteFile(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  ::chmod(theirs.c_str(), 0440);
  // This run is root itself, without setpriv.
  r = Convert("-o " + Quote(theirs) + " " + Quote(dir / "a.jpg"));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  struct stat st {};
  ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
  EXPECT_EQ(ReadFile(theirs).substr(0, 5), "%PDF-");
}

TEST_F(Jpg2pdfLayout, ProgressFitsTheTerminalLine) {
  if (!HaveProgram("script")) GTEST_SKIP() << "script is not installed";
  // The name is 156 characters, far wider than the 40-column line.
  const std::string name = std::string(70, 'a') + "-the-middle-" + std::string(70, 'z') + ".jpg";
  WriteFile(dir / name, MakeJpeg(16, 16));
  WriteFile(dir / "b.jpg", MakeJpeg(16, 16));
  // script gives the command a terminal; with no size known, COLUMNS says it.
  const std::string command = "COLUMNS=40 " + Quote(kJpg2pdf) + " -o " + Quote(dir / "out.pdf") + " " +
                              Quote(dir / name) + " " + Quote(dir / "b.jpg");
  // script gives the command a pseudo-terminal and copies its output to standard output; -e passes
  // on the command's exit status and the typescript goes to /dev/null. stty may fail without a
  // terminal, hence 2>/dev/null.
  const RunResult r = velmora::test::Run("stty cols 40 2>/dev/null; script -qec " + Quote(command) + " /dev/null");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Every progress line starts with a carriage return and an erase-to-end-of-line sequence;
  // whatever came before the first one lands in lines[0].
  for (std::size_t next; (next = r.Out.find("\r\033[K", at)) != std::string::npos; at = next + 4)
    lines.push_back(r.Out.substr(at, next - at));
  lines.push_back(r.Out.substr(at));
  ASSERT_GE(lines.size(), 3u) << r.Out;
  // The name is cut in the middle and keeps its end: 6 for "[1/2] ", 15 a, 3 dots, 11 z and 4 for
  // ".jpg" make 39 characters, within 40 columns.
  EXPECT_EQ(lines[1], "[1/2] " + std::string(15, 'a') + "..." + std::string(11, 'z') + ".jpg");
  EXPECT_EQ(lines[2], "[2/2] b.jpg");
  EXPECT_NE(r.Out.find("jpg2pdf: wrote "), std::string::npos);
  // Without a terminal, nothing but errors.
  const RunResult quiet = velmora::test::Run(command);
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Err, "");
}
