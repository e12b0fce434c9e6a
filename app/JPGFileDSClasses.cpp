/*
 * Keeps the ordered, owning list of picture entries and reports each addition and removal to one
 * optional listener. Add, Delete and Clear fire the notifications. MovePage rebuilds the whole
 * list through Clear and Add, so it fires both kinds for every entry. MoveEntries reorders the
 * owned pointers in place, fires nothing and renumbers, and DeleteEntries goes through Delete,
 * with one notification per entry.
 */
#include "app/JPGFileDSClasses.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

TJPGFileList::~TJPGFileList() {
  // Nobody listens to a list that is going away.
  FOnNotify = nullptr;
  Clear();
}

int TJPGFileList::Add(std::unique_ptr<TJPGFile> item) {
  if (!item) throw std::invalid_argument("TJPGFileList::Add: no entry");
  FItems.push_back(std::move(item));
  // The listener is told after the entry is in the list, so IndexOf already finds it.
  Notify(FItems.back().get(), lnAdded);
  return Count() - 1;
}

TJPGFile* TJPGFileList::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)].get();
}

void TJPGFileList::Delete(int index) {
  TJPGFile* item = Items(index);
  // Listeners see the entry before it is freed.
  Notify(item, lnDeleted);
  FItems.erase(FItems.begin() + index);
}

void TJPGFileList::Clear() {
  while (!FItems.empty()) {
    // Works from the back with one lnDeleted per entry, and each entry is still owned while its
    // listener runs.
    Notify(FItems.back().get(), lnDeleted);
    FItems.pop_back();
  }
}

int TJPGFileList::IndexOf(const TJPGFile* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

TJPGFile* TJPGFileList::FindByFileName(const std::string& path) const {
  for (const auto& item : FItems)
    if (item->FilePath() == path) return item.get();
  return nullptr;
}

void TJPGFileList::Renumber() {
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->SetPageNo(static_cast<int>(i) + 1);
}

bool TJPGFileList::MovePage(int newPageNo, const TJPGFile* item) {
  const int count = Count();
  // The item is matched by pointer, so a separate object with equal fields is refused.
  if (newPageNo < 1 || newPageNo > count || IndexOf(item) < 0) return false;
  const int oldPageNo = item->PageNo();
  if (newPageNo == oldPageNo) return true;

  // Entries are told apart by page number, which the 1..N invariant makes unique.
  std::vector<std::unique_ptr<TJPGFile>> order;
  order.reserve(static_cast<std::size_t>(count));
  int source = -1;
  // copyNext takes the next source entry and copies it unless it is the one moving. With A B C D
  // and B moved to page 4, the first loop copies A, skips B and copies C and D; B is then
  // appended, giving A C D B.
  auto copyNext = [&] {
    ++source;
    const TJPGFile& entry = *FItems[static_cast<std::size_t>(source)];
    if (entry.PageNo() == oldPageNo) return;
    auto copy = std::make_unique<TJPGFile>();
    copy->Assign(entry);
    order.push_back(std::move(copy));
  };
  while (static_cast<int>(order.size()) < newPageNo - 1 && source + 1 < count) copyNext();
  auto moved = std::make_unique<TJPGFile>();
  moved->Assign(*item);
  moved->SetPageNo(newPageNo);
  order.push_back(std::move(moved));
  while (static_cast<int>(order.size()) < count && source + 1 < count) copyNext();

  // item may point into FItems, so it must be copied before Clear frees it. The rebuild fires
  // lnDeleted for every old entry and lnAdded for every new one.
  Clear();
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto entry = std::make_unique<TJPGFile>();
    entry->SetPageNo(static_cast<int>(i) + 1);
    entry->SetFilePath(order[i]->FilePath());
    Add(std::move(entry));
  }
  return true;
}

namespace {
std::vector<int> Normalized(std::vector<int> indices, int count) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // Indices 5, 1, 1 and -2 with four entries leave just 1.
  std::erase_if(indices, [count](int i) { return i < 0 || i >= count; });
  return indices;
}
} // namespace

std::vector<int> TJPGFileList::MoveEntries(std::vector<int> indices, int insertBefore) {
  indices = Normalized(std::move(indices), Count());
  if (indices.empty()) return {};
  insertBefore = std::clamp(insertBefore, 0, Count());
  std::vector<std::unique_ptr<TJPGFile>> moved, rest;
  int restBefore = 0; // entries that stay and stand before the insertion point
  std::size_t next = 0;
  for (int i = 0; i < Count(); ++i) {
    auto& slot = FItems[static_cast<std::size_t>(i)];
    // indices is ascending, so a single pass with next picks out the moved entries in their old
    // order.
    if (next < indices.size() && indices[next] == i) {
      moved.push_back(std::move(slot));
      ++next;
    } else {
      if (i < insertBefore) ++restBefore;
      rest.push_back(std::move(slot));
    }
  }
  FItems.clear();
  std::vector<int> result;
  // With entries A to E, indices 3 and 1 and insertBefore 4, moved is B D and rest is A C E with
  // restBefore 2. The list becomes A C B D E and the result is 2, 3.
  for (int i = 0; i < restBefore; ++i) FItems.push_back(std::move(rest[static_cast<std::size_t>(i)]));
  for (auto& entry : moved) {
    result.push_back(Count());
    FItems.push_back(std::move(entry));
  }
  for (std::size_t i = static_cast<std::size_t>(restBefore); i < rest.size(); ++i) FItems.push_back(std::move(rest[i]));
  Renumber();
  return result;
}

void TJPGFileList::DeleteEntries(std::vector<int> indices) {
  indices = Normalized(std::move(indices), Count());
  // From the back, so that the indices still to delete stay valid.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) Delete(*it);
}

} // namespace velmora
