// Runs the jpg2pdf command on pictures made here and checks its files with
// PDF readers nobody here wrote: qpdf, poppler (pdfinfo, pdfimages, pdftoppm).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

using namespace velmora::test;

namespace {

// Path to the program under test, fixed when the test is built.
const std::string kJpg2pdf = VELMORA_JPG2PDF;

// Each test gets its own temporary folder and is skipped when any of the four tools is missing;
// Convert adds -q.
class Jpg2pdf : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  RunResult Convert(const std::string& args) { return velmora::test::Run(Quote(kJpg2pdf) + " -q " + args); }
  TempDir dir;
};

// One row of pdfimages -list; the image number and bits per component are read but not kept.
struct ImageLine {
  int page, width, height, components;
  std::string type, color, enc;
};

std::vector<ImageLine> ListImages(const std::string& pdf) {
  const RunResult r = velmora::test::Run("pdfimages -list " + Quote(pdf));
  // The failure is recorded but parsing goes on with whatever was printed.
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<ImageLine> lines;
  std::istringstream in(r.Out);
  std::string line;
  // The first two lines are the column header and the line beneath it.
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    ImageLine l;
    int num, bpc;
    f >> l.page >> num >> l.type >> l.width >> l.height >> l.color >> l.components >> bpc >> l.enc;
    lines.push_back(l);
  }
  return lines;
}

std::string Info(const std::string& pdf) { return velmora::test::Run("pdfinfo " + Quote(pdf)).Out; }


} // namespace

TEST_F(Jpg2pdf, ConvertsEveryKindOfPictureUnchanged) {
  // One page per picture in argument order; the 1 x 1 picture tests the smallest size and CMYK the
  // four-component case.
  const struct {
    const char* name;
    JpegKind kind;
    int width, height;
    const char* color;
    int components;
  } pictures[] = {{"baseline.jpg", JpegKind::Baseline, 640, 480, "rgb", 3},
                  {"gray.jpg", JpegKind::Grayscale, 300, 900, "gray", 1},
                  {"progressive.jpg", JpegKind::Progressive, 1024, 37, "rgb", 3},
                  {"cmyk.jpg", JpegKind::CMYK, 123, 456, "cmyk", 4},
                  {"tiny.jpg", JpegKind::Baseline, 1, 1, "rgb", 3}};
  std::string args;
  for (const auto& p : pictures) {
    WriteFile(dir / p.name, MakeJpeg(p.width, p.height, p.kind));
    args += " " + Quote(dir / p.name);
  }
  const std::string pdf = dir / "album.pdf";
  const RunResult r = Convert("-o " + Quote(pdf) + " -t 'Summer 2026'" + args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");

  const RunResult check = velmora::test::Run("qpdf --check " + Quote(pdf));
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  const std::string info = Info(pdf);
  EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
  // No page-size option is given, so every page has the 310-point square default.
  EXPECT_NE(info.find("Page size:       310 x 310 pts"), std::string::npos) << info;
  // The title given with -t must appear as both Title and Subject.
  EXPECT_NE(info.find("Title:           Summer 2026\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Subject:         Summer 2026\n"), std::string::npos) << info;

  const auto images = ListImages(pdf);
  // One image per picture in order, so page i + 1 shows picture i.
  ASSERT_EQ(images.size(), std::size(pictures));
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
    EXPECT_EQ(images[i].type, "image");
    EXPECT_EQ(images[i].width, pictures[i].width);
    EXPECT_EQ(images[i].height, pictures[i].height);
    EXPECT_EQ(images[i].color, pictures[i].color);
    EXPECT_EQ(images[i].components, pictures[i].components);
    EXPECT_EQ(images[i].enc, "jpeg");
  }
  // The DCT streams as pdfimages extracts them are the files, byte for byte.
  const RunResult extract = velmora::test::Run("pdfimages -j " + Quote(pdf) + " " + Quote(dir / "x"));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Err;
  for (std::size_t i = 0; i < std::size(pictures); ++i) {
    char name[32];
    // pdfimages -j adds a zero-based three-digit number to the prefix: x-000.jpg for page 1.
    std::snprintf(name, sizeof name, "x-%03zu.jpg", i);
    EXPECT_EQ(ReadFile(dir / name), ReadFile(dir / pictures[i].name)) << pictures[i].name;
  }
  // The picture fills the middle of the page with its colour (200, 40, 40 with a faint checker).
  for (int page : {1, 4}) {
    const auto rgb = MiddlePixel(pdf, page, dir.Path());
    EXPECT_NEAR(rgb[0], 205, 25) << "page " << page;
    EXPECT_NEAR(rgb[1], 45, 25) << "page " << page;
    EXPECT_NEAR(rgb[2], 45, 25) << "page " << page;
  }
}

