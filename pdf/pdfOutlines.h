#pragma once
// The document outline (bookmarks): a flat list that owns every item, and on
// each item the links of the tree (parent, children, siblings).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdfTypes.h"

namespace velmora {

class TPDFDocument;
class TPDFAction;
class TPDFOutlines;

enum TPDFOutlineStyle : uint8_t { osBold, osItalic };
using TPDFOutlineStyles = TSet<TPDFOutlineStyle>;

class TPDFOutlineNode {
public:
  TPDFOutlineNode(const TPDFOutlineNode&) = delete;
  TPDFOutlineNode& operator=(const TPDFOutlineNode&) = delete;

  TPDFOutlines* Owner() const { return FOwner; }
  TPDFOutlineNode* Parent() const { return FParent; }
  TPDFOutlineNode* Prev() const { return FPrev; }
  TPDFOutlineNode* Next() const { return FNext; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TPDFOutlineNode* GetFirstChild() const;
  TPDFOutlineNode* GetLastChild() const;
  int ObjectNumber() const { return FNumber; }

  const std::string& Title() const { return FTitle; }
  // With a charset other than 0 the title must convert to Unicode, else
  // "Cannot convert text to unicode".
  void SetTitle(const std::string& value);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t value);
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value) { FExpanded = value; }
  TPDFAction* Action() const { return FAction; }
  // Registers the action with the document, then refers to it (not owned).
  void SetAction(TPDFAction* action);
  // Low byte red, then green, then blue; 0 for none. Written for PDF 1.4 only.
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t value) { FColor = value; }
  TPDFOutlineStyles Style() const { return FStyle; }
  void SetStyle(TPDFOutlineStyles value) { FStyle = value; }

  // Removes the item with all its children from the outline and frees them.
  void Delete();

private:
  friend class TPDFOutlines;
  explicit TPDFOutlineNode(TPDFOutlines* owner) : FOwner(owner) {}
  void WriteObject(TPDFDocument& document, int rootNumber);

  int FNumber = 0;
  std::vector<TPDFOutlineNode*> FChildren; // not owned
  TPDFOutlines* FOwner;
  TPDFOutlineNode* FParent = nullptr;
  TPDFOutlineNode* FPrev = nullptr;
  TPDFOutlineNode* FNext = nullptr;
  std::string FTitle;
  bool FExpanded = false;
  uint8_t FCharset = 0;
  TPDFAction* FAction = nullptr;
  uint32_t FColor = 0;
  TPDFOutlineStyles FStyle;
};

class TPDFOutlines {
public:
  explicit TPDFOutlines(TPDFDocument* document) : FDocument(document) {}
  ~TPDFOutlines();
  TPDFOutlines(const TPDFOutlines&) = delete;
  TPDFOutlines& operator=(const TPDFOutlines&) = delete;

  // A new item after the last sibling of node (a top-level item when node is
  // none). Items exist during generation only: outside it this raises
  // "Generation PDF file not activated".
  TPDFOutlineNode* Add(TPDFOutlineNode* node, const std::string& title, TPDFAction* action = nullptr,
                       uint8_t charset = 0);
  // A new last child of node (a top-level item when node is none).
  TPDFOutlineNode* AddChild(TPDFOutlineNode* node, const std::string& title, TPDFAction* action = nullptr,
                            uint8_t charset = 0);

  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFOutlineNode* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  int IndexOf(const TPDFOutlineNode* node) const;
  void Clear();
  int RootNumber() const { return FRootNumber; }
  TPDFDocument* Document() const { return FDocument; }
  // Writes every item and the root.
  void Save(TPDFDocument& document);

private:
  friend class TPDFOutlineNode;
  TPDFOutlineNode* Insert(TPDFOutlineNode* parent, const std::string& title, TPDFAction* action, uint8_t charset);
  void Remove(TPDFOutlineNode* node);

  TPDFDocument* FDocument;
  std::vector<std::unique_ptr<TPDFOutlineNode>> FItems;
  int FRootNumber = 0;
};

} // namespace velmora
