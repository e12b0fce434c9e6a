/*
 * Builds and writes the document's interactive form: check boxes and radio buttons are widget
 * annotations whose page owns them, while the form and each radio group keep only raw pointers to
 * them. Each control writes its widget dictionary plus an "on" and an /Off appearance XObject,
 * numbered at write time. A radio group writes the parent field that its buttons name as /Parent.
 * The group adds itself to the form's group list only inside its own Save, so AcroForm::Save lists
 * in /Fields only the groups already saved.
 */
#include "pdf/pdfForm.h"

#include <algorithm>

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"

namespace velmora {

namespace {
const char* const kNotActivated = "Generation PDF file not activated";
// The control-point distance, as a fraction of the radius, at which a cubic Bezier quarter arc
// approximates a circle: 4(sqrt 2 - 1) / 3.
constexpr long double kBezierK = 0.5522847498L;

std::string N(long double v) { return FormatNumber(v); }

// A PDF name token for arbitrary bytes: delimiters, blanks, '#' and bytes
// outside the printable range become #hh, so that no value can end the name
// early or break the dictionary around it.
std::string NameToken(const std::string& value) {
  static const std::string kDelimiters = "()<>[]{}/%#";
  std::string out = "/";
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    // A space (0x20), for example, becomes #20, so "Yes No" gives "/Yes#20No".
    if (b < 0x21 || b > 0x7E || kDelimiters.find(c) != std::string::npos)
      out += "#" + ByteToHex(b);
    else
      out += c;
  }
  return out;
}

// A circle of radius r around (cx, cy) as four Bezier arcs.
std::string CirclePath(long double cx, long double cy, long double r) {
  // Starts at the rightmost point and goes counterclockwise through top, left and bottom. With r =
  // 10, each control point lies about 5.52 from its arc's end point.
  const long double k = kBezierK * r;
  return N(cx + r) + " " + N(cy) + " m\r\n" +                                                                   //
         N(cx + r) + " " + N(cy + k) + " " + N(cx + k) + " " + N(cy + r) + " " + N(cx) + " " + N(cy + r) + " c\r\n" +
         N(cx - k) + " " + N(cy + r) + " " + N(cx - r) + " " + N(cy + k) + " " + N(cx - r) + " " + N(cy) + " c\r\n" +
         N(cx - r) + " " + N(cy - k) + " " + N(cx - k) + " " + N(cy - r) + " " + N(cx) + " " + N(cy - r) + " c\r\n" +
         N(cx + k) + " " + N(cy - r) + " " + N(cx + r) + " " + N(cy - k) + " " + N(cx + r) + " " + N(cy) + " c\r\n";
}

// Red comes from the low byte. 0x0000FF gives the components 1, 0 and 0, and 0 (the controls'
// default) gives black.
std::string RGB(uint32_t color) {
  return N((color & 0xFF) / 255.0L) + " " + N(((color >> 8) & 0xFF) / 255.0L) + " " +
         N(((color >> 16) & 0xFF) / 255.0L);
}

// One appearance: a form XObject of the widget's size.
void WriteAppearance(TPDFDocument& doc, int& number, int w, int h, const std::string& drawing) {
  // The number is reserved by the caller. The drawing uses only path operators, so the resources
  // stay empty.
  doc.StartObject(number);
  doc.WriteLine("/Type /XObject");
  doc.WriteLine("/Subtype /Form");
  doc.WriteLine("/BBox [0 0 " + IntToStr(w) + " " + IntToStr(h) + "]");
  doc.WriteLine("/Resources <<>>");
  // EncryptedLength gives the size after encryption: the plain size for RC4, or IV plus padded
  // blocks for AES. A 100-byte drawing gives 16 + 7*16 = 128.
  doc.WriteLine("/Length " + IntToStr(doc.EncryptedLength(static_cast<int64_t>(drawing.size()))));
  doc.CloseDictionary();
  doc.StartStream();
  // The stream is encrypted under the appearance's own object number, not the widget's.
  doc.WriteLine(doc.EncryptString(drawing, number));
  doc.EndStream();
  doc.EndObject();
}
} // namespace

