#include "platform/JPEGImage.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {
std::string LoadError(std::string bytes) {
  TJPEGImage picture;
  try {
    picture.LoadFromBytes(std::move(bytes));
  } catch (const Exception& e) {
    return e.what();
  }
  return "(loaded)";
}

// The start of a JPEG up to its first scan: a frame header (SOF1) with the
// given sample precision and component count, and a scan of component 1.
std::string Header(unsigned char precision, unsigned char components) {
  std::string h = "\xFF\xD8\xFF\xC1";
  h += static_cast<char>(0);
  h += static_cast<char>(8 + 3 * components);
  h += static_cast<char>(precision);
  h += std::string("\x00\x08\x00\x08", 4);
  h += static_cast<char>(components);
  for (unsigned char c = 1; c <= components; ++c) h += std::string({static_cast<char>(c), 0x11, 0x00});
  h += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\x00\xFF\xD9", 14);
  return h;
}
} // namespace

TEST(JPEGImage, ReadsTheHeaderAndKeepsTheBytes) {
  const struct {
    JpegKind kind;
    int components;
    TJPEGColorSpace space;
    bool progressive;
  } cases[] = {{JpegKind::Baseline, 3, jcsRGB, false},
               {JpegKind::Grayscale, 1, jcsGray, false},
               {JpegKind::Progressive, 3, jcsRGB, true},
               {JpegKind::CMYK, 4, jcsCMYK, false}};
  for (const auto& c : cases) {
    const std::string bytes = MakeJpeg(33, 17, c.kind);
    TJPEGImage picture;
    picture.LoadFromBytes(std::string(bytes));
    EXPECT_EQ(picture.Width(), 33);
    EXPECT_EQ(picture.Height(), 17);
    EXPECT_EQ(picture.Components(), c.components);
    EXPECT_EQ(picture.ColorSpace(), c.space);
    EXPECT_EQ(picture.Progressive(), c.progressive);
    EXPECT_FALSE(picture.Transcoded());
    EXPECT_EQ(picture.Bytes(), bytes);
  }
  // libjpeg marks CMYK files with Adobe's APP14 marker: their samples are inverted.
  TJPEGImage cmyk;
  cmyk.LoadFromBytes(MakeJpeg(8, 8, JpegKind::CMYK));
  EXPECT_TRUE(cmyk.AdobeMarker());
}

TEST(JPEGImage, ArithmeticCodingIsTranscodedLosslessly) {
  for (JpegKind kind : {JpegKind::Arithmetic}) {
    const std::string bytes = MakeJpeg(50, 30, kind, 10, 120, 240);
    TJPEGImage picture;
    picture.LoadFromBytes(std::string(bytes));
    EXPECT_TRUE(picture.Transcoded());
    EXPECT_NE(picture.Bytes(), bytes);
    // Huffman-coded now: a baseline or extended SOF (C0/C1), no arithmetic SOF (C9..CB).
    const std::string& out = picture.Bytes();
    EXPECT_EQ(out.find("\xFF\xC9"), std::string::npos);
    EXPECT_TRUE(out.find("\xFF\xC0") != std::string::npos || out.find("\xFF\xC1") != std::string::npos);
    int w1, h1, c1, w2, h2, c2;
    const auto before = DecodeJpeg(bytes, w1, h1, c1);
    const auto after = DecodeJpeg(out, w2, h2, c2);
    EXPECT_EQ(std::tie(w1, h1, c1), std::tie(w2, h2, c2));
    EXPECT_EQ(before, after);
  }
}

TEST(JPEGImage, RefusesWhatAReaderCannotShow) {
  const std::string good = MakeJpeg(16, 16);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "empty file"},
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a JPEG file (it is PNG data)"},
      {"text", "hello, world\n", "not a JPEG file (it starts with 68 65 6C 6C)"},
      {"truncated header", good.substr(0, 30), "invalid JPEG data: the file ends inside the header"},
      {"only the start marker", good.substr(0, 2), "invalid JPEG data: the file ends inside the header"},
      {"12-bit", Header(12, 1), "unsupported JPEG: 12-bit samples (only 8-bit JPEG can be shown in PDF)"},
      {"two components", Header(8, 2), "unsupported JPEG: 2 colour components"},
      {"garbage after the start marker", std::string("\xFF\xD8\x12\x34\x56", 5), "invalid JPEG data: "},
  };
  for (const auto& c : cases) {
    const std::string message = LoadError(c.bytes);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
  }
}

TEST(JPEGImage, MissingFileNamesTheFile) {
  TJPEGImage picture;
  try {
    picture.LoadFromFile("no/such/picture.jpg");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), "no/such/picture.jpg");
    EXPECT_EQ(e.Reason(), "cannot open: No such file or directory");
  }
}

TEST(JPEGImage, HeaderFromAFileRefersToTheFile) {
  TempDir dir;
  // A comment segment of 65000 bytes puts the frame header beyond the first read.
  std::string big = MakeJpeg(31, 7);
  std::string comment = "\xFF\xFE";
  comment += static_cast<char>(65002 >> 8);
  comment += static_cast<char>(65002 & 0xFF);
  comment += std::string(65000, 'c');
  big.insert(2, comment);
  const struct {
    const char* name;
    std::string bytes;
    bool refers;
  } cases[] = {{"plain", MakeJpeg(31, 7), true},
               {"long header", big, true},
               {"arithmetic", MakeJpeg(31, 7, JpegKind::Arithmetic), false}};
  for (const auto& c : cases) {
    WriteFile(dir / "p.jpg", c.bytes);
    TJPEGImage picture;
    ASSERT_TRUE(picture.LoadHeaderFromFile(dir / "p.jpg")) << c.name;
    EXPECT_EQ(picture.Width(), 31) << c.name;
    EXPECT_EQ(picture.Height(), 7) << c.name;
    EXPECT_EQ(picture.SourceFile().empty(), !c.refers) << c.name;
    EXPECT_EQ(picture.Bytes().empty(), c.refers) << c.name;
    TMemoryStream saved;
    picture.SaveToStream(saved);
    if (c.refers) EXPECT_EQ(saved.Data(), c.bytes) << c.name;
    else EXPECT_TRUE(picture.Transcoded()) << c.name;
  }
  // The same one-line reasons as for bytes in memory; a bitmap is left alone.
  WriteFile(dir / "cut.jpg", big.substr(0, 65100)); // ends inside the frame tables
  TJPEGImage picture;
  EXPECT_EQ([&] {
    try {
      picture.LoadHeaderFromFile(dir / "cut.jpg");
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  }(), "invalid JPEG data: the file ends inside the header");
  WriteFile(dir / "b.jpg", "BM and the rest of a bitmap");
  EXPECT_FALSE(picture.LoadHeaderFromFile(dir / "b.jpg"));
}
