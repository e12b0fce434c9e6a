// MD5 and RC4 against their published vectors, the permission values, the
// encryption hooks, and protected documents checked by independent readers.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "pdf/pdfAnnotations.h"
#include "pdf/pdfMD5.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfPassword.h"
#include "pdf/pdfRC4.h"
#include "pdfWriterFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Spells each byte as two hex digits through ByteToHex. The checks compare its output with
// upper-case literals, while MD5String is compared with lower case.
std::string Hex(const void* data, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += ByteToHex(static_cast<const uint8_t*>(data)[i]);
  return out;
}

// RFC 1321, appendix A.5.
TEST(MD5, ReproducesTheRfcTestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Each text is hashed both through MD5String and through MD5Buffer. The buffer digest's hex is
  // lowered so the two forms can be compared.
  for (auto [text, digest] : cases) {
    EXPECT_EQ(MD5String(text), digest) << '"' << text << '"';
    TMD5Digest d;
    MD5Buffer(text, std::strlen(text), d);
    EXPECT_EQ(MD5String(text), [&] {
      std::string lower = Hex(d, 16);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return lower;
    }());
  }
}

// Pieces of odd sizes cross the 64-byte blocks and the 56-byte padding edge.
TEST(MD5, StreamedPiecesGiveTheDigestOfTheWhole) {
  const std::string million(1000000, 'a');
  TMD5Context ctx;
  MD5Init(ctx);
  std::size_t at = 0;
  // Piece sizes run 1, 8, 15, … up to 134, then 134 % 131 + 7 = 10, and so on. They keep varying
  // between 7 and 137, so block boundaries fall at different offsets inside the pieces.
  for (std::size_t piece = 1; at < million.size(); piece = piece % 131 + 7) {
    // The last piece is clipped to what remains, so exactly one million bytes are fed.
    std::size_t n = std::min(piece, million.size() - at);
    MD5Update(ctx, million.data() + at, n);
    at += n;
  }
  TMD5Digest d;
  MD5Final(ctx, d);
  EXPECT_EQ(Hex(d, 16), "7707D6AE4E027C70EEA2A935C2296F21");
  // 55 bytes plus the 0x80 byte and the 8-byte length fill exactly one 64-byte block. From 56
  // bytes on, the padding spills into a second block, and 63, 64 and 65 straddle the block end
  // itself.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u}) {
    std::string text(length, 'x');
    TMD5Digest whole;
    MD5Buffer(text.data(), length, whole);
    MD5Init(ctx);
    // Splitting after the first byte makes the context hold a partial block before the rest
    // arrives.
    MD5Update(ctx, text.data(), 1);
    MD5Update(ctx, text.data() + 1, length - 1);
    MD5Final(ctx, d);
    EXPECT_EQ(Hex(d, 16), Hex(whole, 16)) << length;
  }
}

