// Bitmaps as image XObjects: Flate RGB, DCT re-encoding, the three CCITT
// codes and stencil masks, checked against the specified bytes and against
// renderers nobody here wrote (poppler's pdftoppm, mupdf's mutool draw).
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <zlib.h>

#include "pdf/PDF.h"
#include "pdf/pdfWriterFixture.h"
#include "platform/JPEGImage.h"
#include "support/TestBitmaps.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// zlib's uncompress writes into a buffer 16 bytes larger than expected, so a slightly longer
// result shows as a content difference; output larger than the buffer fails the Z_OK check.
std::string Inflate(const std::string& data, std::size_t expected) {
  std::string out(expected + 16, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
            Z_OK);
  // uncompress leaves the actual decoded length in size.
  out.resize(size);
  return out;
}

// Writes a document into memory; draw adds images and pages.
std::string Generate(const std::function<void(TPDFDocument&)>& draw) {
  TPDFDocument doc;
  return WriterTest::Generate(doc, draw);
}

// One page exactly the size of the image, in points, so that a 72 dpi
// rendering maps each image pixel to one device pixel.
void ShowFullPage(TPDFDocument& doc, int image, int width, int height) {
  // The page's width and height in points equal the image's size in pixels.
  doc.CurrentPage()->SetWidth(width);
  doc.CurrentPage()->SetHeight(height);
  doc.CurrentPage()->ShowImage(image, 0, 0, width, height, 0);
}

// A rendering, read at the centre of each image pixel.
struct Raster {
  // After ReadPnm divides by scale, width and height count image pixels, while pixels still holds
  // the full rendering of (width × scale) by (height × scale) samples.
  int width = 0, height = 0, channels = 0, scale = 1;
  std::string pixels;
  int At(int x, int y, int c = 0) const {
    // At reads the middle device pixel of each scale × scale block, away from edges where
    // neighbouring pixels could blend; with scale 4, image pixel x = 2 reads device column 10.
    const int px = x * scale + scale / 2, py = y * scale + scale / 2;
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>((py * width * scale + px) * channels + c)]);
  }
};

Raster ReadPnm(const std::string& data, int scale) {
  Raster r;
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  // This skips the single whitespace byte after the maximum value, so the binary samples start at
  // tellg.
  in.get();
  // P6 is colour with three samples per pixel; anything else, such as P5 gray, is read as one
  // sample per pixel.
  r.channels = magic == "P6" ? 3 : 1;
  r.pixels = data.substr(static_cast<std::size_t>(in.tellg()));
  // The size is checked before dividing by scale, so it counts every device pixel.
  EXPECT_EQ(r.pixels.size(), static_cast<std::size_t>(r.width * r.height * r.channels)) << magic;
  r.scale = scale;
  r.width /= scale;
  r.height /= scale;
  return r;
}

// Every rendering check runs once with each program, poppler and mupdf.
const char* const kRenderers[] = {"pdftoppm", "mutool"};

// Renders page 1 without anti-aliasing, in gray or RGB. mupdf draws an image
// at one device pixel per image pixel exactly; poppler smooths images unless
// they are enlarged four times or more, so it renders at 288 dpi.
Raster Render(const std::string& pdf, const char* renderer, bool color, const TempDir& dir) {
  const std::string file = dir / "page.pdf";
  WriteFile(file, pdf);
  // pdftoppm with -singlefile and the root "page" writes to the same page.pgm or page.ppm name
  // that mutool gets with -o.
  const std::string out = dir / (color ? "page.ppm" : "page.pgm");
  const bool poppler = std::string(renderer) == "pdftoppm";
  std::string command;
  if (poppler)
    command = "pdftoppm -r 288 -aa no -aaVector no " + std::string(color ? "" : "-gray ") + "-singlefile " +
              Quote(file) + " " + Quote(dir / "page");
  else
    command = "mutool draw -q -r 72 -A 0 -c " + std::string(color ? "rgb" : "gray") + " -o " + Quote(out) + " " +
              Quote(file) + " 1";
  const RunResult r = velmora::test::Run(command);
  EXPECT_EQ(r.ExitCode, 0) << command << "\n" << r.Err;
  return ReadPnm(ReadFile(out), poppler ? 4 : 1);
}

