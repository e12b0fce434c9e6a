// The outline tree: the objects as written, and the tree as readers see it.
#include "pdf/pdfOutlines.h"

#include "pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// OutlinesTest adds nothing to WriterTest; it gets the fixed clock, in-memory generation and the
// scratch folder.
class OutlinesTest : public WriterTest {};

// Chapter (collapsed, red, bold italic, with an action) > Part a, Part b; Appendix (open) > Notes.
std::string TwoLevelOutline(TPDFVersion version) {
  // The same tree is built for any version, so the tests compare only what the version changes.
  TPDFDocument doc;
  doc.SetVersion(version);
  // The call is qualified because this free function uses the fixture's static Generate.
  return WriterTest::Generate(doc, [](TPDFDocument& d) {
    TPDFURLAction* action = d.AddURLAction("https://example.org/chapter");
    // A null parent makes a top-level item; the parentheses in the title check escaping.
    TPDFOutlineNode* chapter = d.Outlines().AddChild(nullptr, "Chapter (1)", action);
    // The low byte is red, so 0x0000FF is written as /C [1 0 0 ].
    chapter->SetColor(0x0000FF);
    // Italic 1 plus bold 2 give /F 3.
    chapter->SetStyle({osBold, osItalic});
    TPDFOutlineNode* a = d.Outlines().AddChild(chapter, "Part a");
    // Add places a sibling after the given node, so "Part b" follows "Part a" under Chapter, and
    // Appendix follows Chapter at the top level.
    d.Outlines().Add(a, "Part b");
    TPDFOutlineNode* appendix = d.Outlines().Add(chapter, "Appendix");
    appendix->SetExpanded(true);
    // Green 0x80 is 128 / 255, written as 0.502.
    appendix->SetColor(0x00FF8000); // red 0, green 0x80, blue 0xFF
    d.Outlines().AddChild(appendix, "Notes");
  });
}

TEST_F(OutlinesTest, TwoLevelTreeObjectsAsWritten) {
  const std::string pdf = TwoLevelOutline(v14);
  const int root = Reference(ObjectWith(pdf, "/Type /Catalog"), "/Outlines");
  const int action = NumberOf(pdf, "/S /URI");
  ASSERT_GT(root, 0);
  // The root is reserved first, then the items in creation order.
  const int chapter = root + 1, a = root + 2, b = root + 3, appendix = root + 4, notes = root + 5;
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  EXPECT_EQ(ObjectText(pdf, root),
            "<</Type /Outlines\r\n/Count 5\r\n/First " + ref(chapter) + "\r\n/Last " + ref(appendix) + "\r\n>>\r\n");
  // Chapter is collapsed, so its /Count is negative: -2 for its two children. Appendix is open, so
  // its /Count of 1 is positive.
  EXPECT_EQ(ObjectText(pdf, chapter), "<</Title (Chapter \\(1\\))\r\n/C [1 0 0 ]\r\n/F 3\r\n/Count -2\r\n/First " +
                                          ref(a) + "\r\n/Last " + ref(b) + "\r\n/Parent " + ref(root) + "\r\n/Next " +
                                          ref(appendix) + "\r\n/A " + ref(action) + "\r\n>>\r\n");
  EXPECT_EQ(ObjectText(pdf, a), "<</Title (Part a)\r\n/Parent " + ref(chapter) + "\r\n/Next " + ref(b) + "\r\n>>\r\n");
  EXPECT_EQ(ObjectText(pdf, b), "<</Title (Part b)\r\n/Parent " + ref(chapter) + "\r\n/Prev " + ref(a) + "\r\n>>\r\n");
  EXPECT_EQ(ObjectText(pdf, appendix), "<</Title (Appendix)\r\n/C [0 0.502 1 ]\r\n/Count 1\r\n/First " + ref(notes) +
                                           "\r\n/Last " + ref(notes) + "\r\n/Parent " + ref(root) + "\r\n/Prev " +
                                           ref(chapter) + "\r\n>>\r\n");
  EXPECT_EQ(ObjectText(pdf, notes), "<</Title (Notes)\r\n/Parent " + ref(appendix) + "\r\n>>\r\n");
}

