/*
 * Tests TJPGFileList, a list that owns TJPGFile entries, each holding a page number and a file
 * path. Order shows the sequence of paths as a string, and NumberedInOrder checks that page
 * numbers run from 1 without gaps after a change. The cases cover single moves by page number,
 * block moves and deletions by row index with bad input, exact lookup by path, range errors and
 * how many OnNotify callbacks each change sends.
 */
#include "app/JPGFileDSClasses.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A list of count entries with paths "1".."count" and page numbers 1..count.
void Fill(TJPGFileList& list, int count) {
  for (int i = 1; i <= count; ++i) {
    auto entry = std::make_unique<TJPGFile>();
    entry->SetPageNo(i);
    entry->SetFilePath(std::to_string(i));
    list.Add(std::move(entry));
  }
}

// Comma-joined paths in list order, such as 1,3,4,2,5.
std::string Order(const TJPGFileList& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) {
    if (i) s += ",";
    s += list.Items(i)->FilePath();
  }
  return s;
}

// True when the entry at each index i has page number i + 1.
bool NumberedInOrder(const TJPGFileList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->PageNo() != i + 1) return false;
  return true;
}

struct MoveCase {
  int Count, From, To;
  const char* Expected;
};

class MovePageTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovePageTest, MovesTheEntryAndRenumbers) {
  const MoveCase& c = GetParam();
  TJPGFileList list;
  Fill(list, c.Count);
  const std::string movedPath = list.Items(c.From - 1)->FilePath();
  // MovePage takes a 1-based target page and the entry itself; moving entry 2 of 5 to page 4
  // shifts 3 and 4 up one place, giving 1,3,4,2,5.
  ASSERT_TRUE(list.MovePage(c.To, list.Items(c.From - 1)));
  EXPECT_EQ(Order(list), c.Expected);
  EXPECT_TRUE(NumberedInOrder(list));
  // The moved entry ends on the requested page.
  EXPECT_EQ(list.Items(c.To - 1)->FilePath(), movedPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovePageTest,
                         ::testing::Values(MoveCase{5, 2, 4, "1,3,4,2,5"}, MoveCase{5, 4, 2, "1,4,2,3,5"},
                                           MoveCase{5, 5, 1, "5,1,2,3,4"}, MoveCase{5, 1, 5, "2,3,4,5,1"},
                                           MoveCase{2, 2, 1, "2,1"}, MoveCase{2, 1, 2, "2,1"},
                                           MoveCase{5, 3, 4, "1,2,4,3,5"}),
                         // Names from the values: printing the raw struct would show its padding
                         // bytes, which differ between the listing and the run of the tests.
                         [](const auto& info) {
                           const MoveCase& c = info.param;
                           // Yields names such as Of5Move2To4.
                           return "Of" + std::to_string(c.Count) + "Move" + std::to_string(c.From) + "To" +
                                  std::to_string(c.To);
                         });

TEST(JPGFileListTest, MoveToOwnPageKeepsEntryObjects) {
  TJPGFileList list;
  Fill(list, 3);
  TJPGFile* first = list.Items(0);
  TJPGFile* second = list.Items(1);
  int notified = 0;
  list.SetOnNotify([&](TJPGFile*, TListNotification) { ++notified; });
  // A move to the page the entry already holds changes nothing: the same objects stay in place and
  // no notification is sent.
  EXPECT_TRUE(list.MovePage(2, second));
  EXPECT_EQ(list.Items(0), first);
  EXPECT_EQ(list.Items(1), second);
  EXPECT_EQ(Order(list), "1,2,3");
  EXPECT_EQ(notified, 0);
}

TEST(JPGFileListTest, MoveRefusesOutOfRangeOrForeignEntry) {
  TJPGFileList list;
  Fill(list, 3);
  TJPGFile stranger;
  stranger.SetPageNo(1);
  stranger.SetFilePath("1");
  // Page 0 and page Count + 1 are out of range, and an entry the list does not own is refused even
  // when its path and number match one that it does.
  EXPECT_FALSE(list.MovePage(0, list.Items(1)));
  EXPECT_FALSE(list.MovePage(4, list.Items(1)));
  EXPECT_FALSE(list.MovePage(3, &stranger));
  EXPECT_EQ(Order(list), "1,2,3");
}

TEST(JPGFileListTest, FindByFileNameComparesExactly) {
  TJPGFileList list;
  for (const char* path : {"/p/a.jpg", "/p/B.jpg"}) {
    auto entry = std::make_unique<TJPGFile>();
    entry->SetFilePath(path);
    list.Add(std::move(entry));
  }
  EXPECT_EQ(list.FindByFileName("/p/a.jpg"), list.Items(0));
  EXPECT_EQ(list.FindByFileName("/p/B.jpg"), list.Items(1));
  // No case folding and no path normalising: a different case or a doubled slash finds nothing.
  EXPECT_EQ(list.FindByFileName("/p/A.jpg"), nullptr);
  EXPECT_EQ(list.FindByFileName("/p//a.jpg"), nullptr);
  EXPECT_EQ(list.FindByFileName(""), nullptr);
}

TEST(JPGFileListTest, NotifyFiresOncePerSlot) {
  TJPGFileList list;
  int added = 0, deleted = 0;
  list.SetOnNotify([&](TJPGFile* item, TListNotification action) {
    ASSERT_NE(item, nullptr);
    (action == lnAdded ? added : deleted)++;
  });
  Fill(list, 4);
  EXPECT_EQ(added, 4);
  // Deleting row 1 reports one deletion, and Clear then reports each of the three that remain.
  list.Delete(1);
  EXPECT_EQ(deleted, 1);
  list.Clear();
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(list.Count(), 0);
  list.Clear(); // an empty list has no slots to report
  EXPECT_EQ(deleted, 4);

  // A move replaces every entry: N removals and N additions.
  Fill(list, 3);
  added = deleted = 0;
  list.MovePage(1, list.Items(2));
  EXPECT_EQ(added, 3);
  EXPECT_EQ(deleted, 3);
}

TEST(JPGFileListTest, RenumberAfterDeleteLeavesNoGaps) {
  TJPGFileList list;
  Fill(list, 4);
  list.Delete(1);
  // Delete leaves paths 1,3,4, and Renumber then gives them pages 1 to 3.
  list.Renumber();
  EXPECT_EQ(Order(list), "1,3,4");
  EXPECT_TRUE(NumberedInOrder(list));
}

TEST(JPGFileListTest, ItemsOutsideTheListRaise) {
  TJPGFileList list;
  EXPECT_EQ(list.Count(), 0);
  // Items checks its index on both sides and raises std::out_of_range, and Delete does the same.
  EXPECT_THROW(list.Items(0), std::out_of_range);
  Fill(list, 1);
  EXPECT_THROW(list.Items(-1), std::out_of_range);
  EXPECT_THROW(list.Items(1), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
}

struct MoveEntriesCase {
  std::vector<int> Indices;
  int InsertBefore;
  const char* Expected;
  std::vector<int> NewIndices;
};

class MoveEntriesTest : public ::testing::TestWithParam<MoveEntriesCase> {};

TEST_P(MoveEntriesTest, MovesTheBlockAndRenumbers) {
  const MoveEntriesCase& c = GetParam();
  TJPGFileList list;
  Fill(list, 6);
  std::vector<const TJPGFile*> before;
  for (int i = 0; i < list.Count(); ++i) before.push_back(list.Items(i));
  // MoveEntries takes 0-based rows and a row of the list before the move to insert before, and
  // returns the rows the moved entries hold afterwards.
  EXPECT_EQ(list.MoveEntries(c.Indices, c.InsertBefore), c.NewIndices);
  EXPECT_EQ(Order(list), c.Expected);
  EXPECT_TRUE(NumberedInOrder(list));
  // The entries themselves survive the move (the views re-find nothing).
  for (const TJPGFile* entry : before) EXPECT_GE(list.IndexOf(entry), 0);
}

// Traces: {4,1} before 0 moves entries 2 and 5 to the top in their old order; {1,2} before 5 puts
// 2 and 3 just ahead of entry 6, at rows 3 and 4; {1,3} before 3 inserts where entry 4 stood,
// after 3; duplicates and rows outside 0..5 are dropped and 99 means the end, so entry 6 stays
// last.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveEntriesTest,
    ::testing::Values(MoveEntriesCase{{1}, 0, "2,1,3,4,5,6", {0}},                  // one up to the top
                      MoveEntriesCase{{0}, 6, "2,3,4,5,6,1", {5}},                  // first to the end
                      MoveEntriesCase{{4, 1}, 0, "2,5,1,3,4,6", {0, 1}},            // scattered, old order kept
                      MoveEntriesCase{{1, 2}, 5, "1,4,5,2,3,6", {3, 4}},            // down past others
                      MoveEntriesCase{{1, 2}, 2, "1,2,3,4,5,6", {1, 2}},            // into itself
                      MoveEntriesCase{{1, 3}, 3, "1,3,2,4,5,6", {2, 3}},            // around the gap
                      MoveEntriesCase{{5, 5, 9, -1}, 99, "1,2,3,4,5,6", {5}},       // duplicates, outside, past end
                      MoveEntriesCase{{}, 0, "1,2,3,4,5,6", {}}));

TEST(JPGFileListTest, DeleteEntriesTakesAnySetOfRows) {
  TJPGFileList list;
  Fill(list, 6);
  int deleted = 0;
  list.SetOnNotify([&](TJPGFile*, TListNotification action) { deleted += action == lnDeleted; });
  // Duplicates and rows outside the list are ignored, so rows 0, 2 and 4 go, removing paths 1, 3
  // and 5 with one notification each.
  list.DeleteEntries({4, 0, 4, 2, 17, -3});
  EXPECT_EQ(Order(list), "2,4,6");
  EXPECT_EQ(deleted, 3);
  // Page numbers are checked only after Renumber.
  list.Renumber();
  EXPECT_TRUE(NumberedInOrder(list));
}

TEST(JPGFileTest, AssignCopiesBothFields) {
  TJPGFile a, b;
  // A new entry has page 0 and an empty path.
  EXPECT_EQ(a.PageNo(), 0);
  EXPECT_EQ(a.FilePath(), "");
  a.SetPageNo(7);
  a.SetFilePath("x.jpg");
  b.Assign(a);
  EXPECT_EQ(b.PageNo(), 7);
  EXPECT_EQ(b.FilePath(), "x.jpg");
}

} // namespace
} // namespace velmora
