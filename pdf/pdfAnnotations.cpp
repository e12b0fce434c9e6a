/*
 * Implements the behaviour shared by annotations and the link annotation that is built on it. The
 * constructor reserves an object number from the document at once and refuses a page that is
 * already written, because that page would never write the annotation. AttachToPage moves
 * ownership into the page's annotation list. SetRect turns a user-unit rectangle into whole
 * points, and WriteObject writes the link dictionary under the reserved number.
 */
#include "pdf/pdfAnnotations.h"

#include <cmath>

#include "pdf/PDF.h"
#include "pdf/pdfActions.h"
#include "pdf/pdfMisc.h"

namespace velmora {

TPDFCustomAnnotation::TPDFCustomAnnotation(TPDFPage* page) : FPage(page) {
  if (page == nullptr) throw TPDFException("Annotation must have TPDFPage as owner");
  // A page already in the file would never write the annotation, and its
  // reserved number would point nowhere.
  if (page->Written()) throw TPDFException("Page already written");
  FAnnotNumber = page->Document()->GetNextObjectNumber();
}

// Takes the target page from the annotation itself; the unique_ptr is emptied once the page's list
// holds the object.
void TPDFCustomAnnotation::AttachToPage(std::unique_ptr<TPDFCustomAnnotation> annotation) {
  TPDFPage* page = annotation->FPage;
  page->Annotations().push_back(std::move(annotation));
}

void TPDFCustomAnnotation::SetRect(int left, int top, int right, int bottom) {
  NormalizeRect(left, top, right, bottom);
  // lrint rounds halves to the even neighbour (default rounding mode).
  FLeft = static_cast<int>(std::lrint(FPage->ToPointsX(left)));
  // For example, 10.5 points becomes 10 and 11.5 becomes 12.
  FRight = static_cast<int>(std::lrint(FPage->ToPointsX(right)));
  FTop = static_cast<int>(std::lrint(FPage->ToPointsY(top)));
  FBottom = static_cast<int>(std::lrint(FPage->ToPointsY(bottom)));
}

int TPDFCustomAnnotation::FlagsValue() const {
  int value = 0;
  // Each flag maps to bit position equal to its enumerator value; for example, a set holding only
  // the enumerator with value 2 yields 4.
  for (int bit = afInvisible; bit <= afReadOnly; ++bit)
    if (FFlags.Contains(static_cast<TPDFAnnotationFlag>(bit))) value |= 1 << bit;
  return value;
}

std::string TPDFCustomAnnotation::ColorArray() const {
  // Red comes from the low byte, green from the next byte and blue from the third, each scaled to
  // 0..1; for example, 0x0000FF gives components 1, 0 and 0.
  auto component = [&](int shift) { return FormatNumber(((FColor >> shift) & 0xFF) / 255.0L); };
  return "/C [" + component(0) + " " + component(8) + " " + component(16) + " ]";
}

// ---------------------------------------------------------------- TPDFActionAnnotation

TPDFActionAnnotation* TPDFActionAnnotation::Create(TPDFPage* page) {
  return Attach(std::unique_ptr<TPDFActionAnnotation>(new TPDFActionAnnotation(page)));
}

void TPDFActionAnnotation::SetAction(TPDFAction* action) {
  // Registering the action with the document means it is numbered and written, so the /A reference
  // below points at a real object.
  if (action != nullptr) FPage->Document()->RegisterAction(action);
  FAction = action;
}

void TPDFActionAnnotation::WriteObject(TPDFDocument& document) {
  document.StartObject(FAnnotNumber);
  document.WriteLine("/Type /Annot");
  document.WriteLine("/Subtype /Link");
  document.WriteLine("/Border " + FBorder);
  document.WriteLine("/F " + IntToStr(FlagsValue()));
  document.WriteLine(ColorArray());
  // The PDF rectangle order is lower-left x, lower-left y, upper-right x, upper-right y, hence
  // left, bottom, right, top.
  document.WriteLine("/Rect [" + IntToStr(FLeft) + " " + IntToStr(FBottom) + " " + IntToStr(FRight) + " " +
                     IntToStr(FTop) + "]");
  // A link whose action was never set stays a plain rectangle.
  if (FAction != nullptr) document.WriteLine("/A " + IntToStr(FAction->ActionObjectNumber()) + " 0 R");
  document.CloseDictionary();
  document.EndObject();
}

} // namespace velmora
