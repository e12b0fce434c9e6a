#pragma once
// Base of every error the system raises. Messages are fixed English texts.
#include <stdexcept>
#include <string>

namespace velmora {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A file that cannot be opened, created, read, written, renamed or removed.
// Keeps the file and the bare reason apart so that front ends can print
// "FILE: reason" without naming the file twice.
class EFileError : public Exception {
public:
  EFileError(const std::string& fileName, const std::string& reason)
      : Exception(fileName + ": " + reason), FFileName(fileName), FReason(reason) {}
  const std::string& FileName() const { return FFileName; }
  const std::string& Reason() const { return FReason; }

private:
  std::string FFileName;
  std::string FReason;
};

} // namespace velmora
