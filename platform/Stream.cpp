/*
 * Streams over memory and POSIX file descriptors. TStream provides Size, ReadBuffer and copying on
 * top of the virtual Read, Write and Seek. TMemoryStream holds its bytes in a string with a
 * position and passes large released buffers to the next file load through a per-thread spare.
 * TFileStream collects writes in a 256 KB buffer and tracks FFilePos, the descriptor's offset,
 * flushing before seeks, size queries and closing. CopyFromFile first checks that the source's
 * device, inode, size and modification time match an expected identity, and throws if they differ
 * or a read falls short.
 */
#include "platform/Stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Exception.h"

namespace velmora {

namespace {
// Writes that fit in what is left of this buffer are collected, and a block of this size or more
// after a flush goes straight to the descriptor.
constexpr std::size_t kFileBufferSize = 256 * 1024;
constexpr std::size_t kCopyChunk = 1024 * 1024;

// One large buffer is kept back when a memory stream lets go of it and lent to
// the next file that is loaded: pictures pass through one after another, and
// fresh memory for each would cost a page fault per 4 KB and a zero fill.
constexpr std::size_t kSpareMinimum = 256 * 1024;
// Being thread_local, each thread keeps its own spare and needs no locking.
thread_local std::string tSpare;

void KeepSpare(std::string&& buffer) {
  // Only a buffer larger than the current spare replaces it, and any other buffer is freed when
  // the argument goes away.
  if (buffer.capacity() >= kSpareMinimum && buffer.capacity() > tSpare.capacity()) tSpare = std::move(buffer);
}

std::string TakeSpare(std::size_t size) {
  std::string buffer;
  // The spare is taken only when it already holds size bytes, so resize never reallocates it.
  // Otherwise a fresh string is allocated.
  if (tSpare.capacity() >= size) buffer.swap(tSpare);
  // Growing fills only the part beyond the old size; shrinking fills nothing.
  buffer.resize(size);
  return buffer;
}
} // namespace

// Swapping with an empty string gives the memory back, which clear() would keep.
void ReleaseSpareBuffer() { std::string().swap(tSpare); }
std::size_t SpareBufferCapacity() { return tSpare.capacity(); }

// The current position is restored after seeking to the end.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) throw Exception("Stream read error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source, starting again from its beginning.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    // Straight from the source's memory: no bounce buffer for large image data.
    int64_t pos = mem->Position();
    // The memory path fails with the same message that ReadBuffer gives for a short read.
    if (pos + count > mem->Size()) throw Exception("Stream read error");
    WriteBuffer(mem->Memory() + pos, static_cast<std::size_t>(count));
    mem->SetPosition(pos + count);
    return count;
  }
  // The bounce buffer is at most 1 MB, so 2.5 MB are copied as 1 MB, 1 MB and 0.5 MB.
  std::string buf(static_cast<std::size_t>(std::min<int64_t>(count, kCopyChunk)), '\0');
  int64_t left = count;
  while (left > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return count;
}

namespace {
TFileIdentity IdentityOf(const struct stat& st) {
  TFileIdentity id;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Size = static_cast<int64_t>(st.st_size);
  // Whole seconds and nanoseconds combine into a single count of nanoseconds.
  id.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

[[noreturn]] void Changed(const std::string& fileName) {
  throw EFileError(fileName, "the file changed while the document was written");
}
} // namespace

void TStream::CopyFromFile(const std::string& fileName, const TFileIdentity& expected) {
  TFileStream source(fileName, fmOpenRead);
  if (!(source.Identity() == expected)) Changed(fileName);
  std::string buf(static_cast<std::size_t>(std::min<int64_t>(expected.Size, kCopyChunk)), '\0');
  for (int64_t left = expected.Size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    // A short read means the file shrank after its identity was checked.
    if (source.Read(buf.data(), n) != n) Changed(fileName);
    WriteBuffer(buf.data(), n);
    left -= static_cast<int64_t>(n);
  }
}

// ---------------------------------------------------------------- memory

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position past the end, and reading there returns 0.
  if (FPosition >= FData.size()) return 0;
  std::size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // At the end the bytes are appended. Elsewhere they overwrite in place, and the string grows
  // first when they run past the end, zero-filling any gap that a seek beyond the end left.
  if (FPosition == FData.size()) {
    FData.append(static_cast<const char*>(buffer), count);
  } else {
    if (FPosition + count > FData.size()) FData.resize(FPosition + count);
    std::memcpy(FData.data() + FPosition, buffer, count);
  }
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<int64_t>(FPosition)
                                                                  : static_cast<int64_t>(FData.size());
  int64_t pos = base + offset;
  // Negative positions clamp to 0, while positions past the end are kept.
  if (pos < 0) pos = 0;
  FPosition = static_cast<std::size_t>(pos);
  return pos;
}

void TMemoryStream::Clear() {
  std::string old;
  // The old buffer becomes a candidate for the spare, not freed memory.
  old.swap(FData);
  KeepSpare(std::move(old));
  FPosition = 0;
}

void TMemoryStream::SetSize(std::size_t size) {
  FData.resize(size);
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  int64_t size = file.Size();
  // The file is read in one call into a reused or freshly allocated buffer of its full size.
  std::string data = TakeSpare(static_cast<std::size_t>(size));
  if (size > 0 && file.Read(data.data(), data.size()) != data.size())
    throw EFileError(fileName, "the file changed while it was read");
  Assign(std::move(data));
}

void TMemoryStream::SaveToStream(TStream& dest) const { dest.WriteBuffer(FData.data(), FData.size()); }

