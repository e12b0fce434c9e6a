// Mistaken calls through the API and outputs that fail part way: each ends in
// the engine's message, with the document either still usable or idle, and
// never with a broken file or a temporary file left behind.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

#include "pdf/PDF.h"
#include "pdf/pdfAnnotations.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/Stream.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// qpdf's verdict on a finished file; empty when it is sound.
std::string CheckFile(const std::string& pdf) {
  if (!HaveProgram("qpdf")) return "";
  const RunResult r = velmora::test::Run("qpdf --check " + Quote(pdf));
  return r.ExitCode == 0 ? "" : r.Out + r.Err;
}

// Fails every write once `limit` bytes have been written (a full disk, a
// broken pipe); the bytes before the limit arrive.
class FailingStream : public TStream {
public:
  explicit FailingStream(std::size_t limit) : FLimit(limit) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t room = FLimit - std::min(FLimit, FData.size());
    FData.append(static_cast<const char*>(buffer), std::min(count, room));
    if (count > room) throw Exception("no space left on the device");
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(FData.size()); }
  std::string FData;

private:
  std::size_t FLimit;
};

// A small document that touches every writer: two pages, a JPEG file passed
// through, a bitmap, drawing, a link, a chained action and an outline.
void SmallDocument(TPDFDocument& doc, const std::string& picture) {
  doc.CurrentPage()->ShowImage(doc.AddImageFromFile(picture, icDCT), 10, 10, 100, 100, 0);
  doc.CurrentPage()->AddURLLink(0, 0, 50, 50, "https://example.org/a");
  TPDFURLAction* action = doc.AddURLAction("https://example.org/b");
  action->SetNext(std::make_unique<TPDFURLAction>("https://example.org/c"));
  doc.Outlines().Add(nullptr, "First", action);
  doc.NewPage();
  TBitmap bitmap(9, 7, pf24bit);
  bitmap.Fill(RGBColor(10, 20, 30));
  doc.CurrentPage()->ShowImage(doc.AddImageFromGraphic(bitmap, icFlate), 0, 0, 90, 70, 15);
  doc.CurrentPage()->Ellipse(10, 10, 200, 100);
  doc.CurrentPage()->Stroke();
}

} // namespace