// Count of pixels whose gray value differs from the bitmap's (black 0, white 255).
int GrayMismatches(const Raster& r, const TBitmap& bmp) {
  // A size mismatch returns -1, which never equals the expected 0, so a wrong-size rendering
  // fails.
  if (r.width != bmp.Width() || r.height != bmp.Height()) return -1;
  int bad = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) bad += r.At(x, y) != (bmp.Pixel(x, y) == clBlack ? 0 : 255);
  return bad;
}

// The largest and the mean difference of any channel against expected colours.
struct Difference {
  int max = 0;
  double mean = 0;
};
template <typename Expected>
Difference ColorDifference(const Raster& r, int width, int height, Expected expected) {
  Difference d;
  // On a size or channel mismatch, both max and mean are 999, which fails any of the limits used
  // below.
  if (r.width != width || r.height != height || r.channels != 3) return {999, 999};
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TColor c = expected(x, y);
      const int want[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
      for (int k = 0; k < 3; ++k) {
        const int diff = std::abs(r.At(x, y, k) - want[k]);
        d.max = std::max(d.max, diff);
        sum += diff;
      }
    }
  // The mean runs over every channel of every pixel, for example 96 × 64 × 3 = 18432 values in the
  // colour test.
  d.mean = sum / (width * height * 3);
  return d;
}

// A smooth colour picture with a few hard edges.
TBitmap ColourPicture(int width, int height) {
  TBitmap bmp(width, height, pf24bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bmp.SetPixel(x, y, RGBColor(static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height), 90));
  // A solid blue block starting a quarter of the way in puts hard edges inside the smooth
  // gradient.
  FillRect(bmp, width / 4, height / 4, width / 3, height / 3, RGBColor(20, 60, 200));
  return bmp;
}