// ---------------------------------------------------------------- TPDFFormControl

namespace {
void CheckExportValue(const std::string& value) {
  // "Off" is the name of the unchecked state; an empty name cannot be a state.
  if (value.empty() || value == "Off") throw TPDFException("Invalid export value");
}
} // namespace

// The export value is checked before the base reserves an object number: a
// refused control must not leave a number that is never written.
TPDFFormControl::TPDFFormControl(TPDFPage* page, const std::string& exportValue)
    : TPDFCustomAnnotation((CheckExportValue(exportValue), page)), FExportValue(exportValue) {
  // Printed by default; /F carries this as afPrint's bit.
  FFlags = TPDFAnnotationFlags{afPrint};
  FColor = 0; // black outline
}

void TPDFFormControl::SetExportValue(const std::string& value) {
  CheckExportValue(value);
  FExportValue = value;
}

void TPDFFormControl::WriteWidget(TPDFDocument& doc, const std::string& fieldEntries) {
  // A reversed rectangle clamps to zero, so left 100 and right 90 give w = 0.
  const int w = std::max(FRight - FLeft, 0), h = std::max(FTop - FBottom, 0);
  // These numbers are reserved here at write time. The widget's own number was reserved when the
  // control was made.
  int on = doc.GetNextObjectNumber();
  int off = doc.GetNextObjectNumber();
  const std::string state = NameToken(FExportValue);
  doc.StartObject(FAnnotNumber);
  doc.WriteLine("/Type /Annot");
  doc.WriteLine("/Subtype /Widget");
  // The field entries carry their own CRLF line ends.
  doc.WriteLine(fieldEntries, false);
  doc.WriteLine("/P " + IntToStr(FPage->PageObjectNumber()) + " 0 R");
  doc.WriteLine("/Rect [" + IntToStr(FLeft) + " " + IntToStr(FBottom) + " " + IntToStr(FRight) + " " +
                IntToStr(FTop) + "]");
  doc.WriteLine("/F " + IntToStr(FlagsValue()));
  // /AS must name one of the two /N keys below, the export value or /Off.
  doc.WriteLine("/AS " + (FChecked ? state : std::string("/Off")));
  doc.WriteLine("/AP << /N << " + state + " " + IntToStr(on) + " 0 R /Off " + IntToStr(off) + " 0 R >> >>");
  doc.CloseDictionary();
  doc.EndObject();
  // Objects cannot nest, so both appearances are written only after the widget object is closed.
  WriteAppearance(doc, on, w, h, OnAppearance(w, h));
  WriteAppearance(doc, off, w, h, OffAppearance(w, h));
}

// ---------------------------------------------------------------- TPDFRadioButton

TPDFRadioButton::TPDFRadioButton(TPDFPage* page, TPDFRadioGroup* group, const std::string& exportValue)
    : TPDFFormControl(page, exportValue), FGroup(group) {}

void TPDFRadioButton::SetChecked(bool value) {
  if (value)
    for (int i = 0; i < FGroup->Buttons().Count(); ++i) FGroup->Buttons().Items(i)->TPDFFormControl::SetChecked(false);
  FChecked = value;
}

std::string TPDFRadioButton::OffAppearance(int w, int h) const {
  // Half the smaller side, less half the 1-point line width, keeps the stroke inside the box. A 12
  // x 20 box gives r = 5.5.
  const long double r = std::max(std::min(w, h) / 2.0L - 0.5L, 0.0L);
  return "q\r\n" + RGB(FColor) + " RG\r\n1 w\r\n" + CirclePath(w / 2.0L, h / 2.0L, r) + "S\r\nQ";
}

std::string TPDFRadioButton::OnAppearance(int w, int h) const {
  const long double r = std::max(std::min(w, h) / 2.0L - 0.5L, 0.0L);
  // The "on" state adds a filled dot of half the outline's radius.
  return "q\r\n" + RGB(FColor) + " RG\r\n1 w\r\n" + CirclePath(w / 2.0L, h / 2.0L, r) + "S\r\n" + RGB(FColor) +
         " rg\r\n" + CirclePath(w / 2.0L, h / 2.0L, r / 2) + "f\r\nQ";
}

