// Link annotations and actions: the objects as written, registration and
// numbering, and the refusals that must leave the document usable.
#include "pdf/pdfAnnotations.h"

#include "pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class AnnotationsTest : public WriterTest {};

template <typename F>
void ExpectMessage(F f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const TPDFException& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// A new link given only a rectangle and a URL action. Border [0 0 1], flags 0 and colour [1 1 0]
// are what the annotation writes when nothing else is set.
TEST_F(AnnotationsTest, DefaultLinkAsWritten) {
  TPDFDocument doc;
  int number = 0, action = 0;
  // Object numbers are known only inside the generation callback, so they are copied to the
  // captured ints and checked against the finished file.
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    TPDFActionAnnotation* link = TPDFActionAnnotation::Create(d.CurrentPage());
    link->SetRect(10, 20, 110, 70); // A4: 842 points high
    TPDFURLAction* url = d.AddURLAction("https://example.org/(a)");
    link->SetAction(url);
    number = link->AnnotationObjectNumber();
    action = url->ActionObjectNumber();
  });
  // The y values are flipped against the page height: top 20 becomes 842 − 20 = 822 and bottom 70
  // becomes 842 − 70 = 772. The annotation refers to the action as a separate indirect object.
  EXPECT_EQ(ObjectText(pdf, number), "<</Type /Annot\r\n/Subtype /Link\r\n/Border [0 0 1]\r\n/F 0\r\n/C [1 1 0 ]\r\n"
                                     "/Rect [10 772 110 822]\r\n/A " +
                                         std::to_string(action) + " 0 R\r\n>>\r\n");
  // Both parentheses of the URL are escaped with a backslash inside the PDF literal string.
  EXPECT_EQ(ObjectText(pdf, action), "<</S /URI /URI (https://example.org/\\(a\\))\r\n>>\r\n");
  // The page lists it.
  EXPECT_NE(ObjectWith(pdf, "/Type /Page\r\n").find("/Annots [\r\n" + std::to_string(number) + " 0 R\r\n]"),
            std::string::npos);
}

// SetRect takes left, top, right and bottom in document units. Whatever order the corners come in,
// the written /Rect is lower-left x, lower-left y, upper-right x, upper-right y, in points.
TEST_F(AnnotationsTest, RectangleIsNormalisedAndConverted) {
  const struct {
    int resolution;
    int l, t, r, b;
    const char* rect;
  } cases[] = {
      {72, 10, 20, 110, 70, "[10 772 110 822]"},
      {72, 110, 70, 10, 20, "[10 772 110 822]"}, // corners swapped
      {72, 110, 20, 10, 70, "[10 772 110 822]"},
      {144, 21, 40, 223, 143, "[10 770 112 822]"}, // 10.5 -> 10, 111.5 -> 112, 770.5 -> 770: halves to even
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    // At 144 units per inch every value is halved. For example, right 223 gives 111.5 and rounds
    // to 112, and bottom 143 gives 71.5, so 842 − 71.5 = 770.5, which rounds to 770.
    doc.SetResolution(c.resolution);
    const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
      TPDFActionAnnotation::Create(d.CurrentPage())->SetRect(c.l, c.t, c.r, c.b);
    });
    // Each case builds its own document, because the resolution must be set before generation.
    EXPECT_NE(pdf.find(std::string("/Rect ") + c.rect), std::string::npos) << c.l << " " << c.t << " " << c.rect;
  }
}

TEST_F(AnnotationsTest, FlagsColourAndBorder) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFActionAnnotation* link = TPDFActionAnnotation::Create(d.CurrentPage());
    link->SetFlags({afPrint, afNoZoom, afReadOnly});
    link->SetColor(0x00FF0080); // red 0x80, blue 0xFF
    link->SetBorder("[0 0 2 [3]]");
  });
  const std::string text = ObjectWith(pdf, "/Subtype /Link");
  // /F 76 is the flag bits 4 + 8 + 64 for print, no-zoom and read-only. The colour's low byte is
  // red: 0x80 / 255 ≈ 0.502, and blue 0xFF gives 1.
  EXPECT_NE(text.find("/Border [0 0 2 [3]]\r\n/F 76\r\n/C [0.502 0 1 ]\r\n"), std::string::npos) << text;
  // Never given an action: a plain rectangle.
  EXPECT_EQ(text.find("/A "), std::string::npos);
}