class ImagesBitmap : public ::testing::Test {
protected:
  void RequireRenderers() {
    // The test is skipped when any of the three programs is missing.
    for (const char* tool : {"pdftoppm", "mutool", "qpdf"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Each test gets its own temporary directory for the written PDFs and renderings.
  TempDir dir;
};

} // namespace

TEST_F(ImagesBitmap, RedAndBlueDeflateToRGBBytes) {
  TBitmap bmp(2, 1, pf24bit);
  bmp.SetPixel(0, 0, RGBColor(255, 0, 0));
  bmp.SetPixel(1, 0, RGBColor(0, 0, 255));
  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  // Flate keeps the pixels lossless, so inflating the stored data must give back red then blue as
  // 3-byte RGB, 6 bytes for 2 pixels.
  const int im = doc.AddImageFromGraphic(bmp, icFlate);
  const TPDFImage* image = doc.Images().Items(im);
  EXPECT_EQ(Inflate(image->Data().Data(), 6), std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  ShowFullPage(doc, im, 2, 1);
  doc.EndDoc();
  // Entries are matched with the writer's CRLF line ends and in this exact order.
  EXPECT_NE(out.Data().find("/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n/Width 2\r\n/Height 1\r\n"
                            "/Filter /FlateDecode\r\n"),
            std::string::npos);
}

TEST_F(ImagesBitmap, EveryCodeRendersToTheBitmapsPixels) {
  RequireRenderers();
  const struct {
    const char* name;
    TBitmap bitmap;
  } pictures[] = {
      {"text 203 x 97", TextLikeBitmap(203, 97, 21)},
      {"text 2700 x 45", TextLikeBitmap(2700, 45, 22)},
      {"noise 77 x 50", NoisyBitmap(77, 50, 23, 30)},
      {"noise 2650 x 12", NoisyBitmap(2650, 12, 24, 50)},
      {"run ladder 2629 wide, 150 rows", [] {
         TBitmap ladder = RunLadderBitmap(2629, 25);
         ladder.SetSize(2629, 150);
         return ladder;
       }()},
  };
  const struct {
    ImageCompression code;
    // parms is the expected start of the decode parameters; K 0, 1 and -1 select PDF's
    // one-dimensional, mixed and Group 4 CCITT decoding, while Flate has only its filter name.
    const char* parms;
  } codes[] = {{icCCITTGroup3, "/DecodeParms [<</K 0 /Columns "},
               {icCCITTGroup3TwoD, "/DecodeParms [<</K 1 /Columns "},
               {icCCITTGroup4, "/DecodeParms [<</K -1 /Columns "},
               {icFlate, "/Filter /FlateDecode"}};
  for (const auto& p : pictures) {
    const int w = p.bitmap.Width(), h = p.bitmap.Height();
    for (const auto& c : codes) {
      // Each code gets its own copy to add, while the renderings are always compared against
      // p.bitmap.
      TBitmap copy = p.bitmap;
      const std::string pdf =
          Generate([&](TPDFDocument& doc) { ShowFullPage(doc, doc.AddImageFromGraphic(copy, c.code), w, h); });
      const std::string parms = c.code == icFlate ? c.parms
                                                  : c.parms + std::to_string(w) + " /Rows " + std::to_string(h) + ">>]";
      EXPECT_NE(pdf.find(parms), std::string::npos) << p.name << " " << parms;
      // Every code must render with zero differing pixels in both programs.
      for (const char* renderer : kRenderers)
        EXPECT_EQ(GrayMismatches(Render(pdf, renderer, false, dir), p.bitmap), 0)
            << p.name << ", code " << int(c.code) << ", " << renderer;
    }
  }
}

TEST_F(ImagesBitmap, ColourBitmapsRenderExactlyAsFlateAndCloselyAsJPEG) {
  RequireRenderers();
  const TBitmap picture = ColourPicture(96, 64);
  // The picture is added both as 24-bit and in the device pixel format; the rendering is always
  // compared against the 24-bit picture.
  for (TPixelFormat format : {pf24bit, pfDevice}) {
    TBitmap source = picture;
    source.SetPixelFormat(format);
    for (ImageCompression code : {icFlate, icDCT}) {
      const std::string pdf = Generate([&](TPDFDocument& doc) {
        // Quality 90 keeps the DCT error small enough for the mean limit below.
        doc.SetJPEGQuality(90);
        ShowFullPage(doc, doc.AddImageFromGraphic(source, code), 96, 64);
      });
      if (code == icDCT) {
        // Baseline JPEG data of the bitmap, stored as it came from the encoder.
        const auto start = pdf.find("stream\r\n\xFF\xD8");
        ASSERT_NE(start, std::string::npos);
        EXPECT_NE(pdf.find("\xFF\xC0", start), std::string::npos) << "no baseline frame";
      }
      for (const char* renderer : kRenderers) {
        const Difference d = ColorDifference(Render(pdf, renderer, true, dir), 96, 64,
                                             [&](int x, int y) { return picture.Pixel(x, y); });
        if (code == icFlate) {
          // Flate must match exactly on every channel, while DCT only has to keep a mean
          // difference under 3 out of 255.
          EXPECT_EQ(d.max, 0) << renderer;
        } else {
          // Hard colour edges ring; on average the picture must stay close.
          EXPECT_LT(d.mean, 3.0) << renderer;
        }
      }
    }
  }
}

TEST_F(ImagesBitmap, JPEGQualityDecidesTheEncoding) {
  const TBitmap picture = ColourPicture(120, 80);
  std::size_t sizes[2];
  int n = 0;
  // The same picture is encoded at quality 20 and at 95; the sizes are read from the stored image
  // data inside the draw callback.
  for (int quality : {20, 95}) {
    TBitmap source = picture;
    Generate([&](TPDFDocument& doc) {
      doc.SetJPEGQuality(quality);
      const int im = doc.AddImageFromGraphic(source, icDCT);
      sizes[n++] = static_cast<std::size_t>(doc.Images().Items(im)->Data().Data().size());
      // The colour picture must stay colour at either quality.
      EXPECT_FALSE(doc.Images().Items(im)->Gray());
    });
  }
  // The quality 95 data must be more than twice as large as the quality 20 data.
  EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST_F(ImagesBitmap, ReversedPaletteIsDeclaredBlackIs1) {
  RequireRenderers();
  // Index 0 white and index 1 black: set bits are black.
  TBitmap normal = TextLikeBitmap(90, 41, 31);
  // This bitmap has the same pixels as normal but a swapped palette order, so its stored bits
  // differ, as the assertion on the first byte confirms.
  TBitmap reversed(90, 41, pf1bit);
  reversed.SetPalette(clWhite, clBlack);
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 90; ++x) reversed.SetPixel(x, y, normal.Pixel(x, y));
  ASSERT_NE(reversed.ScanLine(0)[0], normal.ScanLine(0)[0]);
  for (ImageCompression code : {icCCITTGroup3, icCCITTGroup3TwoD, icCCITTGroup4}) {
    for (TBitmap* bmp : {&normal, &reversed}) {
      const std::string pdf =
          Generate([&](TPDFDocument& doc) { ShowFullPage(doc, doc.AddImageFromGraphic(*bmp, code), 90, 41); });
      // Only the reversed bitmap may declare BlackIs1, and both must still render as the normal
      // bitmap's pixels.
      const bool declared = pdf.find(" /Rows 41/BlackIs1 true>>]") != std::string::npos;
      EXPECT_EQ(declared, bmp == &reversed) << int(code);
      for (const char* renderer : kRenderers)
        EXPECT_EQ(GrayMismatches(Render(pdf, renderer, false, dir), normal), 0) << int(code) << " " << renderer;
    }
  }
}

TEST_F(ImagesBitmap, MaskedPixelsShowThePageBackground) {
  RequireRenderers();
  const int w = 60, h = 40;
  const TColor key = RGBColor(255, 0, 255);
  // picture is what shows where there is no mask; keyed only decides where the mask lies.
  TBitmap picture = ColourPicture(w, h);
  // Colour-keyed: a window and the bottom-left corner have the key colour.
  TBitmap keyed(w, h, pf24bit);
  keyed.Fill(RGBColor(10, 10, 10));
  FillRect(keyed, 10, 5, 20, 12, key);
  FillRect(keyed, 0, h - 3, 3, 3, key);
  // The same shape as a 1-bit bitmap with a reversed palette (key is black).
  TBitmap mono(w, h, pf1bit);
  // With the reversed palette, the key areas become set bits that mean black.
  mono.SetPalette(clWhite, clBlack);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mono.SetPixel(x, y, keyed.Pixel(x, y) == key ? clBlack : clWhite);

  const struct {
    const char* name;
    TBitmap* source;
    // transparent is either the key colour or -1, which the case names tie to the bottom-left
    // colour; the 3 × 3 key block in that corner makes every case mask the same areas.
    int transparent;
  } cases[] = {
      {"given colour", &keyed, static_cast<int>(key)},
      {"bottom-left colour", &keyed, -1},
      {"1-bit, reversed palette, bottom-left colour", &mono, -1},
  };
  for (const auto& c : cases) {
    const std::string pdf = Generate([&](TPDFDocument& doc) {
      // The arguments ask for no mask, a new mask and the transparent colour; the mask must come
      // out as Group 4 even though Flate was asked for.
      const int mask = doc.AddImageFromGraphic(*c.source, icFlate, -1, true, c.transparent);
      EXPECT_TRUE(doc.Images().Items(mask)->IsMask());
      EXPECT_EQ(doc.Images().Items(mask)->Compression(), icCCITTGroup4);
      // The mask's index is passed in as the picture's mask.
      ShowFullPage(doc, doc.AddImageFromGraphic(picture, icFlate, mask), w, h);
    });
    // The mask is written first and named by the image.
    std::smatch m;
    // The regex captures the object number of the image mask dictionary.
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("(\\d+) 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n"
                                                     "/ColorSpace /DeviceGray\r\n/BitsPerComponent 1\r\n"
                                                     "/Width 60\r\n/Height 40\r\n/ImageMask true\r\n")))
        << c.name;
    const std::string maskNumber = m[1];
    const auto maskAt = pdf.find(maskNumber + " 0 obj\r\n");
    const auto refAt = pdf.find("/Mask " + maskNumber + " 0 R\r\n");
    ASSERT_NE(refAt, std::string::npos) << c.name;
    // The mask object must be written before the /Mask reference that names it.
    EXPECT_LT(maskAt, refAt) << c.name;
    // BlackIs1 must not appear anywhere, even for the reversed-palette source.
    EXPECT_EQ(pdf.find("BlackIs1"), std::string::npos) << c.name;
    for (const char* renderer : kRenderers) {
      const Difference d = ColorDifference(Render(pdf, renderer, true, dir), w, h, [&](int x, int y) {
        // Where the key was, the white page background must show; everywhere else the picture's
        // own colour, exactly.
        return keyed.Pixel(x, y) == key ? clWhite : picture.Pixel(x, y);
      });
      EXPECT_EQ(d.max, 0) << c.name << " " << renderer;
    }
  }
}

TEST_F(ImagesBitmap, RefusedImagesLeaveTheListAndTheDocumentUsable) {
  TBitmap colour = ColourPicture(8, 6);
  TBitmap device = colour;
  device.SetPixelFormat(pfDevice);
  TBitmap mono = TextLikeBitmap(8, 6, 3);
  TJPEGImage jpeg;
  jpeg.LoadFromBytes(MakeJpeg(8, 8));

  const std::string good = colour.SaveToBytes();
  // edited copies the first keep bytes of a good 24-bit file, then writes value little-endian over
  // four bytes at at, stopping at the end of the copy.
  auto edited = [&](std::size_t at, uint32_t value, std::size_t keep = std::string::npos) {
    std::string file = good.substr(0, keep);
    for (int i = 0; i < 4 && at + static_cast<std::size_t>(i) < file.size(); ++i)
      file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return file;
  };
  std::string paletted = TextLikeBitmap(8, 6, 3).SaveToBytes();
  // Offset 46 is the 14-byte file header plus 32 bytes into the info header, the colour count; 2
  // colours are still valid for 1 bit per pixel.
  paletted[14 + 32] = 2; // still two colours: fine
  std::string bigPalette = paletted;
  bigPalette[14 + 32] = 0;
  // A low byte of 0 and a next byte of 1 give 256 colours.
  bigPalette[14 + 33] = 1; // 256 colours declared for 1 bit per pixel
  std::string pastEnd = edited(0, 0x4D42); // 24-bit: an 8-bit header with a palette past the end
  // Byte 28 holds the bits per pixel; the file is then cut 100 bytes after its 54 header bytes, so
  // an 8-bit palette cannot fit.
  pastEnd[28] = 8;
  pastEnd.resize(14 + 40 + 100);

  const struct {
    const char* name;
    std::string file;
    std::string message;
  } files[] = {
      {"truncated pixel array", good.substr(0, good.size() - 30), "invalid bitmap: pixel array truncated"},
      {"negative width", edited(18, static_cast<uint32_t>(-8)), "invalid bitmap: width -8"},
      {"absurd height", edited(22, 100000000), "invalid bitmap: 8 x 100000000 pixels is too large"},
      {"unknown bit count", edited(28, 12), "unsupported bitmap: 12 bits per pixel"},
      {"palette larger than the file", pastEnd,
       "invalid bitmap: the palette of 256 colours runs past the end of the file"},
      {"palette larger than the bit depth", bigPalette, "invalid bitmap: palette of 256 colours for 1 bits per pixel"},
  };

  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  // Index 0 is a mask and index 1 a plain image, so index 2 does not exist yet while the refusals
  // run.
  const int mask = doc.AddImageFromGraphic(colour, icFlate, -1, true, -1);
  const int plain = doc.AddImageFromGraphic(colour, icFlate);
  // refused runs add; on an Exception it checks that the image count is unchanged and returns the
  // message, and it returns "accepted" if nothing was thrown.
  auto refused = [&](auto add) -> std::string {
    const int before = doc.Images().Count();
    try {
      add();
    } catch (const Exception& e) {
      EXPECT_EQ(doc.Images().Count(), before);
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(colour, icFlate, mask, true, -1); }), "Mask Image cannot have mask");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(colour, icFlate, 2); }), "Unknow Mask Image. Out of bound.");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(colour, icFlate, plain); }),
            "Mask Image not marked as \"Mask Image\".");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(jpeg, icFlate, -1, true, -1); }),
            "Create Mask available only for bitmap images");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(jpeg, icCCITTGroup4); }), "CCITT compression work only for bitmap");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(colour, icCCITTGroup3); }),
            "Cannot compress not monochrome image via CCITT");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(device, icCCITTGroup4); }),
            "Cannot compress not monochrome image via CCITT");
  EXPECT_EQ(refused([&] { doc.AddImageFromGraphic(mono, static_cast<ImageCompression>(9)); }), "Not valid image.");
  // The refusal surfaces as a TPDFException.
  EXPECT_THROW(doc.AddImageFromGraphic(jpeg, icCCITTGroup4), TPDFException);
  for (const auto& f : files) {
    // Each broken bitmap is written under a .jpg name, and only the start of the message is
    // compared, so details may follow it.
    const std::string path = dir / "picture.jpg";
    WriteFile(path, f.file);
    const std::string message = refused([&] { doc.AddImageFromFile(path, icDCT); });
    EXPECT_EQ(message.substr(0, f.message.size()), f.message) << f.name << ": " << message;
  }
  WriteFile(dir / "paletted.bmp", paletted);
  // None of the refusals added an image, so the paletted bitmap becomes image 2.
  EXPECT_EQ(doc.AddImageFromFile(dir / "paletted.bmp", icCCITTGroup4), 2);
  // The caller's JPEG picture is copied, not emptied: it can be added again.
  EXPECT_EQ(doc.AddImageFromGraphic(jpeg, icDCT), 3);
  EXPECT_EQ(doc.AddImageFromGraphic(jpeg, icDCT), 4);
  // Image 4 must hold the JPEG's bytes unchanged.
  EXPECT_EQ(doc.Images().Items(4)->Data().Data(), jpeg.Bytes());
  // Images from index 1 on each get a page; the mask at index 0 is never shown directly.
  for (int i = 1; i < doc.Images().Count(); ++i) {
    doc.CurrentPage()->ShowImage(i, 0, 0, 50, 50, 0);
    doc.NewPage();
  }
  doc.EndDoc();
  doc.SetOutputStream(nullptr);
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  WriteFile(dir / "out.pdf", out.Data());
  // qpdf --check must accept the finished document after all the refusals.
  const RunResult r = velmora::test::Run("qpdf --check " + Quote(dir / "out.pdf"));
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
}

