/*
 * Tests the PDF document writer end to end: each test configures a TPDFDocument, generates it into
 * a memory stream or a file, and checks the bytes written. Small helpers locate objects by their
 * "N 0 obj" header, cut out stream data and inflate it with zlib, so tests can compare exact
 * object text. The fixture pins the clock so the creation date and trailer ID repeat across runs,
 * and it swaps the shell launcher for a recorder so auto-launch is observable. Other tests cover
 * which setters refuse during generation, how version and key length constrain each other, and
 * what happens to the target file on success, abort and failure.
 */
#include "pdf/PDF.h"

#include <gtest/gtest.h>
#include <regex>
#include <zlib.h>

#include "pdf/pdfMD5.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The milliseconds feed the trailer ID hash but not the written CreationDate, which stops at
// seconds.
const TDateTime kFixedTime = EncodeDateTime(2026, 3, 5, 9, 7, 3, 250);

class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both settings are set through free functions, so they reach beyond this fixture; TearDown
    // sets them back so later tests start clean.
    SetFixedNow(kFixedTime);
    // Launch requests are only recorded in `launched`, so tests can assert what would have been
    // opened without running anything.
    SetShellLauncher([this](const std::string& target) { launched.push_back(target); });
  }
  void TearDown() override {
    SetFixedNow(-1);
    SetShellLauncher({});
  }
  // Writes a document into memory with the given drawing between BeginDoc and EndDoc.
  template <typename Draw>
  std::string Generate(TPDFDocument& doc, Draw draw) {
    // Generate needs the output stream set before BeginDoc, because BeginDoc starts writing
    // straight away.
    TMemoryStream out;
    doc.SetOutputStream(&out);
    doc.BeginDoc();
    draw(doc);
    doc.EndDoc();
    // Detach the stream before returning so the document does not keep a pointer to this local,
    // which is destroyed on return.
    doc.SetOutputStream(nullptr);
    return out.Data();
  }
  std::string Generate(TPDFDocument& doc) {
    return Generate(doc, [](TPDFDocument&) {});
  }
  std::vector<std::string> launched;
  // A fresh folder per test; the ListDir checks depend on it holding only what the test itself
  // wrote.
  TempDir dir;
};

// Object numbers in the order their objects start in the file.
std::vector<int> ObjectOrder(const std::string& pdf) {
  std::vector<int> order;
  // The leading CRLF anchors the match at a line start; the first object still matches because the
  // header's comment line ends with CRLF.
  std::regex re("\r\n([0-9]+) 0 obj\r\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re); it != std::sregex_iterator(); ++it)
    order.push_back(std::stoi((*it)[1]));
  return order;
}

// The text of one object, from "N 0 obj" to "endobj".
std::string ObjectText(const std::string& pdf, int number) {
  // The leading CRLF keeps a lookup for 3 from matching inside "13 0 obj".
  const std::string head = "\r\n" + std::to_string(number) + " 0 obj\r\n";
  auto start = pdf.find(head);
  if (start == std::string::npos) return {};
  // Skip the CRLF so the text starts at the object number.
  start += 2;
  auto end = pdf.find("endobj\r\n", start);
  // 8 is the length of "endobj\r\n", so the result includes the closing keyword and its line end.
  return pdf.substr(start, end + 8 - start);
}

std::string Inflate(const std::string& data) {
  // The output buffer is fixed at 1 MiB; larger data makes uncompress fail, which shows up as a
  // failed EXPECT rather than a crash.
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
            Z_OK);
  // uncompress sets size to the real inflated length, so the string is trimmed to it.
  out.resize(size);
  return out;
}

std::string StreamData(const std::string& object) {
  // 12 is the length of ">>\r\nstream\r\n". The returned data still ends with the CRLF placed
  // before "endstream", so callers strip two bytes when they need the exact payload.
  auto start = object.find(">>\r\nstream\r\n") + 12;
  auto end = object.find("endstream", start);
  return object.substr(start, end - start);
}

// Returns the exception text, or a marker string when nothing is thrown, so a missing throw shows
// up as a readable mismatch. Exceptions not derived from std::exception are not caught here.
std::string ExpectMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

} // namespace

