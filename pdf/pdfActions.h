#pragma once
// Actions: objects that a reader runs (open a web address, ...). The document
// owns every registered action, numbers them at the end and writes each once;
// an action may name a follow-up action (/Next).
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TPDFDocument;

class TPDFAction {
public:
  TPDFAction() = default;
  virtual ~TPDFAction();
  TPDFAction(const TPDFAction&) = delete;
  TPDFAction& operator=(const TPDFAction&) = delete;

  // The document whose action list holds this action; none before registration.
  TPDFDocument* Document() const { return FDocument; }
  int ActionObjectNumber() const { return FActionNumber; }
  void SetActionObjectNumber(int value) { FActionNumber = value; }

  TPDFAction* Next() const { return FNext; }
  // A follow-up that the document already owns (registered, or held by another
  // registered action); anything else raises, so that no reference in the file
  // can point at an object that is never written.
  void SetNext(TPDFAction* next);
  // A new follow-up: the document's list takes it at once when this action
  // belongs to a document; otherwise this action keeps it until the document
  // takes it over, at its registration or at the latest when the actions are
  // numbered.
  template <typename T>
  T* SetNext(std::unique_ptr<T> next) {
    T* raw = next.get();
    AdoptNext(std::unique_ptr<TPDFAction>(std::move(next)));
    return raw;
  }

  // Writes the action's object (called by the end-of-document writer).
  virtual void WriteObject() = 0;

protected:
  // The "/Next n 0 R" line, when there is a follow-up.
  void WriteNext();

  TPDFDocument* FDocument = nullptr;
  int FActionNumber = 0;
  TPDFAction* FNext = nullptr;

private:
  friend class TPDFActions;
  void AdoptNext(std::unique_ptr<TPDFAction> next);
  // The document of the action at the head of the holders, if any.
  TPDFDocument* ChainDocument() const;
  std::unique_ptr<TPDFAction> FOwnedNext; // a follow-up not yet in the action list
  TPDFAction* FHolder = nullptr;          // the action whose FOwnedNext this is
};

// Opens a web address.
class TPDFURLAction : public TPDFAction {
public:
  TPDFURLAction() = default;
  // Raises "URL cannot be empty" for an empty address.
  explicit TPDFURLAction(const std::string& url) { SetURL(url); }
  const std::string& URL() const { return FURL; }
  // Raises "URL cannot be empty" and keeps the old value.
  void SetURL(const std::string& value);
  void WriteObject() override;

private:
  std::string FURL;
};

// The document's actions; owns them.
class TPDFActions {
public:
  explicit TPDFActions(TPDFDocument* document) : FDocument(document) {}
  // Appends an action, sets its document and returns its index. An action
  // that a listed action was holding as its follow-up is taken over from it.
  int Add(std::unique_ptr<TPDFAction> action);
  // Takes over an action that the engine already holds (a pending follow-up);
  // returns its index, or -1 when nobody in this document holds it.
  int Adopt(TPDFAction* action);
  int IndexOf(const TPDFAction* action) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFAction* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

private:
  TPDFDocument* FDocument;
  std::vector<std::unique_ptr<TPDFAction>> FItems;
};

} // namespace velmora
