#pragma once
// The few file-system services the engine needs, kept here so that the engine
// itself never calls the operating system.
#include <cstdint>
#include <string>

namespace velmora {

// What tells a file apart from a changed or replaced one.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};

bool FileExists(const std::string& fileName);
// Removes a file; returns false when it could not be removed (or did not exist).
bool DeleteFile(const std::string& fileName);
// Replaces target with source in one step; raises EFileError on failure.
void RenameFile(const std::string& source, const std::string& target);
// Creates a new empty file in the folder of target with a unique name and
// returns that name. The file gets the permissions (and, where the system
// allows, the owner and group) of an existing target, else the usual ones
// for a new file. Raises EFileError naming target when the folder is not
// writable or does not exist, when target is a folder or not a regular file,
// or when target is read-only for this user (as cp would refuse it).
// The new file is tracked (see RemoveTrackedTempFiles) until it is renamed
// or deleted through RenameFile or DeleteFile.
std::string CreateTempFileBeside(const std::string& target);
// The file that writing to path would change: symbolic links followed to the
// end, also to a target that does not exist yet. Relative link contents are
// taken from the link's folder. Raises EFileError on a loop of links.
std::string ResolveLinks(const std::string& path);
// Removes every temporary file made by CreateTempFileBeside that is still
// tracked. Safe inside a signal handler (no allocation, no locks).
void RemoveTrackedTempFiles() noexcept;
// The last path component.
std::string ExtractFileName(const std::string& path);
// The name without folder and without its last extension.
std::string ExtractFileBaseName(const std::string& path);

} // namespace velmora
