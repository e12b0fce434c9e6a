#pragma once
// Deflate into a destination stream (zlib format, as /FlateDecode reads it).
#include <cstdint>
#include <zlib.h>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace velmora {

class EZlibError : public Exception {
public:
  using Exception::Exception;
};

class ECompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};

enum TCompressionLevel : uint8_t { zlNone, zlFastest, zlDefault, zlMax };

class TCustomZlibStream : public TStream {
protected:
  explicit TCustomZlibStream(TStream& dest);
  TStream& FStrm;
  int64_t FStrmPos;
  z_stream FZRec{};
  static constexpr std::size_t kBufferSize = 65536;
  unsigned char FBuffer[kBufferSize];
};

class TCompressionStream : public TCustomZlibStream {
public:
  TCompressionStream(TCompressionLevel level, TStream& dest);
  // Finishes the zlib stream; the data in dest is complete only afterwards.
  ~TCompressionStream() override;
  // Finishes explicitly so that errors can be reported (the destructor cannot).
  void Finish();
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
  void FlushBuffer();
  bool FFinished = false;
};

// Deflates data at a level into a new string (a convenience over the stream).
std::string DeflateString(const std::string& data, TCompressionLevel level);

} // namespace velmora
