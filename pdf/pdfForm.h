#pragma once
// The interactive form and its fields.
#include <memory>
#include <vector>

namespace velmora {

class TPDFDocument;

// Anything in the document's field list: writes itself at the end.
class TPDFFormObject {
public:
  virtual ~TPDFFormObject() = default;
  virtual void Save(TPDFDocument& document) = 0;
};

class TPDFAcroForm {
public:
  bool Empty() const { return FFields.empty(); }
  void Clear() { FFields.clear(); }
  int ObjectNumber() const { return FObjectNumber; }
  void Save(TPDFDocument& document);

protected:
  std::vector<TPDFFormObject*> FFields; // not owned
  int FObjectNumber = -1;
};

} // namespace velmora
