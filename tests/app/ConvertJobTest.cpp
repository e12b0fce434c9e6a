/*
 * Drives ConvertToPDF end to end on small JPEG files written into a temporary folder, then checks
 * the PDF bytes, the returned TConvertResult, the failure lines sent to options.FailureOutput and
 * the targets handed to the shell launcher. The fixture swaps the launcher so that a finished file
 * is recorded instead of opened, and TearDown resets it so later tests get the default. Failure
 * tests also check that an earlier file at the output path and the folder listing stay as they
 * were. Encryption and page placement are read back with the external qpdf tool, and the
 * protection test is skipped where qpdf is missing.
 */
#include "app/ConvertJob.h"

#include <cctype>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/FileUtils.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {
class ConvertJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Records each target instead of opening it, so a test can assert exactly which file, if any,
    // would be shown after a run.
    SetShellLauncher([this](const std::string& target) { launched.push_back(target); });
    // Failure lines go to this stream as the file, a colon, the message and CRLF, and the failure
    // tests compare them verbatim.
    options.FailureOutput = &failures;
    // Three pictures, p0 to p2, each of a different size, so every picture's bytes are distinct
    // and can be searched for in the PDF.
    for (int i = 0; i < 3; ++i) {
      pictures.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
      WriteFile(pictures.back(), MakeJpeg(20 + i, 10 + i));
    }
  }
  void TearDown() override { SetShellLauncher({}); }
  TempDir dir;
  std::vector<std::string> pictures;
  std::vector<std::string> launched;
  std::ostringstream failures;
  TConvertOptions options;
};

// The search restarts one byte after each hit, so overlapping matches are counted too.
std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}
} // namespace

TEST_F(ConvertJobTest, WritesOnePagePerPictureAndOpensTheFile) {
  const std::string out = dir / "album.pdf";
  const TConvertResult r = ConvertToPDF(out, "Summer", pictures, options);
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.Pages, 3);
  const std::string pdf = ReadFile(out);
  // Each count of 3 ties one page object, one 310 by 310 page box and one JPEG stream to each of
  // the three pictures.
  EXPECT_EQ(CountOf(pdf, "/Type /Page\r\n"), 3u);
  EXPECT_EQ(CountOf(pdf, "/MediaBox [0 0 310 310]"), 3u);
  EXPECT_EQ(CountOf(pdf, "/Filter /DCTDecode"), 3u);
  EXPECT_NE(pdf.find("/Title (Summer)"), std::string::npos);
  EXPECT_NE(pdf.find("/Subject (Summer)"), std::string::npos);
  // Each picture's bytes must appear unaltered in the PDF, which the DCTDecode filter above
  // allows.
  for (const auto& p : pictures) EXPECT_NE(pdf.find(ReadFile(p)), std::string::npos);
  EXPECT_EQ(launched, std::vector<std::string>{out});
  EXPECT_TRUE(failures.str().empty());
}

TEST_F(ConvertJobTest, TheSamePathTwiceMakesTwoImages) {
  // The same path given twice still yields two image objects, so images are not shared by path.
  const TConvertResult r = ConvertToPDF(dir / "twice.pdf", "t", {pictures[0], pictures[0]}, options);
  ASSERT_TRUE(r.Success);
  EXPECT_EQ(CountOf(ReadFile(dir / "twice.pdf"), "/Subtype /Image"), 2u);
}

TEST_F(ConvertJobTest, AFailingPictureStopsTheJobAndLeavesNoFile) {
  const std::string out = dir / "album.pdf";
  // An earlier album at the output path must survive a failed run untouched.
  WriteFile(out, "previous album");
  // Removing the middle picture makes the second of three fail to open.
  std::remove(pictures[1].c_str());
  const TConvertResult r = ConvertToPDF(out, "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.File, pictures[1]);
  EXPECT_EQ(r.Message, "cannot open: No such file or directory");
  // The failure line puts the picture's path before the message and ends in CRLF.
  EXPECT_EQ(failures.str(), pictures[1] + ": cannot open: No such file or directory\r\n");
  EXPECT_EQ(ReadFile(out), "previous album");
  EXPECT_TRUE(launched.empty());
  // Nothing but the pictures and the old album remains in the folder.
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"album.pdf", "p0.jpg", "p2.jpg"}));
}

