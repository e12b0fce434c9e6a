// Runs the emf2pdf command on the real metafiles of ../shared/emf (good and
// damaged ones) and checks its files with qpdf and poppler.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/TestSupport.h"

using namespace velmora::test;

namespace {

// Both paths come from build-time macros. The metafiles sit in a good folder and a corrupt folder
// beside the source tree.
const std::string kEmf2pdf = VELMORA_EMF2PDF;
const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/../shared/emf";

class Emf2pdf : public ::testing::Test {
protected:
  // A missing checker skips the test rather than failing it.
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  RunResult Convert(const std::string& args) { return velmora::test::Run(Quote(kEmf2pdf) + " -q " + args); }
  // Keeps only names that end in ".emf" and have something before it, returned as full paths.
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& name : ListDir(kData + "/" + folder))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".emf") == 0)
        files.push_back(kData + "/" + folder + "/" + name);
    return files;
  }
  // A fresh temporary folder for each test, shared by every run inside it.
  TempDir dir;
};

// A field of pdfinfo's report, such as "Page size".
std::string Info(const std::string& pdf, const std::string& field) {
  // Runs pdfinfo once per call. The value runs from the first non-space after "field:" to the end
  // of that line.
  const std::string out = velmora::test::Run("pdfinfo " + Quote(pdf)).Out;
  const auto at = out.find(field + ":");
  // A readable placeholder lets a failing EXPECT_EQ show which field was missing.
  if (at == std::string::npos) return "(no " + field + ")";
  const auto start = out.find_first_not_of(' ', at + field.size() + 1);
  return out.substr(start, out.find('\n', start) - start);
}

// A small metafile: header (frame 0,0 - 2539,1269: one inch by half an inch)
// and a RECTANGLE; then the EOF record.
std::string SmallEmf() {
  std::string b;
  // Appends v as four bytes in little-endian order.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  for (uint32_t v : {1u,       88u, 0u, 0u, 95u, 47u, 0u, 0u,   2539u, 1269u, 0x464D4520u,
                     0x10000u, 0u,  3u, 1u, 0u,  0u,  0u, 960u, 960u,  254u,  254u})
    u32(v);
  for (uint32_t v : {43u, 24u, 10u, 10u, 40u, 40u}) u32(v);
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) u32(v);
  // Writes the finished length, 88 + 24 + 20 = 132 bytes, over the four bytes at offset 48.
  // Storing only the low byte is enough because the total stays below 256.
  b.replace(48, 4, std::string{static_cast<char>(b.size()), 0, 0, 0});
  return b;
}

} // namespace

TEST_F(Emf2pdf, EveryGoodFileBecomesAVectorPageThatQpdfAccepts) {
  const auto files = Files("good");
  if (files.empty()) GTEST_SKIP() << "no test metafiles in " << kData;
  for (const auto& file : files) {
    // One output path is reused for every file, and qpdf checks it before the next run overwrites
    // it.
    const std::string pdf = dir / "page.pdf";
    const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(file));
    ASSERT_EQ(r.ExitCode, 0) << file << ": " << r.Err;
    const RunResult check = velmora::test::Run("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << file << ": " << check.Out << check.Err;
  }
}

TEST_F(Emf2pdf, DamagedFilesGiveAPageOrAOneLineRefusal) {
  const auto files = Files("corrupt");
  if (files.empty()) GTEST_SKIP() << "no damaged metafiles in " << kData;
  int refused = 0;
  for (const auto& file : files) {
    const std::string pdf = dir / "page.pdf";
    const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(file));
    if (r.ExitCode == 0) {
      EXPECT_EQ(velmora::test::Run("qpdf --check " + Quote(pdf)).ExitCode, 0) << file;
    } else {
      ++refused;
      EXPECT_EQ(r.ExitCode, 1) << file << ": " << r.Err;
      // The refusal must start with the program name and the input path, and it must fill exactly
      // one line.
      EXPECT_EQ(r.Err.rfind("emf2pdf: " + file + ": ", 0), 0u) << r.Err;
      EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
      // A refused file must leave no PDF behind. The rm -f below keeps an earlier success from
      // spoiling this check.
      EXPECT_FALSE(Exists(pdf)) << file;
    }
    velmora::test::Run("rm -f " + Quote(pdf));
  }
  // The two files whose header record is broken are refused.
  EXPECT_EQ(refused, 2);
  // The largest child (sanitizer shadow memory included) stayed within 256 MB.
  rusage usage{};
  // RUSAGE_CHILDREN reports the largest resident size among waited-for children, in kilobytes on
  // Linux, so 256 * 1024 is 256 MB.
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024);
}

TEST_F(Emf2pdf, PageIsTheFrameOrTheGivenSize) {
  const std::string emf = dir / "small.emf";
  WriteFile(emf, SmallEmf());
  const std::string pdf = dir / "out.pdf";
  // Two inputs make two pages, and a frame of one inch by half an inch is 72 x 36 points.
  ASSERT_EQ(Convert("-o " + Quote(pdf) + " " + Quote(emf) + " " + Quote(emf)).ExitCode, 0);
  EXPECT_EQ(Info(pdf, "Pages"), "2");
  EXPECT_EQ(Info(pdf, "Page size"), "72 x 36 pts");
  ASSERT_EQ(Convert("--page-size a4 -o " + Quote(pdf) + " " + Quote(emf)).ExitCode, 0);
  EXPECT_EQ(Info(pdf, "Page size"), "595 x 842 pts (A4)");
  // Both the separate form and the "=" form of the option are accepted.
  ASSERT_EQ(Convert("--page-size=200x100 -o " + Quote(pdf) + " " + Quote(emf)).ExitCode, 0);
  EXPECT_EQ(Info(pdf, "Page size"), "200 x 100 pts");
  // Vector drawing: no pictures on the page.
  const RunResult images = velmora::test::Run("pdfimages -list " + Quote(pdf));
  // pdfimages -list prints two header lines, so exactly two newlines means there are no image
  // rows.
  EXPECT_EQ(std::count(images.Out.begin(), images.Out.end(), '\n'), 2) << images.Out;
}

