#!/usr/bin/env bash
# The main job: install what is missing, build, make a few sample pictures and
# convert them into out/album.pdf.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
mkdir -p out/samples
build/make_pictures out/samples 4 640 480
build/jpg2pdf -o out/album.pdf -t "Velmora sample album" out/samples
pdfinfo out/album.pdf | grep -E '^(Title|Pages|Page size)'
echo "Wrote out/album.pdf"
