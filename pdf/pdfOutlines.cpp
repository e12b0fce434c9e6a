/*
 * Builds and writes a PDF outline tree. TPDFOutlines owns every item in a flat vector in insertion
 * order, while each item links to its parent, children and siblings; Insert and Remove keep both
 * views in step. Save numbers the root and then every item before writing any object. This order
 * is needed because each item's dictionary refers to the numbers of its relatives and encrypts its
 * title with its own number.
 */
#include "pdf/pdfOutlines.h"

#include <algorithm>

#include "pdf/PDF.h"
#include "pdf/pdfActions.h"
#include "pdf/pdfMisc.h"

namespace velmora {

namespace {
// Only a nonzero charset needs conversion; an empty result from UnicodeHexString means the title
// could not be converted.
void CheckUnicodeTitle(const std::string& title, uint8_t charset) {
  if (charset != 0 && !title.empty() && UnicodeHexString(title, charset).empty())
    throw TPDFException("Cannot convert text to unicode");
}
} // namespace

// ---------------------------------------------------------------- TPDFOutlineNode

TPDFOutlineNode* TPDFOutlineNode::GetFirstChild() const {
  // The first child is the one without a previous sibling.
  for (TPDFOutlineNode* child : FChildren)
    if (child->FPrev == nullptr) return child;
  return nullptr;
}

TPDFOutlineNode* TPDFOutlineNode::GetLastChild() const {
  for (TPDFOutlineNode* child : FChildren)
    if (child->FNext == nullptr) return child;
  return nullptr;
}

void TPDFOutlineNode::SetTitle(const std::string& value) {
  // Checked before assigning, so a refused title leaves the old one in place.
  CheckUnicodeTitle(value, FCharset);
  FTitle = value;
}

void TPDFOutlineNode::SetCharset(uint8_t value) {
  // The current title is checked against the new charset first, so a failing charset is never
  // stored.
  CheckUnicodeTitle(FTitle, value);
  FCharset = value;
}

void TPDFOutlineNode::SetAction(TPDFAction* action) {
  // Registered now, so that the action is numbered and written with the document.
  if (action != nullptr) FOwner->Document()->RegisterAction(action);
  FAction = action;
}

// The owner frees this object, so the node must not be used after the call.
void TPDFOutlineNode::Delete() { FOwner->Remove(this); }

void TPDFOutlineNode::WriteObject(TPDFDocument& doc, int rootNumber) {
  doc.StartObject(FNumber);
  // Charset 0 writes a literal string of the encrypted bytes; any other charset writes a hex
  // string of UTF-16 with the "FEFF" prefix.
  if (FCharset == 0)
    doc.WriteLine("/Title (" + EscapeString(doc.EncryptString(FTitle, FNumber)) + ")");
  else
    doc.WriteLine("/Title <" + doc.EncryptHexString(UnicodeHexString(FTitle, FCharset), FNumber) + ">");
  if (doc.Version() == v14) {
    if (FColor != 0) {
      // Each component is scaled from 0..255 to 0..1: 0x0000FF writes "/C [1 0 0 ]".
      auto component = [&](int shift) { return FormatNumber(((FColor >> shift) & 0xFF) / 255.0L); };
      doc.WriteLine("/C [" + component(0) + " " + component(8) + " " + component(16) + " ]");
    }
    // Bold adds 2 and italic 1, so both give /F 3.
    int flags = (FStyle.Contains(osBold) ? 2 : 0) + (FStyle.Contains(osItalic) ? 1 : 0);
    if (flags != 0) doc.WriteLine("/F " + IntToStr(flags));
  }
  if (!FChildren.empty()) {
    // Count is the number of direct children, negative while the item is collapsed: three
    // collapsed children write -3.
    doc.WriteLine("/Count " + std::string(FExpanded ? "" : "-") + IntToStr(Count()));
    doc.WriteLine("/First " + IntToStr(GetFirstChild()->FNumber) + " 0 R");
    doc.WriteLine("/Last " + IntToStr(GetLastChild()->FNumber) + " 0 R");
  }
  // Top-level items name the outline root as their parent.
  doc.WriteLine("/Parent " + IntToStr(FParent != nullptr ? FParent->FNumber : rootNumber) + " 0 R");
  if (FNext != nullptr) doc.WriteLine("/Next " + IntToStr(FNext->FNumber) + " 0 R");
  if (FPrev != nullptr) doc.WriteLine("/Prev " + IntToStr(FPrev->FNumber) + " 0 R");
  if (FAction != nullptr) doc.WriteLine("/A " + IntToStr(FAction->ActionObjectNumber()) + " 0 R");
  doc.CloseDictionary();
  doc.EndObject();
}

// ---------------------------------------------------------------- TPDFOutlines

TPDFOutlines::~TPDFOutlines() = default;

// Refuses outside generation and for a parent from another outline, then links the new item after
// the parent's last child, or after the last top-level item.
TPDFOutlineNode* TPDFOutlines::Insert(TPDFOutlineNode* parent, const std::string& title, TPDFAction* action,
                                      uint8_t charset) {
  if (!FDocument->Generating()) throw TPDFException("Generation PDF file not activated");
  if (parent != nullptr && parent->FOwner != this) throw TPDFException("Outline item of another document");
  // Everything that can refuse runs before the item joins the tree.
  CheckUnicodeTitle(title, charset);
  if (action != nullptr) FDocument->RegisterAction(action);
  // The constructor is private, so only this class creates items.
  auto node = std::unique_ptr<TPDFOutlineNode>(new TPDFOutlineNode(this));
  node->FTitle = title;
  node->FCharset = charset;
  node->FAction = action;
  node->FParent = parent;
  TPDFOutlineNode* last = nullptr;
  if (parent != nullptr) {
    last = parent->GetLastChild();
  } else {
    // The last top-level item is the one with no parent and no next sibling.
    for (auto& item : FItems)
      if (item->FParent == nullptr && item->FNext == nullptr) last = item.get();
  }
  node->FPrev = last;
  TPDFOutlineNode* raw = node.get();
  // Ownership moves to FItems before the links are made; raw stays valid because the object itself
  // does not move with the vector.
  FItems.push_back(std::move(node));
  if (last != nullptr) last->FNext = raw;
  if (parent != nullptr) parent->FChildren.push_back(raw);
  return raw;
}

TPDFOutlineNode* TPDFOutlines::Add(TPDFOutlineNode* node, const std::string& title, TPDFAction* action,
                                   uint8_t charset) {
  // Siblings share a parent, so adding after node means inserting under node's parent.
  return Insert(node != nullptr ? node->FParent : nullptr, title, action, charset);
}

TPDFOutlineNode* TPDFOutlines::AddChild(TPDFOutlineNode* node, const std::string& title, TPDFAction* action,
                                        uint8_t charset) {
  return Insert(node, title, action, charset);
}

int TPDFOutlines::IndexOf(const TPDFOutlineNode* node) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == node) return static_cast<int>(i);
  return -1;
}