TEST_F(OutlinesTest, ReadersSeeTheTree) {
  if (!HaveProgram("qpdf") || !HaveProgram("mutool")) GTEST_SKIP() << "qpdf or mutool missing";
  const std::string path = Save("outline.pdf", TwoLevelOutline(v14));
  MustRun("qpdf --check " + path);
  // mutool prints the outline as tab-separated lines, one item per line.
  const std::string tree = MustRun("mutool show " + path + " outline");
  // mutool marks a closed item with "+" and an open one with "-"; children are indented.
  EXPECT_NE(tree.find("+\t\"Chapter (1)\"\thttps://example.org/chapter"), std::string::npos) << tree;
  EXPECT_NE(tree.find("|\t\t\"Part a\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("|\t\t\"Part b\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("-\t\"Appendix\""), std::string::npos) << tree;
  // Siblings and children must keep their order: Part b before Appendix, and Appendix before
  // Notes.
  EXPECT_LT(tree.find("Part b"), tree.find("Appendix"));
  EXPECT_LT(tree.find("Appendix"), tree.find("Notes"));
  const std::string json = MustRun("qpdf --json --json-key=outlines " + path);
  // qpdf reports the collapsed Chapter as not open.
  EXPECT_NE(json.find("\"open\": false,\n      \"title\": \"Chapter (1)\""), std::string::npos) << json;
}

TEST_F(OutlinesTest, ColourAndStyleOnlyForPdf14) {
  for (TPDFVersion version : {v13, v14, v15, v16}) {
    const std::string pdf = TwoLevelOutline(version);
    // Only PDF 1.4 output carries the colour and style entries; 1.3, 1.5 and 1.6 omit both.
    const bool written = version == v14;
    EXPECT_EQ(pdf.find("/C [1 0 0 ]") != std::string::npos, written) << version;
    EXPECT_EQ(pdf.find("/F 3\r\n") != std::string::npos, written) << version;
  }
}

TEST_F(OutlinesTest, NoItemsNoOutlines) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument&) {});
  // With no outline item added, the catalog gets no /Outlines entry.
  EXPECT_EQ(pdf.find("/Outlines"), std::string::npos);
}

TEST_F(OutlinesTest, TitleInACharsetIsUtf16Hex) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    // Charset 204 maps to code page 1251, and the title is written as UTF-16BE hex with a byte
    // order mark.
    d.Outlines().AddChild(nullptr, "\xcf\xf0\xe8\xe2\xe5\xf2", nullptr, 204); // "Привет" in Windows-1251
  });
  EXPECT_NE(pdf.find("/Title <FEFF041F04400438043204350442>"), std::string::npos);
  if (!HaveProgram("qpdf")) return;
  EXPECT_NE(MustRun("qpdf --json --json-key=outlines " + Save("u.pdf", pdf)).find("\"title\": \"Привет\""),
            std::string::npos);
}

TEST_F(OutlinesTest, DeleteRelinksSiblingsAndDropsChildren) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFOutlines& o = d.Outlines();
    TPDFOutlineNode* first = o.AddChild(nullptr, "first");
    TPDFOutlineNode* middle = o.Add(first, "middle");
    o.AddChild(middle, "child of middle");
    TPDFOutlineNode* last = o.Add(first, "last");
    // Deleting relinks Next and Prev of the neighbours and takes the child along, leaving 2 items.
    middle->Delete();
    EXPECT_EQ(o.Count(), 2);
    EXPECT_EQ(first->Next(), last);
    EXPECT_EQ(last->Prev(), first);
    // Appending still follows the relinked chain.
    EXPECT_EQ(o.Add(nullptr, "after")->Prev(), last);
  });
  // Neither the deleted item nor its child (whose title also contains "middle") reaches the file.
  EXPECT_EQ(pdf.find("middle"), std::string::npos);
  const int root = Reference(ObjectWith(pdf, "/Type /Catalog"), "/Outlines");
  // The root counts first, last and the later "after": 3.
  EXPECT_NE(ObjectText(pdf, root).find("/Count 3"), std::string::npos);
  if (HaveProgram("qpdf")) MustRun("qpdf --check " + Save("d.pdf", pdf));
}

TEST_F(OutlinesTest, RefusedInputLeavesTheOutlineUsable) {
  TPDFDocument doc;
  // Outside generation the items would be lost at BeginDoc.
  try {
    // Outside BeginDoc/EndDoc, adding an item throws with this message.
    doc.Outlines().AddChild(nullptr, "early");
    ADD_FAILURE();
  } catch (const TPDFException& e) {
    EXPECT_STREQ(e.what(), "Generation PDF file not activated");
  }
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    // A lone lead byte is no Shift-JIS text.
    EXPECT_THROW(d.Outlines().AddChild(nullptr, "\x81", nullptr, 128), TPDFException);
    TPDFOutlineNode* node = d.Outlines().AddChild(nullptr, "kept");
    // Under charset 0 any byte is accepted, so the title can hold a lone Shift-JIS lead byte.
    node->SetTitle("\x81");
    // Switching to charset 128 would make that title invalid, so it is refused and the charset
    // stays 0.
    EXPECT_THROW(node->SetCharset(128), TPDFException);
    EXPECT_EQ(node->Charset(), 0);
    EXPECT_EQ(d.Outlines().Count(), 1);
  });
  // The title is written raw in a literal string under charset 0.
  EXPECT_NE(pdf.find("/Title (\x81)"), std::string::npos);
}

} // namespace
