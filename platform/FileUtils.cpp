#include "platform/FileUtils.h"

#include <cerrno>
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

bool DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

void RenameFile(const std::string& source, const std::string& target) {
  if (::rename(source.c_str(), target.c_str()) != 0)
    throw EFileError(target, std::string("cannot create: ") + std::strerror(errno));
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
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw EFileError(target, "cannot create: it is a folder");
  auto slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, so that a half-written file is not mistaken for a result.
  std::string pattern = dir + "." + name + ".XXXXXX";
  std::string buf = pattern;
  int fd = ::mkstemp(buf.data());
  if (fd < 0) throw EFileError(target, std::string("cannot create: ") + std::strerror(errno));
  // mkstemp creates 0600; a finished document gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return buf;
}

} // namespace velmora