// The whole file of a document with one empty page, byte for byte.
TEST_F(DocumentTest, EmptyDocumentIsWrittenExactly) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc);

  // Objects in file order: information 3 first, then the page tree 1, resources 4, content 5, page
  // 2 and catalog 6. Numbers and file order differ.
  const std::string objects[] = {
      "3 0 obj\r\n<</Creator (Velmora JPG to PDF Convertor)\r\n/CreationDate (D:20260305090703)\r\n"
      "/Producer (Velmora JPG to PDF Convertor)\r\n/Author (Windows 9x/NT/2000/XP User)\r\n/Title (No Title)\r\n"
      "/Subject (None)\r\n/Keywords (Velmora JPG to PDF)\r\n>>\r\nendobj\r\n",
      "1 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n2 0 R\r\n]\r\n/Count 1\r\n>>\r\nendobj\r\n",
      "4 0 obj\r\n<< /ProcSet [/PDF ]\r\n>>\r\nendobj\r\n",
      "5 0 obj\r\n<</Length 6\r\n>>\r\nstream\r\nq\r\nQ\r\n\r\nendstream\r\nendobj\r\n",
      "2 0 obj\r\n<</Type /Page\r\n/Parent 1 0 R\r\n/Resources 4 0 R\r\n/Contents [5 0 R]\r\n"
      "/MediaBox [0 0 595 842]\r\n>>\r\nendobj\r\n",
      "6 0 obj\r\n<</Type /Catalog\r\n /Pages 1 0 R\r\n/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n>>\r\n"
      "endobj\r\n"};
  const int numbers[] = {3, 1, 4, 5, 2, 6};
  std::string expected = "%PDF-1.3\r\n%\xD2\xE5\xD1\xF2\r\n";
  // Indexed by object number; entry 0 is the free entry and keeps offset zero.
  int offsets[7] = {};
  for (int i = 0; i < 6; ++i) {
    // The offset is taken before appending, so it points at the object's "N 0 obj" line.
    offsets[numbers[i]] = static_cast<int>(expected.size());
    expected += objects[i];
  }
  const std::size_t xref = expected.size();
  // The xref lists objects by number, 1 to 6, not in file order. Each entry is exactly 20 bytes:
  // ten digits, space, five digits, space, type letter, CRLF.
  expected += "xref\r\n0 7\r\n0000000000 65535 f\r\n";
  for (int n = 1; n <= 6; ++n) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010d 00000 n\r\n", offsets[n]);
    expected += entry;
  }
  // The ID is the MD5 of the fixed time formatted with weekday and milliseconds, and both halves
  // of the ID pair are the same value.
  const std::string id = MD5String("Thu 05-03-2026 09:07:03.250");
  expected += "trailer\r\n<<\r\n/Size 7\r\n/Root 6 0 R\r\n/Info 3 0 R\r\n/ID [<" + id + "><" + id + ">]\r\n>>\r\n";
  // startxref gives the byte offset of the "xref" keyword.
  expected += "startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
  EXPECT_EQ(pdf, expected);
}

TEST_F(DocumentTest, HeaderFollowsTheVersion) {
  const std::pair<TPDFVersion, const char*> cases[] = {
      {v13, "%PDF-1.3"}, {v14, "%PDF-1.4"}, {v15, "%PDF-1.5"}, {v16, "%PDF-1.6"}, {v17, "%PDF-1.7"}};
  for (auto [version, header] : cases) {
    TPDFDocument doc;
    doc.SetVersion(version);
    const std::string pdf = Generate(doc);
    // 17 bytes: the 10-byte version line and the 7-byte comment line ("%", four high bytes, CRLF).
    EXPECT_EQ(pdf.substr(0, 17), std::string(header) + "\r\n%\xD2\xE5\xD1\xF2\r\n");
    // Whatever the version, the information object is written first.
    EXPECT_EQ(pdf.substr(17, 8), "3 0 obj\r");
  }
}