TEST(RC4, ReproducesPublishedVectorsInPlace) {
  const struct {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (auto c : cases) {
    std::string data = c.plain;
    TRC4Context rc4;
    RC4Init(rc4, c.key, std::strlen(c.key));
    // Input and output are the same buffer, so the cipher must work in place.
    RC4Crypt(rc4, data.data(), data.data(), data.size());
    EXPECT_EQ(Hex(data.data(), data.size()), c.cipher) << c.key;
    // Back to the state after key setup: the same stream decrypts.
    RC4Reset(rc4);
    RC4Crypt(rc4, data.data(), data.data(), data.size());
    EXPECT_EQ(data, c.plain);
  }
}

// Only the length is under test: 0 and 257 are refused with an Exception, and 1 and 256 are
// accepted.
TEST(RC4, RefusesKeyLengthsOutsideOneTo256) {
  const uint8_t key[257] = {};
  TRC4Context rc4;
  for (std::size_t bad : {0u, 257u}) {
    try {
      RC4Init(rc4, key, bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "RC4: Invalid key length");
    }
  }
  EXPECT_NO_THROW(RC4Init(rc4, key, 1));
  EXPECT_NO_THROW(RC4Init(rc4, key, 256));
}

class EncryptTest : public WriterTest {};

TEST_F(EncryptTest, PermissionValues) {
  const TPDFCtiptoOptions all{coPrint,   coModifyStructure, coCopyInformation, coModifyAnnotation,
                              coPrintHi, coFillAnnotation,  coExtractInfo,     coAssemble};
  // 40-bit: -64 is 0xFFFFFFC0, with bits 1–6 clear, and print (4) plus copy (16) gives -44.
  // 128-bit also clears bits 9–12 (3840): -64 − 3840 = -3904, and print (4), 2048 and 256 give
  // -1596. Granting everything leaves only bits 1 and 2 clear, so -4.
  const struct {
    TPDFKeyLength length;
    TPDFCtiptoOptions options;
    int expected;
  } cases[] = {
      {kl40, {}, -64},
      {kl40, all, -4},
      {kl40, {coPrintHi, coFillAnnotation, coExtractInfo, coAssemble}, -64}, // only 128-bit rights
      {kl40, {coPrint, coCopyInformation}, -44},
      {kl128, {}, -3904},
      {kl128, all, -4},
      {kl128, {coPrint, coPrintHi, coFillAnnotation}, -1596},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetProtectionKeyLength(c.length);
    doc.SetProtectionOptions(c.options);
    // Computed whether or not protection is on.
    Generate(doc, [&](TPDFDocument& d) { EXPECT_EQ(d.Permissions(), c.expected); });
  }
}

TEST_F(EncryptTest, HooksLeaveDataAloneWithoutProtection) {
  TPDFDocument doc;
  std::string pdf = Generate(doc, [](TPDFDocument& d) {
    // Without protection every hook returns its input unchanged, whatever object number is given.
    EXPECT_EQ(d.EncryptString("text", 5), "text");
    EXPECT_EQ(d.EncryptHexString("FEFF0041", 5), "FEFF0041");
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    d.EncryptStream(s, 5);
    EXPECT_EQ(s.Data(), "abc");
  });
  EXPECT_EQ(pdf.find("/Encrypt"), std::string::npos);
  // No /Encrypt dictionary is written, yet the trailer still carries an /ID.
  EXPECT_NE(pdf.find("/ID [<"), std::string::npos);
}

TEST_F(EncryptTest, HooksDependOnTheObjectNumber) {
  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(kl128);
  Generate(doc, [](TPDFDocument& d) {
    // RC4 keeps the length, so 9 bytes stay 9 bytes. The key differs for objects 7 and 8, so the
    // same text encrypts differently.
    const std::string a = d.EncryptString("same text", 7), b = d.EncryptString("same text", 8);
    EXPECT_NE(a, "same text");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 9u);
    EXPECT_EQ(d.EncryptString("", 7), "");
    // The hex form encrypts the bytes the digits stand for; an odd last digit is dropped.
    EXPECT_EQ(d.EncryptHexString("FEFF00410", 7), Hex(d.EncryptString(std::string("\xFE\xFF\x00\x41", 4), 7).data(), 4));
    EXPECT_EQ(d.EncryptHexString("", 7), "");
    // 'G' is not a hex digit, so the call throws instead of encrypting.
    EXPECT_THROW(d.EncryptHexString("FEFG", 7), TPDFException);
    TMemoryStream s;
    s.WriteBuffer("same text", 9);
    d.EncryptStream(s, 8);
    // For the same object, stream and string encryption produce the same bytes, since both start
    // the same RC4 key stream at the first byte.
    EXPECT_EQ(s.Data(), b);
  });
}

