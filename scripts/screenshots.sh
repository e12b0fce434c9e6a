#!/usr/bin/env bash
# Pictures of the desktop application: the main window with three pictures
# listed (thumbnails and preview in), the convert dialog and the About box,
# in the light and in a dark palette, taken under Xvfb with a small window
# manager (jwm) for the frames, into out/screenshots/. Settings and the single-instance socket go to a scratch
# folder, so a running copy and the user's remembered values are left alone.
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target jpg2pdf-gui make_pictures

out=out/screenshots
rm -rf "$out"
mkdir -p "$out/pictures"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/make_pictures" "$scratch" 3 640 480 >/dev/null
i=0
for name in "Beach at noon" "Harbour" "Mountain lake"; do
  i=$((i + 1))
  mv "$scratch/picture-000$i.jpg" "$out/pictures/$name.jpg"
done
mkdir -m 700 "$scratch/runtime"
cat > "$scratch/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Inside the virtual screen: a window manager, then the program twice.
set -euo pipefail
gui=$1 out=$2
shift 2
jwm >/dev/null 2>&1 &
wm=$!
sleep 1
"$gui" --screenshot "$out" "$@"
"$gui" --screenshot "$out" --dark "$@"
kill "$wm" 2>/dev/null || true
SESSION
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch" \
  xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" \
  bash "$scratch/session.sh" "$(realpath "$build/jpg2pdf-gui")" "$out" "$out/pictures/Beach at noon.jpg" \
  "$out/pictures/Harbour.jpg" "$out/pictures/Mountain lake.jpg"
ls "$out"/*.png