TEST_F(DocumentTest, OnePictureDocumentHasTheSpecifiedObjectOrder) {
  const std::string jpeg = MakeJpeg(40, 30);
  WriteFile(dir / "a.jpg", jpeg);
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    int im = d.AddImageFromFile(dir / "a.jpg", icDCT, -1, false, -1);
    EXPECT_EQ(im, 0);
    d.CurrentPage()->SetWidth(310);
    d.CurrentPage()->SetHeight(310);
    d.CurrentPage()->ShowImage(im, 5, 5, 300, 300, 0);
  });
  // The image 4 comes before the resources 5 and content 6 that refer to it. Size 8 counts the
  // seven objects plus the free entry 0.
  EXPECT_EQ(ObjectOrder(pdf), (std::vector<int>{3, 1, 4, 5, 6, 2, 7}));
  EXPECT_NE(pdf.find("/Size 8\r\n"), std::string::npos);
  // Length 57 = 3+3+16+20+9+3+3: the page's q, the image's q, a translation to (5,5), a 300x300
  // scale, the Do, and two Q.
  EXPECT_EQ(ObjectText(pdf, 6), "6 0 obj\r\n<</Length 57\r\n>>\r\nstream\r\n"
                                "q\r\nq\r\n1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm\r\n/Im0 Do\r\nQ\r\nQ\r\n\r\n"
                                "endstream\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 5), "5 0 obj\r\n<< /ProcSet [/PDF /ImageC ]\r\n /XObject <<\r\n/Im0 4 0 R\r\n>>\r\n>>\r\n"
                                "endobj\r\n");
  const std::string image = ObjectText(pdf, 4);
  // Width and height come from the JPEG (40 by 30), and Length is the JPEG file's size.
  EXPECT_EQ(image.substr(0, image.find("stream\r\n")),
            "4 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n"
            "/Width 40\r\n/Height 30\r\n/Filter /DCTDecode\r\n/Length " +
                std::to_string(jpeg.size()) + "\r\n>>\r\n");
  // The picture's bytes, unchanged, directly followed by "endstream".
  EXPECT_NE(image.find("stream\r\n" + jpeg + "endstream\r\n"), std::string::npos);
  // The MediaBox follows the page's SetWidth and SetHeight.
  EXPECT_NE(ObjectText(pdf, 2).find("/MediaBox [0 0 310 310]"), std::string::npos);
}

TEST_F(DocumentTest, FlateContentInflatesToThePlainContent) {
  WriteFile(dir / "a.jpg", MakeJpeg(8, 8));
  auto draw = [&](TPDFDocument& d) {
    d.CurrentPage()->ShowImage(d.AddImageFromFile(dir / "a.jpg", icDCT), 5, 5, 300, 300, 0);
    d.CurrentPage()->Rectangle(10, 10, 20, 30);
    d.CurrentPage()->Stroke();
  };
  TPDFDocument plain, packed;
  packed.SetCompression(ctFlate);
  const std::string a = Generate(plain, draw), b = Generate(packed, draw);
  // Both documents use the same numbering, so object 6 is the content stream in each.
  const std::string content = StreamData(ObjectText(a, 6));
  const std::string object = ObjectText(b, 6);
  EXPECT_NE(object.find("/Filter /FlateDecode"), std::string::npos);
  const std::string data = StreamData(object);
  ASSERT_GE(data.size(), 2u);
  // The compressed stream is followed by a CRLF that Length excludes.
  EXPECT_EQ(data.substr(data.size() - 2), "\r\n"); // the line end after the data is not counted
  EXPECT_NE(object.find("/Length " + std::to_string(data.size() - 2) + "\r\n"), std::string::npos);
  // The inflated data plus that CRLF equals the plain stream's data, which also ends with the
  // uncounted CRLF.
  EXPECT_EQ(Inflate(data.substr(0, data.size() - 2)) + "\r\n", content);
}

