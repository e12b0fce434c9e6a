// The interactive form: radio groups and check boxes as written, and as
// readers see and render them.
#include "pdf/pdfForm.h"

#include <algorithm>

#include "pdf/pdfMisc.h"
#include "pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// FormTest adds nothing to WriterTest; it gets the fixed clock, Generate into memory and Save into
// the scratch folder.
class FormTest : public WriterTest {};

// Builds the text of an indirect reference, e.g. Ref(12) gives "12 0 R", so the expected
// dictionaries read like the file.
std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

// With no control added, the output has neither an /AcroForm entry nor a /Fields array.
TEST_F(FormTest, NoControlsNoForm) {
  TPDFDocument doc;
  const std::string pdf = Generate(doc, [](TPDFDocument&) {});
  EXPECT_EQ(pdf.find("/AcroForm"), std::string::npos);
  EXPECT_EQ(pdf.find("/Fields"), std::string::npos);
}

TEST_F(FormTest, RadioGroupAndFormAsWritten) {
  TPDFDocument doc;
  // Object numbers exist only once the draw callback runs, so they are captured by reference and
  // checked after Generate returns.
  int group = 0, buttons[3] = {};
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    TPDFRadioGroup* g = d.AcroForm().AddRadioGroup("size");
    // Buttons sit at x 20, 50 and 80, each 20 wide, with export values "S", "M" and "L" taken from
    // the character table.
    for (int i = 0; i < 3; ++i)
      buttons[i] = g->AddButton(d.CurrentPage(), 20 + 30 * i, 20, 40 + 30 * i, 40, std::string(1, "SML"[i]))
                       ->ObjectNumber();
    group = g->ObjectNumber();
  });
  // None checked: no /V or /DV; three buttons: radio plus no-toggle-to-off.
  EXPECT_EQ(ObjectText(pdf, group), "<</FT /Btn\r\n/T (size)\r\n/Kids [" + Ref(buttons[0]) + " " + Ref(buttons[1]) +
                                        " " + Ref(buttons[2]) + " ]\r\n/Ff 49152\r\n>>\r\n");
  const std::string catalog = ObjectWith(pdf, "/Type /Catalog");
  // Reference reads the number after "/AcroForm ", and gives 0 when the catalog has no such key,
  // hence the assertion that follows.
  const int form = Reference(catalog, "/AcroForm");
  ASSERT_GT(form, 0);
  // The default resources come just before the form.
  EXPECT_EQ(ObjectText(pdf, form - 1), "<</Font <<>>\r\n>>\r\n");
  // /Fields holds only the group, not its kid widgets, and /DR points at the object just before
  // the form; /CO stays empty here, while the check-box test shows it filled.
  EXPECT_EQ(ObjectText(pdf, form), "<</Fields [" + Ref(group) + " ]/DR " + Ref(form - 1) + "\r\n/CO []>>\r\n");
  // Each button is a kid widget of the group, unchecked, with both appearance states.
  const std::string widget = ObjectText(pdf, buttons[1]);
  EXPECT_NE(widget.find("/Subtype /Widget\r\n/Parent " + Ref(group) + "\r\n"), std::string::npos) << widget;
  EXPECT_NE(widget.find("/AS /Off\r\n"), std::string::npos) << widget;
  // The normal appearance dictionary has a state named after the export value "M" as well as /Off,
  // so a reader can switch the button either way.
  EXPECT_NE(widget.find("/AP << /N << /M "), std::string::npos) << widget;
  EXPECT_NE(widget.find(" /Off "), std::string::npos) << widget;
}

TEST_F(FormTest, FieldFlagsAndValue) {
  // Expected flags add 32768 for a radio group, 16384 more once there are two or more buttons, 1
  // for read-only and 2 for required; e.g. three buttons, both set, give 32768 + 16384 + 1 + 2 =
  // 49155.
  const struct {
    int count;
    int checked; // index, -1 for none
    bool readOnly, required;
    int flags;
  } cases[] = {
      {1, 0, true, false, 32769},  // one button: no no-toggle-to-off bit
      {3, -1, false, false, 49152},
      {2, 1, false, true, 49154},
      {3, 2, true, true, 49155},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    int group = 0;
    const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
      TPDFRadioGroup* g = d.AcroForm().AddRadioGroup("choice");
      for (int i = 0; i < c.count; ++i) {
        TPDFRadioButton* b = g->AddButton(d.CurrentPage(), 10 * i, 0, 10 * i + 8, 8, "v" + std::to_string(i));
        // The group reads these from its first button only.
        b->SetReadOnly(c.readOnly && i == 0);
        // Only button 0 gets the flags, so the group's /Ff shows whether they are taken from the
        // first button.
        b->SetRequired(c.required && i == 0);
      }
      // Buttons() hands items back through Items, which are cast to TPDFRadioButton to reach
      // SetChecked; this runs after every button exists.
      if (c.checked >= 0) static_cast<TPDFRadioButton*>(g->Buttons().Items(c.checked))->SetChecked(true);
      group = g->ObjectNumber();
    });
    const std::string text = ObjectText(pdf, group);
    EXPECT_NE(text.find("/Ff " + std::to_string(c.flags) + "\r\n"), std::string::npos) << text;
    // When nothing is checked this becomes "/v-1", which never matches; the next check then proves
    // that no /V is written at all.
    const std::string value = "/v" + std::to_string(c.checked);
    // A checked button's export value appears as both /V and /DV, in that order, on consecutive
    // lines.
    EXPECT_EQ(text.find("/V " + value + "\r\n/DV " + value + "\r\n") != std::string::npos, c.checked >= 0) << text;
    EXPECT_EQ(text.find("/V ") != std::string::npos, c.checked >= 0) << text;
  }
}

