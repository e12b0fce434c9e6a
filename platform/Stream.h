#pragma once
// Byte streams: the engine writes through TStream; TMemoryStream holds data in
// memory, TFileStream reads or writes a file with its own buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileUtils.h"

namespace velmora {

// Memory streams keep one large buffer of a finished picture for the next file
// that is loaded (see Stream.cpp); this gives it back to the system.
void ReleaseSpareBuffer();
std::size_t SpareBufferCapacity();

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Returns the count of bytes read; fewer than asked only at the end.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all bytes or raises.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();

  void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
  void WriteString(const std::string& s) { Write(s.data(), s.size()); }
  void ReadBuffer(void* buffer, std::size_t count);
  // Copies count bytes from source (all of it from its start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
  // Appends the whole of a file that must still be the one described by
  // expected; raises EFileError naming the file when it changed or vanished.
  virtual void CopyFromFile(const std::string& fileName, const TFileIdentity& expected);
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  // Drops the contents and gives their memory back.
  void Clear();
  void SetSize(std::size_t size);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TStream& dest) const;
  const char* Memory() const { return FData.data(); }
  char* Memory() { return FData.data(); }
  const std::string& Data() const { return FData; }
  // Takes the bytes over without copying.
  void Assign(std::string&& data);
  // Gives the bytes away without copying; the stream is empty afterwards.
  std::string Release();

private:
  std::string FData;
  std::size_t FPosition = 0;
};

// fmOpenWrite writes into an existing file from its start without truncating
// it: a file that was just made empty is taken as it is (truncating even an
// empty file makes some file systems flush it when it is closed).
enum TFileMode : uint8_t { fmOpenRead, fmCreate, fmOpenWrite };

class TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Writes out the buffer and the file's data; raises on failure.
  void Flush();
  // Flushes and closes; raises when the data could not be stored.
  void Close();
  TFileIdentity Identity() const;
  // Copies inside the kernel where the system can (no pass through our memory).
  void CopyFromFile(const std::string& fileName, const TFileIdentity& expected) override;
  const std::string& FileName() const { return FFileName; }

private:
  void FlushBuffer();
  [[noreturn]] void Fail(const char* what, int err) const;

  std::string FFileName;
  int FHandle = -1;
  TFileMode FMode;
  std::string FBuffer; // pending writes
  int64_t FFilePos = 0; // position of the descriptor
};

} // namespace velmora