// AES strings and streams carry a fresh IV in front and are padded to whole
// blocks, empty ones included; /Length must follow.
TEST_F(EncryptTest, AESHooksUseAFreshIVAndWholeBlocks) {
  for (TPDFKeyLength method : {klAES128, klAES256}) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(method);
    Generate(doc, [&](TPDFDocument& d) {
      const std::string a = d.EncryptString("same text", 7), b = d.EncryptString("same text", 7);
      // "same text" is 9 bytes and pads to one 16-byte block; with the 16-byte IV in front that
      // makes 32.
      EXPECT_EQ(a.size(), 32u);
      EXPECT_NE(a.substr(0, 16), b.substr(0, 16)) << "IV reused";
      EXPECT_NE(a.substr(16), b.substr(16));
      // Even empty input gets a whole block of padding: 16 + 16 = 32.
      EXPECT_EQ(d.EncryptString("", 7).size(), 32u);
      // FEFF0041 stands for 4 bytes, which encrypt to 32 bytes, written as 64 hex digits.
      EXPECT_EQ(d.EncryptHexString("FEFF0041", 7).size(), 64u);
      // Padding always adds at least one byte. So 16 becomes 32 + 16 = 48, and 1000 becomes 1008
      // (63 blocks) + 16 = 1024.
      for (auto [size, expected] : {std::pair<int64_t, int64_t>{0, 32}, {15, 32}, {16, 48}, {17, 48}, {1000, 1024}})
        EXPECT_EQ(d.EncryptedLength(size), expected) << size;
      TMemoryStream s;
      s.WriteBuffer("abc", 3);
      d.EncryptStream(s, 8);
      EXPECT_EQ(s.Size(), 32);
      // The stream is rewound after being rewritten in place.
      EXPECT_EQ(s.Position(), 0);
    });
  }
  for (TPDFKeyLength method : {kl40, kl128}) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(method);
    // RC4 methods keep a stream's length unchanged.
    Generate(doc, [](TPDFDocument& d) { EXPECT_EQ(d.EncryptedLength(17), 17); });
  }
  TPDFDocument plain;
  plain.SetProtectionKeyLength(klAES256);
  // Without protection, lengths stay unchanged even when AES-256 is selected.
  Generate(plain, [](TPDFDocument& d) { EXPECT_EQ(d.EncryptedLength(17), 17); });
}

// The same input written twice, even at the same fixed clock: AES files get
// fresh keys, salts and IVs from the secure random source.
TEST_F(EncryptTest, AESFilesWrittenTwiceDifferInKeysAndIVs) {
  auto make = [](TPDFKeyLength method) {
    TPDFDocument doc;
    // Compression makes the page content a FlateDecode stream that the content lambda can find.
    doc.SetCompression(ctFlate);
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(method);
    doc.SetUserPassword("u");
    doc.SetOwnerPassword("o");
    return Generate(doc, [](TPDFDocument& d) { d.CurrentPage()->Rectangle(1, 2, 3, 4); });
  };
  // Returns the encryption dictionary's line for key, from its leading CRLF up to the next CRLF,
  // or an empty string when the key is absent.
  auto entry = [](const std::string& pdf, const std::string& key) {
    const std::string dict = ObjectWith(pdf, "/Filter /Standard");
    const auto at = dict.find("\r\n" + key + " (");
    return at == std::string::npos ? std::string() : dict.substr(at, dict.find("\r\n", at + 2) - at);
  };
  // Takes the Flate object from the stream keyword on, so the encrypted bytes are compared rather
  // than the dictionary.
  auto content = [](const std::string& pdf) {
    const std::string object = ObjectWith(pdf, "/Filter /FlateDecode");
    return object.substr(object.find("stream"));
  };
  const std::string a = make(klAES256), b = make(klAES256);
  // An AES-256 file writes all five entries. Each must be present and must differ between the two
  // runs.
  for (const char* key : {"/O", "/U", "/OE", "/UE", "/Perms"}) {
    EXPECT_FALSE(entry(a, key).empty()) << key;
    EXPECT_NE(entry(a, key), entry(b, key)) << key;
  }
  EXPECT_NE(content(a), content(b));
  const std::string c = make(klAES128), d = make(klAES128);
  // Everything from /ID to the end of the file is compared.
  EXPECT_NE(c.substr(c.find("/ID [")), d.substr(d.find("/ID ["))) << "the AES-128 key follows the identifier";
  EXPECT_NE(entry(c, "/U"), entry(d, "/U"));
  EXPECT_NE(content(c), content(d));
}