// A reader sees one field with three widgets and can switch between their
// appearance states; the checked one renders with its dot.
TEST_F(FormTest, ReadersSeeAWorkingRadioGroup) {
  // The test needs both external tools and is skipped, not failed, without them.
  if (!HaveProgram("qpdf") || !HaveProgram("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  TPDFDocument doc;
  int group = 0;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    // A 100 x 40 page renders at 72 dpi to exactly 100 x 40 pixels, which the offset of the pixel
    // data relies on.
    d.CurrentPage()->SetWidth(100);
    d.CurrentPage()->SetHeight(40);
    TPDFRadioGroup* g = d.AcroForm().AddRadioGroup("colour");
    g->AddButton(d.CurrentPage(), 0, 0, 20, 20, "Red");
    // The last argument true checks the button; the space in "Light green" has to be written as
    // #20 inside a name.
    g->AddButton(d.CurrentPage(), 40, 0, 60, 20, "Light green", true);
    g->AddButton(d.CurrentPage(), 80, 0, 100, 20, "Blue", true); // clears the one before
    group = g->ObjectNumber();
  });
  const std::string path = Save("radio.pdf", pdf);
  // Before the form is read, qpdf --check must accept the file's structure.
  MustRun("qpdf --check " + path);
  const std::string json = MustRun("qpdf --json --json-key=acroform " + path);
  std::size_t widgets = 0;
  // Each widget of a radio field is reported with "isradiobutton": true, so the occurrences are
  // counted; three means one per button.
  for (auto at = json.find("\"isradiobutton\": true"); at != std::string::npos;
       at = json.find("\"isradiobutton\": true", at + 1))
    ++widgets;
  EXPECT_EQ(widgets, 3u) << json;
  EXPECT_NE(json.find("\"fullname\": \"colour\""), std::string::npos);
  EXPECT_NE(json.find("\"value\": \"/Blue\""), std::string::npos);
  EXPECT_NE(json.find("\"appearancestate\": \"/Blue\""), std::string::npos);
  // Once Blue is checked, no widget keeps the "Light green" state.
  EXPECT_EQ(json.find("\"appearancestate\": \"/Light#20green\""), std::string::npos);
  // The flags stay 49152, radio and no-toggle-to-off only, because no button is read-only or
  // required.
  EXPECT_NE(json.find("\"fieldflags\": 49152"), std::string::npos);
  // The parent of all three is the one group field.
  std::size_t kids = 0;
  const std::string parent = "\"parent\": \"" + Ref(group) + "\"";
  for (auto at = json.find(parent); at != std::string::npos; at = json.find(parent, at + 1)) ++kids;
  EXPECT_EQ(kids, 3u) << json;

  // Rendered at 72 dpi: the centre of the checked button is dark, of the others white.
  MustRun("pdftoppm -r 72 -gray " + path + " " + dir / "r");
  const std::string pgm = ReadFile(dir / "r-1.pgm");
  ASSERT_EQ(pgm.substr(0, 2), "P5");
  // The PGM header's length varies, but the gray pixel data is one byte each, so it is the last
  // 100 * 40 bytes.
  const std::size_t header = pgm.size() - 100 * 40;
  // Pixels are read row by row from the top; row 10 falls inside the 20-unit-high buttons and row
  // 30 lies below them.
  auto pixel = [&](int x, int y) { return static_cast<unsigned char>(pgm[header + static_cast<std::size_t>(y) * 100 + x]); };
  EXPECT_LT(pixel(90, 10), 100); // Blue, on
  EXPECT_GT(pixel(50, 10), 200); // Light green, cleared
  EXPECT_GT(pixel(10, 10), 200); // Red, off
  // The outline may fall on column 0 or 1, so the darker of the two is taken.
  EXPECT_LT(std::min(pixel(0, 10), pixel(1, 10)), 160); // the outline of an unchecked button is drawn
  EXPECT_GT(pixel(10, 30), 200);  // below the buttons
}