void TPDFRadioButton::WriteObject(TPDFDocument& document) {
  // A button writes no /T or /FT; it takes them from its parent group.
  WriteWidget(document, "/Parent " + IntToStr(FGroup->ObjectNumber()) + " 0 R\r\n");
}

// ---------------------------------------------------------------- TPDFCheckBox

TPDFCheckBox::TPDFCheckBox(TPDFPage* page, const std::string& name) : TPDFFormControl(page, "Yes"), FName(name) {}

std::string TPDFCheckBox::OffAppearance(int w, int h) const {
  // The 0.5 inset keeps the 1-point stroke inside the box. A 20 x 12 box gives "0.5 0.5 19 11 re".
  return "q\r\n" + RGB(FColor) + " RG\r\n1 w\r\n0.5 0.5 " + N(std::max(w - 1, 0)) + " " + N(std::max(h - 1, 0)) +
         " re\r\nS\r\nQ";
}

std::string TPDFCheckBox::OnAppearance(int w, int h) const {
  // The tick is a tenth of the smaller side thick, at least 1 point, so 12 x 20 gives 1.2. Its
  // path runs from (0.2w, 0.5h) down to (0.4w, 0.25h) and up to (0.8w, 0.75h).
  const long double lw = std::max(std::min(w, h) / 10.0L, 1.0L);
  return OffAppearance(w, h) + "\r\nq\r\n" + RGB(FColor) + " RG\r\n" + N(lw) + " w\r\n" + N(w * 0.2L) + " " +
         N(h * 0.5L) + " m\r\n" + N(w * 0.4L) + " " + N(h * 0.25L) + " l\r\n" + N(w * 0.8L) + " " + N(h * 0.75L) +
         " l\r\nS\r\nQ";
}

void TPDFCheckBox::WriteObject(TPDFDocument& document) {
  // Field flag bit 1 is ReadOnly and bit 2 is Required.
  int flags = (FReadOnly ? 1 : 0) + (FRequired ? 2 : 0);
  std::string entries = "/FT /Btn\r\n";
  // The field and its widget are one object, so the name is encrypted with the widget's number.
  entries += "/T (" + EscapeString(document.EncryptString(FName, FAnnotNumber)) + ")\r\n";
  entries += "/V " + (FChecked ? NameToken(FExportValue) : std::string("/Off")) + "\r\n";
  entries += "/Ff " + IntToStr(flags) + "\r\n";
  WriteWidget(document, entries);
}

// ---------------------------------------------------------------- TPDFRadioGroup

TPDFRadioGroup::TPDFRadioGroup(TPDFDocument* document, const std::string& name) : FDocument(document), FName(name) {
  if (!document->Generating()) throw TPDFException(kNotActivated);
  FNumber = document->GetNextObjectNumber();
}

TPDFRadioButton* TPDFRadioGroup::AddButton(TPDFPage* page, int left, int top, int right, int bottom,
                                           const std::string& exportValue, bool checked) {
  // A null page is passed on to the annotation constructor, which raises for it.
  if (page != nullptr && page->Document() != FDocument) throw TPDFException("Page of another document");
  auto* button = TPDFCustomAnnotation::Attach(std::unique_ptr<TPDFRadioButton>(new TPDFRadioButton(page, this, exportValue)));
  button->SetRect(left, top, right, bottom);
  FButtons.Add(button);
  // Checking happens after the button joins the list. Each checked add clears the earlier buttons,
  // so the last checked one wins.
  if (checked) button->SetChecked(true);
  return button;
}

int TPDFRadioGroup::FieldFlags() const {
  // 32768 is the Radio bit (bit 16) and 16384 is NoToggleToOff (bit 15). A group of exactly one
  // button may be switched off again.
  int flags = 32768; // radio
  if (FButtons.Count() != 1) flags += 16384; // no toggle to off
  if (FButtons.Count() > 0) {
    // The ReadOnly and Required bits come from the first button alone.
    if (FButtons.Items(0)->ReadOnly()) flags += 1;
    if (FButtons.Items(0)->Required()) flags += 2;
  }
  return flags;
}

