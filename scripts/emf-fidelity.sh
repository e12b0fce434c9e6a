#!/usr/bin/env bash
# Measures how close emf2pdf's pages come to the GDI reference renderings of
# the test metafiles, by the recipe in ../shared/emf/README.md, and prints a
# table of every file beside LibreOffice's figure, then two figures over the
# files measured: the median distance (LibreOffice's is 0.048) and the share
# of files at most 0.005 farther from the reference than LibreOffice's
# rendering (85 % at least). Fails when either figure misses its mark (over
# the whole set only), or when a file without text or bitmaps is farther
# than LibreOffice's rendering plus 0.005.
#
#   scripts/emf-fidelity.sh [EMF2PDF] [FILE-NAME...]
#
# EMF2PDF defaults to build-test/emf2pdf; the test data is ../shared/emf
# beside the repository (override with EMF_DATA).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
emf2pdf=${1:-$here/build-test/emf2pdf}
shift || true
data=${EMF_DATA:-$here/../shared/emf}
ref=$data/gdi-reference
for tool in pdftoppm convert compare identify; do
  command -v $tool >/dev/null || { echo "emf-fidelity: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
[ -x "$emf2pdf" ] || { echo "emf-fidelity: no emf2pdf at $emf2pdf" >&2; exit 2; }
[ -d "$ref" ] || { echo "emf-fidelity: no reference renderings in $ref" >&2; exit 2; }

# Files with neither text nor bitmap records.
geometry=" test-007 test-008 test-010 test-012 test-023 test-025 test-026 test-027 test-028 test-030 test-038 "
geometry+="test-065 test-092 test-123 test-132 test-133 test-152 test-153 test-154 "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("$@")
whole=0
if [ ${#names[@]} -eq 0 ]; then
  whole=1
  for f in "$data"/good/*.emf; do names+=("$(basename "$f" .emf)"); done
fi

printf '%-10s %8s %8s %8s  %s\n' FILE OURS PEER DIFF NOTE
bad=0 count=0 better=0 close=0
all=()
for name in "${names[@]}"; do
  emf=$data/good/$name.emf png=$ref/$name.png
  [ -f "$png" ] || continue
  peer=$(awk -v n="$name" '$1 == n { print $2 }' "$ref/PEER-RMSE.tsv")
  note=""
  case "$geometry" in *" $name "*) note="geometry" ;; esac
  if ! "$emf2pdf" -q -o "$work/page.pdf" "$emf" 2>"$work/err"; then
    printf '%-10s %8s %8s %8s  %s\n' "$name" failed "${peer:--}" - "$note $(head -1 "$work/err")"
    [ -n "$note" ] && bad=$((bad + 1))
    continue
  fi
  W=$(identify -format %w "$png") H=$(identify -format %h "$png")
  pdftoppm -singlefile -png -scale-to-x "$W" -scale-to-y "$H" "$work/page.pdf" "$work/ours"
  convert "$work/ours.png" -alpha remove -blur 0x1 "$work/ours.b.png"
  convert "$png" -blur 0x1 "$work/ref.b.png"
  ours=$(compare -metric RMSE "$work/ours.b.png" "$work/ref.b.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  ours=$(printf '%.4f' "$ours")
  diff=$(awk -v a="$ours" -v b="${peer:-1}" 'BEGIN { printf "%+.4f", a - b }')
  count=$((count + 1))
  all+=("$ours")
  awk -v a="$ours" -v b="${peer:-1}" 'BEGIN { exit !(a <= b) }' && better=$((better + 1))
  awk -v a="$ours" -v b="${peer:-1}" 'BEGIN { exit !(a <= b + 0.005) }' && close=$((close + 1))
  if [ -n "$note" ] && awk -v a="$ours" -v b="${peer:-0}" 'BEGIN { exit !(a > b + 0.005) }'; then
    note="$note OVER"
    bad=$((bad + 1))
  fi
  printf '%-10s %8s %8s %8s  %s\n' "$name" "$ours" "${peer:--}" "$diff" "$note"
done
echo "files: $count, at or below LibreOffice: $better, geometry-only files over LibreOffice + 0.005: $bad"
[ $count -gt 0 ] || exit 1
median=$(printf '%s\n' "${all[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
share=$(awk -v k=$close -v n=$count 'BEGIN { printf "%.1f", 100 * k / n }')
echo "median RMSE: $median (LibreOffice: 0.048)"
echo "at most LibreOffice + 0.005: $close of $count files, $share % (wanted: 85 % at least)"
status=0
[ $bad -eq 0 ] || status=1
if [ $whole -eq 1 ]; then
  awk -v m="$median" 'BEGIN { exit !(m < 0.048) }' || status=1
  awk -v s="$share" 'BEGIN { exit !(s >= 85) }' || status=1
fi
exit $status
