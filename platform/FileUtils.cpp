#include "platform/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace velmora {

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// Fixed storage that a signal handler can walk: a slot is published by
// setting Used after its name is complete, and withdrawn before reuse.
struct TTrackedFile {
  std::atomic<bool> Used {false};
  char Name[PATH_MAX];
};
TTrackedFile gTracked[16];

void Track(const std::string& name) {
  if (name.size() >= PATH_MAX) return;
  for (auto& slot : gTracked) {
    if (slot.Used.load()) continue;
    std::memcpy(slot.Name, name.c_str(), name.size() + 1);
    slot.Used.store(true);
    return;
  }
}

void Untrack(const std::string& name) {
  for (auto& slot : gTracked)
    if (slot.Used.load() && name == slot.Name) slot.Used.store(false);
}

// Blocks the usual stop signals for its lifetime, so that a file is never
// created without being tracked or renamed while still tracked.
class TSignalBlock {
public:
  TSignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &FOld);
  }
  ~TSignalBlock() { ::sigprocmask(SIG_SETMASK, &FOld, nullptr); }
  TSignalBlock(const TSignalBlock&) = delete;
  TSignalBlock& operator=(const TSignalBlock&) = delete;

private:
  sigset_t FOld;
};

} // namespace

void RemoveTrackedTempFiles() noexcept {
  for (auto& slot : gTracked)
    if (slot.Used.load()) {
      ::unlink(slot.Name);
      slot.Used.store(false);
    }
}

bool DeleteFile(const std::string& fileName) {
  TSignalBlock block;
  const bool removed = ::unlink(fileName.c_str()) == 0;
  Untrack(fileName);
  return removed;
}

void RenameFile(const std::string& source, const std::string& target) {
  TSignalBlock block;
  if (::rename(source.c_str(), target.c_str()) != 0)
    throw EFileError(target, std::string("cannot create: ") + std::strerror(errno));
  Untrack(source);
}

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  // The system's own limit on links in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), content.data(), content.size());
    if (n < 0) return current;
    content.resize(static_cast<std::size_t>(n));
    if (!content.empty() && content[0] == '/') {
      current = content;
    } else {
      const auto slash = current.find_last_of('/');
      current = slash == std::string::npos ? content : current.substr(0, slash + 1) + content;
    }
  }
  throw EFileError(path, std::string("cannot create: ") + std::strerror(ELOOP));
}

std::string ExtractFileName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileBaseName(const std::string& path) {
  std::string name = ExtractFileName(path);
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string CreateTempFileBeside(const std::string& target) {
  if (target.empty()) throw EFileError(target, "cannot create: no file name");
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw EFileError(target, "cannot create: it is a folder");
  // Renaming over a device or a pipe would replace it, not write into it.
  if (exists && !S_ISREG(st.st_mode)) throw EFileError(target, "cannot create: not a regular file");
  // The system lets a folder's owner replace a file that they may not write:
  // refuse as cp does (root may, as with cp).
  if (exists && ::access(target.c_str(), W_OK) != 0 && errno == EACCES)
    throw EFileError(target, "cannot create: the file is read-only (Permission denied)");
  auto slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, so that a half-written file is not mistaken for a result.
  std::string pattern = dir + "." + name + ".XXXXXX";
  std::string buf = pattern;
  TSignalBlock block;
  int fd = ::mkstemp(buf.data());
  if (fd < 0) throw EFileError(target, std::string("cannot create: ") + std::strerror(errno));
  Track(buf);
  if (exists) {
    // The new file takes the old one's place: it keeps its owner and group
    // where we may set them (a group we belong to; any owner for root), then
    // its permissions, which a change of owner would have cleared.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither allowed: the file stays ours, as cp would leave a new file.
    }
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    // mkstemp creates 0600; a new document gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ::close(fd);
  return buf;
}

} // namespace velmora
