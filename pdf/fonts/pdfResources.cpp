#include "pdf/fonts/pdfResources.h"

#include <algorithm>

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"

namespace velmora {

namespace {

#include "pdf/fonts/pdfStdWidths.inc"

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

std::string UpperAscii(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

} // namespace

const char* StandardFontName(int index) { return kStandardFonts[index].Name; }
int32_t StandardFontAscent(int index) { return kStandardFonts[index].Ascent; }
int32_t StandardFontWidth(int index, uint8_t code) { return kStandardWidths[index][code]; }

// ---------------------------------------------------------------- WinAnsi

bool IsWinAnsiChar(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFE)) return true;
  for (char16_t v : kWinAnsiHigh)
    if (v == u) return true;
  return false;
}

uint8_t UnicodeToWinAnsi(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFE)) return static_cast<uint8_t>(u);
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

char16_t WinAnsiToUnicode(uint8_t code) {
  if (code >= 0x80 && code <= 0x9F) return kWinAnsiHigh[code - 0x80];
  return code;
}

// ---------------------------------------------------------------- TPDFFont

TPDFFont::TPDFFont() = default;
TPDFFont::~TPDFFont() = default;

void TPDFFont::MarkUsedChars(const std::string& text) {
  for (char c : text) MarkUsedChar(static_cast<uint8_t>(c));
}

void TPDFFont::MarkUsedChar(uint8_t code) {
  if (Standard || Unicode) return;
  UsedChars[code] = true;
  LastUsedChar = std::max(LastUsedChar, code);
  FirstUsedChar = std::min(FirstUsedChar, code);
}

int32_t TPDFFont::GetAscent() const { return Standard ? kStandardFonts[StandardIndex].Ascent : Ascent; }

int32_t TPDFFont::GetAnsiWidth(uint8_t code) const {
  if (Standard) return kStandardWidths[StandardIndex][code];
  return Widths.empty() ? 0 : Widths[code];
}

void TPDFFont::LoadMetrics() {}

uint16_t TPDFFont::GetGlyphIndex(char16_t) { return 0; }
int32_t TPDFFont::GetCharWidth(char16_t) { return 0; }
int32_t TPDFFont::UseGlyph(uint16_t, char16_t& code) {
  code = 0;
  return 0;
}

void TPDFFont::WriteFont(TPDFDocument& document) {
  if (!Used) return;
  if (Standard)
    WriteStandardFont(document);
  else
    WriteTrueTypeFont(document);
}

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

void TPDFFont::WriteTrueTypeFont(TPDFDocument&) {}

// ---------------------------------------------------------------- TPDFFonts

TPDFFonts::~TPDFFonts() = default;

TPDFFont* TPDFFonts::GetFont(const std::string& name, TFontStyles style, bool unicode) {
  return GetFont(name, style, unicode, 0);
}

TPDFFont* TPDFFonts::FindTrueType(const std::string& key, TFontStyles style, bool unicode) const {
  for (const auto& font : FItems)
    if (!font->Standard && UpperAscii(font->FontName) == key && font->Style == style && font->Unicode == unicode)
      return font.get();
  for (const TRequest& r : FRequests)
    if (r.Key == key && r.Style == style && r.Unicode == unicode) return r.Font;
  return nullptr;
}

TPDFFont* TPDFFonts::GetFont(const std::string& name, TFontStyles style, bool unicode, int depth) {
  style &= fsBold | fsItalic;
  const std::string key = UpperAscii(name);
  int index = -1;
  if (!unicode) {
    const int offset = ((style & fsBold) ? 1 : 0) + ((style & fsItalic) ? 2 : 0);
    if (key == "HELVETICA") index = offset;
    else if (key == "TIMES") index = 4 + offset;
    else if (key == "COURIER") index = 8 + offset;
    else if (key == "SYMBOL") index = 12;
    else if (key == "ZAPFDINGBATS") index = 13;
  }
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
  if (!unicode && FDocument && FDocument->EmulateStandardFont()) {
    if (key == "ARIAL") return GetFont("Helvetica", style, false, depth);
    if (key == "TIMES NEW ROMAN") return GetFont("Times", style, false, depth);
    if (key == "COURIER NEW") return GetFont("Courier", style, false, depth);
  }
  if (TPDFFont* found = FindTrueType(key, style, unicode)) return found;
  std::string faceName = name;
  TFontStyles faceStyle = style;
  if (!FontAvailable(faceName, faceStyle)) {
    if (!unicode) return GetFont("Helvetica", style, false, depth);
    throw TPDFException("No TrueType font is available for Unicode text");
  }
  (void)depth;
  return nullptr;
}

// ---------------------------------------------------------------- enumeration

bool FontAvailable(std::string&, TFontStyles&) { return false; }
std::string FindFontForCharset(uint8_t) { return {}; }
bool FontSupportsCharset(const std::string& name, uint8_t) { return !name.empty() && false; }

} // namespace velmora