TEST_F(DocumentTest, OnePassWritesEachPageBeforeTheNext) {
  WriteFile(dir / "a.jpg", MakeJpeg(8, 8));
  TPDFDocument doc;
  doc.SetOnePass(true);
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    d.CurrentPage()->ShowImage(d.AddImageFromFile(dir / "a.jpg", icDCT), 5, 5, 300, 300, 0);
    d.NewPage();
    d.CurrentPage()->ShowImage(d.AddImageFromFile(dir / "a.jpg", icDCT), 5, 5, 300, 300, 0);
  });
  // Page 1 (2) with its image (3), resources (4), content (5) before page 2 (6)
  // exists; page 2 with 7, 8, 9; then information, page tree and catalog.
  EXPECT_EQ(ObjectOrder(pdf), (std::vector<int>{3, 4, 5, 2, 7, 8, 9, 6, 10, 1, 11}));
  // The page tree is written last among the pages but still lists both pages in order.
  EXPECT_EQ(ObjectText(pdf, 1), "1 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n2 0 R\r\n6 0 R\r\n]\r\n/Count 2\r\n>>\r\n"
                                "endobj\r\n");
  EXPECT_NE(ObjectText(pdf, 7).find("/Subtype /Image"), std::string::npos); // the same file, a second image
}

TEST_F(DocumentTest, ImageDrawnOnTwoPagesIsWrittenOnce) {
  WriteFile(dir / "a.jpg", MakeJpeg(8, 8));
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    int im = d.AddImageFromFile(dir / "a.jpg", icDCT);
    d.CurrentPage()->ShowImage(im, 0, 0, 10, 10, 0);
    d.CurrentPage()->ShowImage(im, 20, 0, 10, 10, 0);
    d.NewPage();
    d.CurrentPage()->ShowImage(im, 0, 0, 10, 10, 0);
  });
  std::size_t images = 0;
  // Count the image dictionaries in the whole file; the same index drawn three times on two pages
  // must yield one.
  for (auto pos = pdf.find("/Subtype /Image"); pos != std::string::npos; pos = pdf.find("/Subtype /Image", pos + 1))
    ++images;
  EXPECT_EQ(images, 1u);
  const std::regex listing("/Im0 [0-9]+ 0 R");
  // Two listings: one in each page's resources, not one per draw.
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), listing), std::sregex_iterator()), 2);
}

TEST_F(DocumentTest, GuardsDuringGeneration) {
  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  const std::pair<const char*, std::function<void()>> inProgress[] = {
      {"FileName", [&] { doc.SetFileName("x.pdf"); }},
      {"ProtectionEnabled", [&] { doc.SetProtectionEnabled(true); }},
      {"ProtectionOptions", [&] { doc.SetProtectionOptions({coPrint}); }},
      {"OwnerPassword", [&] { doc.SetOwnerPassword("o"); }},
      {"UserPassword", [&] { doc.SetUserPassword("u"); }},
      {"OnePass", [&] { doc.SetOnePass(true); }},
      {"ReferenceDC", [&] { doc.SetReferenceDC(nullptr); }},
      {"BeginDoc", [&] { doc.BeginDoc(); }},
  };
  // These setters refuse any call while generating, even one that would leave the value as it is.
  for (const auto& [name, f] : inProgress) EXPECT_EQ(ExpectMessage(f), "Generation PDF file in progress") << name;
  // These three refuse only a change: setting the current value again is accepted.
  EXPECT_EQ(ExpectMessage([&] { doc.SetProtectionKeyLength(kl128); }), "Cannot change this value");
  EXPECT_EQ(ExpectMessage([&] { doc.SetEmulateStandardFont(true); }), "Cannot change this value");
  EXPECT_EQ(ExpectMessage([&] { doc.SetVersion(v15); }), "Cannot change this value");
  doc.SetProtectionKeyLength(kl40); // the same value is accepted
  doc.SetEmulateStandardFont(false);
  // The refused setters left the properties at their defaults.
  EXPECT_EQ(doc.FileName(), "");
  EXPECT_FALSE(doc.ProtectionEnabled());
  EXPECT_FALSE(doc.OnePass());
  // The first generation goes on unharmed.
  doc.NewPage();
  doc.EndDoc();
  // 9 objects: information, page tree, two pages each with resources and content, and the catalog.
  EXPECT_EQ(ObjectOrder(out.Data()).size(), 9u);
}

