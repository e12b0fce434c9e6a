"""Loads a TrueType font file the way a strict reader would and describes it.

Table checksums and head's checkSumAdjustment are verified, every table is
decompiled and every glyph expanded. Prints one fact per line:
"table TAG", "numGlyphs N", "locFormat N", "post VERSION ITALICANGLE
UNDERLINEPOSITION UNDERLINETHICKNESS", "cmap PLATFORM ENCODING FORMAT CODE GLYPH",
"name ID TEXT", "advance GLYPH WIDTH", "contours GLYPH N".
"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], checkChecksums=2, lazy=False)
font.ensureDecompiled()
for tag in sorted(font.keys()):
    if tag != "GlyphOrder":
        print("table", tag)
print("numGlyphs", font["maxp"].numGlyphs)
print("locFormat", font["head"].indexToLocFormat)
post = font["post"]
print("post", post.formatType, post.italicAngle, post.underlinePosition, post.underlineThickness)
for sub in font["cmap"].tables:
    for code, name in sorted(sub.cmap.items()):
        print("cmap", sub.platformID, sub.platEncID, sub.format, code, font.getGlyphID(name))
if "name" in font:
    for rec in font["name"].names:
        if rec.platformID == 3:
            print("name", rec.nameID, rec.toUnicode())
glyf = font["glyf"]
hmtx = font["hmtx"]
for gid, gname in enumerate(font.getGlyphOrder()):
    glyph = glyf[gname]
    glyph.expand(glyf)
    if glyph.isComposite():
        glyph.getCoordinates(glyf)  # follows every component
    print("advance", gid, hmtx[gname][0])
    print("contours", gid, glyph.numberOfContours)
