// The bitmap records of the metafile player, and bitmaps drawn on a page's
// canvas: record bytes, the operator lines and image objects they give, and
// rendered pages where the pixels matter.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/page/pdfImages.h"
#include "pdf/page/pdfPage.h"
#include "platform/JPEGImage.h"
#include "platform/Metafile.h"
#include "support/EmfTestSupport.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

enum : uint32_t {
  CREATEBRUSHINDIRECT = 39,
  SELECTOBJECT = 37,
  BITBLT = 76,
  STRETCHBLT = 77,
  MASKBLT = 78,
  SETDIBITSTODEVICE = 80,
  STRETCHDIBITS = 81,
  ALPHABLEND = 114,
  TRANSPARENTBLT = 116,
};

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A DIB: BITMAPINFO and bits.
struct Dib {
  std::string Info, Bits;
};

// A bottom-up DIB of the bitmap, as the canvas writes it.
Dib FromBitmap(const TBitmap& bitmap) {
  const std::string file = bitmap.SaveToBytes();
  const std::size_t offBits = static_cast<uint8_t>(file[10]) | (static_cast<uint8_t>(file[11]) << 8);
  return {file.substr(14, offBits - 14), file.substr(offBits)};
}

TBitmap Checker(int width, int height, TPixelFormat format, TColor a, TColor b) {
  TBitmap bmp(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bmp.SetPixel(x, y, (x + y) % 2 ? b : a);
  return bmp;
}

// Metafile bytes built record by record around the canvas's header.
class Emf : public TEmfBuilder<Emf> {
public:
  Emf& Brush(TColor color) {
    return Rec(CREATEBRUSHINDIRECT, {1, 0, color, 0}).Rec(SELECTOBJECT, {1});
  }
  // BITBLT-like records: the fixed part, then the DIB (or none). extra: the
  // words after cbBitsSrc (cxSrc, cySrc, or the mask fields).
  Emf& Blt(uint32_t type, int x, int y, int cx, int cy, uint32_t rop, int sx, int sy, const Dib* dib,
           std::vector<uint32_t> extra = {}, const Dib* mask = nullptr) {
    TEMFWriter& w = W();
    w.Begin(type);
    w.Rect(x, y, x + cx - 1, y + cy - 1);
    for (int v : {x, y, cx, cy}) w.I32(v);
    w.U32(rop);
    w.I32(sx);
    w.I32(sy);
    for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) w.F32(f);
    w.U32(0xFFFFFF); // crBkColorSrc
    w.U32(0);        // iUsageSrc
    const uint32_t fixed = 100 + 4 * static_cast<uint32_t>(extra.size());
    const uint32_t infoSize = dib ? static_cast<uint32_t>(dib->Info.size()) : 0;
    const uint32_t bitsSize = dib ? static_cast<uint32_t>(dib->Bits.size()) : 0;
    w.U32(dib ? fixed : 0);
    w.U32(infoSize);
    w.U32(dib ? fixed + infoSize : 0);
    w.U32(bitsSize);
    const uint32_t maskAt = fixed + infoSize + bitsSize;
    for (std::size_t i = 0; i < extra.size(); ++i) {
      uint32_t v = extra[i];
      // MASKBLT: offsets of the mask DIB follow the source's bytes.
      if (mask && i == 3) v = maskAt;
      if (mask && i == 4) v = static_cast<uint32_t>(mask->Info.size());
      if (mask && i == 5) v = maskAt + static_cast<uint32_t>(mask->Info.size());
      if (mask && i == 6) v = static_cast<uint32_t>(mask->Bits.size());
      w.U32(v);
    }
    if (dib) w.Data() += dib->Info + dib->Bits;
    if (mask) w.Data() += mask->Info + mask->Bits;
    w.End();
    return *this;
  }
  // STRETCHDIBITS with the bounds given.
  Emf& StretchDIBits(int x, int y, int cx, int cy, int sx, int sy, int sw, int sh, uint32_t rop, const Dib& dib,
                     std::array<int32_t, 4> bounds) {
    TEMFWriter& w = W();
    w.Begin(STRETCHDIBITS);
    w.Rect(bounds[0], bounds[1], bounds[2], bounds[3]);
    for (int v : {x, y, sx, sy, sw, sh}) w.I32(v);
    w.U32(80);
    w.U32(static_cast<uint32_t>(dib.Info.size()));
    w.U32(80 + static_cast<uint32_t>(dib.Info.size()));
    w.U32(static_cast<uint32_t>(dib.Bits.size()));
    w.U32(0);
    w.U32(rop);
    w.I32(cx);
    w.I32(cy);
    w.Data() += dib.Info + dib.Bits;
    w.End();
    return *this;
  }
};

