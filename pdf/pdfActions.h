#pragma once
// Actions: objects that a reader runs (open a web address, ...). The document
// numbers them at the end and writes each once; an action may name a
// follow-up action.
#include <memory>
#include <vector>

namespace velmora {

class TPDFDocument;

class TPDFAction {
public:
  virtual ~TPDFAction() = default;
  int ActionObjectNumber() const { return FActionNumber; }
  void SetActionObjectNumber(int value) { FActionNumber = value; }
  TPDFAction* Next() const { return FNext; }
  void SetNext(TPDFAction* value) { FNext = value; }
  // Writes the action's object.
  virtual void Save(TPDFDocument& document) = 0;

protected:
  int FActionNumber = -1;
  TPDFAction* FNext = nullptr;
};

// The document's actions; owns them.
class TPDFActions {
public:
  int Add(std::unique_ptr<TPDFAction> action) {
    FItems.push_back(std::move(action));
    return static_cast<int>(FItems.size()) - 1;
  }
  int IndexOf(const TPDFAction* action) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == action) return static_cast<int>(i);
    return -1;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFAction* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() { FItems.clear(); }
  // Takes back ownership of an action (the caller keeps it alive).
  std::unique_ptr<TPDFAction> Extract(TPDFAction* action) {
    int i = IndexOf(action);
    if (i < 0) return nullptr;
    auto p = std::move(FItems[static_cast<std::size_t>(i)]);
    FItems.erase(FItems.begin() + i);
    return p;
  }

private:
  std::vector<std::unique_ptr<TPDFAction>> FItems;
};

} // namespace velmora