TEST_F(FormTest, CheckBoxIsAFieldOfItsOwn) {
  TPDFDocument doc;
  int box = 0, group = 0;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    // The group is added before the box, yet /Fields lists the box first.
    group = d.AcroForm().AddRadioGroup("g")->ObjectNumber();
    // The parentheses in the name must come out escaped, and true starts the box checked.
    TPDFCheckBox* b = d.AcroForm().AddCheckBox(d.CurrentPage(), 10, 10, 30, 30, "agree (1)", true);
    b->SetRequired(true);
    b->SetCalculate(true);
    box = b->ObjectNumber();
  });
  const std::string text = ObjectText(pdf, box);
  // The dictionary must begin exactly this way; /Ff 2 is the required flag alone, with no radio
  // bits.
  EXPECT_EQ(text.find("<</Type /Annot\r\n/Subtype /Widget\r\n/FT /Btn\r\n/T (agree \\(1\\))\r\n/V /Yes\r\n/Ff 2\r\n"),
            0u)
      << text;
  EXPECT_NE(text.find("/AS /Yes\r\n"), std::string::npos);
  const int form = Reference(ObjectWith(pdf, "/Type /Catalog"), "/AcroForm");
  // Controls first, then radio groups; /CO lists the box.
  EXPECT_EQ(ObjectText(pdf, form), "<</Fields [" + Ref(box) + " " + Ref(group) + " ]/DR " + Ref(form - 1) +
                                       "\r\n/CO [" + Ref(box) + " ]>>\r\n");
  // The qpdf part is optional; without the tool the test ends here.
  if (!HaveProgram("qpdf")) return;
  const std::string json = MustRun("qpdf --json --json-key=acroform " + Save("box.pdf", pdf));
  EXPECT_NE(json.find("\"ischeckbox\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"value\": \"/Yes\""), std::string::npos) << json;
}

TEST_F(FormTest, ProtectedGroupNameUsesTheGroupNumber) {
  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  // kl128 selects 128-bit protection for the document.
  doc.SetProtectionKeyLength(kl128);
  int group = 0;
  std::string expected;
  const std::string pdf = Generate(doc, [&](TPDFDocument& d) {
    TPDFRadioGroup* g = d.AcroForm().AddRadioGroup("secret name");
    g->AddButton(d.CurrentPage(), 0, 0, 10, 10, "A");
    group = g->ObjectNumber();
    // The expected name is encrypted with the group's own object number, so it can only be built
    // during generation.
    expected = "/T (" + EscapeString(d.EncryptString("secret name", group)) + ")\r\n";
  });
  EXPECT_NE(ObjectText(pdf, group).find(expected), std::string::npos);
  // The plain name must not appear anywhere in the file.
  EXPECT_EQ(pdf.find("secret name"), std::string::npos);
  if (!HaveProgram("qpdf")) return;
  // qpdf decrypts the file and must show the original name.
  EXPECT_NE(MustRun("qpdf --json --json-key=acroform " + Save("p.pdf", pdf)).find("\"fullname\": \"secret name\""),
            std::string::npos);
}

TEST_F(FormTest, RefusedInputLeavesTheDocumentUsable) {
  TPDFDocument doc;
  // Before BeginDoc there is no generation in progress, so adding a group throws.
  EXPECT_THROW(doc.AcroForm().AddRadioGroup("early"), TPDFException);
  const std::string pdf = Generate(doc, [](TPDFDocument& d) {
    TPDFRadioGroup* g = d.AcroForm().AddRadioGroup("g");
    // A null page, an empty export value and "Off", the name of the unchecked state, are each
    // refused.
    EXPECT_THROW(g->AddButton(nullptr, 0, 0, 10, 10, "A"), TPDFException);
    EXPECT_THROW(g->AddButton(d.CurrentPage(), 0, 0, 10, 10, ""), TPDFException);
    EXPECT_THROW(g->AddButton(d.CurrentPage(), 0, 0, 10, 10, "Off"), TPDFException);
    // A refused button leaves no item in the group and no annotation on the page.
    EXPECT_EQ(g->Buttons().Count(), 0);
    EXPECT_TRUE(d.CurrentPage()->Annotations().empty());
    // Name delimiters in an export value are escaped, not written raw.
    g->AddButton(d.CurrentPage(), 0, 0, 10, 10, "a/b (c)#", true);
  });
  // Each delimiter becomes # plus two hex digits: '/' 2F, ' ' 20, '(' 28, ')' 29, '#' 23.
  EXPECT_NE(pdf.find("/V /a#2Fb#20#28c#29#23\r\n"), std::string::npos);
  // qpdf must still accept the file after the refused calls.
  if (HaveProgram("qpdf")) MustRun("qpdf --check " + Save("usable.pdf", pdf));
}

} // namespace