TEST_F(Jpg2pdf, FoldersContributeTheirPicturesInOrder) {
  velmora::test::Run("mkdir -p " + Quote(dir / "pics/b/c") + " " + Quote(dir / "pics/a"));
  // The widths 10 to 17 follow this list, so the widths in the PDF show which files were taken and
  // in what order.
  const char* files[] = {"pics/z.jpg", "pics/Y.JPG", "pics/a/1.jpg", "pics/b/2.jpg", "pics/b/c/3.Jpg",
                         "pics/skip.jpeg", "pics/.hidden.jpg", "pics/notes.txt"};
  int n = 0;
  for (const char* f : files) WriteFile(dir / f, MakeJpeg(10 + n++, 10));
  const std::string pdf = dir / "out.pdf";
  const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "first.jpg") + " " + Quote(dir / "pics"));
  // A missing argument fails the whole run with exit 1.
  EXPECT_EQ(r.ExitCode, 1); // first.jpg does not exist
  WriteFile(dir / "first.jpg", MakeJpeg(99, 10));
  const RunResult ok = Convert("-o " + Quote(pdf) + " " + Quote(dir / "first.jpg") + " " + Quote(dir / "pics"));
  ASSERT_EQ(ok.ExitCode, 0) << ok.Err;
  std::vector<int> widths;
  for (const auto& image : ListImages(pdf)) widths.push_back(image.width);
  // first.jpg, then Y.JPG and z.jpg (the folder's files), then a/, b/, b/c/.
  EXPECT_EQ(widths, (std::vector<int>{99, 11, 10, 12, 13, 14}));
  // The title defaults to the output's name.
  EXPECT_NE(Info(pdf).find("Title:           out\n"), std::string::npos);
}

