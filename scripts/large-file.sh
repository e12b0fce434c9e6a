#!/usr/bin/env bash
# A year of photos: jpg2pdf on COUNT (default 1500) photo-sized pictures,
# several GB of PDF, written in a temporary folder that is removed afterwards.
# The file must open: pdfinfo counts the pages, qpdf reads the cross-reference
# table and the last objects through it, pdfimages lists every picture.
#   scripts/large-file.sh [COUNT]
# BUILD_DIR (default build-test) is the build whose jpg2pdf and make_pictures
# run; TMPDIR chooses where the file goes (it needs about 2 MB per picture).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1500}"
build="${BUILD_DIR:-build-test}"
if [ ! -x "$build/jpg2pdf" ] || [ ! -x "$build/make_pictures" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target jpg2pdf make_pictures
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-large.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Ten distinct photos of 4.7 megapixels with grain (about 3 MB each, so that
# 1500 of them pass 4 GiB but stay well below the 10-digit offset limit); each
# entry of the album is a hard link of one of them, so the pictures cost no
# room, and every entry is a path of its own.
mkdir "$work/photos" "$work/album"
"$build/make_pictures" "$work/photos" 10 2600 1800 noise
photos=("$work"/photos/*.jpg)
for ((i = 0; i < count; i++)); do
  ln "${photos[i % ${#photos[@]}]}" "$(printf '%s/album/%05d.jpg' "$work" "$i")"
done

pdf="$work/album.pdf"
start=$(date +%s)
"$build/jpg2pdf" -q -o "$pdf" "$work/album"
seconds=$(($(date +%s) - start))
size=$(stat -c %s "$pdf")
echo "large-file: $count pictures, $size bytes of PDF in ${seconds}s"

fail() {
  echo "large-file: $*" >&2
  exit 1
}
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = "$count" ] || fail "pdfinfo counts $pages pages, not $count"
# The table's last entries lie beyond 4 GiB for a large album; qpdf must find
# each of the last objects where the table says, without repairing anything.
xref="$(qpdf --show-xref "$pdf")"
last=$(echo "$xref" | tail -1 | awk -F/ '{print $1}')
echo "large-file: last cross-reference entries:"
echo "$xref" | tail -3 | sed 's/^/  /'
for ((n = last - 5; n <= last; n++)); do
  out="$(qpdf --show-object="$n" "$pdf" 2>&1 >/dev/null)" || fail "qpdf cannot read object $n: $out"
  [ -z "$out" ] || fail "qpdf warns about object $n: $out"
done
images=$(pdfimages -list "$pdf" | tail -n +3 | wc -l)
[ "$images" = "$count" ] || fail "pdfimages lists $images pictures, not $count"
echo "large-file: pdfinfo, qpdf and pdfimages agree: $count pages and pictures"
