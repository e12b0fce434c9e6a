/*
 * Walks a folder tree and collects the paths of files whose extension is in a given list.
 * FindFiles reads one folder with opendir and uses lstat and stat to classify each entry as
 * faDirectory or faArchive. It sorts the entries, appends the files that HasExtension accepts, and
 * then recurses into the entries that IsSubFolder accepts. Results accumulate in the caller's
 * vector, which is never cleared.
 */
#include "app/FileFolderUtils.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace velmora {

namespace {
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}
} // namespace

bool IsSubFolder(const TSearchRec& entry) {
  if (entry.Name == "." || entry.Name == "..") return false;
  static const unsigned kFolders[] = {0x30,   0x31,   0x32,   0x810,  0x812,  0x830,  0x832,  0x2010, 0x2012,
                                      0x2030, 0x2032, 0x2810, 0x2812, 0x2830, 0x2832, 0x4010, 0x4012, 0x4030,
                                      0x4032, 0x6030, 0x6032};
  // Entries built by FindFiles carry faDirectory, which this range test accepts, or faArchive,
  // which neither test accepts.
  if (entry.Attr >= 0x10 && entry.Attr <= 0x1F) return true;
  return std::find(std::begin(kFolders), std::end(kFolders), entry.Attr) != std::end(kFolders);
}

bool HasExtension(const TSearchRec& entry, const std::vector<std::string>& extensions) {
  auto dot = entry.Name.find_last_of('.');
  if (dot == std::string::npos) return false;
  // The extension keeps its dot and is compared without regard to ASCII case, so listed extensions
  // need the dot: photo.Jpeg gives .JPEG and matches .jpeg.
  const std::string ext = UpperAscii(entry.Name.substr(dot));
  for (const auto& e : extensions)
    if (UpperAscii(e) == ext) return true;
  return false;
}

void FindFiles(const std::string& folder, const std::vector<std::string>& extensions,
               std::vector<std::string>& result) {
  std::string joined;
  for (const auto& e : extensions) joined += e;
  // Blank extensions or a blank folder give no results at all, not every file.
  if (Trim(joined).empty() || Trim(folder).empty()) return;

  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<TSearchRec> entries;
  while (dirent* d = ::readdir(dir)) {
    TSearchRec rec;
    rec.Name = d->d_name;
    if (rec.Name == "." || rec.Name == "..") continue;
    // Dot files are this system's hidden entries; the search leaves them out.
    if (rec.Name[0] == '.') continue;
    const std::string path = JoinPath(folder, rec.Name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // A link to a file counts as that file, and a link to a folder is dropped, so the recursion
    // only ever enters real folders.
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      if (::stat(path.c_str(), &target) != 0) continue;       // dangling link
      if (S_ISDIR(target.st_mode)) continue;                   // never followed, never a picture
      rec.Attr = faArchive;
    } else if (S_ISDIR(st.st_mode)) {
      rec.Attr = faDirectory;
    } else if (S_ISREG(st.st_mode)) {
      rec.Attr = faArchive;
    } else {
      continue; // devices, pipes and sockets are not pictures
    }
    entries.push_back(std::move(rec));
  }
  ::closedir(dir);
  // Name order, as the folders of the original platform list their entries.
  std::sort(entries.begin(), entries.end(), [](const TSearchRec& a, const TSearchRec& b) {
    // The order ignores case, and ties are broken by bytes, so A.jpg sorts before a.jpg and the
    // order is always the same.
    return UpperAscii(a.Name) < UpperAscii(b.Name) || (UpperAscii(a.Name) == UpperAscii(b.Name) && a.Name < b.Name);
  });
  std::vector<std::string> subFolders;
  for (const auto& e : entries) {
    if (IsSubFolder(e))
      subFolders.push_back(e.Name);
    else if (HasExtension(e, extensions))
      result.push_back(JoinPath(folder, e.Name));
  }
  // Sub-folders are walked after all files of this folder, each to its full depth before the next.
  for (const auto& name : subFolders) FindFiles(JoinPath(folder, name), extensions, result);
}

} // namespace velmora