TEST_F(AnnotationsTest, UrlLinksReachReaders) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFActionAnnotation* link = d.CurrentPage()->AddURLLink(100, 100, 300, 130, "https://example.org/one");
    // AddURLLink sets an empty border array rather than the [0 0 1] that a bare annotation writes.
    EXPECT_EQ(link->Border(), "[]");
    d.NewPage();
    d.CurrentPage()->AddURLLink(0, 0, 50, 50, "mailto:someone@example.org");
  });
  EXPECT_NE(pdf.find("/Border []\r\n"), std::string::npos);
  // The raw-text check above runs everywhere. The reader checks need both programs: qpdf --check
  // validates the structure, and pdfinfo -url lists each link with its page number.
  if (!HaveProgram("pdfinfo") || !HaveProgram("qpdf")) GTEST_SKIP() << "pdfinfo or qpdf missing";
  const std::string path = Save("links.pdf", pdf);
  MustRun("qpdf --check " + path);
  const std::string urls = MustRun("pdfinfo -url " + path);
  EXPECT_NE(urls.find("   1  Annotation    https://example.org/one"), std::string::npos) << urls;
  EXPECT_NE(urls.find("   2  Annotation    mailto:someone@example.org"), std::string::npos) << urls;
}

TEST_F(AnnotationsTest, ActionRegisteredTwiceIsListedOnceWithItsFirstNumber) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFURLAction* action = d.AddURLAction("https://example.org/shared");
    const int number = action->ActionObjectNumber();
    TPDFActionAnnotation::Create(d.CurrentPage())->SetAction(action);
    TPDFActionAnnotation::Create(d.CurrentPage())->SetAction(action);
    d.Outlines().AddChild(nullptr, "also", action);
    // Registering an action the document already holds adds nothing and keeps the number reserved
    // at creation. Both links and the outline entry refer to that one object.
    d.RegisterAction(action);
    EXPECT_EQ(d.Actions().Count(), 1);
    EXPECT_EQ(action->ActionObjectNumber(), number);
  });
  // The first and last occurrences of the URI coincide, so the action's object is written no more
  // than once.
  EXPECT_EQ(pdf.find("/URI (https://example.org/shared)"), pdf.rfind("/URI (https://example.org/shared)"));
}

TEST_F(AnnotationsTest, ChainedFollowUpsAreNumberedAndWritten) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFURLAction* first = d.AddURLAction("https://example.org/1");
    // The document's list owns every follow-up at once; chains only refer.
    TPDFURLAction* second = first->SetNext(std::make_unique<TPDFURLAction>("https://example.org/2"));
    second->SetNext(std::make_unique<TPDFURLAction>("https://example.org/3"));
    // Count is already 3 right after the SetNext calls, before any link refers to the chain,
    // because adding a follow-up registers it.
    EXPECT_EQ(d.Actions().Count(), 3);
    d.CurrentPage()->AddURLLink(0, 0, 10, 10, "https://example.org/0");
    TPDFActionAnnotation::Create(d.CurrentPage())->SetAction(first);
  });
  const int one = NumberOf(pdf, "/URI (https://example.org/1)");
  const int two = NumberOf(pdf, "/URI (https://example.org/2)");
  const int three = NumberOf(pdf, "/URI (https://example.org/3)");
  // A zero from NumberOf stops the test here, before ObjectText is asked for that object.
  ASSERT_TRUE(one && two && three);
  EXPECT_EQ(ObjectText(pdf, one), "<</S /URI /URI (https://example.org/1)\r\n/Next " + std::to_string(two) +
                                      " 0 R\r\n>>\r\n");
  EXPECT_EQ(Reference(ObjectText(pdf, two), "/Next"), three);
  // The last follow-up in the chain writes no /Next entry.
  EXPECT_EQ(ObjectText(pdf, three).find("/Next"), std::string::npos);
  if (HaveProgram("qpdf")) MustRun("qpdf --check " + Save("chain.pdf", pdf));
}

TEST_F(AnnotationsTest, OpenActionIsRegistered) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    auto action = std::make_unique<TPDFURLAction>("https://example.org/open");
    TPDFURLAction* raw = action.get();
    // The document takes ownership here. raw stays usable because the document keeps the action
    // alive, and SetOpenAction takes that pointer.
    d.RegisterAction(std::move(action));
    d.SetOpenAction(raw);
  });
  // The catalog's /OpenAction must refer to the very object that holds the action's URI.
  EXPECT_EQ(Reference(ObjectWith(pdf, "/Type /Catalog"), "/OpenAction"), NumberOf(pdf, "/URI (https://example.org/open)"));
}

