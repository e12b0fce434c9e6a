#pragma once
// Annotations placed on a page; the page owns them and writes each with itself.
// An annotation takes its object number when it is made, so that the page, a
// form field or a radio group can refer to it before it is written.
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/pdfTypes.h"

namespace velmora {

class TPDFDocument;
class TPDFPage;
class TPDFAction;

// The annotation flags of a PDF annotation dictionary (/F), bit 1 upwards.
enum TPDFAnnotationFlag : uint8_t { afInvisible, afHidden, afPrint, afNoZoom, afNoRotate, afNoView, afReadOnly };
using TPDFAnnotationFlags = TSet<TPDFAnnotationFlag>;

class TPDFCustomAnnotation {
public:
  virtual ~TPDFCustomAnnotation() = default;
  TPDFCustomAnnotation(const TPDFCustomAnnotation&) = delete;
  TPDFCustomAnnotation& operator=(const TPDFCustomAnnotation&) = delete;

  TPDFPage* Page() const { return FPage; }
  int AnnotationObjectNumber() const { return FAnnotNumber; }
  void SetAnnotationObjectNumber(int value) { FAnnotNumber = value; }

  // The rectangle in the page's user units; stored in whole PDF points.
  void SetRect(int left, int top, int right, int bottom);
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Right() const { return FRight; }
  int Bottom() const { return FBottom; }

  TPDFAnnotationFlags Flags() const { return FFlags; }
  void SetFlags(TPDFAnnotationFlags value) { FFlags = value; }
  // The sum of the flag bits, as /F carries it.
  int FlagsValue() const;
  const std::string& Border() const { return FBorder; }
  void SetBorder(const std::string& value) { FBorder = value; }
  // Low byte red, then green, then blue.
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t value) { FColor = value; }

  virtual void WriteObject(TPDFDocument& document) = 0;

  // Hands a new annotation to its page, which owns it from then on; returns it.
  template <typename T>
  static T* Attach(std::unique_ptr<T> annotation);

protected:
  // Raises "Annotation must have TPDFPage as owner" without a page, and
  // "Page already written" for a page that is in the file already. The
  // object number is reserved here.
  explicit TPDFCustomAnnotation(TPDFPage* page);
  // "/C [r g b ]" with the components of FColor.
  std::string ColorArray() const;

  TPDFPage* FPage;
  int FAnnotNumber = -1;
  int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
  TPDFAnnotationFlags FFlags;
  std::string FBorder = "[0 0 1]";
  uint32_t FColor = 0x00FFFF;

private:
  static void AttachToPage(std::unique_ptr<TPDFCustomAnnotation> annotation);
};

template <typename T>
T* TPDFCustomAnnotation::Attach(std::unique_ptr<T> annotation) {
  T* raw = annotation.get();
  AttachToPage(std::move(annotation));
  return raw;
}

// A link: a rectangle that runs an action when clicked.
class TPDFActionAnnotation : public TPDFCustomAnnotation {
public:
  // A new link owned by the page (see TPDFPage::AddURLLink for the usual way).
  static TPDFActionAnnotation* Create(TPDFPage* page);
  TPDFAction* Action() const { return FAction; }
  // Registers the action with the document, then refers to it (not owned).
  void SetAction(TPDFAction* action);
  void WriteObject(TPDFDocument& document) override;

private:
  using TPDFCustomAnnotation::TPDFCustomAnnotation;
  TPDFAction* FAction = nullptr;
};

} // namespace velmora