// AES-256 passwords are UTF-8, prepared with SASLprep and cut to 127 bytes
// before hashing, so what a reader prepares the same way opens the file.
TEST_F(EncryptTest, AES256PasswordsArePreparedBeforeHashing) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf missing";
  const std::string long127(127, 'a');
  const struct {
    std::string set, typed;
  } cases[] = {
      {"I\xC2\xAD" "X", "IX"},                 // soft hyphen mapped to nothing
      {"\xE2\x85\xA8", "IX"},                   // U+2168 ROMAN NUMERAL NINE under NFKC
      {"a\xC2\xA0" "b", "a b"},                // no-break space mapped to space
      {long127 + "bcd", long127},              // cut to 127 bytes
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(klAES256);
    doc.SetUserPassword(c.set);
    doc.SetOwnerPassword("owner");
    // Uncompressed content goes through the string path of the streams.
    const std::string file = Save("p.pdf", Generate(doc, [](TPDFDocument& d) { d.CurrentPage()->Rectangle(1, 2, 3, 4); }));
    MustRun("qpdf --check --password=" + Quote(c.typed) + " " + file);
    // Prefixing x gives a wrong password, which qpdf must reject with a non-zero exit.
    EXPECT_NE(velmora::test::Run("qpdf --check --password=" + Quote("x" + c.typed) + " " + file).ExitCode, 0);
  }
}

// RFC 4013, section 3, and the Latin-1 rule of the older methods.
TEST(Passwords, PreparedForEachMethod) {
  const struct {
    std::string input;
    TPDFKeyLength method;
    std::string expected; // empty: refused
  } cases[] = {
      {"user", klAES256, "user"},
      {"USER", klAES256, "USER"},
      {"\xC2\xAA", klAES256, "a"},
      {"I\xC2\xAD" "X", klAES256, "IX"},
      {"\xE2\x85\xA8", klAES256, "IX"},
      {"\x07", klAES256, ""},                       // prohibited control character
      {"\xD8\xA7" "1", klAES256, ""},               // right-to-left run not ended by a right-to-left letter
      {"\xE2\x82\xAC", klAES256, "\xE2\x82\xAC"}, // the euro sign is fine in UTF-8
      {"\xE2\x82\xAC", klAES128, ""},             // but not in Latin-1
      {"caf\xC3\xA9", kl128, "caf\xE9"},           // UTF-8 in, Latin-1 out
      {"caf\xC3\xA9", kl40, "caf\xE9"},
      {"caf\xE9", kl128, ""},                      // not UTF-8
      {"\xC0\xAF", klAES256, ""},                   // overlong form
      {"\xED\xA0\x80", kl128, ""},                  // surrogate
      {"ab\xC3", klAES256, ""},                     // cut sequence
  };
  // An empty expectation means PasswordBytes itself must throw.
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      EXPECT_THROW(PasswordBytes(c.input, c.method), TPDFException) << Hex(c.input.data(), c.input.size());
    } else {
      const std::string prepared =
          c.method == klAES256 ? SASLprep(PasswordBytes(c.input, c.method)) : PasswordBytes(c.input, c.method);
      EXPECT_EQ(prepared, c.expected) << Hex(c.input.data(), c.input.size());
    }
  }
}

