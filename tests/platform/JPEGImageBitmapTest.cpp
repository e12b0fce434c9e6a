// The JPEG picture's bitmap paths: decoding to a bitmap and encoding one.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

// Each kind is decoded twice, by the DecodeJpeg reference and by TJPEGImage, and every pixel must
// match exactly; CMYK files reach RGB by scaling each channel with the fourth sample.
TEST(JPEGImageBitmap, DecodesEveryColourSpaceToRGB) {
  for (JpegKind kind : {JpegKind::Baseline, JpegKind::Grayscale, JpegKind::Progressive, JpegKind::CMYK}) {
    const std::string bytes = MakeJpeg(21, 13, kind, 180, 60, 30);
    int w, h, comps;
    // DecodeJpeg returns interleaved samples, comps per pixel, and sets the size and component
    // count it found.
    const std::vector<uint8_t> ref = DecodeJpeg(bytes, w, h, comps);
    TJPEGImage picture;
    picture.LoadFromBytes(std::string(bytes));
    TBitmap bmp;
    picture.DecodeToBitmap(bmp);
    ASSERT_EQ(bmp.Width(), 21);
    ASSERT_EQ(bmp.Height(), 13);
    ASSERT_EQ(bmp.PixelFormat(), pf24bit);
    // Decoding to a bitmap must leave the loaded file bytes unchanged.
    EXPECT_EQ(picture.Bytes(), bytes) << "decoding keeps the file's bytes";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The sample offset is (y * w + x) * comps; for x = 2, y = 1, w = 21 and comps = 3 it is
        // 69.
        const uint8_t* p = &ref[static_cast<std::size_t>((y * w + x) * comps)];
        TColor want;
        if (comps == 1) {
          want = RGBColor(p[0], p[0], p[0]);
        } else if (comps == 3) {
          want = RGBColor(p[0], p[1], p[2]);
        } else { // stored inverted (Adobe marker): ink is 255 - value
          // Integer division truncates: with p[0] = 200 and p[3] = 128 the red value is 25600 /
          // 255 = 100.
          want = RGBColor(static_cast<uint8_t>(p[0] * p[3] / 255), static_cast<uint8_t>(p[1] * p[3] / 255),
                          static_cast<uint8_t>(p[2] * p[3] / 255));
        }
        ASSERT_EQ(bmp.Pixel(x, y), want) << static_cast<int>(kind) << " at " << x << "," << y;
      }
  }
}

TEST(JPEGImageBitmap, EncodesAssignedBitmapsAtTheQuality) {
  // A one-bit bitmap still comes out of the encoder as three components, as the checks at 52 and
  // 61 require.
  TBitmap bmp(64, 40, pf1bit); // any format is encoded as RGB
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x * 7 + y * 3) % 11 < 4) bmp.SetPixel(x, y, clBlack);
  std::string sizes[2];
  for (int i = 0; i < 2; ++i) {
    TJPEGImage picture;
    picture.Assign(bmp);
    EXPECT_EQ(picture.Width(), 64);
    EXPECT_FALSE(picture.Grayscale());
    // The low-quality pass writes a baseline file and the high-quality pass a progressive one, so
    // the marker checks below tell the two passes apart.
    picture.CompressionQuality = i == 0 ? 25 : 95;
    picture.ProgressiveEncoding = i == 1;
    TMemoryStream out;
    picture.SaveToStream(out);
    sizes[i] = out.Data();
    int w, h, comps;
    const std::vector<uint8_t> pixels = DecodeJpeg(out.Data(), w, h, comps);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(comps, 3);
    if (i == 1) { // close to the bitmap at high quality
      double sum = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sum += std::abs(pixels[static_cast<std::size_t>((y * w + x) * 3)] -
                                                    (bmp.Pixel(x, y) == clBlack ? 0 : 255));
      EXPECT_LT(sum / (w * h), 12.0);
    }
  }
  EXPECT_NE(sizes[0].find("\xFF\xC0"), std::string::npos) << "baseline frame";
  EXPECT_NE(sizes[1].find("\xFF\xC2"), std::string::npos) << "progressive frame";
  // The quality-25 file must be smaller than the quality-95 file.
  EXPECT_LT(sizes[0].size(), sizes[1].size());

  TJPEGImage tooBig;
  // JPEG stores each dimension in 16 bits, so 70000 columns cannot be written and saving must
  // throw.
  tooBig.Assign(TBitmap(70000, 1, pf1bit));
  TMemoryStream out;
  try {
    tooBig.SaveToStream(out);
    FAIL() << "libjpeg cannot hold 70000 columns";
  } catch (const Exception& e) {
    // rfind with position 0 only matches at the start, so this checks the message's prefix.
    EXPECT_EQ(std::string(e.what()).rfind("cannot encode JPEG: ", 0), 0u) << e.what();
  }
}