TEST_F(Jpg2pdf, ArithmeticCodedPicturesBecomeHuffmanCodedWithTheSamePixels) {
  if (!HaveProgram("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  const std::string source = dir / "arith.jpg";
  WriteFile(source, MakeJpeg(77, 51, JpegKind::Arithmetic, 30, 160, 90));
  const std::string pdf = dir / "arith.pdf";
  ASSERT_EQ(Convert("-o " + Quote(pdf) + " " + Quote(source)).ExitCode, 0);
  EXPECT_EQ(velmora::test::Run("qpdf --check " + Quote(pdf)).ExitCode, 0);
  ASSERT_EQ(velmora::test::Run("pdfimages -j " + Quote(pdf) + " " + Quote(dir / "x")).ExitCode, 0);
  const std::string extracted = ReadFile(dir / "x-000.jpg");
  ASSERT_FALSE(extracted.empty());
  EXPECT_EQ(extracted.find("\xFF\xC9"), std::string::npos); // no arithmetic frame header left
  const RunResult a = velmora::test::Run("djpeg -ppm " + Quote(source));
  const RunResult b = velmora::test::Run("djpeg -ppm " + Quote(dir / "x-000.jpg"));
  ASSERT_EQ(a.ExitCode, 0);
  ASSERT_EQ(b.ExitCode, 0);
  // A non-empty decode, so two empty outputs cannot pass.
  EXPECT_FALSE(a.Out.empty());
  // djpeg decodes both to PPM; equal output means the recoding kept every pixel.
  EXPECT_EQ(a.Out, b.Out);
}

TEST_F(Jpg2pdf, BadInputFailsWithOneLineAndLeavesFilesAlone) {
  const std::string good = MakeJpeg(16, 16);
  const std::string twelveBit = std::string("\xFF\xD8\xFF\xC1\x00\x0B\x0C\x00\x08\x00\x08\x01\x01\x11\x00"
                                            "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\x00\xFF\xD9",
                                            29);
  const struct {
    const char* name;
    const char* file;
    std::string data; // none: the file is not created
    bool create;
    const char* reason;
  } cases[] = {
      {"missing file", "missing.jpg", "", false, "cannot open: No such file or directory"},
      {"empty file", "empty.jpg", "", true, "empty file"},
      {"truncated header", "cut.jpg", good.substr(0, 40), true, "invalid JPEG data: the file ends inside the header"},
      {"PNG data", "png.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true,
       "not a JPEG file (it is PNG data)"},
      {"text", "text.jpg", "just some words\n", true, "not a JPEG file (it starts with 6A 75 73 74)"},
      {"12-bit JPEG", "deep.jpg", twelveBit, true,
       "unsupported JPEG: 12-bit samples (only 8-bit JPEG can be shown in PDF)"},
  };
  WriteFile(dir / "good.jpg", good);
  for (const auto& c : cases) {
    const std::string picture = dir / c.file;
    // The missing-file case has create false, so that picture is never written.
    if (c.create) WriteFile(picture, c.data);
    // Each bad picture runs twice, alone and over an older out.pdf, always after good.jpg, so a
    // failure part-way must leave the older file and create nothing.
    for (bool existing : {false, true}) {
      const std::string pdf = dir / "out.pdf";
      if (existing) WriteFile(pdf, "an older album");
      const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "good.jpg") + " " + Quote(picture));
      EXPECT_EQ(r.ExitCode, 1) << c.name;
      EXPECT_EQ(r.Err, "jpg2pdf: " + picture + ": " + c.reason + "\n") << c.name;
      EXPECT_EQ(r.Out, "") << c.name;
      if (existing)
        EXPECT_EQ(ReadFile(pdf), "an older album") << c.name;
      else
        EXPECT_FALSE(Exists(pdf)) << c.name;
      std::remove(pdf.c_str());
    }
    std::remove(picture.c_str());
  }
  // Each picture and out.pdf were removed in turn, so any other name here is a file left by
  // jpg2pdf.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"good.jpg"});

  // The output's parent folder does not exist; the message carries the system's error text.
  const std::string nowhere = dir / "no-such-folder/out.pdf";
  const RunResult r = Convert("-o " + Quote(nowhere) + " " + Quote(dir / "good.jpg"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "jpg2pdf: " + nowhere + ": cannot create: No such file or directory\n");
}

TEST_F(Jpg2pdf, UsageErrorsAndHelp) {
  const struct {
    const char* args;
    int code;
    const char* err;
  } cases[] = {
      {"a.jpg", 2, "jpg2pdf: no output file given (use -o FILE)\n"},
      {"-o out.pdf", 2, "jpg2pdf: no pictures given\n"},
      {"-o", 2, "jpg2pdf: option '-o' needs a file name\n"},
      {"--frobnicate -o out.pdf a.jpg", 2, "jpg2pdf: unknown option '--frobnicate'\n"},
  };
  for (const auto& c : cases) {
    // Each command runs in the empty temporary folder, which must stay empty.
    const RunResult r = velmora::test::Run("cd " + Quote(dir.Path()) + " && " + Quote(kJpg2pdf) + " " + c.args);
    EXPECT_EQ(r.ExitCode, c.code) << c.args;
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), c.err) << c.args;
  }
  EXPECT_TRUE(ListDir(dir.Path()).empty());
  const RunResult help = velmora::test::Run(Quote(kJpg2pdf) + " --help");
  EXPECT_EQ(help.ExitCode, 0);
  for (const char* word : {"--output", "--title", "--open", "--quiet", "--version", "Exit status"})
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
  const RunResult version = velmora::test::Run(Quote(kJpg2pdf) + " --version");
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "jpg2pdf 1.1 (build 1.1.2.6)\n");
}

