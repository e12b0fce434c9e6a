/*
 * Keeps a document's font list and writes each font's PDF objects. TPDFFonts::GetFont maps a
 * requested name and style either to one of the 14 standard fonts or to a TrueType face, falling
 * back through substitutes. It caches both the fonts it creates and the requests that led to them.
 * During layout a TPDFFont records which WinAnsi codes were drawn, or, for Unicode fonts, which
 * glyphs its FontData saw. At writing time WriteFont turns that record into a font dictionary, a
 * descriptor, an optional embedded FontFile2 program, and for Unicode fonts a CIDFont and a
 * ToUnicode CMap, with subset tags kept unique in the list's FSubsetTags.
 */
#include "pdf/fonts/pdfResources.h"

#include <algorithm>

#include <cmath>

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfZLib.h"

namespace velmora {

namespace {

#include "pdf/fonts/pdfStdWidths.inc"

// One row per standard index. The order matters because GetFont computes the index as a family
// base (Helvetica 0, Times 4, Courier 8) plus 1 for bold and 2 for italic, so Times-BoldItalic is
// 4 + 1 + 2 = 7.
struct TStandardFont {
  const char* Name;
  int32_t Ascent;
};
// The Times and Courier ascents belong to their own families (693/677/694/677
// for Times, 613/633 for Courier).
constexpr TStandardFont kStandardFonts[14] = {
    {"Helvetica", 728},   {"Helvetica-Bold", 728},      {"Helvetica-Oblique", 728}, {"Helvetica-BoldOblique", 728},
    {"Times-Roman", 693}, {"Times-Bold", 677},          {"Times-Italic", 694},      {"Times-BoldItalic", 677},
    {"Courier", 613},     {"Courier-Bold", 633},        {"Courier-Oblique", 613},   {"Courier-BoldOblique", 633},
    {"Symbol", 1000},     {"ZapfDingbats", 1000}};

// Windows-1252 at 0x80..0x9F; the five unassigned codes stand for themselves.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Upper-cases only ASCII a to z and leaves every other byte as is. The result is the
// case-insensitive key for font names, so "Times New Roman" and "TIMES NEW ROMAN" compare equal.
std::string UpperAscii(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

} // namespace

// There is no bounds check: index must be a standard index from 0 to 13, as kept in
// TPDFFont::StandardIndex.
const char* StandardFontName(int index) { return kStandardFonts[index].Name; }
int32_t StandardFontAscent(int index) { return kStandardFonts[index].Ascent; }
int32_t StandardFontWidth(int index, uint8_t code) { return kStandardWidths[index][code]; }

// ---------------------------------------------------------------- WinAnsi

bool IsWinAnsiChar(char16_t u) {
  // Characters below 0x80 and from 0xA0 to 0xFE share their code. U+00FF lies outside both ranges
  // and the table, so it counts as not WinAnsi here. In 0x80 to 0x9F only table values count:
  // U+0081 does, U+0080 does not.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFE)) return true;
  for (char16_t v : kWinAnsiHigh)
    if (v == u) return true;
  return false;
}

uint8_t UnicodeToWinAnsi(char16_t u) {
  // Example: U+20AC is table entry 0, giving code 0x80. A character without a code returns 0,
  // which cannot be told apart from U+0000 itself.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFE)) return static_cast<uint8_t>(u);
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

char16_t WinAnsiToUnicode(uint8_t code) {
  // The inverse of the table: 0x80 gives U+20AC, and every other byte, 0xFF included, is taken as
  // the same Latin-1 code point.
  if (code >= 0x80 && code <= 0x9F) return kWinAnsiHigh[code - 0x80];
  return code;
}

// ---------------------------------------------------------------- TPDFFont

TPDFFont::TPDFFont() = default;
TPDFFont::~TPDFFont() = default;

// Only WinAnsi TrueType fonts track codes; Unicode fonts track glyphs in FontData instead. The
// initial bounds of First 255 and Last 0 mean the first mark sets both: marking "AZ" from scratch
// leaves First at 0x41 and Last at 0x5A. Used is not set here.
void TPDFFont::MarkUsedChars(const std::string& text) {
  if (Standard || Unicode || text.empty()) return;
  // Two loops: the bounds reduce in vector registers, the marks are stores.
  uint8_t first = FirstUsedChar, last = LastUsedChar;
  for (const char c : text) {
    const auto code = static_cast<uint8_t>(c);
    first = std::min(first, code);
    last = std::max(last, code);
  }
  for (const char c : text) UsedChars[static_cast<uint8_t>(c)] = true;
  FirstUsedChar = first;
  LastUsedChar = last;
}

// Follows the same rules as MarkUsedChars for a single code, widening the First/Last range to
// include it.
void TPDFFont::MarkUsedChar(uint8_t code) {
  if (Standard || Unicode) return;
  UsedChars[code] = true;
  LastUsedChar = std::max(LastUsedChar, code);
  FirstUsedChar = std::min(FirstUsedChar, code);
}

// A standard font's ascent comes from kStandardFonts; a TrueType font's comes from what
// LoadMetrics read at 1000 units per em.
int32_t TPDFFont::GetAscent() const { return Standard ? kStandardFonts[StandardIndex].Ascent : Ascent; }

// A standard font reads its built-in width table. A WinAnsi TrueType font uses the 256 widths
// LoadMetrics filled, and gives 0 when they were never loaded, as for Unicode fonts.
int32_t TPDFFont::GetAnsiWidth(uint8_t code) const {
  if (Standard) return kStandardWidths[StandardIndex][code];
  return Widths.empty() ? 0 : Widths[code];
}

// Selects the platform face for the name, at weight 700 or 400 and with the italic flag. When no
// face is found, Ascent, Descent and OutlineMetrics keep their values and the WinAnsi widths stay
// all 0.
void TPDFFont::LoadMetrics() {
  std::unique_ptr<TFont> face =
      TFontSource::Instance().Select(FontName, (Style & fsBold) ? 700 : 400, (Style & fsItalic) != 0);
  if (face) {
    const TTextMetrics tm = face->TextMetrics(1000);
    Ascent = tm.Ascent;
    Descent = tm.Descent;
    FixedPitch = tm.FixedPitch;
    OutlineMetrics = face->OutlineMetrics(1000);
  }
  // Unicode fonts take widths per glyph from FontData, so the 256-entry table is never filled for
  // them. The TTTFData constructor throws when the platform gives no face.
  if (Unicode) {
    FontData = std::make_unique<TTTFData>(FontName, Embed, Style);
    return;
  }
  Widths.assign(256, 0);
  if (!face) return;
  // The subset is written at EndDoc from the same tables: a face that breaks
  // the TrueType rules is refused now, while the caller can still choose
  // another, rather than failing the whole document at the end.
  if (Embed) {
    const TTTFData checked(FontName, Embed, Style);
  }
  // Each code is converted to its Unicode character first, so code 0x80 measures U+20AC. The
  // advance is A + B + C.
  for (int code = 0; code < 256; ++code) {
    const TABC abc = face->CharABCWidths(WinAnsiToUnicode(static_cast<uint8_t>(code)), 1000);
    Widths[static_cast<std::size_t>(code)] = abc.A + abc.B + abc.C;
  }
  // Fixed-pitch faces give every code the width measured for code 0.
  if (FixedPitch) std::fill(Widths.begin(), Widths.end(), Widths[0]);
}

// Both lookups return 0 for standard and WinAnsi fonts, which have no FontData.
uint16_t TPDFFont::GetGlyphIndex(char32_t u) { return FontData ? FontData->GetGlyphIndex(u) : 0; }

int32_t TPDFFont::GetCharWidth(char32_t u) const { return FontData ? FontData->GetCharWidth(u) : 0; }

// code is cleared first, so it reads 0 when there is no FontData or no character map entry holds
// the glyph. FindGlyph returns the earliest entry of the code-sorted map, that is, the lowest
// character for that glyph.
int32_t TPDFFont::UseGlyph(uint16_t glyph, char32_t& code) {
  code = 0;
  if (!FontData) return 0;
  FontData->MarkGlyphUsed(glyph);
  if (const TCharMapEntry* entry = FontData->FindGlyph(glyph)) code = entry->Code;
  return FontData->GetGlyphWidth(glyph);
}

void TPDFFont::WriteFont(TPDFDocument& document) {
  // Fonts never flagged Used produce no objects at all.
  if (!Used) return;
  if (Standard)
    WriteStandardFont(document);
  else
    WriteTrueTypeFont(document);
}

// No widths or descriptor are written for built-in fonts. Only the first 12 (Helvetica, Times,
// Courier) are given WinAnsi; Symbol and ZapfDingbats keep their built-in encodings.
void TPDFFont::WriteStandardFont(TPDFDocument& doc) {
  doc.StartObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /Type1");
  doc.WriteLine(std::string("/BaseFont /") + kStandardFonts[StandardIndex].Name);
  if (StandardIndex < 12) doc.WriteLine("/Encoding /WinAnsiEncoding");
  doc.WriteLine("/FirstChar 32");
  doc.WriteLine("/LastChar 255");
  doc.CloseDictionary();
  doc.EndObject();
}

// Example: "Arial" with bold and italic becomes "Arial Bold Italic", and each space is escaped,
// giving "Arial#20Bold#20Italic".
std::string TPDFFont::BaseName() const {
  std::string name = FontName;
  if (Style & fsBold) name += " Bold";
  if (Style & fsItalic) name += " Italic";
  std::string out;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x21 || b > 0x7E || std::string_view("()<>[]{}/%#").find(ch) != std::string_view::npos)
      out += "#" + ByteToHex(b);
    else
      out += ch;
  }
  return out;
}

// Six capital letters that readers take as the mark of a subset; derived
// from the face and what was drawn, and different for every subset of the
// document.
std::string TPDFFont::SubsetTag(TPDFDocument& document, const std::string& seed) const {
  // A 64-bit FNV-1a hash over the seed and then ResourceName. The six letters are h written in
  // base 26, lowest digit first, with 0 as A. A tag already in FSubsetTags sends the loop on to h
  // + 1 until a free tag is found and recorded.
  uint64_t h = 1469598103934665603ULL;
  for (char c : seed + ResourceName) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  std::vector<std::string>& taken = document.Fonts().FSubsetTags;
  for (;;) {
    std::string tag;
    uint64_t v = h;
    for (int i = 0; i < 6; ++i, v /= 26) tag += static_cast<char>('A' + v % 26);
    if (std::find(taken.begin(), taken.end(), tag) == taken.end()) {
      taken.push_back(tag);
      return tag;
    }
    ++h;
  }
}

// FontFile2: the program deflated at the highest level; /Length1 is the
// program's own length.
int TPDFFont::WriteFontFile2(TPDFDocument& doc, const std::string& program) {
  // The program is compressed entirely in memory first, because /Length must appear in the
  // dictionary before the stream. EncryptedLength gives the byte count after EncryptStream.
  TMemoryStream packed;
  {
    TCompressionStream z(zlMax, packed);
    z.Write(program.data(), program.size());
    z.Finish();
  }
  int number = 0;
  doc.StartObject(number);
  doc.WriteLine("/Filter /FlateDecode /Length " + IntToStr(doc.EncryptedLength(packed.Size())) + " /Length1 " +
                IntToStr(static_cast<int64_t>(program.size())));
  doc.CloseDictionary();
  doc.StartStream();
  doc.EncryptStream(packed, number);
  packed.SetPosition(0);
  doc.Output().CopyFrom(packed, packed.Size());
  doc.WriteLine("");
  doc.EndStream();
  doc.EndObject();
  return number;
}

int TPDFFont::WriteDescriptor(TPDFDocument& doc, int fontFile, const std::string& baseName) {
  const TOutlineTextMetrics& m = OutlineMetrics;
  // FixedPitch 1, Serif 2, Symbolic 4, Nonsymbolic 32, Italic 64.
  int flags = 0;
  // Either the platform text metrics or the outline metrics can mark the face fixed-pitch. Exactly
  // one of Symbolic and Nonsymbolic is set, so a fixed-pitch italic non-symbolic face gives 1 + 32
  // + 64 = 97.
  if (FixedPitch || m.FixedPitch) flags |= 1;
  if (m.Serif) flags |= 2;
  flags |= (m.Symbolic || SymbolFont) ? 4 : 32;
  if (m.Italic || m.ItalicAngle != 0) flags |= 64;
  // Dominant stem width estimated from the weight class (87 at 400, 166 at 700).
  const double w = m.Weight / 65.0;
  // For weight 700: 700 / 65 ≈ 10.77, squared ≈ 115.98, and adding 50 rounds to 166.
  const int stemV = static_cast<int>(std::lround(50 + w * w));
  int number = 0;
  doc.StartObject(number);
  doc.WriteLine("/Type /FontDescriptor");
  doc.WriteLine("/Ascent " + IntToStr(m.Ascent));
  doc.WriteLine("/CapHeight " + IntToStr(m.CapHeight));
  doc.WriteLine("/Descent " + IntToStr(m.Descent));
  doc.WriteLine("/Flags " + IntToStr(flags));
  doc.WriteLine("/FontBBox [" + IntToStr(m.FontBox[0]) + " " + IntToStr(m.FontBox[1]) + " " +
                IntToStr(m.FontBox[2]) + " " + IntToStr(m.FontBox[3]) + "]");
  doc.WriteLine("/FontName /" + baseName);
  doc.WriteLine("/ItalicAngle " + FormatNumber(m.ItalicAngle));
  doc.WriteLine("/StemV " + IntToStr(stemV));
  // Without embedding, fontFile stays 0 and the descriptor names no program.
  if (fontFile > 0) doc.WriteLine("/FontFile2 " + IntToStr(fontFile) + " 0 R");
  doc.CloseDictionary();
  doc.EndObject();
  return number;
}

void TPDFFont::WriteTrueTypeFont(TPDFDocument& doc) {
  if (Unicode)
    WriteUnicodeFont(doc);
  else
    WriteAnsiFont(doc);
}

void TPDFFont::WriteAnsiFont(TPDFDocument& doc) {
  // codes holds the Unicode characters of the marked WinAnsi codes, sorted. With nothing marked,
  // FirstUsedChar 255 lies above LastUsedChar 0, the loop never runs and no program is embedded.
  std::vector<char16_t> codes;
  for (int c = FirstUsedChar; c <= LastUsedChar; ++c)
    if (UsedChars[static_cast<std::size_t>(c)]) codes.push_back(WinAnsiToUnicode(static_cast<uint8_t>(c)));
  std::sort(codes.begin(), codes.end());
  std::string baseName = BaseName();
  int fontFile = 0;
  if (Embed && !codes.empty()) {
    TMemoryStream program;
    SubsetAnsiFont(FontName, Style, program, codes);
    // The seed is the raw bytes of the sorted character list plus the face name, so the same
    // characters from the same face hash alike. Tags then differ through ResourceName or the
    // collision step.
    std::string seed(reinterpret_cast<const char*>(codes.data()), codes.size() * sizeof(char16_t));
    baseName = SubsetTag(doc, seed + FontName) + "+" + baseName;
    fontFile = WriteFontFile2(doc, program.Release());
  }
  const int descriptor = WriteDescriptor(doc, fontFile, baseName);
  std::string widths;
  // Writes one entry per code from FirstChar to LastChar, with undrawn codes as 0, so each entry
  // lines up with its code.
  for (int c = FirstUsedChar; c <= LastUsedChar; ++c) {
    widths += UsedChars[static_cast<std::size_t>(c)] ? IntToStr(Widths[static_cast<std::size_t>(c)]) + " " : "0 ";
    // A line break follows each code divisible by 16, which keeps the array's lines short.
    if (c % 16 == 0) widths += "\r\n";
  }
  doc.StartObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /TrueType");
  doc.WriteLine("/BaseFont /" + baseName);
  doc.WriteLine("/FirstChar " + IntToStr(FirstUsedChar));
  doc.WriteLine("/LastChar " + IntToStr(LastUsedChar));
  // SymbolFont, set only for the key WINGDINGS, selects MacRoman; every other face is declared
  // WinAnsi.
  doc.WriteLine(SymbolFont ? "/Encoding /MacRomanEncoding" : "/Encoding /WinAnsiEncoding");
  doc.WriteLine("/FontDescriptor " + IntToStr(descriptor) + " 0 R");
  doc.WriteLine("/Widths [" + widths + "]");
  doc.CloseDictionary();
  doc.EndObject();
}

void TPDFFont::WriteUnicodeFont(TPDFDocument& doc) {
  std::string baseName = BaseName();
  int fontFile = 0;
  if (Embed) {
    std::string program;
    // A face whose name contains .TMP, in any case, is embedded whole from FontData(0) and gets no
    // subset tag. Every other face is cut to the glyphs drawn.
    if (UpperAscii(FontName).find(".TMP") != std::string::npos) {
      std::unique_ptr<TFont> face =
          TFontSource::Instance().Select(FontName, (Style & fsBold) ? 700 : 400, (Style & fsItalic) != 0);
      std::optional<std::string> whole = face ? face->FontData(0) : std::nullopt;
      if (!whole) throw Exception("Cannot recieve data from font");
      program = std::move(*whole);
    } else {
      program = FontData->FontFile();
      std::string seed;
      // The tag seed is the hex ids of the glyphs drawn, followed by the face name.
      for (const TUsedGlyph& g : FontData->UsedGlyphs()) seed += WordToHex(g.Glyph);
      baseName = SubsetTag(doc, seed + FontName) + "+" + baseName;
    }
    fontFile = WriteFontFile2(doc, program);
  }
  // UsedGlyphs lists glyphs by ascending id together with the characters each one stands for. The
  // same list feeds both /W and the ToUnicode CMap, so the two describe the same glyphs.
  const std::vector<TUsedGlyph> glyphs = FontData->UsedGlyphs();
  const int descriptor = WriteDescriptor(doc, fontFile, baseName);

  // Objects are written leaves first: the descriptor, the CIDFont, the ToUnicode stream, and last
  // the Type0 font under ObjectNumber, which refers to the two numbers just assigned.
  int cidFont = 0;
  doc.StartObject(cidFont);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/BaseFont /" + baseName);
  doc.WriteLine("/Subtype /CIDFontType2");
  doc.WriteLine("/CIDSystemInfo <</Ordering(Identity)/Registry(Adobe)/Supplement 0>>");
  // Every glyph drawn is listed in /W with its own width; /DW 1000 covers any glyph that is not.
  doc.WriteLine("/DW 1000");
  doc.WriteLine("/W" + GetWidthArray(glyphs));
  doc.WriteLine("/FontDescriptor " + IntToStr(descriptor) + " 0 R");
  doc.CloseDictionary();
  doc.EndObject();

  int toUnicode = 0;
  doc.StartObject(toUnicode);
  TMemoryStream packed;
  {
    // The CMap text is deflated at the default level, unlike the font program, then written with
    // its encrypted length just as FontFile2 is.
    TCompressionStream z(zlDefault, packed);
    WriteToUnicode(glyphs, ResourceName, z);
    z.Finish();
  }
  doc.WriteLine("/Filter /FlateDecode /Length " + IntToStr(doc.EncryptedLength(packed.Size())));
  doc.CloseDictionary();
  doc.StartStream();
  doc.EncryptStream(packed, toUnicode);
  packed.SetPosition(0);
  doc.Output().CopyFrom(packed, packed.Size());
  doc.WriteLine("");
  doc.EndStream();
  doc.EndObject();

  doc.StartObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /Type0");
  doc.WriteLine("/BaseFont /" + baseName);
  doc.WriteLine("/Encoding /Identity-H");
  doc.WriteLine("/DescendantFonts [" + IntToStr(cidFont) + " 0 R]");
  doc.WriteLine("/ToUnicode " + IntToStr(toUnicode) + " 0 R");
  doc.CloseDictionary();
  doc.EndObject();
}

// ---------------------------------------------------------------- widths and CMap

std::string GetWidthArray(const std::vector<TUsedGlyph>& glyphs) {
  std::string s = "[";
  // Example: glyph 3 of width 500 and glyph 5 of width 600 give "[3[500]5[600]]", each glyph in a
  // one-element run.
  for (const TUsedGlyph& g : glyphs) s += IntToStr(g.Glyph) + "[" + IntToStr(g.Width) + "]";
  return s + "]";
}

namespace {
std::string UTF16Hex(char32_t c) {
  // Characters above the BMP become a surrogate pair. For U+1F600, subtracting 0x10000 leaves
  // 0xF600; its top ten bits 0x3D give D83D and its low ten bits 0x200 give DE00.
  if (c < 0x10000) return WordToHex(static_cast<uint16_t>(c));
  c -= 0x10000;
  return WordToHex(static_cast<uint16_t>(0xD800 + (c >> 10))) + WordToHex(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
}
} // namespace

std::string ToUnicodeCMap(const std::string& name, const std::vector<TUsedGlyph>& glyphs) {
  // Glyphs without a character have nothing to give back to a reader.
  std::vector<std::string> entries;
  for (const TUsedGlyph& g : glyphs) {
    if (g.Codes.empty()) continue;
    std::string text;
    // A ligature-like glyph drawn for several characters gives back the first.
    text = UTF16Hex(g.Codes.front());
    entries.push_back("<" + WordToHex(g.Glyph) + "> <" + text + ">");
  }
  std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \r"
                  "/Registry (" + name + "+0) /Ordering (T42UV) /Supplement 0 >> def\r"
                  "/CMapName /" + name + "+0 def\r"
                  "/CMapType 2 def\r"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\r";
  std::size_t i = 0;
  // bfchar blocks hold at most 100 entries. 250 entries give blocks of 100, 100 and 50, while
  // exactly 200 give one block in the loop and a final 100. With no entries, the last block is "0
  // beginbfchar".
  while (entries.size() - i > 100) {
    s += "100 beginbfchar\r";
    for (std::size_t k = 0; k < 100; ++k, ++i) s += entries[i] + "\r";
    s += "endbfchar\r";
  }
  s += IntToStr(static_cast<int64_t>(entries.size() - i)) + " beginbfchar\r";
  for (; i < entries.size(); ++i) s += entries[i] + "\r";
  s += "endbfchar\r";
  s += "endcmap CMapName currentdict /CMap defineresource pop end end";
  return s;
}

// The whole CMap is built as a string first, then written to the stream in one call.
void WriteToUnicode(const std::vector<TUsedGlyph>& glyphs, const std::string& name, TStream& stream) {
  const std::string text = ToUnicodeCMap(name, glyphs);
  stream.Write(text.data(), text.size());
}

// ---------------------------------------------------------------- TPDFFonts

TPDFFonts::~TPDFFonts() = default;

// This is the public entry point; depth 0 starts the Unicode fallback chain.
TPDFFont* TPDFFonts::GetFont(const std::string& name, TFontStyles style, bool unicode) {
  return GetFont(name, style, unicode, 0);
}

// Looks first at fonts made under the platform's spelling, then at earlier requests under the
// caller's key, so both names lead to the same font object.
TPDFFont* TPDFFonts::FindTrueType(const std::string& key, TFontStyles style, bool unicode) const {
  for (const auto& font : FItems)
    if (!font->Standard && UpperAscii(font->FontName) == key && font->Style == style && font->Unicode == unicode)
      return font.get();
  for (const TRequest& r : FRequests)
    if (r.Key == key && r.Style == style && r.Unicode == unicode) return r.Font;
  return nullptr;
}

TPDFFont* TPDFFonts::GetFont(const std::string& name, TFontStyles style, bool unicode, int depth) {
  // Underline and strike-out are dropped, so they never split one face into several fonts.
  style &= fsBold | fsItalic;
  const std::string key = UpperAscii(name);
  int index = -1;
  if (!unicode) {
    // Bold adds 1 and italic adds 2, so Courier bold italic is 8 + 3 = 11.
    const int offset = ((style & fsBold) ? 1 : 0) + ((style & fsItalic) ? 2 : 0);
    if (key == "HELVETICA") index = offset;
    else if (key == "TIMES") index = 4 + offset;
    else if (key == "COURIER") index = 8 + offset;
    else if (key == "SYMBOL") index = 12;
    else if (key == "ZAPFDINGBATS") index = 13;
  }
  // Each standard font is made at most once and named F plus its index, such as F7 for
  // Times-BoldItalic.
  if (index >= 0) {
    for (const auto& font : FItems)
      if (font->Standard && font->StandardIndex == index) return font.get();
    auto font = std::make_unique<TPDFFont>();
    font->Standard = true;
    font->StandardIndex = static_cast<uint8_t>(index);
    font->ResourceName = "F" + IntToStr(index);
    FItems.push_back(std::move(font));
    return FItems.back().get();
  }
  // With emulation on, three common TrueType names are served by the matching standard font
  // instead of an embedded face.
  if (!unicode && FDocument && FDocument->EmulateStandardFont()) {
    if (key == "ARIAL") return GetFont("Helvetica", style, false, depth);
    if (key == "TIMES NEW ROMAN") return GetFont("Times", style, false, depth);
    if (key == "COURIER NEW") return GetFont("Courier", style, false, depth);
  }
  if (TPDFFont* found = FindTrueType(key, style, unicode)) return found;
  // Names are cut to 31 characters. FontAvailable may rewrite both faceName and faceStyle to what
  // the platform has.
  std::string faceName = name.substr(0, 31);
  TFontStyles faceStyle = style;
  if (FontAvailable(faceName, faceStyle)) return CreateTrueType(key, faceName, style, faceStyle, unicode);
  // WinAnsi text can always fall back to Helvetica, which needs no face.
  if (!unicode) return GetFont("Helvetica", style, false, depth);
  // Unicode text needs a TrueType face: Arial (or what stands for it), then
  // DejaVu Sans, then the first TrueType face there is.
  if (depth == 0 && key != "ARIAL") return GetFont("Arial", style, true, 1);
  // depth records how far the chain has gone, so each step runs at most once. A missing "Foo"
  // tries Arial at depth 1, DejaVu Sans at 2 and any family at 3, then throws.
  if (depth <= 1 && key != "DEJAVU SANS") return GetFont("DejaVu Sans", style, true, 2);
  if (depth <= 2) {
    // Takes the family returned for empty text, skipping it when it equals the key just tried.
    std::string any = TFontSource::Instance().FindFamilyForText(U"");
    if (!any.empty() && UpperAscii(any) != key) return GetFont(any, style, true, 3);
  }
  throw TPDFException("No TrueType font is installed for Unicode text");
}

TPDFFont* TPDFFonts::CreateTrueType(const std::string& key, const std::string& face, TFontStyles requested,
                                    TFontStyles style, bool unicode) {
  const std::string faceKey = UpperAscii(face);
  TPDFFont* font = nullptr;
  // When the platform spells the name or style differently from the request, an existing font
  // under that spelling is reused rather than created twice.
  if (faceKey != key || style != requested) font = FindTrueType(faceKey, style, unicode);
  if (!font) {
    auto created = std::make_unique<TPDFFont>();
    created->Standard = false;
    created->Unicode = unicode;
    created->FontName = face;
    created->Style = style;
    // Embed is turned off when the caller's name, compared in any case, appears in the document's
    // non-embedded list.
    created->SymbolFont = key == "WINGDINGS";
    created->Embed = true;
    if (FDocument)
      for (const std::string& n : FDocument->NonEmbeddedFont())
        if (UpperAscii(n) == key) created->Embed = false;
    created->LoadMetrics(); // raises for a face that breaks the rules: the list stays as it was
    FItems.push_back(std::move(created));
    // Resource names count TrueType fonts including this one, so the first becomes TT1, then TT2
    // and so on; standard fonts leave the count unchanged.
    int count = 0;
    for (const auto& f : FItems)
      if (!f->Standard) ++count;
    FItems.back()->ResourceName = "TT" + IntToStr(count);
    font = FItems.back().get();
  }
  // Every served request is recorded, even for a font that already existed, so the next request
  // under this key is answered by FindTrueType without asking the platform.
  FRequests.push_back({key, requested, unicode, font});
  return font;
}

// ---------------------------------------------------------------- enumeration

bool FontAvailable(std::string& name, TFontStyles& style) {
  // name and style are in-out parameters. On success, name holds the first face's family spelling
  // cut to 31 characters, and style's bold and italic bits become the variant that matched.
  const std::vector<TFontFace> faces = TFontSource::Instance().EnumFaces(name.substr(0, 31), DEFAULT_CHARSET);
  if (faces.empty()) return false;
  const bool firstBold = faces.front().Bold, firstItalic = faces.front().Italic;
  auto match = [&](TFontStyles want) {
    for (const TFontFace& f : faces)
      if (f.Bold == ((want & fsBold) != 0) && f.Italic == ((want & fsItalic) != 0)) return true;
    return false;
  };
  TFontStyles found = style & (fsBold | fsItalic);
  // Styles are tried in order: the exact style, bold alone, then with bold removed, plain, and
  // finally the first listed face's style. A bold italic request on a family with only regular and
  // italic faces ends as regular.
  bool ok = match(found);
  if (!ok && (style & fsItalic)) ok = match(found = style & fsBold);
  if (!ok && (style & fsBold)) ok = match(found = found & ~fsBold);
  if (!ok) ok = match(found = 0);
  if (!ok) ok = match(found = static_cast<TFontStyles>((firstItalic ? fsItalic : 0) | (firstBold ? fsBold : 0)));
  if (!ok) return false;
  const std::string spelled = faces.front().Family.substr(0, 31);
  if (spelled != name) name = spelled;
  // Bits other than bold and italic, such as underline, pass through unchanged.
  style = static_cast<TFontStyles>((style & ~(fsBold | fsItalic)) | found);
  return true;
}

std::string FindFontForCharset(uint8_t charset) {
  TFontSource& source = TFontSource::Instance();
  // DEFAULT_CHARSET is replaced by the platform default before enumerating. The result is the
  // first family listed, cut to 31 characters, or empty when none is found.
  if (charset == DEFAULT_CHARSET) charset = source.DefaultCharset();
  const std::vector<TFontFace> faces = source.EnumFaces("", charset);
  return faces.empty() ? std::string() : faces.front().Family.substr(0, 31);
}

bool FontSupportsCharset(const std::string& name, uint8_t charset) {
  // An empty name answers false without enumerating.
  if (name.empty()) return false;
  return !TFontSource::Instance().EnumFaces(name.substr(0, 31), charset).empty();
}

} // namespace velmora
