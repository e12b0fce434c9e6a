#include "platform/Exif.h"

#include <gtest/gtest.h>

#include "platform/JPEGImage.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {
TExifInfo Read(const std::string& payload) {
  return ReadExif(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}
} // namespace

TEST(Exif, ReadsTheOrientationInBothByteOrders) {
  for (bool big : {false, true})
    for (int o = 1; o <= 8; ++o) EXPECT_EQ(Read(ExifPayload(o, big)).Orientation, o) << o << (big ? " MM" : " II");
}

TEST(Exif, DamagedOrForeignDataMeansUpright) {
  const std::string good = ExifPayload(6);
  std::string wrongType = good;
  wrongType[6 + 8 + 2 + 2] = 2; // ASCII instead of SHORT
  std::string farIfd = good;
  farIfd[6 + 4] = '\x70'; // IFD offset beyond the data
  std::string hugeCount = good;
  hugeCount[6 + 8] = '\xFF'; // more entries than there are bytes
  hugeCount[6 + 9] = '\xFF';
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"orientation 0", ExifPayload(0)},
      {"orientation 9", ExifPayload(9)},
      {"not EXIF (XMP)", "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"},
      {"bad byte order mark", "Exif\0\0XX" + good.substr(8)},
      {"bad TIFF magic", good.substr(0, 8) + "\x2B" + good.substr(9)},
      {"value of the wrong type", wrongType},
      {"IFD outside the data", farIfd},
      {"cut inside the entry", good.substr(0, 6 + 8 + 2 + 9)},
      {"signature only", std::string("Exif\0\0", 6)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const TExifInfo info = Read(c.payload);
    EXPECT_EQ(info.Orientation, 1) << c.name;
    EXPECT_EQ(info.ResolutionX, 0) << c.name;
  }
  EXPECT_EQ(ReadExif(nullptr, 0).Orientation, 1);
  // An entry count running past the data: the entries that are there count,
  // nothing beyond is read (the sanitizer would tell).
  EXPECT_EQ(Read(hugeCount).Orientation, 6);
}

TEST(Exif, ResolutionInInchesOrCentimetres) {
  const TExifInfo inches = Read(ExifPayload(1, true, 300));
  EXPECT_EQ(inches.ResolutionX, 300);
  EXPECT_EQ(inches.ResolutionY, 300);
  std::string cm = ExifPayload(1, false, 100);
  // ResolutionUnit's value is in the fourth entry: 3 = centimetres.
  cm[6 + 8 + 2 + 3 * 12 + 8] = 3;
  EXPECT_DOUBLE_EQ(Read(cm).ResolutionX, 254);
  std::string none = cm;
  none[6 + 8 + 2 + 3 * 12 + 8] = 1; // no absolute unit
  EXPECT_EQ(Read(none).ResolutionX, 0);
}

TEST(Exif, TheJpegHeaderCarriesOrientationAndDensity) {
  TempDir dir;
  const std::string plain = MakeJpeg(24, 16);
  const struct {
    const char* name;
    std::string jpeg;
    int orientation;
    double dpi;
  } cases[] = {
      // libjpeg writes a JFIF segment with an aspect ratio only (unit 0).
      {"no EXIF", plain, 1, 0},
      {"EXIF orientation 8 with 300 dpi", WithApp1(plain, ExifPayload(8, true, 300)), 8, 300},
      {"an XMP segment before the EXIF one",
       WithApp1(WithApp1(plain, ExifPayload(3)), std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)), 3, 0},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "p.jpg", c.jpeg);
    TJPEGImage picture;
    ASSERT_TRUE(picture.LoadHeaderFromFile(dir / "p.jpg")) << c.name;
    EXPECT_EQ(picture.Orientation(), c.orientation) << c.name;
    EXPECT_EQ(picture.ResolutionX(), c.dpi) << c.name;
    TJPEGImage inMemory;
    inMemory.LoadFromBytes(std::string(c.jpeg));
    EXPECT_EQ(inMemory.Orientation(), c.orientation) << c.name;
  }
  // A JFIF density in dots per centimetre.
  std::string jfif = plain;
  const std::size_t at = jfif.find("JFIF");
  ASSERT_NE(at, std::string::npos);
  jfif[at + 7] = 2;                      // units
  jfif[at + 8] = 0, jfif[at + 9] = 40;   // X density
  jfif[at + 10] = 0, jfif[at + 11] = 40; // Y density
  TJPEGImage dense;
  dense.LoadFromBytes(WithApp1(jfif, ExifPayload(1, false, 72)));
  EXPECT_DOUBLE_EQ(dense.ResolutionX(), 101.6);
}