class BitmapRecords : public TPlayerTest {
protected:
  Lines Play(const std::string& bytes, int* skipped = nullptr) {
    const Lines lines = PlayAll(bytes, skipped);
    EXPECT_GE(lines.size(), 4u);
    return Inner(lines);
  }
  int Images() { return doc.Images().Count(); }
  TPDFImage& Image(int i) { return *doc.Images().Items(i); }
  // The finished file (the document ends here).
  std::string Finish() {
    doc.EndDoc();
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  }
};

} // namespace

TEST_F(BitmapRecords, ImagesByPixelFormatAndPlacementOnTheDestination) {
  // 96 dpi pixels onto points: x 0.75, y 842 - 0.75 y.
  const Dib mono = FromBitmap(Checker(8, 4, pf1bit, clBlack, clWhite));
  const Dib colour = FromBitmap(Checker(8, 4, pf24bit, 0x0000FF, 0x00FF00));
  const Lines placed{"q", "1 0 0 1 3 791 cm", "24 0 0 45 0 0 cm", "/Im0 Do", "Q"};
  // BITBLT does not stretch: the 8 x 4 pixels of the source.
  const Lines unstretched{"q", "1 0 0 1 3 833 cm", "6 0 0 3 0 0 cm", "/Im0 Do", "Q"};
  struct Case {
    const char* name;
    bool jpeg;
    std::function<void(Emf&)> record;
    ImageCompression compression;
    Lines lines;
  } cases[] = {
      {"1-bit BITBLT: CCITT Group 4", false,
       [&](Emf& e) { e.Blt(BITBLT, 4, 8, 8, 4, SRCCOPY, 0, 0, &mono); }, icCCITTGroup4, unstretched},
      {"24-bit BITBLT: Flate", false, [&](Emf& e) { e.Blt(BITBLT, 4, 8, 8, 4, SRCCOPY, 0, 0, &colour); }, icFlate,
       unstretched},
      {"24-bit BITBLT with EMFImageAsJpeg: DCT", true,
       [&](Emf& e) { e.Blt(BITBLT, 4, 8, 8, 4, SRCCOPY, 0, 0, &colour); }, icDCT, unstretched},
      {"BITBLT onto a larger destination: only the source's pixels", false,
       [&](Emf& e) { e.Blt(BITBLT, 4, 8, 32, 60, SRCCOPY, 0, 0, &colour); }, icFlate, unstretched},
      {"STRETCHBLT onto a mirrored destination", false,
       [&](Emf& e) { e.Blt(STRETCHBLT, 36, 8, -32, 60, SRCCOPY, 0, 0, &colour, {8, 4}); }, icFlate,
       {"q", "1 0 0 1 27 791 cm", "-24 0 0 45 0 0 cm", "/Im0 Do", "Q"}},
      {"STRETCHDIBITS", false,
       [&](Emf& e) { e.StretchDIBits(4, 8, 32, 60, 0, 0, 8, 4, SRCCOPY, colour, {4, 8, 35, 67}); }, icFlate,
       placed},
      {"STRETCHDIBITS whose bounds are inverted still draws its destination", false,
       [&](Emf& e) { e.StretchDIBits(4, 8, 32, 60, 0, 0, 8, 4, SRCCOPY, colour, {0, 0, -1, -1}); }, icFlate,
       placed},
      {"STRETCHDIBITS of half the source: half the destination per half", false,
       [&](Emf& e) { e.StretchDIBits(4, 8, 32, 60, 4, 0, 4, 4, SRCCOPY, colour, {4, 8, 35, 67}); }, icFlate,
       placed},
      {"ALPHABLEND with constant alpha", false,
       [&](Emf& e) { e.Blt(ALPHABLEND, 4, 8, 32, 60, BlendFunction(128, 0), 0, 0, &colour, {8, 4}); }, icFlate,
       placed},
  };
  for (const Case& c : cases) {
    doc.SetEMFImageAsJpeg(c.jpeg);
    const int before = Images();
    Emf emf;
    c.record(emf);
    Lines expected = c.lines;
    expected[3] = "/Im" + std::to_string(before) + " Do";
    EXPECT_EQ(Play(emf.Bytes()), expected) << c.name;
    ASSERT_EQ(Images(), before + 1) << c.name;
    TPDFImage& image = Image(before);
    EXPECT_EQ(image.Compression(), c.compression) << c.name;
    EXPECT_EQ(image.MaskIndex(), -1) << c.name;
    doc.NewPage();
    // Each case names its image Im0 in the expected lines; later ones count on.
  }
  // The half-source case: four of eight columns.
  EXPECT_EQ(Image(7).Width(), 4);
  EXPECT_EQ(Image(7).Height(), 4);
}

