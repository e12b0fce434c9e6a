/*
 * Parses a TrueType face from a tag-to-table callback, gives the subsetters checked access to its
 * data, and builds the cmap a subset needs. The constructor copies the required and optional
 * tables and checks head, hhea and maxp. It then runs ReadLocations, CheckComposites and
 * ReadCharacterMap in that order, because the composite check reads outlines through the loca
 * offsets. Once construction succeeds, Outline, Components and CloseComposites can rely on every
 * composite being readable and free of cycles, and GlyphOf binary-searches the sorted character
 * map. All field reads go through ReadU16 and ReadU32, which bound-check with Need and raise
 * EFontFormatError on short data.
 */
#include "pdf/fonts/pdfttfcodes.h"

#include <algorithm>
#include <cmath>

#include "platform/FontSource.h"

namespace velmora {

namespace {

constexpr uint32_t kCmap = FontTag("cmap"), kHead = FontTag("head"), kHhea = FontTag("hhea"),
                   kMaxp = FontTag("maxp"), kHmtx = FontTag("hmtx"), kLoca = FontTag("loca"),
                   kGlyf = FontTag("glyf"), kName = FontTag("name"), kPost = FontTag("post");

// Component flags of composite outlines (TrueType reference, glyf table).
constexpr uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001, WE_HAVE_A_SCALE = 0x0008, MORE_COMPONENTS = 0x0020,
                   WE_HAVE_AN_X_AND_Y_SCALE = 0x0040, WE_HAVE_A_TWO_BY_TWO = 0x0080;

// Every structural fault in this file ends here, so callers see one exception type;
// ReducedNameTable catches it to drop the name table instead.
[[noreturn]] void Bad() { throw EFontFormatError(); }

void Need(std::string_view data, std::size_t at, std::size_t count) {
  // Tested as count > size - at only after at <= size, so at + count is never formed and cannot
  // overflow; with size 10, at 8 and count 3 the check fails because 3 > 2.
  if (at > data.size() || count > data.size() - at) Bad();
}

// The characters of one cmap subtable, appended to out.
void ReadFormat4(std::string_view sub, uint16_t numGlyphs, std::vector<TCharGlyph>& out) {
  // The 14 bytes are the header fields before the endCode array: format, length, language,
  // segCountX2 and the three search fields.
  Need(sub, 0, 14);
  std::size_t length = ReadU16(sub, 2);
  const std::size_t segX2 = ReadU16(sub, 6);
  if (segX2 == 0 || segX2 % 2 != 0) Bad();
  const std::size_t segCount = segX2 / 2;
  // The fixed arrays need 16 + 4 * segX2 bytes: 14 of header, endCode, a 2-byte pad, then
  // startCode, idDelta and idRangeOffset; with segX2 = 4 that is 32 bytes.
  if (length < 16 + 4 * segX2) Bad();
  if (length > sub.size()) Bad();
  // Cutting the view to the declared length makes glyph-array reads past the subtable fail in Need
  // instead of reading into whatever follows.
  sub = sub.substr(0, length);
  // Offsets of the four parallel arrays; starts skips the reserved pad word after the end codes.
  const std::size_t ends = 14, starts = 16 + segX2, deltas = starts + segX2, ranges = deltas + segX2;
  uint32_t previousEnd = 0;
  for (std::size_t i = 0; i < segCount; ++i) {
    const uint32_t end = ReadU16(sub, ends + 2 * i), start = ReadU16(sub, starts + 2 * i);
    const uint16_t delta = ReadU16(sub, deltas + 2 * i);
    const std::size_t rangeAt = ranges + 2 * i;
    const uint16_t rangeOffset = ReadU16(sub, rangeAt);
    // Segments ascend without overlap, so the map holds each code once and
    // at most 65536 of them.
    if (start > end || (i > 0 && start <= previousEnd)) Bad();
    previousEnd = end;
    // A segment starting at 0xFFFF must also end there, and since starts must exceed the previous
    // end, only the last segment can be this marker.
    if (start == 0xFFFF) continue; // the end marker
    for (uint32_t c = start; c <= end; ++c) {
      uint32_t glyph;
      if (rangeOffset == 0) {
        // Delta arithmetic is modulo 65536: code 0x41 with delta 0xFFE3 gives (0x41 + 0xFFE3) &
        // 0xFFFF = 0x24.
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The range offset is measured from its own slot in the idRangeOffset array, so the glyph
        // id lies rangeOffset bytes past rangeAt plus two bytes per code into the segment.
        std::size_t at = rangeAt + rangeOffset + 2 * std::size_t(c - start);
        Need(sub, at, 2);
        glyph = ReadU16(sub, at);
        // A zero read from the glyph array stays 0, meaning no glyph, and is not shifted by the
        // delta.
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      // Glyph 0 and ids at or past numGlyphs are dropped, so every stored glyph indexes loca
      // safely; codes come out ascending because segments do.
      if (glyph != 0 && glyph < numGlyphs) out.push_back({static_cast<char32_t>(c), static_cast<uint16_t>(glyph)});
    }
  }
}

void ReadFormat12(std::string_view sub, uint16_t numGlyphs, std::vector<TCharGlyph>& out) {
  // Sixteen bytes hold format, reserved word, length, language and the group count, all before the
  // first group.
  Need(sub, 0, 16);
  const uint32_t length = ReadU32(sub, 4), groups = ReadU32(sub, 12);
  // groups is bounded by division so that 12 * groups cannot overflow; a length of 40 allows at
  // most two groups.
  if (length < 16 || length > sub.size() || groups > (length - 16) / 12) Bad();
  uint32_t nextFree = 0;
  for (uint32_t k = 0; k < groups; ++k) {
    const std::size_t at = 16 + 12 * std::size_t(k);
    const uint32_t start = ReadU32(sub, at), end = ReadU32(sub, at + 4), first = ReadU32(sub, at + 8);
    // Requiring start >= nextFree keeps groups ascending and disjoint, so the map stays sorted
    // with each code once; end <= 0x10FFFF keeps c and end + 1 from wrapping.
    if (start > end || end > 0x10FFFF || start < nextFree) Bad();
    nextFree = end + 1;
    for (uint32_t c = start; c <= end; ++c) {
      // Summed in 64 bits so a large first glyph plus the offset cannot wrap back below numGlyphs.
      uint64_t glyph = uint64_t(first) + (c - start);
      if (glyph >= numGlyphs) break; // the rest of the group lies beyond the face
      if (glyph != 0) out.push_back({static_cast<char32_t>(c), static_cast<uint16_t>(glyph)});
    }
  }
}

// A subtable from its offset to the end of cmap; the format readers then narrow it by their own
// length field.
std::string_view Sub(const std::string& table, uint32_t offset) {
  if (offset >= table.size()) Bad();
  return std::string_view(table).substr(offset);
}

} // namespace

uint16_t ReadU16(std::string_view data, std::size_t at) {
  Need(data, at, 2);
  // Big-endian, as every TrueType field is.
  return static_cast<uint16_t>((uint8_t(data[at]) << 8) | uint8_t(data[at + 1]));
}

uint32_t ReadU32(std::string_view data, std::size_t at) {
  Need(data, at, 4);
  return (uint32_t(ReadU16(data, at)) << 16) | ReadU16(data, at + 2);
}

void WriteU16(std::string& data, std::size_t at, uint16_t value) {
  // at() throws std::out_of_range when the two bytes lie outside data, so this only overwrites
  // existing bytes.
  data.at(at) = static_cast<char>(value >> 8);
  data.at(at + 1) = static_cast<char>(value & 0xFF);
}

void AppendU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

void AppendU32(std::string& out, uint32_t value) {
  AppendU16(out, static_cast<uint16_t>(value >> 16));
  AppendU16(out, static_cast<uint16_t>(value & 0xFFFF));
}

// The callback owns the file through a shared_ptr, so copies of it stay valid after this returns,
// and each lookup copies its bytes out of the shared buffer.
TFontTables FontFileTables(std::string file, int faceIndex) {
  struct TDirectory {
    std::string File;
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> Entries; // tag, offset, length
  };
  auto dir = std::make_shared<TDirectory>();
  dir->File = std::move(file);
  std::string_view data(dir->File);
  std::size_t base = 0;
  // A collection lists its faces' offsets from byte 12; faceIndex selects one, and a single-face
  // file accepts only index 0.
  if (ReadU32(data, 0) == FontTag("ttcf")) {
    const uint32_t count = ReadU32(data, 8);
    if (faceIndex < 0 || uint32_t(faceIndex) >= count) Bad();
    base = ReadU32(data, 12 + 4 * std::size_t(faceIndex));
  } else if (faceIndex != 0) {
    Bad();
  }
  const uint32_t version = ReadU32(data, base);
  if (version != 0x00010000 && version != FontTag("true")) Bad();
  const uint16_t numTables = ReadU16(data, base + 4);
  for (std::size_t i = 0; i < numTables; ++i) {
    // Table records start 12 bytes into the offset table and take 16 bytes each: tag, checksum,
    // offset, length; the checksum is not read.
    const std::size_t rec = base + 12 + 16 * i;
    const uint32_t tag = ReadU32(data, rec), offset = ReadU32(data, rec + 8), length = ReadU32(data, rec + 12);
    // Each table's range is checked here, so the substr calls in the callback stay inside the
    // file.
    Need(data, offset, length);
    dir->Entries.push_back({tag, {offset, length}});
  }
  return [dir](uint32_t tag) -> std::optional<std::string> {
    if (tag == 0) return dir->File;
    for (const auto& e : dir->Entries)
      if (e.first == tag) return dir->File.substr(e.second.first, e.second.second);
    return std::nullopt;
  };
}

TTrueTypeFace::TTrueTypeFace(const TFontTables& tables) {
  // A missing required table aborts with the generic read error rather than EFontFormatError.
  for (uint32_t tag : {kCmap, kHead, kHhea, kMaxp, kHmtx, kLoca, kGlyf}) {
    auto data = tables(tag);
    if (!data) throw Exception("Cannot recieve data from font");
    FTables.push_back({tag, std::move(*data)});
  }
  for (uint32_t tag : {FontTag("cvt "), FontTag("fpgm"), FontTag("prep"), kName, kPost, FontTag("OS/2")})
    if (auto data = tables(tag)) FTables.push_back({tag, std::move(*data)});

  const std::string& head = Table(kHead);
  const std::string& hhea = Table(kHhea);
  const std::string& maxp = Table(kMaxp);
  // The minimum sizes cover the last fields read: indexToLocFormat at 50 in head, numberOfHMetrics
  // at 34 in hhea and numGlyphs at 4 in maxp.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6) Bad();
  if (ReadU32(head, 12) != 0x5F0F3CF5) Bad(); // magic number
  FUnitsPerEm = ReadU16(head, 18);
  if (FUnitsPerEm < 16 || FUnitsPerEm > 16384) Bad();
  const uint16_t locFormat = ReadU16(head, 50);
  if (locFormat > 1) Bad();
  FLongLoca = locFormat == 1;
  FNumGlyphs = ReadU16(maxp, 4);
  if (FNumGlyphs == 0) Bad();
  FNumberOfHMetrics = ReadU16(hhea, 34);
  // hmtx must hold every long metric at 4 bytes each, and at least one, because Advance falls back
  // to the last entry.
  if (FNumberOfHMetrics == 0 || Table(kHmtx).size() < 4 * std::size_t(FNumberOfHMetrics)) Bad();
  // Order matters: CheckComposites reads outlines through FLoca, and ReadCharacterMap uses
  // FNumGlyphs to drop out-of-range glyphs.
  ReadLocations();
  CheckComposites();
  ReadCharacterMap();
}

const std::string& TTrueTypeFace::Table(uint32_t tag) const {
  // Absent tables yield a shared empty string, so reads from them fail in Need and callers need no
  // null check.
  static const std::string none;
  for (const TTable& t : FTables)
    if (t.Tag == tag) return t.Data;
  return none;
}

bool TTrueTypeFace::HasTable(uint32_t tag) const {
  return std::any_of(FTables.begin(), FTables.end(), [tag](const TTable& t) { return t.Tag == tag; });
}

void TTrueTypeFace::ReadLocations() {
  const std::string& loca = Table(kLoca);
  const std::size_t glyfSize = Table(kGlyf).size();
  const std::size_t entry = FLongLoca ? 4 : 2;
  // loca has NumGlyphs + 1 entries; the last marks the end of the final outline.
  if (loca.size() < entry * (std::size_t(FNumGlyphs) + 1)) Bad();
  FLoca.resize(std::size_t(FNumGlyphs) + 1);
  for (std::size_t k = 0; k <= FNumGlyphs; ++k) {
    // Short offsets are stored halved, so a stored 0x20 means byte 64 of glyf.
    uint32_t offset = FLongLoca ? ReadU32(loca, 4 * k) : uint32_t(ReadU16(loca, 2 * k)) * 2;
    // Offsets stay within glyf and never decrease, so the length FLoca[g + 1] - FLoca[g] taken by
    // Outline is never negative.
    if (offset > glyfSize || (k > 0 && offset < FLoca[k - 1])) Bad();
    FLoca[k] = offset;
  }
}

std::string_view TTrueTypeFace::Outline(uint16_t glyph) const {
  // Ids past the face yield an empty outline, the same as a glyph with no contours.
  if (glyph >= FNumGlyphs) return {};
  return std::string_view(Table(kGlyf)).substr(FLoca[glyph], FLoca[glyph + 1] - FLoca[glyph]);
}

std::vector<uint16_t> TTrueTypeFace::Components(uint16_t glyph) const {
  std::vector<uint16_t> out;
  std::string_view data = Outline(glyph);
  if (data.empty()) return out;
  // Ten bytes is the outline header, the contour count and bounding box; a negative contour count
  // marks a composite.
  if (data.size() < 10) Bad();
  if (static_cast<int16_t>(ReadU16(data, 0)) >= 0) return out; // simple outline
  std::size_t at = 10;
  for (;;) {
    const uint16_t flags = ReadU16(data, at), component = ReadU16(data, at + 2);
    if (component >= FNumGlyphs) Bad();
    out.push_back(component);
    // Each component record is flags and glyph index, then two arguments of two bytes or one byte
    // each, then an optional transform of one, two or four 2.14 values.
    at += 4 + ((flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2);
    if (flags & WE_HAVE_A_SCALE)
      at += 2;
    else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
      at += 4;
    else if (flags & WE_HAVE_A_TWO_BY_TWO)
      at += 8;
    Need(data, 0, at); // the component's arguments and transform lie inside the outline
    if (!(flags & MORE_COMPONENTS)) break;
  }
  return out;
}

// Every composite must be readable and no composite may reach itself: a
// depth-first walk with an explicit stack, so that hostile nesting cannot
// exhaust the call stack.
void TTrueTypeFace::CheckComposites() const {
  enum : uint8_t { White, Grey, Black };
  // White is unvisited, Grey is on the current path and Black is finished, so meeting a Grey child
  // means the walk came back to a glyph it is still inside.
  std::vector<uint8_t> colour(FNumGlyphs, White);
  struct TFrame {
    uint16_t Glyph;
    std::vector<uint16_t> Children;
    std::size_t Next = 0;
  };
  std::vector<TFrame> stack;
  for (uint32_t root = 0; root < FNumGlyphs; ++root) {
    if (colour[root] != White) continue;
    colour[root] = Grey;
    // Components runs once per glyph as it turns Grey, so every outline in the face is parsed here
    // and a malformed one raises during construction.
    stack.push_back({static_cast<uint16_t>(root), Components(static_cast<uint16_t>(root))});
    while (!stack.empty()) {
      // top is not used after the push below, which may reallocate the stack.
      TFrame& top = stack.back();
      if (top.Next == top.Children.size()) {
        colour[top.Glyph] = Black;
        stack.pop_back();
        continue;
      }
      const uint16_t child = top.Children[top.Next++];
      if (colour[child] == Grey) Bad(); // a cycle
      if (colour[child] == White) {
        colour[child] = Grey;
        stack.push_back({child, Components(child)});
      }
    }
  }
}

void TTrueTypeFace::CloseComposites(std::vector<bool>& used) const {
  // used may be shorter than the face; the ids added start unused.
  used.resize(FNumGlyphs, false);
  std::vector<uint16_t> work;
  for (uint32_t g = 0; g < FNumGlyphs; ++g)
    if (used[g]) work.push_back(static_cast<uint16_t>(g));
  // A glyph enters the work list only when first marked, so each is expanded at most once however
  // widely components are shared.
  while (!work.empty()) {
    const uint16_t g = work.back();
    work.pop_back();
    for (uint16_t c : Components(g))
      if (!used[c]) {
        used[c] = true;
        work.push_back(c);
      }
  }
}

uint16_t TTrueTypeFace::Advance(uint16_t glyph) const {
  // Glyphs past numberOfHMetrics share the last advance: with 3 metrics, glyph 7 reads entry 2.
  const uint16_t entry = std::min<uint16_t>(glyph, FNumberOfHMetrics - 1);
  return ReadU16(Table(kHmtx), 4 * std::size_t(entry));
}

int16_t TTrueTypeFace::LeftSideBearing(uint16_t glyph) const {
  const std::string& hmtx = Table(kHmtx);
  // Bearings for glyphs past the long metrics follow them as a plain int16 array: with 3 metrics,
  // glyph 5 reads at 12 + 2 * 2 = 16.
  std::size_t at = glyph < FNumberOfHMetrics ? 4 * std::size_t(glyph) + 2
                                             : 4 * std::size_t(FNumberOfHMetrics) +
                                                   2 * std::size_t(glyph - FNumberOfHMetrics);
  if (at + 2 > hmtx.size()) return 0; // a short bearing array: the outline's own xMin serves
  return static_cast<int16_t>(ReadU16(hmtx, at));
}

int32_t TTrueTypeFace::Width(uint16_t glyph) const {
  // With 2048 units per em, an advance of 1229 gives 1229 * 1000 / 2048 = 600.09, so 600.
  return static_cast<int32_t>(std::lround(Advance(glyph) * 1000.0 / FUnitsPerEm));
}

void TTrueTypeFace::ReadCharacterMap() {
  const std::string& cmap = Table(kCmap);
  const uint16_t count = ReadU16(cmap, 2);
  // Preference: full Unicode (format 12), then Unicode BMP, then symbol.
  int bestRank = 0;
  uint32_t bestOffset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 4 + 8 * i;
    const uint16_t platform = ReadU16(cmap, rec), encoding = ReadU16(cmap, rec + 2);
    const uint32_t offset = ReadU32(cmap, rec + 4);
    // The format of every record's subtable is read, so a record pointing outside cmap raises even
    // when it would not be chosen.
    const uint16_t format = ReadU16(Sub(cmap, offset), 0);
    int rank = 0;
    if (format == 12 && ((platform == 3 && encoding == 10) || (platform == 0 && encoding >= 4)))
      rank = 5;
    else if (format == 4 && platform == 3 && encoding == 1)
      rank = 4;
    else if (format == 4 && platform == 0)
      rank = 3;
    else if (format == 4 && platform == 3 && encoding == 0)
      rank = 2;
    // Strictly greater, so among records of equal rank the first one wins.
    if (rank > bestRank) {
      bestRank = rank;
      bestOffset = offset;
    }
  }
  if (bestRank == 0) Bad();
  std::string_view sub = Sub(cmap, bestOffset);
  if (bestRank == 5)
    ReadFormat12(sub, FNumGlyphs, FCharMap);
  else
    ReadFormat4(sub, FNumGlyphs, FCharMap);
  // Only a (3,0) format 4 subtable counts as symbol.
  FSymbol = bestRank == 2;
  if (FSymbol) {
    // Symbol faces keep their characters at U+F000 + code; text asks for the code.
    std::vector<TCharGlyph> low;
    for (const TCharGlyph& e : FCharMap)
      if (e.Code >= 0xF020 && e.Code <= 0xF0FF) low.push_back({e.Code - 0xF000, e.Glyph});
    std::vector<TCharGlyph> merged;
    // Both inputs are sorted, so the merge is too; std::merge puts low first on equal codes and
    // unique keeps the first, so a symbol-derived entry replaces any existing one at that code.
    std::merge(low.begin(), low.end(), FCharMap.begin(), FCharMap.end(), std::back_inserter(merged),
               [](const TCharGlyph& a, const TCharGlyph& b) { return a.Code < b.Code; });
    merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const TCharGlyph& a, const TCharGlyph& b) { return a.Code == b.Code; }),
                 merged.end());
    FCharMap = std::move(merged);
  }
}