void TPDFOutlines::Remove(TPDFOutlineNode* node) {
  while (!node->FChildren.empty()) Remove(node->FChildren.back());
  if (node->FPrev != nullptr) node->FPrev->FNext = node->FNext;
  if (node->FNext != nullptr) node->FNext->FPrev = node->FPrev;
  if (node->FParent != nullptr) std::erase(node->FParent->FChildren, node);
  int index = IndexOf(node);
  if (index >= 0) FItems.erase(FItems.begin() + index);
}

// Destroys all items at once; no links need mending as none survive.
void TPDFOutlines::Clear() { FItems.clear(); }

void TPDFOutlines::Save(TPDFDocument& document) {
  // All numbers are drawn before writing: the root first, then the items in FItems order.
  FRootNumber = document.GetNextObjectNumber();
  for (auto& item : FItems) item->FNumber = document.GetNextObjectNumber();
  for (auto& item : FItems) item->WriteObject(document, FRootNumber);
  document.StartObject(FRootNumber);
  document.WriteLine("/Type /Outlines");
  // The root's Count is the number of all items, at every level.
  document.WriteLine("/Count " + IntToStr(Count()));
  for (auto& item : FItems) {
    // The top-level items without a previous and without a next sibling become First and Last.
    if (item->FParent == nullptr && item->FPrev == nullptr)
      document.WriteLine("/First " + IntToStr(item->FNumber) + " 0 R");
    if (item->FParent == nullptr && item->FNext == nullptr)
      document.WriteLine("/Last " + IntToStr(item->FNumber) + " 0 R");
  }
  document.CloseDictionary();
  document.EndObject();
}

} // namespace velmora