TEST_F(Emf2pdf, FailuresLeaveTheOutputAlone) {
  const std::string pdf = dir / "out.pdf";
  // The existing output holds known content, which shows that a failure on a later input neither
  // overwrites nor truncates it.
  WriteFile(pdf, "old");
  WriteFile(dir / "good.emf", SmallEmf());
  WriteFile(dir / "text.emf", "this is no metafile, though long enough to hold "
                              "a header record.........");
  const struct {
    const char* name;
    std::string file;
    const char* reason;
  } cases[] = {
      {"missing file", dir / "missing.emf", ": cannot open: No such file or directory"},
      {"not a metafile", dir / "text.emf", ": not an enhanced metafile (too short)"},
  };
  for (const auto& c : cases) {
    const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "good.emf") + " " + Quote(c.file));
    EXPECT_EQ(r.ExitCode, 1) << c.name;
    EXPECT_EQ(r.Err, "emf2pdf: " + c.file + c.reason + "\n") << c.name;
    EXPECT_EQ(ReadFile(pdf), "old") << c.name;
  }
  // No temporary or partial output is left next to the inputs.
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"good.emf", "out.pdf", "text.emf"}));
}

TEST_F(Emf2pdf, UsageErrorsAndHelp) {
  const RunResult help = velmora::test::Run(Quote(kEmf2pdf) + " --help");
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out.rfind("Usage: emf2pdf -o OUTPUT.pdf", 0), 0u);
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"a.emf", "emf2pdf: no output file given (use -o FILE)"},
      {"-o x.pdf", "emf2pdf: no metafiles given"},
      {"--frobnicate -o x.pdf a.emf", "emf2pdf: unknown option '--frobnicate'"},
      {"--page-size huge -o x.pdf a.emf", "emf2pdf: unknown page size 'huge'"},
      {"--page-size 0x10 -o x.pdf a.emf", "emf2pdf: unknown page size '0x10'"},
      {"-o", "emf2pdf: option '-o' needs a file name"},
  };
  for (const auto& c : cases) {
    const RunResult r = Convert(c.args);
    // Usage errors exit with 2, unlike the 1 of a failing input, and the message must be the first
    // line of standard error.
    EXPECT_EQ(r.ExitCode, 2) << c.args;
    EXPECT_EQ(r.Err.rfind(std::string(c.message) + "\n", 0), 0u) << r.Err;
  }
}

// Text in real files arrives as text: the labels that the reference
// renderings show can be extracted, in fonts embedded as subsets.
TEST_F(Emf2pdf, TextOfRealFilesIsSearchableTextInEmbeddedSubsets) {
  // This test needs extra tools that the fixture's SetUp does not check.
  for (const char* tool : {"pdftotext", "pdffonts"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  const struct {
    const char* file;
    std::vector<std::string> labels;
  } cases[] = {
      {"test-048", {"UL", "UR", "LL", "LR"}},
      {"test-125", {"Couple", "Coloc", "Appart", "> 30 m2", "1-5 km", "Parents & NR"}},
      // Narrowed text (LOGFONT widths) at the record's advances reads whole.
      {"test-001", {"Standardisation : Profils ligne et colonne", "Table d'Entr\xC3\xA9" "e (Lignes x Colonnes) : 8 x 9"}},
      {"test-184", {"Voici un texte en cyrillique", "\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94\xD0\x95\xD0\x96"}},
  };
  for (const auto& c : cases) {
    const std::string emf = kData + "/good/" + c.file + ".emf";
    // A missing file skips the rest of the test, not only this case.
    if (!Exists(emf)) GTEST_SKIP() << "no test metafiles in " << kData;
    const std::string pdf = dir / "text.pdf";
    ASSERT_EQ(Convert("-o " + Quote(pdf) + " " + Quote(emf)).ExitCode, 0) << c.file;
    const std::string text = velmora::test::Run("pdftotext " + Quote(pdf) + " -").Out;
    for (const std::string& label : c.labels) EXPECT_NE(text.find(label), std::string::npos) << c.file << ": " << label;
    // Every font: TrueType, embedded, a subset (a six-letter tag and "+").
    const std::string fonts = velmora::test::Run("pdffonts " + Quote(pdf)).Out;
    std::size_t lines = 0;
    // Starts at the newline that ends the dashed separator row of pdffonts. Each pass takes the
    // next line, up to its newline or the end of the output.
    for (std::size_t at = fonts.find('\n', fonts.find("---")); at != std::string::npos && at + 1 < fonts.size();
         at = fonts.find('\n', at + 1)) {
      const std::string line = fonts.substr(at + 1, fonts.find('\n', at + 1) - at - 1);
      if (line.empty()) continue;
      ++lines;
      // A subset name has a six-character tag before "+", so the "+" sits at index 6.
      EXPECT_EQ(line[6], '+') << c.file << ": " << line;
      EXPECT_NE(line.find(" yes yes "), std::string::npos) << c.file << ": " << line; // embedded, subset
    }
    EXPECT_GE(lines, 1u) << c.file << "\n" << fonts;
  }
}