std::string TMemoryStream::Release() {
  // The bytes leave before Clear runs, so Clear only resets the position and deals with whatever
  // FData still holds.
  std::string out = std::move(FData);
  Clear();
  return out;
}

void TMemoryStream::Assign(std::string&& data) {
  FData = std::move(data);
  FPosition = 0;
}

// ---------------------------------------------------------------- file

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName), FMode(mode) {
  // open succeeds on a folder for reading, so fstat is used to reject folders.
  if (mode == fmOpenRead) {
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) Fail("cannot open", errno);
    struct stat st {};
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      throw EFileError(fileName, "cannot open: it is a folder");
    }
  } else {
    // fmCreate truncates or creates the file. Other write modes leave out O_CREAT, so the file
    // must already exist.
    const int flags = mode == fmCreate ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_WRONLY | O_CLOEXEC;
    FHandle = ::open(fileName.c_str(), flags, 0666);
    if (FHandle < 0) Fail("cannot create", errno);
    FBuffer.reserve(kFileBufferSize);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) {
    try {
      FlushBuffer();
    } catch (...) {
      // A destructor cannot report; Close() is the way to learn of failures.
    }
    ::close(FHandle);
  }
}

void TFileStream::Fail(const char* what, int err) const {
  throw EFileError(FFileName, std::string(what) + ": " + std::strerror(err));
}

// The loop retries partial writes and EINTR. On error the buffer is emptied first, so a later
// flush from Close or the destructor does not write those bytes again.
void TFileStream::FlushBuffer() {
  std::size_t done = 0;
  while (done < FBuffer.size()) {
    ssize_t n = ::write(FHandle, FBuffer.data() + done, FBuffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      FBuffer.clear();
      Fail("cannot write", err);
    }
    done += static_cast<std::size_t>(n);
  }
  // FFilePos counts only bytes handed to the descriptor, so the logical position is FFilePos plus
  // what is still buffered.
  FFilePos += static_cast<int64_t>(FBuffer.size());
  FBuffer.clear();
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(FHandle, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", errno);
    }
    // A read of 0 bytes is end of file, and the count returned is then short.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  FFilePos += static_cast<int64_t>(done);
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  if (FMode == fmOpenRead) throw EFileError(FFileName, "cannot write: opened for reading");
  // With 200 KB buffered, another 50 KB is added to the buffer. Another 100 KB instead flushes and
  // then starts a new buffer, and a 300 KB block flushes and goes straight to the file.
  if (FBuffer.size() + count <= kFileBufferSize) {
    FBuffer.append(static_cast<const char*>(buffer), count);
    return count;
  }
  FlushBuffer();
  if (count < kFileBufferSize) {
    FBuffer.append(static_cast<const char*>(buffer), count);
    return count;
  }
  // Large blocks (image data) go straight to the file.
  const char* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(FHandle, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  FFilePos += static_cast<int64_t>(count);
  return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Asking for the position needs neither a flush nor a system call.
  if (origin == soCurrent && offset == 0) return FFilePos + static_cast<int64_t>(FBuffer.size());
  FlushBuffer();
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (pos < 0) Fail("cannot seek", errno);
  FFilePos = pos;
  return pos;
}

int64_t TFileStream::Size() {
  FlushBuffer();
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) Fail("cannot read size", errno);
  return st.st_size;
}

void TFileStream::Flush() { FlushBuffer(); }

TFileIdentity TFileStream::Identity() const {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) Fail("cannot read size", errno);
  return IdentityOf(st);
}

void TFileStream::CopyFromFile(const std::string& fileName, const TFileIdentity& expected) {
  if (FMode == fmOpenRead) throw EFileError(FFileName, "cannot write: opened for reading");
  TFileStream source(fileName, fmOpenRead);
  if (!(source.Identity() == expected)) Changed(fileName);
  // copy_file_range writes at the descriptor's offset, so buffered bytes must reach the file first
  // to keep their order.
  FlushBuffer();
  int64_t left = expected.Size;
  while (left > 0) {
    // Null offsets make the call read and write at both descriptors' own offsets and advance them.
    const ssize_t n = ::copy_file_range(source.FHandle, nullptr, FHandle, nullptr, static_cast<std::size_t>(left), 0);
    if (n > 0) {
      left -= n;
      FFilePos += n;
      continue;
    }
    if (n == 0) Changed(fileName); // the file got shorter
    if (errno == EINTR) continue;
    // Bytes already copied have moved both offsets on, so the fallback goes on from there with
    // only left bytes remaining.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
        errno == ETXTBSY) {
      // Not between these two files: copy through memory from where we are.
      std::vector<char> buf(static_cast<std::size_t>(std::min<int64_t>(left, kCopyChunk)));
      while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        if (source.Read(buf.data(), want) != want) Changed(fileName);
        Write(buf.data(), want);
        // Flushing each chunk leaves nothing buffered when the copy ends.
        FlushBuffer();
        left -= static_cast<int64_t>(want);
      }
      break;
    }
    Fail("cannot write", errno);
  }
}

void TFileStream::Close() {
  if (FHandle < 0) return;
  // FHandle stays open during the flush so that FlushBuffer can write. If the flush fails, the
  // descriptor is closed and marked -1 so the destructor leaves it alone.
  int fd = FHandle;
  try {
    FlushBuffer();
  } catch (...) {
    ::close(fd);
    FHandle = -1;
    throw;
  }
  // The handle is marked closed before close is called, so a failing close is reported once and
  // not retried by the destructor.
  FHandle = -1;
  if (::close(fd) != 0) Fail("cannot write", errno);
}

} // namespace velmora