void TPDFRadioGroup::Save(TPDFDocument& doc) {
  doc.AcroForm().AddRadioGroupToForm(this);
  doc.StartObject(FNumber);
  doc.WriteLine("/FT /Btn");
  doc.WriteLine("/T (" + EscapeString(doc.EncryptString(FName, FNumber)) + ")");
  for (int i = 0; i < FButtons.Count(); ++i) {
    TPDFFormControl* button = FButtons.Items(i);
    // /V and /DV name the first checked button. With none checked, both are left out.
    if (!button->Checked()) continue;
    doc.WriteLine("/V " + NameToken(button->ExportValue()));
    doc.WriteLine("/DV " + NameToken(button->ExportValue()));
    break;
  }
  doc.WriteLine("/Kids [", false);
  // The kids are listed in the order the buttons were added.
  for (int i = 0; i < FButtons.Count(); ++i) doc.WriteLine(IntToStr(FButtons.Items(i)->ObjectNumber()) + " 0 R ", false);
  doc.WriteLine("]");
  doc.WriteLine("/Ff " + IntToStr(FieldFlags()));
  doc.CloseDictionary();
  doc.EndObject();
}

// ---------------------------------------------------------------- TPDFAcroForm

TPDFRadioGroup* TPDFAcroForm::AddRadioGroup(const std::string& name) {
  // The group's constructor raises outside generation, before anything joins the field list.
  auto group = std::make_unique<TPDFRadioGroup>(FDocument, name);
  TPDFRadioGroup* raw = group.get();
  FDocument->Fields().push_back(std::move(group));
  return raw;
}

TPDFCheckBox* TPDFAcroForm::AddCheckBox(TPDFPage* page, int left, int top, int right, int bottom,
                                        const std::string& name, bool checked) {
  if (page != nullptr && page->Document() != FDocument) throw TPDFException("Page of another document");
  auto* box = TPDFCustomAnnotation::Attach(std::unique_ptr<TPDFCheckBox>(new TPDFCheckBox(page, name)));
  box->SetRect(left, top, right, bottom);
  box->SetChecked(checked);
  FControls.Add(box);
  return box;
}

// Only references are dropped; the pages still own the controls.
void TPDFAcroForm::Clear() {
  FControls.Clear();
  FFonts.clear();
  FRadioGroups.clear();
  FObjectNumber = 0;
}

void TPDFAcroForm::Save(TPDFDocument& doc) {
  int resources = 0;
  // The number comes back through the reference and is written as /DR below.
  doc.StartObject(resources);
  doc.WriteLine("/Font <<", false);
  for (TPDFFont* font : FFonts)
    // A font without a number is never written; naming it would leave a dangling reference.
    if (font->ObjectNumber > 0)
      doc.WriteLine("/" + font->ResourceName + " " + IntToStr(font->ObjectNumber) + " 0 R ", false);
  doc.WriteLine(">>");
  doc.CloseDictionary();
  doc.EndObject();

  FObjectNumber = 0;
  doc.StartObject(FObjectNumber);
  doc.WriteLine("/Fields [", false);
  // Only check boxes are in the controls list. Radio buttons reach /Fields as kids of their
  // groups.
  for (int i = 0; i < FControls.Count(); ++i) doc.WriteLine(IntToStr(FControls.Items(i)->ObjectNumber()) + " 0 R ", false);
  for (TPDFRadioGroup* group : FRadioGroups) doc.WriteLine(IntToStr(group->ObjectNumber()) + " 0 R ", false);
  doc.WriteLine("]", false);
  doc.WriteLine("/DR " + IntToStr(resources) + " 0 R");
  doc.WriteLine("/CO [", false);
  for (int i = 0; i < FControls.Count(); ++i)
    if (FControls.Items(i)->Calculate()) doc.WriteLine(IntToStr(FControls.Items(i)->ObjectNumber()) + " 0 R ", false);
  doc.WriteLine("]", false);
  doc.CloseDictionary();
  doc.EndObject();
}

} // namespace velmora