// A password that cannot be prepared stops BeginDoc before a file exists.
TEST_F(EncryptTest, UnpreparablePasswordRefusedBeforeAnyFile) {
  TPDFDocument doc;
  // dir is the fixture's scratch directory, which the last check expects to stay empty.
  doc.SetFileName(dir / "never.pdf");
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(klAES256);
  doc.SetUserPassword("bell\x07");
  try {
    doc.BeginDoc();
    ADD_FAILURE() << "accepted";
  } catch (const TPDFException& e) {
    EXPECT_STREQ(e.what(), "The password contains a character that PDF passwords cannot hold");
  }
  // The refused BeginDoc leaves the document out of generation.
  EXPECT_FALSE(doc.Generating());
  EXPECT_FALSE(std::filesystem::exists(dir / "never.pdf"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a temporary file was left";
}

// /O depends on the padded passwords only: a password is cut to 32 bytes.
TEST_F(EncryptTest, PasswordsLongerThan32BytesActLikeTheirFirst32) {
  const std::string thirtyTwo = "0123456789abcdefghijklmnopqrstuv";
  auto encryptDict = [&](const std::string& password) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(kl128);
    doc.SetUserPassword(password);
    // The owner password is the user password plus "!", so it changes exactly when the user
    // password's first 31 bytes change.
    doc.SetOwnerPassword(password + "!");
    std::string pdf = Generate(doc, [](TPDFDocument&) {});
    std::string dict = ObjectWith(pdf, "/Filter /Standard");
    // Keeps the dictionary up to /U, so /O is compared and /U is left out.
    return dict.substr(0, dict.find("/U ("));
  };
  // With 32 or more bytes, user and owner both cut to the same first 32, so /O is equal.
  EXPECT_EQ(encryptDict(thirtyTwo), encryptDict(thirtyTwo + "wxyz01234"));
  // At 31 bytes the user password differs, and the owner becomes those 31 bytes plus "!", so /O
  // differs.
  EXPECT_NE(encryptDict(thirtyTwo), encryptDict(thirtyTwo.substr(0, 31)));
}

// The same document, with and without protection, carrying every kind of
// string and stream that is encrypted.
std::string MakeDocument(const std::string& jpeg, const std::string& attachment,
                         const std::function<void(TPDFDocument&)>& protect, TPDFVersion version = v14) {
  // The version is set before protect runs, and the plain call passes a no-op. The protected and
  // plain files differ only by what protect sets.
  TPDFDocument doc;
  doc.SetCompression(ctFlate);
  doc.SetVersion(version);
  protect(doc);
  // The parentheses, backslash and CRLF here pass through string escaping as well as encryption.
  doc.DocumentInfo().SetTitle("Protected (album) \\ one");
  doc.DocumentInfo().SetAuthor("Ann\r\nBee");
  return WriterTest::Generate(doc, [&](TPDFDocument& d) {
    TPDFPage* page = d.CurrentPage();
    page->SetFillColor(0.9L, 0.2L, 0.1L);
    page->Rectangle(20, 20, 300, 200);
    page->Fill();
    // The JPEG becomes a DCT-encoded image stream on the first page.
    int im = d.AddImageFromFile(jpeg, icDCT);
    page->ShowImage(im, 40, 300, 200, 200, 0);
    page->AddURLLink(20, 20, 300, 200, "https://example.org/album?a=(1)");
    TPDFURLAction* first = d.AddURLAction("https://example.org/first");
    // The follow-up joins the document's actions and is written as the /Next of first.
    first->SetNext(std::make_unique<TPDFURLAction>("https://example.org/second"));
    TPDFOutlineNode* top = d.Outlines().AddChild(nullptr, "Chapter (one)", first);
    // This outline node has no action; it adds another string kind to the encrypted file.
    d.Outlines().AddChild(top, "\xcf\xf0\xe8\xe2\xe5\xf2", nullptr, 204);
    TPDFRadioGroup* group = d.AcroForm().AddRadioGroup("size");
    group->AddButton(page, 20, 600, 40, 620, "S");
    group->AddButton(page, 60, 600, 80, 620, "M", true);
    d.AddNamedDestination("intro", 0, 100);
    // The JavaScript function and the embedded file add more strings and streams to encrypt.
    d.AddJSFunction("hello", "x", "return x;");
    d.AddEmbeddedFile("notes", attachment);
    // A second page gives each renderer a second image to compare.
    d.NewPage();
    d.CurrentPage()->SetStrokeColor(0, 0, 1);
    d.CurrentPage()->Ellipse(50, 50, 250, 150);
    d.CurrentPage()->Stroke();
  });
}

// One protected-document scenario. length selects the row of the method table, and permissions is
// the /P value qpdf must report.
struct ProtectionCase {
  const char* name;
  TPDFKeyLength length; // the method
  std::string user, owner;
  TPDFCtiptoOptions options;
  int permissions;
};

// GoogleTest prints a case by its name alone.
void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }

