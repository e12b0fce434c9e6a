#pragma once
// Annotations placed on a page; the page owns them and writes each with itself.
namespace velmora {

class TPDFDocument;
class TPDFPage;

class TPDFAnnotation {
public:
  virtual ~TPDFAnnotation() = default;
  int AnnotationObjectNumber() const { return FAnnotNumber; }
  void SetAnnotationObjectNumber(int value) { FAnnotNumber = value; }
  virtual void WriteObject(TPDFDocument& document) = 0;

protected:
  int FAnnotNumber = -1;
};

} // namespace velmora
