/*
 * Exercises FindFiles, which walks a folder depth first and appends the paths of files whose last
 * extension matches one from a list, along with the per-entry tests IsSubFolder and HasExtension
 * on TSearchRec values. Real folders, files and symbolic links are made in a temporary folder, and
 * Relative strips its root so expectations read as short paths. The unreadable-folder test needs a
 * process that permissions restrict, so under root it forks a child that drops its ids and sends
 * its results back through a pipe.
 */
#include "app/FileFolderUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace velmora {
namespace {

using test::TempDir;

void Touch(const std::string& path) { test::WriteFile(path, "x"); }
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

std::vector<std::string> Scan(const std::string& folder, std::vector<std::string> extensions = {".jpg"}) {
  std::vector<std::string> found;
  FindFiles(folder, extensions, found);
  return found;
}

// Paths relative to root, for readable expectations.
std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& root) {
  std::vector<std::string> out;
  // Only paths starting with root plus a slash are shortened; any other path is kept whole.
  for (const auto& p : paths) out.push_back(p.compare(0, root.size() + 1, root + "/") == 0 ? p.substr(root.size() + 1) : p);
  return out;
}

TEST(FindFilesTest, FilesBeforeSubFoldersDepthFirstInNameOrder) {
  TempDir dir;
  const std::string a = dir / "a";
  MakeDir(a);
  MakeDir(a + "/b");
  MakeDir(a + "/b/c");
  MakeDir(a + "/B2");
  Touch(a + "/b/c/deep.jpg");
  Touch(a + "/b/mid.jpg");
  Touch(a + "/B2/other.jpg");
  Touch(a + "/zeta.jpg");
  Touch(a + "/Alpha.jpg");
  Touch(a + "/beta.jpg");
  // Files of a folder come before its subfolders, each in name order ignoring case, which is why
  // a/b, and all of a/b/c inside it, is walked before a/B2.
  EXPECT_EQ(Relative(Scan(a), dir.Path()),
            (std::vector<std::string>{"a/Alpha.jpg", "a/beta.jpg", "a/zeta.jpg", "a/b/mid.jpg", "a/b/c/deep.jpg",
                                      "a/B2/other.jpg"}));
}

TEST(FindFilesTest, ExtensionAnyCaseButOnlyJpg) {
  TempDir dir;
  for (const char* name : {"lower.jpg", "upper.JPG", "mixed.Jpg", "long.jpeg", "photo.jpg.txt", "jpg", "nodot"})
    Touch(dir / name);
  // Only .jpg in any case matches; .jpeg, a later extension and a bare name with no dot are left
  // out.
  EXPECT_EQ(Relative(Scan(dir.Path()), dir.Path()),
            (std::vector<std::string>{"lower.jpg", "mixed.Jpg", "upper.JPG"}));
}

TEST(FindFilesTest, SkipsHiddenEntriesAndLinkedFolders) {
  TempDir dir;
  const std::string root = dir / "root";
  const std::string elsewhere = dir / "elsewhere";
  MakeDir(root);
  MakeDir(elsewhere);
  Touch(elsewhere + "/outside.jpg");
  Touch(root + "/.hidden.jpg");
  MakeDir(root + "/.cache");
  Touch(root + "/.cache/inside.jpg");
  Touch(root + "/shown.jpg");
  // Links to folders, whether they lead outside the root or back to it, are not followed, and
  // dot-named files and folders are skipped.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (root + "/link").c_str()), 0);
  // A loop would never end if links to folders were followed.
  ASSERT_EQ(::symlink(root.c_str(), (root + "/loop").c_str()), 0);
  EXPECT_EQ(Relative(Scan(root), dir.Path()), (std::vector<std::string>{"root/shown.jpg"}));
}

TEST(FindFilesTest, NothingForMissingOrBlankInput) {
  TempDir dir;
  Touch(dir / "a.jpg");
  EXPECT_TRUE(Scan(dir / "missing").empty());
  EXPECT_TRUE(Scan(dir / "a.jpg").empty()); // a file, not a folder
  EXPECT_TRUE(Scan("  ").empty());
  // An extension list of blanks, or no extensions at all, matches nothing.
  EXPECT_TRUE(Scan(dir.Path(), {" ", ""}).empty());
  EXPECT_TRUE(Scan(dir.Path(), {}).empty());
}

