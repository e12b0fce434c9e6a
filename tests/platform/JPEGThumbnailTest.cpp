/*
 * These tests cover DecodeJPEGFileScaled, which reads a JPEG file and decodes it at a reduced
 * scale into an RGB picture. Each test writes its files into a per-process temporary directory. An
 * empty returned string means success, and any other string is the failure reason. The scale
 * chosen is the smallest one whose result still reaches the requested side. On a failed header,
 * the output picture is left as it was.
 */
#include "platform/JPEGThumbnail.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// The directory name includes the process id, and TearDown removes it together with every file the
// test wrote.
class JPEGThumbnailTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("thumbtest-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  // Writing the same name again overwrites the earlier file, so each loop can reuse one path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (FDir / name).string();
    WriteFile(path, bytes);
    return path;
  }
  fs::path FDir;
};

struct ScaleCase {
  int Width, Height, MinSide;
  int Denominator, OutWidth, OutHeight;
};

// Scaling by 1/8 takes 1600 x 1200 down to 200 x 150, which reaches 48. For 321 x 240, an eighth
// gives only 40.1, so a quarter is used, and the sides round up to 81 x 60. For 100 x 400 the
// longer side decides: 400 / 8 = 50, so the result is 13 x 50.
TEST_F(JPEGThumbnailTest, PicksTheSmallestScaleThatStillReachesTheSide) {
  const ScaleCase cases[] = {
      {1600, 1200, 48, 8, 200, 150}, // a photo: one eighth
      {1600, 1200, 300, 4, 400, 300}, // a preview needs more
      {321, 240, 48, 4, 81, 60},      // sides round up
      {64, 48, 48, 1, 64, 48},        // small pictures whole
      {100, 400, 48, 8, 13, 50},      // the longer side counts
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " to " + std::to_string(c.MinSide));
    TRGBPicture picture;
    ASSERT_EQ(DecodeJPEGFileScaled(Write("p.jpg", MakeJpeg(c.Width, c.Height)), c.MinSide, picture), "");
    EXPECT_EQ(picture.Denominator, c.Denominator);
    EXPECT_EQ(picture.Width, c.OutWidth);
    EXPECT_EQ(picture.Height, c.OutHeight);
    // Three bytes per pixel, with no row padding.
    EXPECT_EQ(picture.Pixels.size(), std::size_t(c.OutWidth) * std::size_t(c.OutHeight) * 3);
    EXPECT_EQ(picture.SourceWidth, c.Width);
    EXPECT_EQ(picture.SourceHeight, c.Height);
  }
}

TEST_F(JPEGThumbnailTest, EveryColourSpaceComesOutAsRGB) {
  struct {
    JpegKind Kind;
    uint8_t R, G, B;
  } const cases[] = {
      {JpegKind::Baseline, 200, 40, 40},
      {JpegKind::Progressive, 30, 160, 90},
      {JpegKind::Grayscale, 120, 120, 120},
      {JpegKind::CMYK, 40, 90, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    TRGBPicture picture;
    ASSERT_EQ(DecodeJPEGFileScaled(Write("c.jpg", MakeJpeg(256, 256, c.Kind, c.R, c.G, c.B)), 16, picture), "");
    // The test pictures carry a small pattern; a corner shows the flat colour.
    const uint8_t* px = picture.Pixels.data() + 3;
    EXPECT_NEAR(px[0], c.R, 24);
    EXPECT_NEAR(px[1], c.G, 24);
    EXPECT_NEAR(px[2], c.B, 24);
  }
}

TEST_F(JPEGThumbnailTest, BrokenFilesGiveAReasonNotAPicture) {
  const std::string good = MakeJpeg(400, 300);
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"not a JPEG", "GIF89a not a jpeg at all"},
      {"header cut", good.substr(0, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRGBPicture picture;
    // Width 7 is a marker: the failure must not overwrite it.
    picture.Width = 7;
    const std::string reason = DecodeJPEGFileScaled(Write("b.jpg", c.Bytes), 48, picture);
    EXPECT_NE(reason, "");
    EXPECT_EQ(picture.Width, 7); // left as it was
  }
  TRGBPicture picture;
  // A missing file gives this fixed reason.
  EXPECT_EQ(DecodeJPEGFileScaled((FDir / "missing.jpg").string(), 48, picture), "cannot open the file");
  // Data cut short after the header still gives a picture of the right size.
  ASSERT_EQ(DecodeJPEGFileScaled(Write("cut.jpg", good.substr(0, good.size() / 2)), 48, picture), "");
  // 400 / 8 = 50, so the half file still decodes at the full scaled width.
  EXPECT_EQ(picture.Width, 50);
}

} // namespace
} // namespace velmora
