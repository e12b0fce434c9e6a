#include "pdf/fonts/pdfttf.h"

#include <algorithm>

#include "pdf/fonts/pdfResources.h"
#include "platform/FontSource.h"
#include "platform/SfntFile.h"
#include "platform/Stream.h"

namespace velmora {

namespace {

constexpr uint32_t kHead = FontTag("head"), kHhea = FontTag("hhea"), kMaxp = FontTag("maxp"),
                   kOS2 = FontTag("OS/2");
const uint32_t kHinting[] = {FontTag("cvt "), FontTag("fpgm"), FontTag("prep")};

std::unique_ptr<TFont> SelectFace(const std::string& name, uint8_t style) {
  auto font = TFontSource::Instance().Select(name, (style & 1) ? 700 : 400, (style & 2) != 0);
  if (!font) throw Exception("Cannot recieve data from font");
  return font;
}

TFontTables TablesOf(const TFont& font) {
  return [&font](uint32_t tag) { return font.FontData(tag); };
}

// The outlines of a subset in glyph order, each padded to an even length so
// that short offsets can address them, and the matching loca table.
struct TOutlines {
  std::string Glyf;
  std::vector<uint32_t> Offsets{0};

  void Add(std::string_view outline) {
    Glyf.append(outline);
    if (Glyf.size() % 2) Glyf.push_back('\0');
    Offsets.push_back(static_cast<uint32_t>(Glyf.size()));
  }
  bool Long() const { return Glyf.size() > 131070; }
  std::string Loca() const {
    std::string loca;
    for (uint32_t o : Offsets) {
      if (Long())
        AppendU32(loca, o);
      else
        AppendU16(loca, static_cast<uint16_t>(o / 2));
    }
    return loca;
  }
};

// The tables every subset shares: patched head, hhea and maxp, the hinting
// tables the face has, the face's own names, a version 3.0 post and OS/2.
std::vector<TSfntTable> CommonTables(const TTrueTypeFace& face, const TOutlines& outlines, uint16_t numGlyphs) {
  std::vector<TSfntTable> tables;
  std::string head = face.Table(kHead), hhea = face.Table(kHhea), maxp = face.Table(kMaxp);
  WriteU16(head, 50, outlines.Long() ? 1 : 0); // indexToLocFormat
  WriteU16(hhea, 34, numGlyphs);               // numberOfHMetrics: every glyph has a full entry
  WriteU16(maxp, 4, numGlyphs);
  tables.push_back({kHead, std::move(head)});
  tables.push_back({kHhea, std::move(hhea)});
  tables.push_back({kMaxp, std::move(maxp)});
  tables.push_back({FontTag("glyf"), outlines.Glyf});
  tables.push_back({FontTag("loca"), outlines.Loca()});
  for (uint32_t tag : kHinting)
    if (face.HasTable(tag)) tables.push_back({tag, face.Table(tag)});
  if (auto name = face.ReducedNameTable()) tables.push_back({FontTag("name"), std::move(*name)});
  tables.push_back({FontTag("post"), face.Post3Table()});
  if (face.HasTable(kOS2)) tables.push_back({kOS2, face.Table(kOS2)});
  return tables;
}

void AppendMetrics(std::string& hmtx, uint16_t advance, int16_t lsb) {
  AppendU16(hmtx, advance);
  AppendU16(hmtx, static_cast<uint16_t>(lsb));
}

// The WinAnsi code of a character, 0 when it has none. Unlike the text
// path, U+00FF keeps its code here: a subset indexes every code drawn.
uint8_t WinAnsiCode(char16_t u) { return u == 0xFF ? 0xFF : UnicodeToWinAnsi(u); }

} // namespace

TTTFData::TTTFData(const std::string& fontName, bool embed, uint8_t style)
    : FFontName(fontName), FStyle(style), FEmbed(embed) {
  auto font = SelectFace(fontName, style);
  FFixedPitch = font->TextMetrics(1000).FixedPitch;
  FFace = std::make_unique<TTrueTypeFace>(TablesOf(*font));
  Build();
}

TTTFData::TTTFData(const TFontTables& tables, const std::string& fontName, bool embed, uint8_t style)
    : FFontName(fontName), FStyle(style), FEmbed(embed) {
  FFace = std::make_unique<TTrueTypeFace>(tables);
  Build();
}

TTTFData::~TTTFData() = default;

void TTTFData::Build() {
  FCharMap.reserve(FFace->CharacterMap().size());
  for (const TCharGlyph& e : FFace->CharacterMap()) FCharMap.push_back({e.Code, e.Glyph, FFace->Width(e.Glyph), false});
  FUsedGlyphs.assign(FFace->NumGlyphs(), false);
}

uint16_t TTTFData::UnitsPerEm() const { return FFace->UnitsPerEm(); }
uint16_t TTTFData::NumGlyphs() const { return FFace->NumGlyphs(); }

namespace {
TCharMapEntry* Find(std::vector<TCharMapEntry>& map, char32_t u) {
  auto it = std::lower_bound(map.begin(), map.end(), u, [](const TCharMapEntry& e, char32_t c) { return e.Code < c; });
  return it != map.end() && it->Code == u ? &*it : nullptr;
}
} // namespace

int32_t TTTFData::GetCharWidth(char32_t u) const {
  const TCharMapEntry* e = Find(const_cast<std::vector<TCharMapEntry>&>(FCharMap), u);
  return e ? e->Width : FFace->Width(0);
}

uint16_t TTTFData::GetGlyphIndex(char32_t u) {
  if (TCharMapEntry* e = Find(FCharMap, u)) {
    e->Used = true;
    FUsedGlyphs[e->Glyph] = true;
    return e->Glyph;
  }
  FUsedGlyphs[0] = true;
  if (FMissing.size() < 256 && std::find(FMissing.begin(), FMissing.end(), u) == FMissing.end())
    FMissing.push_back(u);
  return 0;
}

TCharMapEntry* TTTFData::FindGlyph(uint16_t glyph) {
  // Text drawn by glyph id asks for every glyph: index the map once.
  if (FFirstEntry.empty()) {
    FFirstEntry.assign(FFace->NumGlyphs(), -1);
    for (std::size_t i = FCharMap.size(); i-- > 0;) FFirstEntry[FCharMap[i].Glyph] = static_cast<int32_t>(i);
  }
  if (glyph >= FFirstEntry.size() || FFirstEntry[glyph] < 0) return nullptr;
  return &FCharMap[static_cast<std::size_t>(FFirstEntry[glyph])];
}

int32_t TTTFData::GetGlyphWidth(uint16_t glyph) const { return glyph < FFace->NumGlyphs() ? FFace->Width(glyph) : 0; }

void TTTFData::MarkGlyphUsed(uint16_t glyph) {
  if (glyph < FUsedGlyphs.size()) FUsedGlyphs[glyph] = true;
}

std::vector<TUsedGlyph> TTTFData::UsedGlyphs() const {
  std::vector<TUsedGlyph> out;
  std::vector<int32_t> slot(FUsedGlyphs.size(), -1);
  for (std::size_t g = 0; g < FUsedGlyphs.size(); ++g)
    if (FUsedGlyphs[g]) {
      slot[g] = static_cast<int32_t>(out.size());
      out.push_back({static_cast<uint16_t>(g), FFace->Width(static_cast<uint16_t>(g)), {}});
    }
  if (slot[0] >= 0) out[slot[0]].Codes = FMissing;
  for (const TCharMapEntry& e : FCharMap)
    if (e.Used && slot[e.Glyph] >= 0) out[slot[e.Glyph]].Codes.push_back(e.Code);
  // Glyphs drawn only by id take the face's first character for them.
  bool anyBare = std::any_of(out.begin() + (slot[0] >= 0 ? 1 : 0), out.end(),
                             [](const TUsedGlyph& u) { return u.Codes.empty(); });
  if (anyBare)
    for (const TCharMapEntry& e : FCharMap) {
      int32_t s = slot[e.Glyph];
      if (s >= 0 && out[s].Codes.empty()) out[s].Codes.push_back(e.Code);
    }
  return out;
}

std::string TTTFData::FontFile() const {
  std::vector<bool> used = FUsedGlyphs;
  used[0] = true; // .notdef stays: readers draw it for characters the face lacks
  FFace->CloseComposites(used);
  uint16_t count = 1;
  for (std::size_t g = used.size(); g-- > 0;)
    if (used[g]) {
      count = static_cast<uint16_t>(g + 1);
      break;
    }
  // Glyph ids stay; glyphs after the last one drawn are left out altogether.
  TOutlines outlines;
  std::string hmtx;
  for (uint16_t g = 0; g < count; ++g) {
    outlines.Add(used[g] ? FFace->Outline(g) : std::string_view());
    if (used[g])
      AppendMetrics(hmtx, FFace->Advance(g), FFace->LeftSideBearing(g));
    else
      AppendMetrics(hmtx, 0, 0);
  }
  std::vector<TCharGlyph> map;
  for (const TCharMapEntry& e : FCharMap)
    if (e.Used) map.push_back({e.Code, e.Glyph});
  std::vector<TSfntTable> tables = CommonTables(*FFace, outlines, count);
  tables.push_back({FontTag("hmtx"), std::move(hmtx)});
  tables.push_back({FontTag("cmap"), BuildCmapTable(map)});
  return BuildSfnt(std::move(tables));
}

void TTTFData::WriteFontFile(TStream& stream) const {
  std::string file = FontFile();
  stream.WriteBuffer(file.data(), file.size());
}

std::string SubsetAnsiFont(const TFontTables& tables, const std::vector<char16_t>& codes) {
  if (codes.empty()) return {};
  TTrueTypeFace face(tables);
  // Characters the face has; the space and control codes draw no outline.
  std::vector<std::pair<char16_t, uint16_t>> drawn; // character, face glyph
  std::vector<bool> used(face.NumGlyphs(), false);
  used[0] = true;
  for (char16_t u : codes) {
    if (u <= 0x20) continue;
    if (uint16_t g = face.GlyphOf(u)) {
      drawn.push_back({u, g});
      used[g] = true;
    }
  }
  face.CloseComposites(used);
  // Ids 0 to 2 are .notdef, an empty glyph and the space; the glyphs kept
  // follow in the face's order.
  std::vector<uint16_t> newId(face.NumGlyphs(), 0);
  std::vector<uint16_t> kept;
  for (uint32_t g = 1; g < face.NumGlyphs(); ++g)
    if (used[g]) {
      newId[g] = static_cast<uint16_t>(3 + kept.size());
      kept.push_back(static_cast<uint16_t>(g));
    }
  const uint16_t numGlyphs = static_cast<uint16_t>(3 + kept.size());

  TOutlines outlines;
  std::string hmtx;
  outlines.Add(face.Outline(0));
  AppendMetrics(hmtx, face.Advance(0), face.LeftSideBearing(0));
  outlines.Add({});
  AppendMetrics(hmtx, 0, 0);
  outlines.Add({});
  AppendMetrics(hmtx, face.GlyphOf(0x20) ? face.Advance(face.GlyphOf(0x20)) : 0, 0);
  for (uint16_t g : kept) {
    std::string outline(face.Outline(g));
    // Composite outlines name their components by id: give them the new ids.
    std::vector<uint16_t> components = face.Components(g);
    if (!components.empty()) {
      std::size_t at = 10;
      for (std::size_t k = 0; k < components.size(); ++k) {
        const uint16_t flags = ReadU16(outline, at);
        WriteU16(outline, at + 2, newId[components[k]]);
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
      }
    }
    outlines.Add(outline);
    AppendMetrics(hmtx, face.Advance(g), face.LeftSideBearing(g));
  }

  // cmap: a Macintosh format 0 subtable by WinAnsi code and a Windows
  // Unicode subtable, both with the space at glyph 2.
  std::vector<TCharGlyph> unicode{{0x20, 2}};
  std::string format0(256, '\0');
  format0[0x20] = 2;
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  for (const auto& [u, g] : drawn) {
    unicode.push_back({u, newId[g]});
    uint8_t code = WinAnsiCode(u);
    if (code && newId[g] <= 0xFF) format0[code] = static_cast<char>(newId[g]);
  }
  std::string windows = BuildCmapTable(unicode);
  std::string cmap;
  AppendU16(cmap, 0);
  AppendU16(cmap, 2);
  AppendU16(cmap, 1);
  AppendU16(cmap, 0);
  AppendU32(cmap, 20);
  AppendU16(cmap, 3);
  AppendU16(cmap, 1);
  AppendU32(cmap, 20 + 262);
  AppendU16(cmap, 0);
  AppendU16(cmap, 262);
  AppendU16(cmap, 0);
  cmap += format0;
  cmap += windows.substr(ReadU32(windows, 8)); // the format 4 subtable of the Windows table

  std::vector<TSfntTable> out = CommonTables(face, outlines, numGlyphs);
  out.push_back({FontTag("hmtx"), std::move(hmtx)});
  out.push_back({FontTag("cmap"), std::move(cmap)});
  return BuildSfnt(std::move(out));
}

void SubsetAnsiFont(const std::string& name, uint8_t style, TStream& stream, const std::vector<char16_t>& codes) {
  if (codes.empty()) return;
  auto font = SelectFace(name, style);
  std::string file;
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "MARLETT") {
    auto whole = font->FontData(0);
    if (!whole) throw Exception("Cannot recieve data from font");
    file = std::move(*whole);
  } else {
    file = SubsetAnsiFont(TablesOf(*font), codes);
  }
  stream.WriteBuffer(file.data(), file.size());
}

} // namespace velmora
