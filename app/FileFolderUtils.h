#pragma once
// The recursive folder scan that gathers pictures.
#include <string>
#include <vector>

namespace velmora {

struct TSearchRec {
  std::string Name;
  unsigned Attr = 0; // Windows-style attribute word (0x10 folder, 0x02 hidden, 0x400 link)
};

constexpr unsigned faReadOnly = 0x01, faHidden = 0x02, faDirectory = 0x10, faArchive = 0x20,
                   faReparsePoint = 0x400;

bool IsSubFolder(const TSearchRec& entry);
bool HasExtension(const TSearchRec& entry, const std::vector<std::string>& extensions);
// Appends the paths of all files below folder whose extension is listed: the
// files of a folder first, then its sub-folders depth first, entries in name
// order. Hidden entries are skipped, links to folders are not followed, and a
// folder that cannot be read adds nothing.
void FindFiles(const std::string& folder, const std::vector<std::string>& extensions,
               std::vector<std::string>& result);

} // namespace velmora