TEST_F(DocumentTest, OperationsNeedGeneration) {
  TPDFDocument doc;
  WriteFile(dir / "a.jpg", MakeJpeg(8, 8));
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"NewPage", [&] { doc.NewPage(); }},
      {"EndDoc", [&] { doc.EndDoc(); }},
      {"Abort", [&] { doc.Abort(); }},
      {"AddImageFromFile", [&] { doc.AddImageFromFile(dir / "a.jpg", icDCT); }},
  };
  // Without BeginDoc, ending, aborting, adding pages and adding images are all refused.
  for (const auto& [name, f] : cases) EXPECT_EQ(ExpectMessage(f), "Generation PDF file not activated") << name;
}

TEST_F(DocumentTest, KeyLengthAndVersionAreCoupled) {
  TPDFDocument doc;
  // kl128 needs at least v14, so the version is raised from the v13 default.
  doc.SetProtectionKeyLength(kl128);
  EXPECT_EQ(doc.Version(), v14);
  doc.SetVersion(v13);
  // Lowering to v13 brings the key length down to kl40.
  EXPECT_EQ(doc.ProtectionKeyLength(), kl40);
  doc.SetVersion(v16);
  doc.SetProtectionKeyLength(kl128);
  // A version above the minimum is kept.
  EXPECT_EQ(doc.Version(), v16);
}

// A method raises the version to the least that holds it; a lower version
// brings the method down to the strongest it holds.
TEST_F(DocumentTest, AESMethodsAndVersionAreCoupled) {
  const struct {
    TPDFVersion start;
    TPDFKeyLength method;
    TPDFVersion raised;
    TPDFVersion lowered;
    // left is the key length that remains after lowering the version to lowered.
    TPDFKeyLength left;
  } cases[] = {
      {v13, klAES128, v16, v15, kl128}, {v15, klAES128, v16, v13, kl40},  {v14, klAES256, v17, v16, klAES128},
      {v13, klAES256, v17, v14, kl128}, {v17, klAES128, v17, v16, klAES128},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetVersion(c.start);
    doc.SetProtectionKeyLength(c.method);
    EXPECT_EQ(doc.Version(), c.raised) << int(c.start) << " " << int(c.method);
    doc.SetVersion(c.lowered);
    EXPECT_EQ(doc.ProtectionKeyLength(), c.left) << int(c.start) << " " << int(c.method);
  }
}

TEST_F(DocumentTest, StartObjectRefusesUnreservedNumbers) {
  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  // Numbers above ObjectCount() have not been reserved.
  int number = doc.ObjectCount() + 1;
  const auto before = out.Size();
  EXPECT_EQ(ExpectMessage([&] { doc.StartObject(number); }), "Out of range");
  // The refusal writes nothing to the stream.
  EXPECT_EQ(out.Size(), before);
  doc.Abort();
}

TEST_F(DocumentTest, FinishedFileReplacesTheTargetAndIsLaunched) {
  const std::string target = dir / "out.pdf";
  WriteFile(target, "old contents");
  TPDFDocument doc;
  doc.SetFileName(target);
  doc.SetAutoLaunch(true);
  doc.BeginDoc();
  // The target stays as it was until EndDoc.
  EXPECT_EQ(ReadFile(target), "old contents"); // untouched while generating
  doc.EndDoc();
  EXPECT_EQ(ReadFile(target).substr(0, 8), "%PDF-1.3");
  // Only the target is left, so nothing else remains in the folder after generation.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.pdf"});
  EXPECT_EQ(launched, std::vector<std::string>{target});
  // A document can be used again for a fresh file.
  doc.BeginDoc();
  doc.EndDoc();
  EXPECT_EQ(launched.size(), 2u);
}

TEST_F(DocumentTest, AbortAndDestructionLeaveAnExistingFileUntouched) {
  const std::string target = dir / "out.pdf";
  WriteFile(target, "old contents");
  {
    TPDFDocument doc;
    doc.SetFileName(target);
    doc.SetAutoLaunch(true);
    doc.BeginDoc();
    doc.Abort();
    EXPECT_FALSE(doc.Generating());
    // The destructor runs while generation is active, and the old file must still survive.
    doc.BeginDoc(); // destroyed while generating
  }
  EXPECT_EQ(ReadFile(target), "old contents");
  // Neither the abort nor the destruction leaves any extra file in the folder.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.pdf"});
  EXPECT_TRUE(launched.empty());
}