namespace {
struct Measured {
  // -1 in each field marks a value never measured, as when wait4 fails.
  int exitCode = -1;
  std::string err;
  long maxRssMB = -1;
};

// Runs jpg2pdf in a child of its own so that its peak memory is its alone.
Measured RunMeasured(const std::vector<std::string>& args, const std::string& errFile) {
  Measured m;
  const pid_t child = fork();
  if (child == 0) {
    // In the child: standard error goes to errFile, then jpg2pdf replaces the process.
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(kJpg2pdf.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit rather than exit after a failed execv, so the forked copy runs none of the test's exit
    // handlers; 127 then shows as its exit code.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this one child.
  if (wait4(child, &status, 0, &usage) != child) return m;
  // A death by signal becomes 128 plus the signal number, so a crash never reads as exit 1.
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m.err = ReadFile(errFile);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives whole megabytes, rounded down.
  m.maxRssMB = usage.ru_maxrss / 1024;
  return m;
}
} // namespace

// A damaged picture never yields a half picture or a crash: it is refused
// with one line naming it, quickly and in little memory, and no file is left.
TEST_F(Jpg2pdf, DamagedAndHostilePicturesFailWithOneLineInLittleMemory) {
  const std::string photo = MakeJpeg(1200, 900);
  const std::string truncated = "invalid JPEG data: the file is truncated (it ends before the end-of-image marker)";
  // The cut 65500 x 65500 picture is refused for its size although its data ends after 248 bytes,
  // while the 4000 x 3000 one cut at the same point is reported as truncated.
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"half.jpg", photo.substr(0, photo.size() / 2), truncated},
      {"damaged-arithmetic.jpg", DamagedArithmeticJpeg(), "invalid JPEG data: DCT coefficient out of range"},
      {"huge-arithmetic.jpg", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Arithmetic), 20000, 20000),
       "picture too large: 20000 x 20000 pixels need 1145 MB to decode (at most 1024 MB)"},
      {"huge-progressive.jpg", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Progressive), 20000, 20000),
       "picture too large: 20000 x 20000 pixels need 1145 MB to decode (at most 1024 MB)"},
      {"huge-progressive-cut.jpg",
       WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Progressive), 65500, 65500).substr(0, 248),
       "picture too large: 65500 x 65500 pixels need 12277 MB to decode (at most 1024 MB)"},
      {"progressive-cut.jpg", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Progressive), 4000, 3000).substr(0, 248),
       truncated},
  };
  WriteFile(dir / "good.jpg", MakeJpeg(16, 16));
  for (const auto& c : cases) {
    const std::string picture = dir / c.name;
    WriteFile(picture, c.bytes);
    const std::string pdf = dir / "out.pdf";
    const Measured m = RunMeasured({"-q", "-o", pdf, dir / "good.jpg", picture}, dir / "err.txt");
    EXPECT_EQ(m.exitCode, 1) << c.name;
    EXPECT_EQ(m.err, "jpg2pdf: " + picture + ": " + c.reason + "\n") << c.name;
    // Peak memory must stay below 256 MB whatever size the picture declares.
    EXPECT_LT(m.maxRssMB, 256) << c.name;
    EXPECT_FALSE(Exists(pdf)) << c.name;
    std::remove(picture.c_str());
  }
  std::remove((dir / "err.txt").c_str());
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"good.jpg"});
}

// What follows a picture's end marker (the video of a motion photo) is legal
// and passes through whole; stray bytes between segments make no broken file.
TEST_F(Jpg2pdf, TrailersAndStrayBytesPassThrough) {
  const std::string photo = MakeJpeg(640, 480);
  // The photo followed by 12 bytes and 50,000 bytes of the pattern (i * 131) & 0xFF after its end
  // marker.
  std::string motion = photo + std::string("\0\0\0\x18" "ftypmp42", 12);
  for (int i = 0; i < 50000; ++i) motion += static_cast<char>((i * 131) & 0xFF);
  std::string stray = photo;
  stray.insert(photo.find("\xFF\xDB"), "\x12\x34\x56 stray bytes");
  WriteFile(dir / "motion.jpg", motion);
  WriteFile(dir / "stray.jpg", stray);
  const std::string pdf = dir / "out.pdf";
  const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "motion.jpg") + " " + Quote(dir / "stray.jpg"));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const RunResult check = velmora::test::Run("qpdf --check " + Quote(pdf));
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  EXPECT_EQ(ListImages(pdf).size(), 2u);
  ASSERT_EQ(velmora::test::Run("pdfimages -j " + Quote(pdf) + " " + Quote(dir / "x")).ExitCode, 0);
  // Both extracted streams equal their files byte for byte, trailer and stray bytes included.
  EXPECT_EQ(ReadFile(dir / "x-000.jpg"), motion);
  EXPECT_EQ(ReadFile(dir / "x-001.jpg"), stray);
}
