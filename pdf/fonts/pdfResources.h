#pragma once
// The document's font resources.
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TPDFDocument;

class TPDFFont {
public:
  virtual ~TPDFFont() = default;
  const std::string& Alias() const { return FAlias; } // resource name: F0..F13, TTn
  int FontNumber() const { return FFontNumber; }
  void SetFontNumber(int value) { FFontNumber = value; }
  bool Used() const { return FUsed; }
  virtual void Save(TPDFDocument& document) = 0;

protected:
  std::string FAlias;
  int FFontNumber = -1;
  bool FUsed = false;
};

class TPDFFonts {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFFont* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TPDFFont>> FItems;
};

} // namespace velmora