TEST_F(DocumentTest, AbortWithoutExistingFileLeavesNothing) {
  TPDFDocument doc;
  doc.SetFileName(dir / "new.pdf");
  doc.BeginDoc();
  doc.Abort();
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST_F(DocumentTest, FailedEndDocAbortsAndReportsTheCause) {
  const std::string target = dir / "out.pdf";
  WriteFile(target, "old contents");
  TPDFDocument doc;
  doc.SetFileName(target);
  doc.SetAutoLaunch(true);
  doc.BeginDoc();
  // The missing file is not noticed here; it fails only when EndDoc reads it.
  doc.AddEmbeddedFile("missing", dir / "missing.bin");
  try {
    doc.EndDoc();
    FAIL() << "EndDoc should fail";
  } catch (const EFileError& e) {
    // The error names the missing embedded file, not the output.
    EXPECT_EQ(e.FileName(), dir / "missing.bin");
  }
  EXPECT_FALSE(doc.Generating());
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.pdf"});
  EXPECT_TRUE(launched.empty());
  // The failed EndDoc already ended generation, so a further Abort is refused.
  EXPECT_EQ(ExpectMessage([&] { doc.Abort(); }), "Generation PDF file not activated");
  doc.BeginDoc(); // still usable
  doc.EndDoc();
  EXPECT_EQ(ReadFile(target).substr(0, 8), "%PDF-1.3");
}

TEST_F(DocumentTest, MissingOutputFolderFailsAtBeginDoc) {
  TPDFDocument doc;
  doc.SetFileName(dir / "no-such-folder/out.pdf");
  try {
    // BeginDoc opens the output at once, so a missing folder fails here rather than at EndDoc.
    doc.BeginDoc();
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), dir / "no-such-folder/out.pdf");
    EXPECT_NE(e.Reason().find("No such file or directory"), std::string::npos);
  }
  EXPECT_FALSE(doc.Generating());
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST_F(DocumentTest, CallerStreamReceivesTheFileAndNothingIsLaunched) {
  TPDFDocument doc;
  doc.SetFileName(dir / "never.pdf");
  doc.SetAutoLaunch(true);
  TMemoryStream out;
  out.WriteString("prefix");
  doc.SetOutputStream(&out);
  doc.BeginDoc();
  doc.EndDoc();
  // The document is appended after the caller's 6 existing bytes; FileName is ignored, so no file
  // is written and nothing is launched.
  EXPECT_EQ(out.Data().substr(0, 14), "prefix%PDF-1.3");
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST_F(DocumentTest, InformationValuesAreEscapedAndDated) {
  TPDFDocument doc;
  doc.DocumentInfo().SetTitle("a (b) \\ c\nd");
  doc.DocumentInfo().SetAuthor("");
  const std::string pdf = Generate(doc);
  // Parentheses and backslashes get a backslash; a newline becomes the two characters \n.
  EXPECT_NE(pdf.find("/Title (a \\(b\\) \\\\ c\\nd)\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Author ()\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("/CreationDate (D:20260305090703)\r\n"), std::string::npos);
}

TEST_F(DocumentTest, AssigningInformationKeepsTheProducer) {
  TPDFDocument a, b;
  TPDFDocInfo info;
  info.SetTitle("T");
  info.SetSubject("S");
  info.SetAuthor("A");
  info.SetCreator("C");
  info.SetKeywords("K");
  info.SetCreationDate(EncodeDateTime(2000, 1, 2, 3, 4, 5, 0));
  a.SetDocumentInfo(info);
  b.SetDocumentInfo(a.DocumentInfo());
  const TPDFDocInfo& r = b.DocumentInfo();
  EXPECT_EQ(r.Title() + r.Subject() + r.Author() + r.Creator() + r.Keywords(), "TSACK");
  EXPECT_EQ(r.CreationDate(), info.CreationDate());
  // The producer keeps its fixed text even after another document's information is assigned.
  EXPECT_EQ(r.Producer(), "Velmora JPG to PDF Convertor");
}

TEST_F(DocumentTest, CatalogCarriesViewerSettings) {
  TPDFDocument doc;
  doc.SetViewerPreferences({vpFitWindow, vpHideToolBar});
  doc.SetPageLayout(plTwoColumnLeft);
  doc.SetPageMode(pmFullScreen);
  const std::string pdf = Generate(doc);
  // Keys are written in a fixed order, HideToolbar before FitWindow, whatever order they were set
  // in.
  EXPECT_EQ(ObjectText(pdf, 6), "6 0 obj\r\n<</Type /Catalog\r\n /Pages 1 0 R\r\n/PageLayout /TwoColumnLeft\r\n"
                                "/ViewerPreferences <<\r\n/HideToolbar true\r\n/FitWindow true\r\n>>\r\n"
                                "/PageMode /FullScreen\r\n>>\r\nendobj\r\n");
}

TEST_F(DocumentTest, NamedDestinationsAreSortedByName) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    d.NewPage();
    d.AddNamedDestination("c", 0, 100);
    d.AddNamedDestination("a", 1, 0);
    // A destination's FitH value is the page height minus the given offset: 842 - 100 = 742 for
    // "c", 842 - 0 = 842 for "a".
    d.AddNamedDestination("b", 0, 421); // 842 - 421 = 421
  });
  // Info 4, tree 1, pages 2 and 3 with 5..8, destinations tree 9 with 10..12, catalog 13, names 14.
  EXPECT_EQ(ObjectText(pdf, 9), "9 0 obj\r\n<</Limits [ (a) \r\n (c) \r\n]\r\n"
                                "/Names [ (a) 10 0 R (b) 11 0 R (c) 12 0 R]\r\n>>\r\nendobj\r\n");
  // Page index 1 is object 3, the second page.
  EXPECT_EQ(ObjectText(pdf, 10), "10 0 obj\r\n<</D [3 0 R /FitH 842]\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 11), "11 0 obj\r\n<</D [2 0 R /FitH 421]\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 12), "12 0 obj\r\n<</D [2 0 R /FitH 742]\r\n>>\r\nendobj\r\n");
  EXPECT_NE(ObjectText(pdf, 13).find("/Names 14 0 R\r\n"), std::string::npos);
  EXPECT_EQ(ObjectText(pdf, 14), "14 0 obj\r\n<</Dests 9 0 R\r\n>>\r\nendobj\r\n");
}

