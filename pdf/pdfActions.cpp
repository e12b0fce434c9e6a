#include "pdf/pdfActions.h"

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"

namespace velmora {

// ---------------------------------------------------------------- TPDFAction

TPDFAction::~TPDFAction() = default;

void TPDFAction::SetNext(TPDFAction* next) {
  if (next == FNext && next != nullptr) return;
  if (next != nullptr && next->FDocument == nullptr && next->FHolder == nullptr)
    throw TPDFException("Action is not owned by the document");
  if (next == this) throw TPDFException("Action cannot follow itself");
  FOwnedNext.reset();
  FNext = next;
}

void TPDFAction::AdoptNext(std::unique_ptr<TPDFAction> next) {
  if (next == nullptr) {
    FOwnedNext.reset();
    FNext = nullptr;
    return;
  }
  next->FHolder = this;
  FNext = next.get();
  FOwnedNext = std::move(next);
}

void TPDFAction::WriteNext() {
  if (FNext != nullptr) FDocument->WriteLine("/Next " + IntToStr(FNext->ActionObjectNumber()) + " 0 R");
}

// ---------------------------------------------------------------- TPDFURLAction

void TPDFURLAction::SetURL(const std::string& value) {
  if (value.empty()) throw TPDFException("URL cannot be empty");
  FURL = value;
}

void TPDFURLAction::WriteObject() {
  TPDFDocument& doc = *FDocument;
  doc.StartObject(FActionNumber);
  doc.WriteLine("/S /URI /URI (" + EscapeString(doc.EncryptString(FURL, FActionNumber)) + ")");
  WriteNext();
  doc.CloseDictionary();
  doc.EndObject();
}

// ---------------------------------------------------------------- TPDFActions

int TPDFActions::Add(std::unique_ptr<TPDFAction> action) {
  action->FDocument = FDocument;
  action->FHolder = nullptr;
  FItems.push_back(std::move(action));
  return Count() - 1;
}

int TPDFActions::Adopt(TPDFAction* action) {
  TPDFAction* holder = action->FHolder;
  // Only a follow-up held by an action of this document may be taken over.
  if (holder == nullptr || holder->FOwnedNext.get() != action) return -1;
  TPDFAction* root = holder;
  while (root->FHolder != nullptr) root = root->FHolder;
  if (root->FDocument != FDocument) return -1;
  return Add(std::move(holder->FOwnedNext));
}

int TPDFActions::IndexOf(const TPDFAction* action) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == action) return static_cast<int>(i);
  return -1;
}

} // namespace velmora