uint16_t TTrueTypeFace::GlyphOf(char32_t code) const {
  auto it = std::lower_bound(FCharMap.begin(), FCharMap.end(), code,
                             [](const TCharGlyph& e, char32_t c) { return e.Code < c; });
  // The binary search relies on FCharMap being sorted by code with no repeats, as both readers and
  // the symbol merge keep it.
  return it != FCharMap.end() && it->Code == code ? it->Glyph : 0;
}

std::optional<std::string> TTrueTypeFace::ReducedNameTable() const {
  const std::string& name = Table(kName);
  try {
    // Any short or out-of-range read below raises EFontFormatError, which the catch at the end
    // turns into no table.
    const uint16_t count = ReadU16(name, 2), stringOffset = ReadU16(name, 4);
    struct TRecord {
      uint16_t Platform, Encoding, Language, Id;
      std::string Text;
    };
    std::vector<TRecord> kept;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t rec = 6 + 12 * i;
      const uint16_t id = ReadU16(name, rec + 6);
      // Only name ids 0 to 6 are kept.
      if (id > 6) continue;
      const uint16_t length = ReadU16(name, rec + 8), offset = ReadU16(name, rec + 10);
      // Each kept string is checked to lie inside the table before it is copied.
      Need(name, std::size_t(stringOffset) + offset, length);
      kept.push_back({ReadU16(name, rec), ReadU16(name, rec + 2), ReadU16(name, rec + 4), id,
                      name.substr(std::size_t(stringOffset) + offset, length)});
    }
    if (kept.empty()) return std::nullopt;
    // Records must be sorted by platform, encoding, language and name id.
    std::stable_sort(kept.begin(), kept.end(), [](const TRecord& a, const TRecord& b) {
      return std::tie(a.Platform, a.Encoding, a.Language, a.Id) < std::tie(b.Platform, b.Encoding, b.Language, b.Id);
    });
    std::string out, strings;
    AppendU16(out, 0);
    AppendU16(out, static_cast<uint16_t>(kept.size()));
    // Storage starts right after the 6-byte header and 12 bytes per record.
    AppendU16(out, static_cast<uint16_t>(6 + 12 * kept.size()));
    for (const TRecord& r : kept) {
      // Equal strings (the same name for several languages) are stored once.
      std::size_t at = strings.find(r.Text);
      // An empty text would match at offset 0, so it is placed at the current end instead,
      // appending nothing.
      if (at == std::string::npos || r.Text.empty()) {
        at = strings.size();
        strings += r.Text;
      }
      // Record offsets are 16 bits, so storage past that cannot be addressed and the reduced table
      // is given up.
      if (at > 0xFFFF) return std::nullopt;
      for (uint16_t v : {r.Platform, r.Encoding, r.Language, r.Id, static_cast<uint16_t>(r.Text.size()),
                         static_cast<uint16_t>(at)})
        AppendU16(out, v);
    }
    return out + strings;
  } catch (const EFontFormatError&) {
    return std::nullopt; // a broken name table is left out rather than copied
  }
}

