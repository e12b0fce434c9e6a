// jpg2pdf on files that begin with "BM": read as bitmaps whatever their
// name and stored as JPEG pictures.
#include <gtest/gtest.h>
#include <sstream>

#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Path of the built program, from a build-time macro.
const std::string kJpg2pdf = VELMORA_JPG2PDF;

class Jpg2pdfBitmap : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfimages", "pdftoppm"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  RunResult Convert(const std::string& args) { return velmora::test::Run(Quote(kJpg2pdf) + " -q " + args); }
  TempDir dir;
};


} // namespace

TEST_F(Jpg2pdfBitmap, BitmapFilesNamedJpgBecomeJPEGPictures) {
  TBitmap colour(40, 30, pf24bit);
  colour.Fill(RGBColor(30, 160, 90));
  TBitmap mono(33, 20, pf1bit);
  mono.Fill(clBlack);
  // Bitmap bytes are saved under a .jpg name, so the content and not the name must decide how they
  // are read.
  WriteFile(dir / "colour.jpg", colour.SaveToBytes());
  WriteFile(dir / "mono.jpg", mono.SaveToBytes());
  const std::string pdf = dir / "album.pdf";
  const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "colour.jpg") + " " + Quote(dir / "mono.jpg"));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  const RunResult check = velmora::test::Run("qpdf --check " + Quote(pdf));
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  const RunResult list = velmora::test::Run("pdfimages -list " + Quote(pdf));
  std::istringstream lines(list.Out);
  std::string line;
  std::vector<std::string> encodings;
  // The two header lines of pdfimages -list are skipped. Each remaining row yields the width,
  // height, colour space and encoding.
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string page, num, type, width, height, color, comps, bpc, enc;
    f >> page >> num >> type >> width >> height >> color >> comps >> bpc >> enc;
    encodings.push_back(width + "x" + height + " " + color + " " + enc);
  }
  // The one-bit bitmap is stored as an RGB JPEG as well.
  EXPECT_EQ(encodings, (std::vector<std::string>{"40x30 rgb jpeg", "33x20 rgb jpeg"}));

  const auto green = MiddlePixel(pdf, 1, dir.Path());
  // A tolerance of 6 per channel absorbs JPEG loss.
  EXPECT_NEAR(green[0], 30, 6);
  EXPECT_NEAR(green[1], 160, 6);
  EXPECT_NEAR(green[2], 90, 6);
  const auto black = MiddlePixel(pdf, 2, dir.Path());
  EXPECT_LE(std::max({black[0], black[1], black[2]}), 6);
}

TEST_F(Jpg2pdfBitmap, BrokenBitmapFailsWithItsReasonAndWritesNothing) {
  std::string broken = TBitmap(40, 30, pf24bit).SaveToBytes();
  // A 40 x 30 24-bit bitmap has 120-byte rows, already a multiple of four, so 3600 bytes of
  // pixels. Cutting 100 bytes leaves 3500, the numbers the message must quote.
  broken.resize(broken.size() - 100);
  WriteFile(dir / "broken.jpg", broken);
  const std::string pdf = dir / "album.pdf";
  const RunResult r = Convert("-o " + Quote(pdf) + " " + Quote(dir / "broken.jpg"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "jpg2pdf: " + (dir / "broken.jpg") +
                       ": invalid bitmap: pixel array truncated (3500 of 3600 bytes)\n");
  EXPECT_FALSE(Exists(pdf));
}