TEST_F(ConvertJobTest, BadPictureDataNamesThePicture) {
  // Data that is not a JPEG is refused with its first four bytes in hex in the message, and no
  // output file is created.
  WriteFile(pictures[2], "not a picture");
  const TConvertResult r = ConvertToPDF(dir / "album.pdf", "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.File, pictures[2]);
  EXPECT_EQ(r.Message, "not a JPEG file (it starts with 6E 6F 74 20)");
  EXPECT_FALSE(Exists(dir / "album.pdf"));
}

TEST_F(ConvertJobTest, OutputInAMissingFolderFails) {
  const TConvertResult r = ConvertToPDF(dir / "missing/album.pdf", "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.File, dir / "missing/album.pdf");
  // When the output cannot be created, the output path itself is named in r.File and in the
  // failure line.
  EXPECT_EQ(failures.str(), dir / "missing/album.pdf: cannot create: No such file or directory\r\n");
}

TEST_F(ConvertJobTest, ProgressReportsEachPictureAndCancelLeavesNothing) {
  std::vector<std::string> seen;
  // Called once per picture with the count done so far; returning false cancels. done < 2 allows
  // the calls for 0 and 1 and refuses at 2 of 3, so all three pictures are reported and the job
  // never finishes.
  options.OnProgress = [&](int done, int total, const std::string& file) {
    seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + file);
    return done < 2;
  };
  const std::string out = dir / "album.pdf";
  WriteFile(out, "previous album");
  const TConvertResult r = ConvertToPDF(out, "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(seen, (std::vector<std::string>{"0/3 " + pictures[0], "1/3 " + pictures[1], "2/3 " + pictures[2]}));
  EXPECT_EQ(ReadFile(out), "previous album");
  // Four entries, the old album plus three pictures, so a cancelled run leaves no partial or
  // temporary file behind.
  EXPECT_EQ(ListDir(dir.Path()).size(), 4u);
  // A cancel is not a failure and writes no failure line.
  EXPECT_TRUE(failures.str().empty());
}

TEST_F(ConvertJobTest, TitlesBecomePDFTextStrings) {
  // Spaces, tabs and line ends go on both sides. Non-ASCII UTF-8 becomes UTF-16BE behind a
  // byte-order mark, two bytes per character, while plain ASCII and bytes that are not valid UTF-8
  // are kept as they are.
  EXPECT_EQ(TrimTitle(" \t Summer 2026 \r\n"), "Summer 2026");
  EXPECT_EQ(PDFTextFromUTF8("plain"), "plain");
  EXPECT_EQ(PDFTextFromUTF8("\xC3\xA9t\xC3\xA9"), std::string("\xFE\xFF\x00\xE9\x00t\x00\xE9", 8));
  EXPECT_EQ(PDFTextFromUTF8("\xE9t\xE9"), "\xE9t\xE9"); // not UTF-8: bytes kept
}

TEST_F(ConvertJobTest, RefusesToWriteOverOneOfThePictures) {
  const std::string before = ReadFile(pictures[1]);
  // The same file as p1.jpg spelled with a /./ step, so the check must compare files rather than
  // path strings.
  const std::string sameFile = dir.Path() + "/./p1.jpg";
  const TConvertResult r = ConvertToPDF(sameFile, "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.File, sameFile);
  EXPECT_EQ(r.Message, "the output file is one of the pictures");
  EXPECT_EQ(ReadFile(pictures[1]), before);
  EXPECT_EQ(failures.str(), sameFile + ": the output file is one of the pictures\r\n");
}

// The user password opens the file with the permissions given; the owner
// password, when none is given, is nobody's, so the user cannot lift them.
TEST_F(ConvertJobTest, ProtectionOpensWithTheUserPasswordOnly) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf missing";
  // Each key length paired with the revision qpdf reports for it.
  const struct {
    TPDFKeyLength method;
    const char* revision;
  } cases[] = {{klAES256, "R = 6"}, {klAES128, "R = 4"}, {kl128, "R = 3"}, {kl40, "R = 2"}};
  for (const auto& c : cases) {
    const std::string out = dir / "locked.pdf";
    options.Protection.Enabled = true;
    options.Protection.Method = c.method;
    options.Protection.UserPassword = "caf\xC3\xA9"; // UTF-8; Latin-1 for the older methods
    options.Protection.Permissions = {coCopyInformation, coExtractInfo};
    const TConvertResult r = ConvertToPDF(out, "Summer", pictures, options);
    ASSERT_TRUE(r.Success) << r.Message;
    // AES-256 takes the password as UTF-8 and the older methods as Latin-1, so qpdf gets the bytes
    // in the form the file was locked with, and --password-mode=bytes passes them on unchanged.
    const std::string typed = c.method == klAES256 ? "caf\xC3\xA9" : "caf\xE9";
    const RunResult shown = velmora::test::Run("qpdf --password-mode=bytes --show-encryption --password=" + Quote(typed) + " " + out);
    EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
    EXPECT_NE(shown.Out.find(c.revision), std::string::npos) << shown.Out;
    // The typed password must be recognised as the user password and never as the owner password.
    EXPECT_NE(shown.Out.find("Supplied password is user password"), std::string::npos) << shown.Out;
    EXPECT_EQ(shown.Out.find("Supplied password is owner password"), std::string::npos) << shown.Out;
    // Only copying and extracting were granted, so printing shows as not allowed while extraction
    // is allowed.
    EXPECT_NE(shown.Out.find("print low resolution: not allowed"), std::string::npos) << shown.Out;
    EXPECT_NE(shown.Out.find("extract for any purpose: allowed"), std::string::npos) << shown.Out;
    // A check without any password must fail, proving the file really needs one.
    EXPECT_NE(velmora::test::Run("qpdf --check " + out).ExitCode, 0) << "opened without a password";
    // The whole password: a short piece could turn up in the cipher text by chance.
    for (const std::string& secret : {std::string("caf\xC3\xA9"), std::string("caf\xE9")})
      EXPECT_EQ(ReadFile(out).find(secret), std::string::npos) << "password in the file";
  }
}

TEST_F(ConvertJobTest, PasswordTheMethodCannotHoldFailsWithoutFileOrPassword) {
  options.Protection.Enabled = true;
  options.Protection.Method = kl128;
  options.Protection.UserPassword = "price\xE2\x82\xAC"; // the euro sign is not Latin-1
  const std::string out = dir / "locked.pdf";
  const TConvertResult r = ConvertToPDF(out, "Summer", pictures, options);
  EXPECT_FALSE(r.Success);
  // The message must name Latin-1 as the limit, while the failure line may hold no part of the
  // password and no file may be left.
  EXPECT_NE(r.Message.find("Latin-1"), std::string::npos) << r.Message;
  EXPECT_EQ(failures.str().find("price"), std::string::npos) << failures.str();
  EXPECT_FALSE(FileExists(out));
  EXPECT_TRUE(launched.empty());
}

namespace {
// The first page's size and content stream, read back by qpdf.
std::string FirstPage(const std::string& pdf, const std::string& work) {
  // QDF mode writes streams uncompressed and marks each page's contents with a comment;
  // --normalize-content=n keeps the content text as it was generated.
  const RunResult r =
      Run("qpdf --qdf --normalize-content=n --object-streams=disable " + Quote(pdf) + " " + Quote(work + "/qdf.pdf"));
  if (r.ExitCode != 0) return "qpdf failed: " + r.Err;
  const std::string qdf = ReadFile(work + "/qdf.pdf");
  const std::size_t box = qdf.find("/MediaBox");
  // The search starts at the page-1 contents marker, so the stream of an earlier object is not
  // taken.
  const std::size_t at = qdf.find("stream\n", qdf.find("%% Contents for page 1"));
  const std::size_t end = qdf.find("endstream", at);
  if (box == std::string::npos || at == std::string::npos || end == std::string::npos) return "no page";
  std::string size;
  // Copies the MediaBox entry with leading whitespace dropped and each whitespace run turned into
  // one space, giving /MediaBox [ 0 0 310 310 ] for the default page.
  for (char ch : qdf.substr(box, qdf.find(']', box) + 1 - box))
    if (!std::isspace(static_cast<unsigned char>(ch)) || (!size.empty() && size.back() != ' '))
      size += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
  // Skips the seven characters of the stream keyword and its newline.
  return size + "\n" + qdf.substr(at + 7, end - at - 7);
}
} // namespace

TEST_F(ConvertJobTest, PlacesEachPictureAsTheLayoutAndItsOrientationSay) {
  // A 40 by 20 picture with an EXIF orientation entry, which the cases below describe as stored a
  // quarter turn counter-clockwise.
  WriteFile(dir / "turned.jpg", WithApp1(MakeJpeg(40, 20), ExifPayload(6)));
  TPictureLayout letterCover;
  letterCover.PageWidth = 612;
  letterCover.PageHeight = 792;
  letterCover.Margin = 36;
  // Cover fills the whole space inside the margins and clips what overflows.
  letterCover.Fit = pfCover;
  // Letter case: 612 - 2*36 = 540 and 792 - 2*36 = 720; the upright 20 x 40 picture needs a scale
  // of max(540/20, 720/40) = 27, making it 540 wide and 1080 tall. Centring puts its top at 36 +
  // 720 + 180 = 936, the rotation draws the stored picture, scaled to 1080 x 540, downward from
  // there, and the 36 36 540 720 clip cuts 180 from top and bottom.
  const struct {
    const char* name;
    bool orientation;
    TPictureLayout layout;
    std::string page;
  } cases[] = {
      {"the square page, orientation ignored",
       false,
       {},
       "/MediaBox [ 0 0 310 310 ]\nq\r\nq\r\n1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 "
       "cm\r\n/Im0 Do\r\nQ\r\nQ\r\n"},
      // Stored a quarter turn counter-clockwise: turned clockwise about its
      // lower-left corner, which moves to the top of the square.
      {"the square page, upright",
       true,
       {},
       "/MediaBox [ 0 0 310 310 ]\nq\r\nq\r\n1 0 0 1 5 305 cm\r\n0 -1 1 0 0 0 "
       "cm\r\n300 0 0 300 0 0 cm\r\n"
       "/Im0 Do\r\nQ\r\nQ\r\n"},
      // Upright it is 20 x 40: covering the 540 x 720 space crops top and
      // bottom.
      {"letter, covered and clipped", true, letterCover,
       "/MediaBox [ 0 0 612 792 ]\nq\r\nq\r\n36 36 540 720 "
       "re\r\nW\r\nn\r\nq\r\n1 0 0 1 36 936 cm\r\n"
       "0 -1 1 0 0 0 cm\r\n1080 0 0 540 0 0 cm\r\n/Im0 Do\r\nQ\r\nQ\r\nQ\r\n"},
  };
  for (const auto& c : cases) {
    // With ApplyOrientation off, the stored picture is drawn unturned; with it on, the 0 -1 1 0
    // rotation comes before the scaling.
    options.ApplyOrientation = c.orientation;
    options.Layout = c.layout;
    const std::string out = dir / "placed.pdf";
    const TConvertResult r = ConvertToPDF(out, "t", {dir / "turned.jpg"}, options);
    ASSERT_TRUE(r.Success) << c.name << ": " << r.Message;
    EXPECT_EQ(FirstPage(out, dir.Path()), c.page) << c.name;
  }
}

TEST_F(ConvertJobTest, AnUnusableLayoutFailsBeforeAnythingIsWritten) {
  // A margin of 200 on each side of the default 310-wide page leaves a negative width.
  options.Layout.Margin = 200;
  const TConvertResult r = ConvertToPDF(dir / "album.pdf", "t", pictures, options);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Message, "the margins leave no room for the picture");
  // The layout is checked before the output is created.
  EXPECT_FALSE(Exists(dir / "album.pdf"));
}
