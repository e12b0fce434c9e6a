#include "pdf/pdfActions.h"

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"

namespace velmora {

// ---------------------------------------------------------------- TPDFAction

TPDFAction::~TPDFAction() = default;

void TPDFAction::SetNext(TPDFAction* next) {
  if (next == FNext && next != nullptr) return;
  if (next == this) throw TPDFException("Action cannot follow itself");
  if (next != nullptr) {
    // Chains only refer: the follow-up must belong to the document that this
    // chain belongs to. One still held by another action passes to the
    // document's list first, so that its holder cannot free it under us.
    TPDFDocument* document = ChainDocument();
    if (document == nullptr) throw TPDFException("Action is not owned by the document");
    if (next->FDocument == nullptr) document->RegisterAction(next);
    if (next->FDocument != document) throw TPDFException("Action is not owned by the document");
  }
  FOwnedNext.reset();
  FNext = next;
}

TPDFDocument* TPDFAction::ChainDocument() const {
  const TPDFAction* root = this;
  while (root->FHolder != nullptr) root = root->FHolder;
  return root->FDocument;
}

void TPDFAction::AdoptNext(std::unique_ptr<TPDFAction> next) {
  if (next == nullptr) {
    FOwnedNext.reset();
    FNext = nullptr;
    return;
  }
  if (TPDFDocument* document = ChainDocument()) {
    // The document owns it from now on; this action only refers to it.
    TPDFAction* raw = document->RegisterAction(std::move(next));
    FOwnedNext.reset();
    FNext = raw;
    return;
  }
  // Held until this action joins a document, which then takes it over.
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
