#include "pdf/pdfZLib.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace velmora {

namespace {
int Check(int code) {
  if (code < 0) throw ECompressionError("Compression error");
  return code;
}

// A deflate state takes about a quarter megabyte in five blocks, and a
// document deflates many small streams (a content stream per page): freed
// blocks are kept per thread and handed out again for the same size, instead
// of going back to the heap, which then shrinks and grows page by page. The
// blocks need no zeroing: zlib writes before it reads (its own allocator is
// plain malloc), so the bytes come out as from fresh memory.
class TBlockCache {
public:
  ~TBlockCache() {
    for (TBlock& b : FBlocks) std::free(b.Memory);
  }
  void* Take(std::size_t size) {
    for (std::size_t i = FBlocks.size(); i-- > 0;)
      if (FBlocks[i].Size == size) {
        void* memory = FBlocks[i].Memory;
        FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(i));
        return memory;
      }
    return nullptr;
  }
  bool Keep(void* memory, std::size_t size) {
    if (FBlocks.size() >= kMaxBlocks) return false;
    FBlocks.push_back({memory, size});
    return true;
  }

private:
  struct TBlock {
    void* Memory;
    std::size_t Size;
  };
  // Two deflate states' worth.
  static constexpr std::size_t kMaxBlocks = 10;
  std::vector<TBlock> FBlocks;
};
thread_local TBlockCache tBlocks;

// Each block carries its size in front, so that ZFree can keep it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = std::size_t{items} * size;
  void* block = tBlocks.Take(bytes);
  if (!block) block = std::malloc(bytes + kHeader);
  if (!block) return Z_NULL;
  *static_cast<std::size_t*>(block) = bytes;
  return static_cast<char*>(block) + kHeader;
}

void ZFree(voidpf, voidpf address) {
  if (!address) return;
  void* block = static_cast<char*>(address) - kHeader;
  if (!tBlocks.Keep(block, *static_cast<std::size_t*>(block))) std::free(block);
}

constexpr int kLevels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
} // namespace

TCustomZlibStream::TCustomZlibStream(TStream& dest) : FStrm(dest), FStrmPos(dest.Position()) {
  FZRec.zalloc = ZAlloc;
  FZRec.zfree = ZFree;
  FZRec.opaque = Z_NULL;
}

TCompressionStream::TCompressionStream(TCompressionLevel level, TStream& dest) : TCustomZlibStream(dest) {
  FZRec.next_out = FBuffer;
  FZRec.avail_out = kBufferSize;
  Check(deflateInit2(&FZRec, kLevels[level], Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY));
}

void TCompressionStream::FlushBuffer() {
  FStrm.WriteBuffer(FBuffer, kBufferSize);
  FZRec.next_out = FBuffer;
  FZRec.avail_out = kBufferSize;
  FStrmPos = FStrm.Position();
}

std::size_t TCompressionStream::Write(const void* buffer, std::size_t count) {
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  // zlib counts input in 32 bits: larger blocks go in by pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  const auto* p = static_cast<const Bytef*>(buffer);
  for (std::size_t done = 0; done < count;) {
    const std::size_t piece = std::min(count - done, kPiece);
    FZRec.next_in = const_cast<Bytef*>(p + done);
    FZRec.avail_in = static_cast<uInt>(piece);
    while (FZRec.avail_in > 0) {
      Check(deflate(&FZRec, Z_NO_FLUSH));
      if (FZRec.avail_out == 0) FlushBuffer();
    }
    done += piece;
  }
  return count;
}

void TCompressionStream::Finish() {
  if (FFinished) return;
  FFinished = true;
  try {
    FZRec.next_in = nullptr;
    FZRec.avail_in = 0;
    if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
    for (;;) {
      int rc = Check(deflate(&FZRec, Z_FINISH));
      if (rc == Z_STREAM_END || FZRec.avail_out > 0) break;
      FlushBuffer();
    }
    if (FZRec.avail_out < kBufferSize) FStrm.WriteBuffer(FBuffer, kBufferSize - FZRec.avail_out);
  } catch (...) {
    deflateEnd(&FZRec);
    throw;
  }
  deflateEnd(&FZRec);
}

TCompressionStream::~TCompressionStream() {
  try {
    Finish();
  } catch (...) {
  }
}

std::size_t TCompressionStream::Read(void*, std::size_t) { throw ECompressionError("Invalid stream operation"); }

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soCurrent) return static_cast<int64_t>(FZRec.total_in);
  throw ECompressionError("Invalid stream operation");
}

std::string DeflateString(const std::string& data, TCompressionLevel level) {
  TMemoryStream out;
  {
    TCompressionStream z(level, out);
    z.Write(data.data(), data.size());
    z.Finish();
  }
  return out.Data();
}

} // namespace velmora