std::string TTrueTypeFace::Post3Table() const {
  const std::string& post = Table(kPost);
  std::string out;
  // Version 3.0 carries no glyph names, so none are copied from the face.
  AppendU32(out, 0x00030000);
  if (post.size() >= 16) {
    out += post.substr(4, 12); // italicAngle, underlinePosition, underlineThickness, isFixedPitch
  } else {
    out.append(12, '\0');
  }
  out.append(16, '\0'); // memory usage hints: unknown
  return out;
}

// Builds segments from the sorted map, writes a format 4 subtable and, when needed, a format 12
// one, then a header whose records point at each.
std::string BuildCmapTable(const std::vector<TCharGlyph>& map) {
  // Format 4 segments: runs of consecutive codes with consecutive glyphs.
  struct TSegment {
    uint16_t Start, End, Delta;
  };
  std::vector<TSegment> segments;
  bool beyond = false;
  for (const TCharGlyph& e : map) {
    if (e.Code > 0xFFFF) {
      beyond = true;
      continue;
    }
    if (e.Code == 0xFFFF) continue; // taken by the end marker
    const uint16_t code = static_cast<uint16_t>(e.Code);
    // Glyph minus code modulo 65536 is the segment's delta; a run grows while codes step by one
    // and the delta stays equal, as codes 0x41 to 0x43 drawing glyphs 36 to 38 do.
    const uint16_t delta = static_cast<uint16_t>(e.Glyph - code);
    if (!segments.empty() && segments.back().End + 1 == code && segments.back().Delta == delta)
      segments.back().End = code;
    else
      segments.push_back({code, code, delta});
  }
  // The subtable's length is 16 bits: with more segments than fit, the
  // format 4 part keeps the first ones and format 12 carries them all.
  constexpr std::size_t kMaxSegments = (0xFFFF - 16) / 8;
  // The limit is (65535 - 16) / 8 = 8189; keeping 8188 segments plus the end marker gives a
  // subtable of 16 + 8 * 8189 = 65528 bytes, within its 16-bit length.
  if (segments.size() >= kMaxSegments) {
    segments.resize(kMaxSegments - 1);
    beyond = true;
  }
  // The closing segment format 4 requires; delta 1 maps code 0xFFFF to glyph 0.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const uint16_t segCount = static_cast<uint16_t>(segments.size());
  // power is the largest power of two not above segCount: with 5 segments, power 4 and log2 2, so
  // searchRange is 8 and rangeShift 2.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= segCount) {
    power = static_cast<uint16_t>(power * 2);
    ++log2;
  }
  std::string f4;
  AppendU16(f4, 4);
  AppendU16(f4, static_cast<uint16_t>(16 + 8 * segCount));
  AppendU16(f4, 0);
  AppendU16(f4, static_cast<uint16_t>(2 * segCount));
  AppendU16(f4, static_cast<uint16_t>(2 * power));
  AppendU16(f4, log2);
  AppendU16(f4, static_cast<uint16_t>(2 * segCount - 2 * power));
  for (const TSegment& s : segments) AppendU16(f4, s.End);
  // The reserved pad between the end and start codes.
  AppendU16(f4, 0);
  for (const TSegment& s : segments) AppendU16(f4, s.Start);
  for (const TSegment& s : segments) AppendU16(f4, s.Delta);
  // Every idRangeOffset is 0, so each glyph is its code plus the segment's delta.
  for (std::size_t i = 0; i < segments.size(); ++i) AppendU16(f4, 0);

  std::string f12;
  if (beyond) {
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> groups; // start, end, first glyph
    // Groups cover the whole map, codes up to U+FFFF included, so a reader choosing format 12 sees
    // every character.
    for (const TCharGlyph& e : map) {
      // A group grows while both the code and the glyph step by one from its start.
      if (!groups.empty() && groups.back().first.second + 1 == e.Code &&
          groups.back().second + (e.Code - groups.back().first.first) == e.Glyph)
        groups.back().first.second = e.Code;
      else
        groups.push_back({{e.Code, e.Code}, e.Glyph});
    }
    AppendU16(f12, 12);
    AppendU16(f12, 0);
    AppendU32(f12, static_cast<uint32_t>(16 + 12 * groups.size()));
    AppendU32(f12, 0);
    AppendU32(f12, static_cast<uint32_t>(groups.size()));
    for (const auto& g : groups) {
      AppendU32(f12, g.first.first);
      AppendU32(f12, g.first.second);
      AppendU32(f12, g.second);
    }
  }
  std::string out;
  const uint16_t records = beyond ? 2 : 1;
  AppendU16(out, 0);
  AppendU16(out, records);
  // Subtables follow the 4-byte header and its 8-byte records; format 4 comes first and format 12
  // right after it.
  const uint32_t first = 4 + 8 * records;
  AppendU16(out, 3);
  AppendU16(out, 1);
  AppendU32(out, first);
  if (beyond) {
    AppendU16(out, 3);
    AppendU16(out, 10);
    AppendU32(out, first + static_cast<uint32_t>(f4.size()));
  }
  return out + f4 + f12;
}

} // namespace velmora