class ProtectedDocumentTest : public WriterTest, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectedDocumentTest, ReadersAgreeWithTheEncryption) {
  if (!HaveProgram("qpdf") || !HaveProgram("pdftoppm") || !HaveProgram("mutool"))
    GTEST_SKIP() << "qpdf, pdftoppm or mutool missing";
  const ProtectionCase& c = GetParam();
  // What readers report of each method: revision, key bits, and the string and
  // stream method (named by crypt filters, which RC4 files do not have).
  static const struct {
    const char* revision;
    const char* bits;
    const char* method;
    TPDFVersion version;
  } kMethods[] = {{"R = 2", "\"bits\": 40", nullptr, v14},
                  {"R = 3", "\"bits\": 128", nullptr, v14},
                  {"R = 4", "\"bits\": 128", "AESv2", v16},
                  {"R = 6", "\"bits\": 256", "AESv3", v17}};
  // Rows are taken by the key length's enum value, so their order must match that of kl40, kl128,
  // klAES128 and klAES256.
  const auto& method = kMethods[c.length];
  const std::string jpeg = Save("a.jpg", MakeJpeg(24, 16));
  const std::string attachment = Save("notes.txt", "notes to embed\n");
  // The plain file uses the method's PDF version, so its header can be compared with the protected
  // one.
  const std::string plain = Save("plain.pdf", MakeDocument(jpeg, attachment, [](TPDFDocument&) {}, method.version));
  const std::string prot = Save("prot.pdf", MakeDocument(jpeg, attachment, [&](TPDFDocument& d) {
    d.SetProtectionEnabled(true);
    d.SetProtectionKeyLength(c.length);
    d.SetUserPassword(c.user);
    d.SetOwnerPassword(c.owner);
    d.SetProtectionOptions(c.options);
  }));
  // The first 8 bytes, for example "%PDF-1.6", must be the same in both files.
  EXPECT_EQ(ReadFile(prot).substr(0, 8), ReadFile(plain).substr(0, 8)) << "header version";
  const bool hasUser = !c.user.empty();
  // With no user password no argument is passed, and qpdf opens the file with the empty password.
  const std::string userArg = hasUser ? " --password=" + Quote(c.user) : "";

  MustRun("qpdf --check" + userArg + " " + prot);
  const std::string shown = MustRun("qpdf --show-encryption" + userArg + " " + prot);
  EXPECT_NE(shown.find(method.revision), std::string::npos) << shown;
  EXPECT_NE(shown.find("P = " + std::to_string(c.permissions)), std::string::npos) << shown;
  // RC4 rows have no crypt filter names, so the method lines are checked only for AES.
  if (method.method != nullptr) {
    for (const char* kind : {"stream encryption method: ", "string encryption method: "})
      EXPECT_NE(shown.find(kind + std::string(method.method)), std::string::npos) << shown;
  }
  const std::string json = MustRun("qpdf --json --json-key=encrypt" + userArg + " " + prot);
  EXPECT_NE(json.find(method.bits), std::string::npos) << json;
  // The owner password must be recognised as such, not merely accepted.
  if (!c.owner.empty()) {
    EXPECT_NE(MustRun("qpdf --show-encryption --password=" + Quote(c.owner) + " " + prot)
                  .find("Supplied password is owner password"),
              std::string::npos);
  }

  if (hasUser) {
    // When a user password is set, both the empty password and a wrong one must fail with qpdf's
    // invalid-password message.
    for (const std::string wrong : {"", "wrong"}) {
      RunResult r = velmora::test::Run("qpdf --check --password=" + Quote(wrong) + " " + prot);
      EXPECT_NE(r.ExitCode, 0) << "password '" << wrong << "' accepted";
      EXPECT_NE(r.Err.find("invalid password"), std::string::npos) << r.Err;
    }
  }

  // Decrypted and normalised by qpdf, the file equals the plain one normalised
  // the same way: every string and stream decrypted back to the plain bytes.
  // Forcing the header version drops the extension that declares AES-256.
  const std::string version = " --force-version=" + ReadFile(plain).substr(5, 3);
  MustRun("qpdf --decrypt --static-id" + version + userArg + " " + prot + " " + dir / "dec.pdf");
  MustRun("qpdf --static-id" + version + " " + plain + " " + dir / "plain2.pdf");
  // AES-128 files take a random identifier (their key derives from it).
  auto withoutID = [](std::string pdf) {
    const auto at = pdf.find("/ID [");
    return at == std::string::npos ? pdf : pdf.erase(at, pdf.find(']', at) - at);
  };
  const std::string decrypted = withoutID(ReadFile(dir / "dec.pdf")), expected = withoutID(ReadFile(dir / "plain2.pdf"));
  EXPECT_FALSE(decrypted.empty());
  EXPECT_TRUE(decrypted == expected) << "decrypted file differs from the plain one";