// Permissions do not restrict the superuser: as root the scan runs in a child
// that has become an ordinary user.
std::vector<std::string> ScanAsOrdinaryUser(const std::string& folder) {
  // Without root, the plain scan is already bound by the permissions.
  if (::geteuid() != 0) return Scan(folder);
  int fds[2];
  if (::pipe(fds) != 0) return {"(no pipe)"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group is dropped first, since after setuid the process could no longer change it; exit
    // codes 3 and 4 tell setup and write failures apart.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string out;
    for (const auto& path : Scan(folder)) out += path + "\n";
    const bool written = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // Reads until end of file, which comes only after both write ends are closed, the parent's above
  // and the child's at exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed child yields a marker entry instead of paths, so the test's comparison fails visibly.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"(child failed)"};
  std::vector<std::string> paths;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    paths.push_back(text.substr(start, end - start));
  return paths;
}

TEST(FindFilesTest, UnreadableFolderAddsNothing) {
  TempDir dir;
  MakeDir(dir / "locked");
  Touch(dir / "locked/secret.jpg");
  Touch(dir / "open.jpg");
  // The temporary folder must be enterable by the ordinary user, while the locked folder, with
  // mode 0, can't be listed.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  const auto found = ScanAsOrdinaryUser(dir.Path());
  ::chmod((dir / "locked").c_str(), 0755);
  // Mode 0755 was restored before the check, so the temporary folder can still be removed when the
  // expectation fails.
  EXPECT_EQ(Relative(found, dir.Path()), (std::vector<std::string>{"open.jpg"}));
}

TEST(FindFilesTest, AppendsToWhatIsThere) {
  TempDir dir;
  Touch(dir / "a.jpg");
  std::vector<std::string> found{"earlier"};
  FindFiles(dir.Path(), {".jpg"}, found);
  ASSERT_EQ(found.size(), 2u);
  // Earlier entries stay in place, and new paths are appended after them.
  EXPECT_EQ(found[0], "earlier");
}

TEST(IsSubFolderTest, AttributeWords) {
  struct Case {
    const char* Name;
    unsigned Attr;
    bool Expected;
  };
  const Case cases[] = {
      {"d", 0x10, true},     {"d", 0x1F, true},  {"d", 0x30, true},   {"d", 0x2832, true}, {"d", 0x6032, true},
      {"d", 0x410, false},   {"d", 0x20, false}, {"d", 0x00, false},  {"d", 0x33, false},  {"d", 0x6010, false},
      {".", 0x10, false},    {"..", 0x10, false}, {"...", 0x10, true},
  };
  // The dot names are refused even with the attribute word that makes "d" a subfolder, while "..."
  // counts as an ordinary name.
  for (const Case& c : cases)
    EXPECT_EQ(IsSubFolder(TSearchRec{c.Name, c.Attr}), c.Expected) << c.Name << " 0x" << std::hex << c.Attr;
}

TEST(HasExtensionTest, ComparesTheLastExtensionIgnoringAsciiCase) {
  const std::vector<std::string> jpg{".jpg"};
  EXPECT_TRUE(HasExtension(TSearchRec{"a.jpg", 0x20}, jpg));
  EXPECT_TRUE(HasExtension(TSearchRec{"a.b.JPG", 0x20}, jpg));
  EXPECT_FALSE(HasExtension(TSearchRec{"a.jpeg", 0x20}, jpg));
  EXPECT_FALSE(HasExtension(TSearchRec{"a.jpg.txt", 0x20}, jpg));
  EXPECT_FALSE(HasExtension(TSearchRec{"jpg", 0x20}, jpg));
  // Any extension in the list may match, with case ignored on both sides.
  EXPECT_TRUE(HasExtension(TSearchRec{"a.png", 0x20}, {".jpg", ".PNG"}));
}

} // namespace
} // namespace velmora
