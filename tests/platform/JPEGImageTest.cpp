#include "platform/JPEGImage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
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

namespace {
const char* const kTruncated = "invalid JPEG data: the file is truncated (it ends before the end-of-image marker)";

// The outcome of loading the same bytes from memory and from a file.
std::string FileLoadError(const std::string& path) {
  TJPEGImage picture;
  try {
    picture.LoadHeaderFromFile(path);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(loaded)";
}
} // namespace

// A picture that stops before its end marker is refused; whatever follows the
// marker (a motion photo's video) is legal and kept; stray bytes between
// segments are skipped as decoders skip them.
TEST(JPEGImage, TruncatedDataIsRefusedTrailersAreKept) {
  TempDir dir;
  const std::string photo = MakeJpeg(1200, 900);
  const std::string progressive = MakeJpeg(600, 400, JpegKind::Progressive);
  // An end marker inside a comment must not pass for the end of the picture.
  const std::string withMarkerInComment = InsertSegment(photo, 0xFE, std::string("\xFF\xD9 inside a comment", 20));
  std::string trailer = "\0\0\0\x18" "ftypmp42";
  for (int i = 0; i < 20000; ++i) trailer += static_cast<char>((i * 131) & 0xFF); // holds FF D8 and FF D9 too
  std::string garbage = photo;
  garbage.insert(photo.find("\xFF\xDB"), "\x12\x34\x56 stray bytes");
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"first half of a photo", photo.substr(0, photo.size() / 2), kTruncated},
      {"all but the end marker", photo.substr(0, photo.size() - 2), kTruncated},
      {"half a progressive picture", progressive.substr(0, progressive.size() / 2), kTruncated},
      {"end marker only in a comment", withMarkerInComment.substr(0, withMarkerInComment.size() - 500), kTruncated},
      {"motion photo trailer", photo + trailer, "(loaded)"},
      {"zero padding after the end", photo + std::string(4096, '\0'), "(loaded)"},
      {"bytes between segments", garbage, "(loaded)"},
      {"whole", photo, "(loaded)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadError(c.bytes), c.message) << c.name;
    WriteFile(dir / "p.jpg", c.bytes);
    EXPECT_EQ(FileLoadError(dir / "p.jpg"), c.message) << c.name;
  }
  // A trailer passes through whole, from memory and from the file.
  TJPEGImage memory;
  memory.LoadFromBytes(photo + trailer);
  EXPECT_EQ(memory.Bytes(), photo + trailer);
  WriteFile(dir / "motion.jpg", photo + trailer);
  TJPEGImage file;
  ASSERT_TRUE(file.LoadHeaderFromFile(dir / "motion.jpg"));
  TMemoryStream saved;
  file.SaveToStream(saved);
  EXPECT_EQ(saved.Data(), photo + trailer);
}

// The encoder's output buffer grows past its first block while a large
// marker is copied; the damaged scan then fails the coding. The buffer was
// freed twice on that path.
TEST(JPEGImage, DamagedArithmeticDataWithALargeMarkerFailsCleanly) {
  const std::string damaged = DamagedArithmeticJpeg();
  EXPECT_EQ(LoadError(damaged), "invalid JPEG data: DCT coefficient out of range");
  TempDir dir;
  WriteFile(dir / "d.jpg", damaged);
  EXPECT_EQ(FileLoadError(dir / "d.jpg"), "invalid JPEG data: DCT coefficient out of range");
}

// Tiny files that declare huge pictures are refused before libjpeg allocates
// its whole-image buffers: the process stays small.
TEST(JPEGImage, OversizedPicturesAreRefusedBeforeDecoding) {
  const auto maxRss = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long>(usage.ru_maxrss) / 1024; // MB
  };
  const long before = maxRss();
  const struct {
    const char* name;
    std::string bytes;
    const char* message; // at load; empty: loads
  } cases[] = {
      {"arithmetic 20000 x 20000", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Arithmetic), 20000, 20000),
       "picture too large: 20000 x 20000 pixels need 1145 MB to decode (at most 1024 MB)"},
      {"arithmetic 65500 x 65500", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Arithmetic), 65500, 65500),
       "picture too large: 65500 x 65500 pixels need 12277 MB to decode (at most 1024 MB)"},
      {"progressive 65500 x 65500", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Progressive), 65500, 65500),
       "picture too large: 65500 x 65500 pixels need 12277 MB to decode (at most 1024 MB)"},
      // Its coefficients fit, but not beside the bitmap it decodes into.
      {"progressive 16000 x 16000", WithDeclaredSize(MakeJpeg(8, 8, JpegKind::Progressive), 16000, 16000), ""},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.bytes.size(), 1024u) << c.name;
    TJPEGImage picture;
    try {
      picture.LoadFromBytes(std::string(c.bytes));
      EXPECT_STREQ(c.message, "") << c.name;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), std::string(c.message)) << c.name;
      continue;
    }
    TBitmap bitmap;
    try {
      picture.DecodeToBitmap(bitmap);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), std::string("picture too large: 16000 x 16000 pixels need 1465 MB to decode (at most 1024 MB)"));
    }
  }
  EXPECT_LT(maxRss() - before, 64) << "MB more at the peak";
}
