/*
 * Exercises the platform's file and memory streams. A file stream buffers small writes, writes
 * large ones straight through, and reports its position across both. Failures raise EFileError
 * carrying the file name and a readable reason. The temporary-file and file-name helpers are
 * checked the same way. Whole-file copies are checked against a TFileIdentity taken beforehand, so
 * a source that changed or vanished since then is refused.
 */
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/FileUtils.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

TEST(FileStream, BuffersWritesAndReportsPositions) {
  TempDir dir;
  const std::string path = dir / "f.bin";
  {
    TFileStream f(path, fmCreate);
    f.WriteString("abc");
    EXPECT_EQ(f.Position(), 3);
    const std::string big(1 << 20, 'x'); // larger than the buffer: written straight through
    f.WriteBuffer(big.data(), big.size());
    EXPECT_EQ(f.Position(), 3 + (1 << 20));
    f.WriteString("z");
    // Close is called explicitly, so the buffered "z" reaches the disk before the file is read
    // back.
    f.Close();
  }
  const std::string data = ReadFile(path);
  ASSERT_EQ(data.size(), 4u + (1u << 20));
  // "abcx" shows that the large direct write landed after the three buffered bytes, keeping their
  // order.
  EXPECT_EQ(data.substr(0, 4), "abcx");
  EXPECT_EQ(data.back(), 'z');

  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.Data(), data);
  TMemoryStream copy;
  copy.CopyFrom(m, 0);
  EXPECT_EQ(copy.Data(), data);
}

TEST(FileStream, ErrorsNameTheFile) {
  try {
    TFileStream f("no-such-folder/x.pdf", fmCreate);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), "no-such-folder/x.pdf");
    // The reason embeds the system's text for the open error, so it depends on the C library's
    // message wording.
    EXPECT_EQ(e.Reason(), "cannot create: No such file or directory");
  }
  TempDir dir;
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFileError);
  // /dev/full accepts the write of four bytes into the buffer, so the failure only appears when
  // Close flushes it.
  if (Exists("/dev/full")) {
    TFileStream full("/dev/full", fmCreate);
    full.WriteString("data");
    EXPECT_THROW(full.Close(), EFileError);
  }
}

TEST(FileUtils, TempFileBesideTargetAndNames) {
  TempDir dir;
  const std::string temp = CreateTempFileBeside(dir / "out.pdf");
  // The first 10 characters after the directory are "/.out.pdf.", followed by a unique suffix.
  EXPECT_EQ(temp.substr(0, dir.Path().size() + 10), dir.Path() + "/.out.pdf.");
  EXPECT_TRUE(FileExists(temp));
  RenameFile(temp, dir / "out.pdf");
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.pdf"});
  EXPECT_THROW(CreateTempFileBeside(dir / "missing/out.pdf"), EFileError);
  EXPECT_THROW(CreateTempFileBeside(dir.Path()), EFileError);
  EXPECT_EQ(ExtractFileName("a/b/c.pdf"), "c.pdf");
  // Only the last extension is removed.
  EXPECT_EQ(ExtractFileBaseName("a/b/album.final.pdf"), "album.final");
  EXPECT_EQ(ExtractFileBaseName("noext"), "noext");
}

TEST(FileStream, CopiesWholeFilesThatDidNotChange) {
  TempDir dir;
  const std::string source = dir / "picture.jpg";
  const std::string payload(300000, 'p');
  WriteFile(source, payload);
  TFileIdentity identity;
  {
    TFileStream probe(source, fmOpenRead);
    identity = probe.Identity();
  }
  // The identity is taken from a probe stream before the file changes, so later copies have
  // something to compare against.
  EXPECT_EQ(identity.Size, 300000);
  {
    TFileStream out(dir / "out.bin", fmCreate);
    out.WriteString("head");
    out.CopyFromFile(source, identity);
    EXPECT_EQ(out.Position(), 4 + 300000);
    out.WriteString("tail");
    out.Close();
  }
  EXPECT_EQ(ReadFile(dir / "out.bin"), "head" + payload + "tail");
  // Memory streams take the same bytes.
  TMemoryStream mem;
  mem.CopyFromFile(source, identity);
  EXPECT_EQ(mem.Data(), payload);

  // A file that changed, or vanished, since it was described is refused by name.
  WriteFile(source, payload.substr(1000));
  // Only the memory stream is checked here; the file stream's refusal is checked below without
  // inspecting the message.
  for (TStream* target : std::initializer_list<TStream*>{&mem}) {
    try {
      target->CopyFromFile(source, identity);
      FAIL();
    } catch (const EFileError& e) {
      EXPECT_EQ(e.FileName(), source);
      EXPECT_EQ(e.Reason(), "the file changed while the document was written");
    }
  }
  TFileStream out(dir / "out2.bin", fmCreate);
  EXPECT_THROW(out.CopyFromFile(source, identity), EFileError);
  std::remove(source.c_str());
  // The removed file must also be refused, not read as empty.
  EXPECT_THROW(out.CopyFromFile(source, identity), EFileError);
}