TEST_F(ImagesBitmap, BitmapFilesAreReadWhateverTheirName) {
  RequireRenderers();
  const TBitmap picture = ColourPicture(48, 32);
  // This is a BMP file under a .jpg name, so the file's bytes, not its extension, must decide how
  // it is read.
  WriteFile(dir / "scan.jpg", picture.SaveToBytes());
  // A JPEG file as Flate data: its decoded pixels, exactly.
  const std::string jpegBytes = MakeJpeg(40, 30);
  WriteFile(dir / "photo.jpg", jpegBytes);
  int jw, jh, jc;
  // DecodeJpeg gives the reference pixels that the Flate copy of photo.jpg must reproduce exactly.
  const std::vector<uint8_t> decoded = DecodeJpeg(jpegBytes, jw, jh, jc);

  const std::string pdf = Generate([&](TPDFDocument& doc) {
    EXPECT_EQ(doc.AddImageFromFile(dir / "scan.jpg", icFlate), 0);
    // The same file added with icDCT becomes JPEG data, which must start with the start-of-image
    // marker checked below.
    EXPECT_EQ(doc.AddImageFromFile(dir / "scan.jpg", icDCT), 1);
    EXPECT_EQ(doc.AddImageFromFile(dir / "photo.jpg", icFlate), 2);
    EXPECT_EQ(Inflate(doc.Images().Items(2)->Data().Data(), decoded.size()),
              std::string(decoded.begin(), decoded.end()));
    EXPECT_EQ(doc.Images().Items(1)->Data().Data().substr(0, 2), "\xFF\xD8");
    // Page 1 shows the Flate image and page 2 the DCT one; only page 1 is rendered below.
    ShowFullPage(doc, 0, 48, 32);
    doc.NewPage();
    ShowFullPage(doc, 1, 48, 32);
  });
  WriteFile(dir / "two.pdf", pdf);
  const RunResult list = velmora::test::Run("pdfimages -list " + Quote(dir / "two.pdf"));
  // pdfimages must list one 48 × 32 RGB image with 8 bits stored in plain image coding, and one
  // stored as jpeg.
  EXPECT_NE(list.Out.find("image      48    32  rgb     3   8  image"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("image      48    32  rgb     3   8  jpeg"), std::string::npos) << list.Out;
  const Difference flate = ColorDifference(Render(pdf, "pdftoppm", true, dir), 48, 32,
                                           [&](int x, int y) { return picture.Pixel(x, y); });
  // The Flate page must match the picture exactly.
  EXPECT_EQ(flate.max, 0);
}