TEST_F(AnnotationsTest, RefusalsKeepTheDocumentUsable) {
  TPDFDocument doc;
  // Registering outside generation: the caller keeps its action.
  auto action = std::make_unique<TPDFURLAction>("https://example.org/later");
  ExpectMessage([&] { doc.RegisterAction(std::move(action)); }, "Generation PDF file not activated");
  // The refused registration left the unique_ptr non-null, so ownership moves only when
  // registration succeeds. The same action is registered again once generation runs.
  ASSERT_NE(action, nullptr);
  ExpectMessage([&] { doc.RegisterAction(action.get()); }, "Generation PDF file not activated");
  ExpectMessage([&] { doc.AddURLAction("https://example.org"); }, "Generation PDF file not activated");
  // A null owner page is refused both before and during generation.
  ExpectMessage([&] { TPDFActionAnnotation::Create(nullptr); }, "Annotation must have TPDFPage as owner");

  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    ExpectMessage([&] { TPDFActionAnnotation::Create(nullptr); }, "Annotation must have TPDFPage as owner");
    ExpectMessage([&] { d.CurrentPage()->AddURLLink(0, 0, 10, 10, ""); }, "URL cannot be empty");
    // The refused AddURLLink leaves no half-made annotation on the page.
    EXPECT_TRUE(d.CurrentPage()->Annotations().empty());
    TPDFURLAction* kept = d.AddURLAction("https://example.org/kept");
    ExpectMessage([&] { kept->SetURL(""); }, "URL cannot be empty");
    // A refused SetURL keeps the previous URL.
    EXPECT_EQ(kept->URL(), "https://example.org/kept");
    // An action the document does not own cannot join it by pointer, nor follow another.
    TPDFURLAction foreign("https://example.org/foreign");
    ExpectMessage([&] { d.RegisterAction(&foreign); }, "Action is not owned by the document");
    ExpectMessage([&] { kept->SetNext(&foreign); }, "Action is not owned by the document");
    // The action refused before generation is accepted now, and its URI reaches the file.
    d.RegisterAction(std::move(action));
    TPDFActionAnnotation::Create(d.CurrentPage())->SetAction(kept);
  });
  EXPECT_NE(pdf.find("/URI (https://example.org/kept)"), std::string::npos);
  EXPECT_NE(pdf.find("/URI (https://example.org/later)"), std::string::npos);
  // Neither refusal wrote the stack-allocated action into the file.
  EXPECT_EQ(pdf.find("foreign"), std::string::npos);
  if (HaveProgram("qpdf")) MustRun("qpdf --check " + Save("usable.pdf", pdf));
}

// In one-pass mode a page is in the file once the next one starts: a link
// added to it then would reserve a number that is never written.
TEST_F(AnnotationsTest, NoLinkOnAPageAlreadyWritten) {
  TPDFDocument doc;
  // In one-pass mode, NewPage below writes the first page to the file.
  doc.SetOnePass(true);
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFPage* first = d.CurrentPage();
    d.NewPage();
    ExpectMessage([&] { first->AddURLLink(0, 0, 10, 10, "https://example.org"); }, "Page already written");
    d.CurrentPage()->AddURLLink(0, 0, 10, 10, "https://example.org/second");
  });
  // qpdf --check would report a reference to an object that was never written.
  if (HaveProgram("qpdf")) MustRun("qpdf --check " + Save("onepass.pdf", pdf));
}

TEST_F(AnnotationsTest, ProtectedUriIsEncryptedKeysStayReadable) {
  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    d.CurrentPage()->AddURLLink(0, 0, 10, 10, "https://example.org/secret");
  });
  // The URI string is encrypted, so the host name never appears, while the dictionary keys stay in
  // clear text.
  EXPECT_EQ(pdf.find("example.org"), std::string::npos);
  EXPECT_NE(pdf.find("/S /URI /URI ("), std::string::npos);
  // pdfinfo opens the file with the empty user password and decrypts the URI back.
  if (!HaveProgram("pdfinfo")) return;
  EXPECT_NE(MustRun("pdfinfo -url " + Save("p.pdf", pdf)).find("https://example.org/secret"), std::string::npos);
}

} // namespace
