/*
 * Checks the deflate stream and DeflateString by inflating their output with zlib directly. The
 * cases cover empty input, output larger than the internal blocks, every compression level,
 * refused read and seek calls, and a single write beyond 4 GiB. The last test also compares the
 * bytes with zlib's own one-shot compress2, to show that a reused deflate state leaves no trace of
 * earlier streams.
 */
#include "pdf/pdfZLib.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <vector>
#include <zlib.h>

using namespace velmora;

namespace {
// Inflates a complete zlib stream, starting at 1 MiB and doubling whenever the buffer is too
// small; size is reset before each attempt because uncompress overwrites it.
std::string Inflate(const std::string& data) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  for (;;) {
    size = out.size();
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size());
    if (rc == Z_BUF_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    EXPECT_EQ(rc, Z_OK);
    break;
  }
  out.resize(size);
  return out;
}
} // namespace

TEST(CompressionStream, EmptyInputMakesAValidEmptyStream) {
  const std::string packed = DeflateString("", zlDefault);
  ASSERT_FALSE(packed.empty());
  // 0x78 is the first byte of a zlib header for a 32 KB window, so even empty input gives a full
  // stream.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78); // zlib header, 32 KB window
  EXPECT_EQ(Inflate(packed), "");
}

TEST(CompressionStream, LargeOutputLeavesInFullBlocks) {
  // Random bytes do not compress: well over 65536 bytes come out.
  std::mt19937 random(7);
  std::string data(300000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  TMemoryStream dest;
  // Something is written before the compressor starts, so the test checks that output is appended;
  // substr(4) strips it again.
  dest.WriteString("head");
  {
    TCompressionStream z(zlFastest, dest);
    for (std::size_t pos = 0; pos < data.size(); pos += 1000) z.Write(data.data() + pos, 1000);
    // Position counts the uncompressed bytes accepted: 300 writes of 1000.
    EXPECT_EQ(z.Position(), 300000);
    z.Finish();
  }
  // Random data does not shrink, so more than 262144 bytes must have come out.
  EXPECT_GT(dest.Size(), 65536 * 4);
  EXPECT_EQ(Inflate(dest.Data().substr(4)), data);
}

TEST(CompressionStream, EveryLevelRoundTrips) {
  const std::string text = "q\r\n1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm\r\n/Im0 Do\r\nQ\r\n";
  // zlNone stores without compressing but still has to give a valid zlib stream.
  for (auto level : {zlNone, zlFastest, zlDefault, zlMax}) EXPECT_EQ(Inflate(DeflateString(text, level)), text);
}

TEST(CompressionStream, RefusesReadingAndSeeking) {
  TMemoryStream dest;
  TCompressionStream z(zlDefault, dest);
  char c;
  try {
    z.Read(&c, 1);
    FAIL();
  } catch (const ECompressionError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream operation");
  }
  // Seeking is refused from the beginning and from the end alike.
  EXPECT_THROW(z.Seek(1, soBeginning), ECompressionError);
  EXPECT_THROW(z.Seek(0, soEnd), ECompressionError);
}

// zlib counts its input in 32 bits; one write of 4 GiB and more must still
// compress every byte. The input is mapped, not allocated: untouched pages
// cost nothing.
TEST(CompressionStream, OneWriteOfMoreThan4GiBLosesNothing) {
  const std::size_t size = (std::size_t{1} << 32) + 4096;
  // Anonymous private pages read as zeros, and MAP_NORESERVE avoids reserving memory for all 4
  // GiB.
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<char*>(map);
  // A marker in the last four bytes shows that the end of the input was compressed.
  std::memcpy(bytes + size - 4, "tail", 4);
  TMemoryStream packed;
  {
    TCompressionStream z(zlFastest, packed);
    // One call must report every byte written, past the 32-bit count.
    EXPECT_EQ(z.Write(bytes, size), size);
    z.Finish();
  }
  munmap(map, size);
  // Inflate in blocks, counting, and keep the last bytes.
  z_stream s{};
  ASSERT_EQ(inflateInit(&s), Z_OK);
  s.next_in = reinterpret_cast<Bytef*>(packed.Memory());
  s.avail_in = static_cast<uInt>(packed.Size());
  std::vector<Bytef> block(1 << 20);
  uint64_t total = 0;
  std::string last;
  int rc = Z_OK;
  // Inflation runs in 1 MiB blocks until the stream ends or fails; the last four bytes of each
  // block of at least four bytes are kept.
  while (rc == Z_OK) {
    s.next_out = block.data();
    s.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&s, Z_NO_FLUSH);
    const std::size_t got = block.size() - s.avail_out;
    total += got;
    if (got >= 4) last.assign(reinterpret_cast<char*>(block.data()) + got - 4, 4);
  }
  inflateEnd(&s);
  EXPECT_EQ(rc, Z_STREAM_END);
  // The inflated total must equal the input size exactly.
  EXPECT_EQ(total, size);
  EXPECT_EQ(last, "tail");
}

// Deflate states are reused from stream to stream: what was deflated before
// must never change the bytes, which must stay those of zlib's own one-shot
// call with a fresh state.
TEST(CompressionStream, BytesDoNotDependOnEarlierStreams) {
  std::mt19937 random(11);
  std::string earlier(200000, '\0');
  // The earlier data uses only seven letters, so it leaves a busy deflate state behind.
  for (char& c : earlier) c = static_cast<char>('a' + random() % 7);
  std::string text;
  for (int line = 0; line < 200; ++line)
    text += "10 0 0 10 40 " + std::to_string(792 - line * 12) + " Tm\r\n(Line " + std::to_string(line) +
            ": the quick brown fox jumps over the lazy dog) Tj\r\n";
  const struct {
    TCompressionLevel Level;
    int ZLevel;
  } levels[] = {{zlNone, 0}, {zlFastest, 1}, {zlDefault, 6}, {zlMax, 9}};
  const auto oneShot = [](const std::string& data, int level) {
    // compressBound gives a buffer that compress2 can always fill.
    std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
    uLongf size = out.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
  };
  for (const auto& l : levels)
    for (const std::string& data : {text, text.substr(0, 777)}) {
      const std::string expected = oneShot(data, l.ZLevel);
      for (std::size_t round = 1; round <= 3; ++round) {
        // Before each comparison, rounds 1 to 3 deflate 50000, 100000 and 150000 earlier bytes.
        DeflateString(earlier.substr(0, 50000 * round), l.Level);
        EXPECT_EQ(DeflateString(data, l.Level), expected) << "level " << l.ZLevel << ", round " << round;
      }
    }
}
