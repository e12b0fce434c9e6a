#pragma once
// For the player's tests: metafiles built record by record, and a page to
// play them onto.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/page/pdfPage.h"
#include "platform/Metafile.h"
#include "platform/Stream.h"

namespace velmora::test {

using Lines = std::vector<std::string>;

// Metafile bytes built around the canvas's header (bounds 0,0 - 1000,1000);
// Self is the test's builder, which adds its own kinds of record.
template <class Self> class TEmfBuilder {
public:
  explicit TEmfBuilder(uint32_t handles = 16) { FMetafile.UseHandle(handles - 1); }
  TEMFWriter& W() { return FMetafile.Writer(); }
  // A record of 32-bit words.
  Self& Rec(uint32_t type, std::initializer_list<uint32_t> words = {}) {
    TEMFWriter& w = W();
    w.Begin(type);
    for (uint32_t v : words) w.U32(v);
    w.End();
    return static_cast<Self&>(*this);
  }
  std::string Bytes() {
    FMetafile.AddBounds(0, 0, 1000, 1000);
    FMetafile.SetWidth(1000);
    FMetafile.SetHeight(1000);
    return FMetafile.Bytes();
  }

protected:
  TMetafile FMetafile;
};

// A generating document whose current page the metafiles are played onto
// (96 dpi pixels onto a 72 dpi page: 0.75 points per pixel, y from the top of
// the 842-point page).
class TPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    doc.SetOutputStream(&out);
    doc.BeginDoc();
  }
  void TearDown() override {
    if (doc.Generating()) doc.Abort();
  }
  // Every line the play adds.
  Lines PlayAll(const std::string& bytes, int* skipped = nullptr) {
    TPDFPage& page = *doc.CurrentPage();
    const std::size_t before = page.Content().size();
    TEMWParser parser(&page);
    parser.LoadFromBytes(bytes);
    parser.Execute();
    if (skipped) *skipped = parser.SkippedCount();
    return Lines(page.Content().begin() + static_cast<std::ptrdiff_t>(before), page.Content().end());
  }
  // The lines without the play's own opening "q", "1 J", "1 j" and closing "Q".
  static Lines Inner(const Lines& lines) {
    if (lines.size() < 4) return {};
    return Lines(lines.begin() + 3, lines.end() - 1);
  }
  static bool EndsWith(const std::string& line, const std::string& suffix) {
    return line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  TPDFDocument doc;
  TMemoryStream out;
};

} // namespace velmora::test
