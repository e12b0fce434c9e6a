# A metafile with bitmaps drawn on the canvas, and the real metafiles of the
# test data beside the repository (good and damaged ones, up to 256 KB each),
# when it is there.
set -euo pipefail
out="$1"
"$FUZZ_BUILD_DIR/fuzz/make_seeds" emf "$out"
data="../shared/emf"
[ -d "$data" ] || { echo "no metafiles in $data: only the canvas seed"; exit 0; }
find "$data/good" "$data/corrupt" -name '*.emf' -size -256k -exec cp {} "$out/" \;