TEST_F(DocumentTest, OneScriptMakesANameDictionaryWithJavaScriptOnly) {
  TPDFDocument doc;
  const std::string pdf =
      Generate(doc, [](TPDFDocument& d) { d.AddJSFunction("Hello", "a, b", "app.alert(\"(hi)\");"); });
  EXPECT_NE(ObjectText(pdf, 6).find("/Names 7 0 R\r\n"), std::string::npos);
  EXPECT_EQ(ObjectText(pdf, 7), "7 0 obj\r\n<</JavaScript 8 0 R\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 8), "8 0 obj\r\n<</Names [ (Hello) 9 0 R]\r\n>>\r\nendobj\r\n");
  // The function is assembled as "function name(params){body}", and every parenthesis in it is
  // escaped, quotes included.
  EXPECT_EQ(ObjectText(pdf, 9),
            "9 0 obj\r\n<</S /JavaScript /JS (function Hello\\(a, b\\){app.alert\\(\"\\(hi\\)\"\\);}) \r\n>>\r\n"
            "endobj\r\n");
}

TEST_F(DocumentTest, EmbeddedFilesAreDeflatedWithTheirSize) {
  WriteFile(dir / "notes.txt", std::string(5000, 'n'));
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) { d.AddEmbeddedFile("Notes", dir / "notes.txt"); });
  // Info 3, tree 1, page 2 with 4 and 5, files tree 6, file description 7, stream 8, catalog 9, names 10.
  EXPECT_EQ(ObjectText(pdf, 6), "6 0 obj\r\n<</Names [ (Notes) 7 0 R]\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 7), "7 0 obj\r\n<</Type /Filespec /F (notes.txt)\r\n/EF <</F 8 0 R >>\r\n>>\r\nendobj\r\n");
  const std::string stream = ObjectText(pdf, 8);
  // Size gives the uncompressed length even though the stream is deflated.
  EXPECT_NE(stream.find("/Params <</Size 5000>>"), std::string::npos);
  const std::string data = StreamData(stream);
  EXPECT_EQ(Inflate(data.substr(0, data.size() - 2)), std::string(5000, 'n'));
  EXPECT_EQ(ObjectText(pdf, 10), "10 0 obj\r\n<</EmbeddedFiles 6 0 R\r\n>>\r\nendobj\r\n");
}

