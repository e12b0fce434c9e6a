# Small subsets of the packaged fonts (made with fontTools), one with a
# format 12 map, one with composite glyphs, one of 256 units per em, and a
# collection of two faces. Each seed starts with the control byte.
set -euo pipefail
out="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fonts=/usr/share/fonts/truetype
subset() { # font text name
  /usr/bin/python3 -m fontTools.subset "$1" --text="$2" --output-file="$work/$3.ttf" --no-layout-closure \
    --layout-features= --name-IDs=1,2 2>/dev/null
  { printf '\000'; cat "$work/$3.ttf"; } >"$out/$3"
}
subset "$fonts/liberation2/LiberationSans-Regular.ttf" "Hello!" liberation
subset "$fonts/dejavu/DejaVuSans.ttf" "AÀ¼ΓЖ𐌀𐌂" dejavu
subset "$fonts/droid/DroidSansFallbackFull.ttf" "中文あ" droid
/usr/bin/python3 - "$work" <<'PY'
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection
work = sys.argv[1]
c = TTCollection()
c.fonts = [TTFont(work + "/liberation.ttf"), TTFont(work + "/droid.ttf")]
c.save(work + "/pair.ttc")
PY
{ printf '\001'; cat "$work/pair.ttc"; } >"$out/collection"