TEST_F(BitmapRecords, RecordsWithoutABitmapPaintWhatTheOperationGives) {
  struct Case {
    const char* name;
    uint32_t type, rop;
    Lines lines;
  } cases[] = {
      {"PATCOPY: the brush colour", BITBLT, PATCOPY, {"0 0 1 rg", "3 791 24 45 re", "f"}},
      {"WHITENESS: white", BITBLT, WHITENESS, {"1 1 1 rg", "3 791 24 45 re", "f"}},
      {"BLACKNESS: black", BITBLT, BLACKNESS, {"0 0 0 rg", "3 791 24 45 re", "f"}},
      {"STRETCHBLT PATCOPY", STRETCHBLT, PATCOPY, {"0 0 1 rg", "3 791 24 45 re", "f"}},
      {"DSTINVERT: a page cannot invert", BITBLT, DSTINVERT, {}},
      {"the no-operation code", BITBLT, 0x00AA0029, {}},
      {"TRANSPARENTBLT without a bitmap", TRANSPARENTBLT, 0xFFFFFF, {}},
  };
  for (const Case& c : cases) {
    Emf emf;
    emf.Brush(0xFF0000).Blt(c.type, 4, 8, 32, 60, c.rop, 0, 0, nullptr, c.type == BITBLT ? std::vector<uint32_t>{}
                                                                                          : std::vector<uint32_t>{0, 0});
    EXPECT_EQ(Play(emf.Bytes()), c.lines) << c.name;
  }
  EXPECT_EQ(Images(), 0);
}

TEST_F(BitmapRecords, EmptyDestinationsAddNoImage) {
  const Dib colour = FromBitmap(Checker(2, 2, pf24bit, 0x0000FF, 0x00FF00));
  Emf emf;
  emf.StretchDIBits(4, 8, 0, 0, 0, 0, 2, 2, SRCCOPY, colour, {10, 10, 5, 5})
      .Blt(BITBLT, 4, 8, 0, 10, SRCCOPY, 0, 0, &colour)
      .Blt(TRANSPARENTBLT, 4, 8, 10, 0, 0xFFFFFF, 0, 0, &colour, {2, 2})
      .Blt(ALPHABLEND, 4, 8, 10, 10, BlendFunction(255, 0), 0, 0, &colour, {0, 2});
  EXPECT_EQ(Play(emf.Bytes()), Lines{});
  EXPECT_EQ(Images(), 0);
}