TEST_F(DocumentTest, ReadersAcceptDocumentsWithEveryCatalogFeature) {
  // The structural check needs an external tool; without it the test is skipped, not failed.
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  WriteFile(dir / "notes.txt", "some notes");
  WriteFile(dir / "a.jpg", MakeJpeg(16, 16));
  TPDFDocument doc;
  doc.SetFileName(dir / "all.pdf");
  doc.SetCompression(ctFlate);
  doc.SetViewerPreferences({vpCenterWindow});
  doc.BeginDoc();
  // The last argument, 30, gives the image a non-zero rotation.
  doc.CurrentPage()->ShowImage(doc.AddImageFromFile(dir / "a.jpg", icDCT), 10, 10, 100, 100, 30);
  doc.CurrentPage()->Ellipse(10, 200, 200, 300);
  doc.CurrentPage()->Stroke();
  doc.NewPage();
  doc.AddNamedDestination("second", 1, 0);
  doc.AddJSFunction("f", "", "return 1;");
  doc.AddEmbeddedFile("notes", dir / "notes.txt");
  doc.EndDoc();
  // Run in a shell, with the path quoted so it is passed as one argument.
  const RunResult r = velmora::test::Run("qpdf --check " + Quote(dir / "all.pdf"));
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("No syntax or stream encoding errors"), std::string::npos) << r.Out;
  // The destination check is optional and runs only when the tool is present.
  if (HaveProgram("pdfinfo")) {
    const RunResult info = velmora::test::Run("pdfinfo -dests " + Quote(dir / "all.pdf"));
    EXPECT_NE(info.Out.find("second"), std::string::npos) << info.Out;
  }
}

// JPEG files are copied when their page is written; a file that changes in
// between must not slip into the document.
TEST_F(DocumentTest, PictureChangedBeforeItIsWrittenFailsTheDocument) {
  const std::string picture = dir / "a.jpg";
  WriteFile(picture, MakeJpeg(20, 20));
  TPDFDocument doc;
  doc.SetFileName(dir / "out.pdf");
  doc.BeginDoc();
  doc.CurrentPage()->ShowImage(doc.AddImageFromFile(picture, icDCT), 0, 0, 10, 10, 0);
  // The file is rewritten with other dimensions between adding the image and EndDoc, which is when
  // it is copied.
  WriteFile(picture, MakeJpeg(40, 40));
  try {
    doc.EndDoc();
    FAIL() << "EndDoc should fail";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), picture);
    // The failure names the picture and gives this exact reason.
    EXPECT_EQ(e.Reason(), "the file changed while the document was written");
  }
  // Only the picture remains, so the failed run leaves no output file behind.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"a.jpg"});
}

TEST_F(DocumentTest, ProtectedDocumentsHoldPicturesInMemory) {
  const std::string jpeg = MakeJpeg(20, 20);
  WriteFile(dir / "a.jpg", jpeg);
  TPDFDocument plain, locked;
  locked.SetProtectionEnabled(true);
  for (TPDFDocument* doc : {&plain, &locked}) {
    TMemoryStream out;
    doc->SetOutputStream(&out);
    doc->BeginDoc();
    const int im = doc->AddImageFromFile(dir / "a.jpg", icDCT);
    const TPDFImage* image = doc->Images().Items(im);
    // With protection on, the image holds its bytes in memory and keeps no source path; without
    // it, the reverse holds.
    EXPECT_EQ(image->SourceFile().empty(), doc == &locked);
    EXPECT_EQ(image->Data().Data().empty(), doc == &plain);
    // Abort ends each run without writing a finished file.
    doc->Abort();
  }
}
