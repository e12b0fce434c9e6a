#pragma once
// The document outline (bookmarks).
#include <memory>
#include <vector>

namespace velmora {

class TPDFDocument;

class TPDFOutlineNode {
public:
  virtual ~TPDFOutlineNode() = default;
};

class TPDFOutlines {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  int RootNumber() const { return FRootNumber; }
  // Writes the root and every item.
  void Save(TPDFDocument& document);

protected:
  std::vector<std::unique_ptr<TPDFOutlineNode>> FItems;
  int FRootNumber = -1;
};

} // namespace velmora
