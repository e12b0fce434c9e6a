#pragma once
// The application's document model: the ordered list of pictures with their
// page numbers. Free of any UI toolkit; the grid adapter lives in app/ui.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TJPGFile {
public:
  int PageNo() const { return FPageNo; }
  void SetPageNo(int value) {
    if (FPageNo != value) FPageNo = value;
  }
  const std::string& FilePath() const { return FFilePath; }
  void SetFilePath(const std::string& value) {
    if (FFilePath != value) FFilePath = value;
  }
  void Assign(const TJPGFile& source) {
    SetPageNo(source.FPageNo);
    SetFilePath(source.FFilePath);
  }

private:
  int FPageNo = 0;
  std::string FFilePath;
};

enum TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };

// Fired once for every slot added or removed (clearing N entries fires N times).
using TJPGFileListNotify = std::function<void(TJPGFile* item, TListNotification action)>;

// Owns its entries. The operations below keep the page numbers 1..N in list
// order; paths are kept unique by the callers that add (FindByFileName first).
class TJPGFileList {
public:
  TJPGFileList() = default;
  ~TJPGFileList();
  TJPGFileList(const TJPGFileList&) = delete;
  TJPGFileList& operator=(const TJPGFileList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Appends and takes ownership; returns the new index.
  int Add(std::unique_ptr<TJPGFile> item);
  // An index outside 0..Count()-1 raises std::out_of_range.
  TJPGFile* Items(int index) const;
  void Delete(int index);
  void Clear();
  int IndexOf(const TJPGFile* item) const;
  // First entry whose path equals path byte for byte; nullptr when none.
  TJPGFile* FindByFileName(const std::string& path) const;

  // PageNo of the entry at index i becomes i + 1.
  void Renumber();
  // Moves item so that it becomes page newPageNo; the others keep their order.
  // Every entry object is replaced, so callers re-find rows by path. Returns
  // false (and changes nothing) when newPageNo is outside 1..Count() or the
  // item is not in the list.
  bool MovePage(int newPageNo, const TJPGFile* item);
  // Moves the entries at indices (in any order; duplicates and indices
  // outside the list are ignored) so that they stand together, in their old
  // order, before the entry that was at insertBefore (Count() or more: at the
  // end), and renumbers. Entry objects are kept. Returns the new indices of
  // the moved entries, ascending.
  std::vector<int> MoveEntries(std::vector<int> indices, int insertBefore);
  // Deletes the entries at indices (any order; duplicates and indices outside
  // the list are ignored). Page numbers are left for Renumber.
  void DeleteEntries(std::vector<int> indices);

  const TJPGFileListNotify& OnNotify() const { return FOnNotify; }
  void SetOnNotify(TJPGFileListNotify value) { FOnNotify = std::move(value); }

private:
  void Notify(TJPGFile* item, TListNotification action) const {
    if (FOnNotify) FOnNotify(item, action);
  }
  std::vector<std::unique_ptr<TJPGFile>> FItems;
  TJPGFileListNotify FOnNotify;
};

} // namespace velmora