  // pdftoppm takes the user password through -upw and mutool through -p.
  const std::string upw = hasUser ? " -upw " + Quote(c.user) : "";
  MustRun("pdftoppm -r 20" + upw + " " + prot + " " + dir / "prot");
  MustRun("pdftoppm -r 20 " + plain + " " + dir / "plain");
  const std::string mupw = hasUser ? " -p " + Quote(c.user) : "";
  MustRun("mutool draw -q -r 20" + mupw + " -o " + dir / "mprot-%d.ppm " + prot);
  MustRun("mutool draw -q -r 20 -o " + dir / "mplain-%d.ppm " + plain);
  // The empty prefix names pdftoppm's "prot-1.ppm" and "plain-1.ppm". The "m" prefix names
  // mutool's "mprot-1.ppm" and "mplain-1.ppm". Each rendered page must match byte for byte.
  for (const std::string reader : {"", "m"}) {
    for (const char* page : {"-1.ppm", "-2.ppm"}) {
      std::string rendered = ReadFile(dir / (reader + "prot" + page));
      EXPECT_FALSE(rendered.empty()) << reader << page;
      EXPECT_TRUE(rendered == ReadFile(dir / (reader + "plain" + page))) << reader << page;
    }
  }
}

// The same full set of options as in PermissionValues.
const TPDFCtiptoOptions kAll{coPrint,   coModifyStructure, coCopyInformation, coModifyAnnotation,
                             coPrintHi, coFillAnnotation,  coExtractInfo,     coAssemble};

// The cases cover each method with no password, user only, owner only and both. For example,
// aes128_both gives -3904 + 4 + 16 = -3884, and aes256_owner_only gives -3904 + 16 = -3888. Each
// instantiation is named by its case name.
INSTANTIATE_TEST_SUITE_P(
    Protection, ProtectedDocumentTest,
    ::testing::Values(ProtectionCase{"kl40_no_passwords", kl40, "", "", {}, -64},
                      ProtectionCase{"kl40_both", kl40, "user", "owner", {coPrint, coCopyInformation}, -44},
                      ProtectionCase{"kl40_owner_only_all", kl40, "", "owner", kAll, -4},
                      ProtectionCase{"kl128_user_only", kl128, "user", "", {}, -3904},
                      ProtectionCase{"kl128_both", kl128, "us(er)", "owner", {coPrint, coPrintHi, coFillAnnotation},
                                     -1596},
                      ProtectionCase{"kl128_no_passwords_all", kl128, "", "", kAll, -4},
                      ProtectionCase{"aes128_user_only", klAES128, "user", "", {}, -3904},
                      ProtectionCase{"aes128_both", klAES128, "us(er)", "owner", {coPrint, coCopyInformation}, -3884},
                      ProtectionCase{"aes128_owner_only_all", klAES128, "", "owner", kAll, -4},
                      ProtectionCase{"aes256_user_only", klAES256, "user", "", {}, -3904},
                      ProtectionCase{"aes256_both", klAES256, "p\xc3\xa4ss (\xe2\x9c\x93)", "owner", {coPrint, coPrintHi, coFillAnnotation},
                                     -1596},
                      ProtectionCase{"aes256_no_passwords_all", klAES256, "", "", kAll, -4},
                      ProtectionCase{"aes256_owner_only", klAES256, "", "owner", {coCopyInformation}, -3888}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncryptTest, Kl40WithoutPasswordsOpensButGrantsNothing) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf missing";
  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  std::string pdf = Generate(doc, [](TPDFDocument&) {});
  std::string dict = ObjectWith(pdf, "/Filter /Standard");
  // The default method writes a version 1, revision 2 dictionary with /P -64, so no right is
  // granted.
  EXPECT_EQ(dict.substr(0, dict.find("/O (")), "<</Filter /Standard\r\n/V 1\r\n/R 2\r\n/P -64\r\n");
  const std::string shown = MustRun("qpdf --show-encryption " + Save("p.pdf", pdf));
  // qpdf must report each of these rights as denied.
  for (const char* line : {"print low resolution: not allowed", "modify other: not allowed",
                           "extract for any purpose: not allowed", "modify annotations: not allowed"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

// With a fixed clock even the random half of /U repeats, so whole protected
// files can be compared.
TEST_F(EncryptTest, FixedClockGivesIdenticalProtectedFiles) {
  auto make = [] {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(kl128);
    doc.SetUserPassword("u");
    return Generate(doc, [](TPDFDocument&) {});
  };
  // Two runs must produce identical bytes.
  EXPECT_EQ(make(), make());
}

} // namespace