TEST_F(BitmapRecords, PixelsThatKeepTheDestinationBecomeAStencilMask) {
  // A 1-bit mask ORed on (white where the picture goes), then the picture
  // ANDed on (white around it): what real files do to draw transparently.
  TBitmap maskBmp(4, 4, pf1bit);
  maskBmp.Fill(clBlack);
  TBitmap picture(4, 4, pf24bit);
  picture.Fill(clWhite);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) {
      maskBmp.SetPixel(x, y, clWhite);
      picture.SetPixel(x, y, 0x0000FF);
    }
  const Dib mask = FromBitmap(maskBmp), pic = FromBitmap(picture);
  // A transparent colour, and the pattern-through-mask code with a blue brush.
  TBitmap keyed = Checker(4, 4, pf24bit, 0x00FF00, 0xFF00FF);
  const Dib key = FromBitmap(keyed);
  Emf emf;
  emf.Brush(0xFF0000)
      .Rec(BITBLT + 0, {}) // an empty record is skipped
      .StretchDIBits(0, 0, 40, 40, 0, 0, 4, 4, SRCPAINT, mask, {0, 0, 39, 39})
      .StretchDIBits(0, 0, 40, 40, 0, 0, 4, 4, SRCAND, pic, {0, 0, 39, 39})
      .Blt(TRANSPARENTBLT, 40, 0, 40, 40, 0xFF00FF, 0, 0, &key, {4, 4})
      .StretchDIBits(80, 0, 40, 40, 0, 0, 4, 4, 0x00E20746, mask, {80, 0, 119, 39});
  Play(emf.Bytes());
  doc.NewPage();
  // Four pictures, each with a mask image.
  ASSERT_EQ(Images(), 8);
  for (int i : {1, 3, 5, 7}) {
    EXPECT_EQ(Image(i).MaskIndex(), i - 1);
    EXPECT_TRUE(Image(i - 1).IsMask());
  }
  // A 1-bit source giving black and white stays 1-bit; colours stay colours.
  EXPECT_EQ(Image(1).Compression(), icCCITTGroup4);
  for (int i : {3, 5, 7}) EXPECT_EQ(Image(i).Compression(), icFlate);

  // MASKBLT: the source where the mask is set, the destination elsewhere.
  TBitmap red(40, 40, pf24bit), window(40, 40, pf1bit);
  red.Fill(0x0000FF);
  window.Fill(clBlack);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) window.SetPixel(x, y, clWhite);
  const Dib redDib = FromBitmap(red), windowDib = FromBitmap(window);
  emf.Blt(MASKBLT, 120, 0, 40, 40, 0xAACC0020, 0, 0, &redDib, {0, 0, 0, 0, 0, 0, 0}, &windowDib);
  Play(emf.Bytes());
  ASSERT_EQ(Images(), 18);
  EXPECT_EQ(Image(17).MaskIndex(), 16);

  // Rendered on a white page.
  if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  TempDir work;
  WriteFile(work / "page.pdf", Finish());
  const Raster r = RenderPage(work / "page.pdf", 1, 96, work.Path());
  ASSERT_GT(r.Width, 0);
  // Rendered at 96 dpi, one raster pixel is one metafile pixel.
  const auto at = [&](int x, int y) { return r.At(x, y); };
  // The mask pair: outside the picture the page shows through, inside it is red.
  EXPECT_EQ(at(5, 5), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(20, 20), (std::array<int, 3>{255, 0, 0}));
  // Transparent colour: magenta cells show the page.
  EXPECT_EQ(at(45, 5), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(55, 5), (std::array<int, 3>{255, 255, 255}));
  // Pattern through mask: the brush where the mask is set.
  EXPECT_EQ(at(100, 20), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(85, 5), (std::array<int, 3>{255, 255, 255}));
  // The second page: the MASKBLT after the first four again.
  const Raster r2 = RenderPage(work / "page.pdf", 2, 96, work.Path());
  ASSERT_GT(r2.Width, 0);
  EXPECT_EQ(r2.At(140, 20), (std::array<int, 3>{255, 0, 0})); // mask set
  EXPECT_EQ(r2.At(125, 5), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(r2.At(155, 35), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(BitmapRecords, SetDIBitsToDeviceSetsTheScanLinesItCarries) {
  // A 2 x 4 bottom-up DIB of which the record carries the two lowest lines.
  std::string info;
  for (uint32_t v : {40u, 2u, 4u}) Put32(info, v);
  Put16(info, 1);
  Put16(info, 24);
  for (int i = 0; i < 6; ++i) Put32(info, 0);
  std::string bits;
  for (int line = 0; line < 2; ++line) {
    for (int x = 0; x < 2; ++x) bits += line == 0 ? std::string("\x00\x00\xFF", 3) : std::string("\xFF\x00\x00", 3);
    bits += std::string(2, '\0');
  }
  Emf emf;
  TEMFWriter& w = emf.W();
  w.Begin(SETDIBITSTODEVICE);
  w.Rect(8, 4, 9, 5);
  for (int v : {8, 4, 0, 0, 2, 2}) w.I32(v);
  w.U32(76);
  w.U32(static_cast<uint32_t>(info.size()));
  w.U32(76 + static_cast<uint32_t>(info.size()));
  w.U32(static_cast<uint32_t>(bits.size()));
  for (uint32_t v : {0u, 0u, 2u}) w.U32(v); // iUsageSrc, iStartScan, cScans
  w.Data() += info + bits;
  w.End();
  EXPECT_EQ(Play(emf.Bytes()), (Lines{"q", "1 0 0 1 6 837.5 cm", "1.5 0 0 1.5 0 0 cm", "/Im0 Do", "Q"}));
  ASSERT_EQ(Images(), 1);
  EXPECT_EQ(Image(0).Width(), 2);
  EXPECT_EQ(Image(0).Height(), 2);
  // The lines' colours: blue above red (scan line 1 is the upper one).
  TBitmap check(2, 4, pf24bit);
  check.SetDIBits(0, 2, info.data(), info.size(), bits.data(), bits.size());
  EXPECT_EQ(check.Pixel(0, 2), 0xFF0000u);
  EXPECT_EQ(check.Pixel(0, 3), 0x0000FFu);
}

TEST_F(BitmapRecords, EmbeddedJpegPassesThroughAndPngIsDecoded) {
  const std::string jpeg = MakeJpeg(16, 8);
  std::string info;
  Put32(info, 40);
  Put32(info, 16);
  Put32(info, 8);
  Put16(info, 1);
  Put16(info, 0);
  Put32(info, 4); // BI_JPEG
  for (int i = 0; i < 5; ++i) Put32(info, i == 0 ? static_cast<uint32_t>(jpeg.size()) : 0);
  Emf emf;
  emf.StretchDIBits(0, 0, 32, 16, 0, 0, 16, 8, SRCCOPY, {info, jpeg}, {0, 0, 31, 15});
  // The same picture through a raster operation is decoded first.
  emf.StretchDIBits(0, 0, 32, 16, 0, 0, 16, 8, SRCAND, {info, jpeg}, {0, 0, 31, 15});
  // Damaged PNG data is a skipped record.
  std::string pngInfo = info;
  pngInfo[16] = 5;
  emf.StretchDIBits(0, 0, 32, 16, 0, 0, 16, 8, SRCCOPY, {pngInfo, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')},
                    {0, 0, 31, 15});
  // A JPEG that declares 5000 x 4000 pixels (above the cap of 16 M) is refused before decoding,
  // copied as it is or not.
  const std::string huge = WithDeclaredSize(jpeg, 5000, 4000);
  emf.StretchDIBits(0, 0, 32, 16, 0, 0, 16, 8, SRCAND, {info, huge}, {0, 0, 31, 15});
  emf.StretchDIBits(0, 0, 32, 16, 0, 0, 16, 8, SRCCOPY, {info, huge}, {0, 0, 31, 15});
  int skipped = 0;
  Play(emf.Bytes(), &skipped);
  EXPECT_EQ(skipped, 3);
  ASSERT_EQ(Images(), 2);
  EXPECT_EQ(Image(0).Compression(), icDCT);
  TMemoryStream& data = const_cast<TMemoryStream&>(Image(0).Data());
  EXPECT_EQ(std::string(static_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size())), jpeg);
  EXPECT_EQ(Image(1).Compression(), icFlate);
}

TEST_F(BitmapRecords, DamagedBitmapsAreSkippedBeforeAnythingIsAllocated) {
  const Dib good = FromBitmap(Checker(8, 4, pf24bit, 0x0000FF, 0x00FF00));
  struct Case {
    const char* name;
    std::function<void(std::string& info, std::string& bits)> damage;
  } cases[] = {
      {"a bitmap a gigabyte wide", [](std::string& info, std::string&) { info[7] = 0x40; }},
      {"height of minus 2^31", [](std::string& info, std::string&) {
         info[8] = info[9] = info[10] = 0;
         info[11] = static_cast<char>(0x80);
       }},
      {"bits that do not cover stride x height", [](std::string&, std::string& bits) { bits.resize(bits.size() - 40); }},
      {"a header longer than the info block", [](std::string& info, std::string&) { info[0] = 124; }},
      {"an unknown compression", [](std::string& info, std::string&) { info[16] = 9; }},
  };
  for (const Case& c : cases) {
    Dib d = good;
    c.damage(d.Info, d.Bits);
    Emf emf;
    emf.Blt(BITBLT, 0, 0, 8, 4, SRCCOPY, 0, 0, &d);
    int skipped = 0;
    Play(emf.Bytes(), &skipped);
    EXPECT_EQ(skipped, 1) << c.name;
  }
  // Offsets past the record: the bitmap fields of a good record moved.
  for (uint32_t field : {84u, 92u}) {
    Emf emf;
    emf.Blt(BITBLT, 0, 0, 8, 4, SRCCOPY, 0, 0, &good);
    std::string bytes = emf.Bytes();
    // The record starts after the canvas's 108-byte header.
    const std::size_t at = 108 + field;
    bytes[at + 2] = 0x7F;
    int skipped = 0;
    Play(bytes, &skipped);
    EXPECT_EQ(skipped, 1) << field;
  }
  EXPECT_EQ(Images(), 0);
}

TEST_F(BitmapRecords, CanvasDrawAndStretchDrawRecordStretchDIBits) {
  TBitmap bmp(2, 1, pf24bit);
  bmp.SetPixel(0, 0, 0x0000FF);
  bmp.SetPixel(1, 0, 0x00FF00);
  TMetafile metafile;
  {
    TMetafileCanvas canvas(metafile, nullptr);
    canvas.Draw(10, 20, bmp);
  }
  const std::string& rec = metafile.Records();
  // Fixed part, BITMAPINFOHEADER, one padded 24-bit row.
  std::string expected;
  for (uint32_t v : {81u, 80u + 40u + 8u, 10u, 20u, 11u, 20u, 10u, 20u, 0u, 0u, 2u, 1u, 80u, 40u, 120u, 8u, 0u,
                     0x00CC0020u, 2u, 1u})
    Put32(expected, v);
  for (uint32_t v : {40u, 2u, 1u}) Put32(expected, v);
  Put16(expected, 1);
  Put16(expected, 24);
  for (uint32_t v : {0u, 8u, 3780u, 3780u, 0u, 0u}) Put32(expected, v);
  expected += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  ASSERT_GE(rec.size(), expected.size());
  EXPECT_EQ(rec.substr(rec.size() - expected.size()), expected);

  // Round trips through the page: Draw at the pixel size, StretchDraw onto a
  // reversed rectangle mirrors.
  struct Case {
    const char* name;
    std::function<void(TMetafileCanvas&)> draw;
    Lines lines;
  } cases[] = {
      {"Draw", [&](TMetafileCanvas& c) { c.Draw(4, 8, bmp); },
       {"q", "1 0 0 1 3 835.25 cm", "1.5 0 0 0.75 0 0 cm", "/Im0 Do", "Q"}},
      {"StretchDraw", [&](TMetafileCanvas& c) { c.StretchDraw({40, 8, 4, 80}, bmp); },
       {"q", "1 0 0 1 30 782 cm", "-27 0 0 54 0 0 cm", "/Im1 Do", "Q"}},
      {"an empty bitmap", [&](TMetafileCanvas& c) { c.Draw(4, 8, TBitmap()); }, {}},
  };
  for (const Case& c : cases) {
    TPDFPage& page = *doc.CurrentPage();
    page.DeleteCanvas();
    page.CreateCanvas();
    c.draw(*page.Canvas());
    page.CloseCanvas();
    const Lines& content = page.Content();
    if (c.lines.empty()) {
      EXPECT_EQ(content.size(), 1u) << c.name; // nothing played: only the page's own "q"
    } else {
      ASSERT_GE(content.size(), 5u) << c.name;
      EXPECT_EQ(Lines(content.begin() + 3, content.end() - 2), c.lines) << c.name;
    }
    doc.NewPage();
  }
  ASSERT_EQ(Images(), 2);
  EXPECT_EQ(Image(0).Width(), 2);
  EXPECT_EQ(Image(0).Compression(), icFlate);

  // The pixels arrive, mirrored: green left, red right.
  if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  TempDir work;
  WriteFile(work / "page.pdf", Finish());
  const Raster r = RenderPage(work / "page.pdf", 2, 96, work.Path());
  ASSERT_GT(r.Width, 0);
  EXPECT_EQ(r.At(10, 40), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(r.At(34, 40), (std::array<int, 3>{255, 0, 0}));
}
