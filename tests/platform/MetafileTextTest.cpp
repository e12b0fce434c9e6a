// The canvas's text calls, compared record by record with the bytes a Windows
// device context writes; the advances are those of the installed faces that
// the tests' font configuration holds.
#include <functional>
#include <gtest/gtest.h>

#include "platform/Metafile.h"

using namespace velmora;

namespace {

// Renders each byte as two lowercase hex digits and puts a space before every fourth byte after
// the first, so that record streams compare as readable 32-bit groups. For example, the bytes 01
// 02 03 04 ab become "01020304 ab", and empty input gives an empty string.
std::string Hex(const std::string& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    // The byte is read as unsigned so that values of 0x80 and above index digits with 8 to 15
    // rather than a negative number.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One scenario: a label printed when the comparison fails, a drawing action run on a fresh canvas,
// and the expected record bytes in Hex's spaced format.
struct TextCase {
  const char* name;
  std::function<void(TMetafileCanvas&)> draw;
  const char* records;
};

} // namespace

TEST(MetafileCanvasText, TextOutWritesFontColourBackgroundAndText) {
  const TextCase cases[] = {
      {"Arial 10 points (13 pixels), black on the white brush",
       [](TMetafileCanvas& c) { c.TextOut(10, 20, "Hi"); },
       "52000000 68000000 01000000 f3ffffff 00000000 00000000 00000000 90010000 "
       "00000001 00000000 41007200 69006100 6c000000 00000000 00000000 00000000 "
       "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
       "00000000 00000000 25000000 0c000000 01000000 54000000 58000000 0a000000 "
       "14000000 15000000 22000000 01000000 abaad341 abaad341 0a000000 14000000 "
       "02000000 4c000000 00000000 00000000 00000000 ffffffff ffffffff 50000000 "
       "48006900 09000000 03000000"},
      {"bold italic underlined Courier New in red, Cyrillic, clear brush",
       [](TMetafileCanvas& c) {
         // Every font and brush property is set before TextOut, so the single text call sees them
         // all at once.
         c.Font().Name = "Courier New";
         c.Font().Size = 9;
         // The style is a set of bit flags, so three flags combine into one value.
         c.Font().Style = 1 | 2 | 4;
         c.Font().Color = 0x0000FF;
         c.Font().Charset = 204;
         c.Brush().Style = bsClear;
         c.TextOut(0, 0, "\xD0\x96");
       },
       "52000000 68000000 01000000 f4ffffff 00000000 00000000 00000000 bc020000 "
       "010100cc 00000000 43006f00 75007200 69006500 72002000 4e006500 77000000 "
       "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
       "00000000 00000000 25000000 0c000000 01000000 18000000 0c000000 ff000000 "
       "12000000 0c000000 01000000 54000000 54000000 00000000 00000000 06000000 "
       "0d000000 01000000 abaad341 abaad341 00000000 00000000 01000000 4c000000 "
       "00000000 00000000 00000000 ffffffff ffffffff 50000000 16040000 07000000"},
      {"the same font twice: one object",
       [](TMetafileCanvas& c) {
         // Both calls leave the canvas's font unchanged; the label expects one font object to
         // serve them both.
         c.TextOut(0, 0, "a");
         c.TextOut(0, 20, "b");
       },
       "52000000 68000000 01000000 f3ffffff 00000000 00000000 00000000 90010000 "
       "00000001 00000000 41007200 69006100 6c000000 00000000 00000000 00000000 "
       "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
       "00000000 00000000 25000000 0c000000 01000000 54000000 54000000 00000000 "
       "00000000 06000000 0e000000 01000000 abaad341 abaad341 00000000 00000000 "
       "01000000 4c000000 00000000 00000000 00000000 ffffffff ffffffff 50000000 "
       "61000000 07000000 54000000 54000000 00000000 14000000 06000000 22000000 "
       "01000000 abaad341 abaad341 00000000 14000000 01000000 4c000000 00000000 "
       "00000000 00000000 ffffffff ffffffff 50000000 62000000 07000000"},
  };
  // Each case gets its own metafile, so one case's records never mix with the next case's.
  for (const auto& c : cases) {
    TMetafile metafile;
    {
      // The inner scope ends the canvas's life before Records() is read, so anything the canvas
      // writes as it is destroyed is part of the compared bytes.
      TMetafileCanvas canvas(metafile, nullptr);
      c.draw(canvas);
    }
    // The case label is streamed into the failure message, which tells you which of the three
    // cases differed.
    EXPECT_EQ(Hex(metafile.Records()), c.records) << c.name;
  }
}