// Each mistaken call through the API: the engine's message, and afterwards
// the document either goes on to a sound file or is idle with nothing left
// on disk.
TEST(DocumentMisuse, EachCallEndsInTheEnginesMessage) {
  TempDir dir;
  const std::string picture = dir / "picture.jpg";
  TMemoryStream memory;
  TPDFDocument other;
  other.SetOutputStream(&memory);
  other.BeginDoc();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const struct {
    const char* name;
    bool begin;   // the call comes during generation
    bool onePass;
    std::function<void(TPDFDocument&)> call;
    const char* message;
    bool generatingAfter;
  } cases[] = {
      {"output stream changed while generating", true, false, [&](TPDFDocument& d) { d.SetOutputStream(&memory); },
       "Generation PDF file in progress", true},
      {"shared follow-up let go by its first holder", true, false,
       [](TPDFDocument& d) {
         TPDFURLAction* first = d.AddURLAction("https://example.org/first");
         TPDFURLAction* shared = first->SetNext(std::make_unique<TPDFURLAction>("https://example.org/shared"));
         d.AddURLAction("https://example.org/second")->SetNext(shared);
         first->SetNext(nullptr); // must not free the follow-up the second still names
       },
       "", true},
      {"follow-up held by an action outside the document", true, false,
       [](TPDFDocument& d) {
         auto loose = std::make_unique<TPDFURLAction>("https://example.org/loose");
         TPDFURLAction* held = loose->SetNext(std::make_unique<TPDFURLAction>("https://example.org/held"));
         d.AddURLAction("https://example.org/kept")->SetNext(held);
       },
       "Action is not owned by the document", true},
      {"follow-up from another document", true, false,
       [&](TPDFDocument& d) { d.AddURLAction("https://example.org/x")->SetNext(other.AddURLAction("https://o.org")); },
       "Action is not owned by the document", true},
      {"mask index -2", true, false,
       [](TPDFDocument& d) { d.AddImageFromGraphic(*std::make_unique<TBitmap>(4, 4, pf24bit), icFlate, -2); },
       "Out of range", true},
      {"thumbnail index beyond the images", true, false, [](TPDFDocument& d) { d.CurrentPage()->SetThumbnailIndex(0); },
       "Out of range", true},
      {"thumbnail index -5", true, false, [](TPDFDocument& d) { d.CurrentPage()->SetThumbnailIndex(-5); },
       "Out of range", true},
      {"form index beyond the form pages", true, false, [](TPDFDocument& d) { d.CurrentPage()->SetFormIndex(3); },
       "Out of range", true},
      {"0 x 0 bitmap", true, false, [](TPDFDocument& d) { d.AddImageFromGraphic(*std::make_unique<TBitmap>(), icFlate); },
       "Image is empty", true},
      {"NaN coordinate", true, false, [&](TPDFDocument& d) { d.CurrentPage()->MoveTo(nan, 5); }, "Out of range", true},
      {"image placed at infinity", true, false,
       [&](TPDFDocument& d) {
         TBitmap bitmap(2, 2, pf24bit);
         d.CurrentPage()->ShowImage(d.AddImageFromGraphic(bitmap, icFlate), inf, 0, 10, 10, 0);
       },
       "Out of range", true},
      {"sweep of 1e30 degrees", true, false,
       [](TPDFDocument& d) { d.CurrentPage()->ArcByAngles(0, 0, 100, 100, 0, 1e30L); }, "", true},
      {"resolution 0", false, false, [](TPDFDocument& d) { d.SetResolution(0); }, "Out of range", false},
      {"destination before BeginDoc", false, false, [](TPDFDocument& d) { d.AddNamedDestination("a", 0, 0); },
       "Generation PDF file not activated", false},
      {"script before BeginDoc", false, false, [](TPDFDocument& d) { d.AddJSFunction("f", "", "return 1;"); },
       "Generation PDF file not activated", false},
      {"embedded file before BeginDoc", false, false,
       [&](TPDFDocument& d) { d.AddEmbeddedFile("p", picture); }, "Generation PDF file not activated", false},
      {"writing while idle", false, false, [](TPDFDocument& d) { d.WriteLine("1 0 obj"); },
       "Generation PDF file not activated", false},
      {"the output while idle", false, false, [](TPDFDocument& d) { d.Output(); },
       "Generation PDF file not activated", false},
      // A picture that changes before its page is written in one-pass mode:
      // the page is half in the file, so the whole document is given up.
      {"failed page write in one-pass mode", true, true,
       [&](TPDFDocument& d) {
         d.CurrentPage()->ShowImage(d.AddImageFromFile(picture, icDCT), 0, 0, 10, 10, 0);
         WriteFile(picture, MakeJpeg(40, 40));
         d.NewPage();
       },
       "the file changed while the document was written", false},
  };
  for (const auto& c : cases) {
    WriteFile(picture, MakeJpeg(20, 20));
    const std::string pdf = dir / "out.pdf";
    TPDFDocument doc;
    doc.SetFileName(pdf);
    doc.SetOnePass(c.onePass);
    if (c.begin) doc.BeginDoc();
    const std::string message = Message([&] { c.call(doc); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    if (*c.message == '\0') {
      EXPECT_EQ(message, "") << c.name;
    }
    EXPECT_EQ(doc.Generating(), c.generatingAfter) << c.name;
    if (doc.Generating()) {
      doc.CurrentPage()->LineTo(10, 10);
      doc.CurrentPage()->Stroke();
      EXPECT_EQ(Message([&] { doc.EndDoc(); }), "") << c.name;
      EXPECT_EQ(CheckFile(pdf), "") << c.name;
      std::remove(pdf.c_str());
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"picture.jpg"}) << c.name;
  }
  other.Abort();
}

// A caller's stream that fails after N bytes, for every N: the document is
// idle after the failure and writes a whole file the next time.
TEST(DocumentFailure, CallerStreamFailingAfterAnyByte) {
  TempDir dir;
  const std::string picture = dir / "picture.jpg";
  WriteFile(picture, MakeJpeg(8, 8));
  TPDFDocument doc;
  TMemoryStream whole;
  doc.SetOutputStream(&whole);
  doc.BeginDoc();
  SmallDocument(doc, picture);
  doc.EndDoc();
  const std::size_t size = whole.Data().size();
  for (std::size_t limit = 0; limit < size; ++limit) {
    FailingStream out(limit);
    doc.SetOutputStream(&out);
    doc.BeginDoc();
    SmallDocument(doc, picture);
    EXPECT_EQ(Message([&] { doc.EndDoc(); }), "no space left on the device") << limit;
    ASSERT_FALSE(doc.Generating()) << limit;
  }
  FailingStream out(size);
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  SmallDocument(doc, picture);
  doc.EndDoc();
  EXPECT_EQ(out.FData.size(), size);
}

// The file itself failing after N bytes (a full disk, as the file size limit
// makes it), for every N over a small document written in one pass: the
// failure surfaces from NewPage or EndDoc naming the output, the document is
// idle, and neither the file nor its temporary twin is left behind.
TEST(DocumentFailure, FileFailingAfterAnyByteLeavesNoFile) {
  TempDir dir;
  const std::string picture = dir / "picture.jpg";
  WriteFile(picture, MakeJpeg(8, 8));
  const std::string pdf = dir / "out.pdf";
  TPDFDocument doc;
  doc.SetFileName(pdf);
  doc.SetOnePass(true);
  doc.SetCompression(ctFlate);
  const auto generate = [&] {
    return Message([&] {
      doc.BeginDoc();
      SmallDocument(doc, picture);
      doc.EndDoc();
    });
  };
  ASSERT_EQ(generate(), "");
  const std::size_t size = ReadFile(pdf).size();
  std::remove(pdf.c_str());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t limit = 0; limit < size; ++limit) {
    // Only the soft limit moves, so that it can be raised again.
    rlimit cap = saved;
    cap.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
    const std::string message = generate();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(message, pdf + ": cannot write: File too large") << "limit " << limit;
    ASSERT_FALSE(doc.Generating()) << "limit " << limit;
    ASSERT_EQ(ListDir(dir.Path()), std::vector<std::string>{"picture.jpg"}) << "limit " << limit;
  }
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(generate(), "");
  EXPECT_EQ(CheckFile(pdf), "");
}

// Pictures read into memory leave their buffer to the next one; once the
// document is finished nothing keeps the largest picture alive.
TEST(DocumentMemory, TheSpareBufferGoesWithTheDocument) {
  TempDir dir;
  const std::string picture = dir / "big.jpg";
  WriteFile(picture, MakeJpeg(1500, 1000) + std::string(2 << 20, '\0'));
  for (bool endNormally : {true, false}) {
    TPDFDocument doc;
    TMemoryStream out;
    doc.SetOutputStream(&out);
    doc.SetProtectionEnabled(true); // the picture is read into memory then
    doc.BeginDoc();
    doc.CurrentPage()->ShowImage(doc.AddImageFromFile(picture, icDCT), 0, 0, 100, 100, 0);
    doc.NewPage();
    doc.CurrentPage()->ShowImage(doc.AddImageFromFile(picture, icDCT), 0, 0, 100, 100, 0);
    if (endNormally)
      doc.EndDoc();
    else
      doc.Abort();
    EXPECT_LT(SpareBufferCapacity(), 4096u) << endNormally;
  }
}
