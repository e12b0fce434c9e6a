#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian and desktop-file-validate
# report no errors, and in a clean Debian 12 system made here with debootstrap
# the package installs with apt-get, `jpg2pdf --version` runs from the
# installed path and `man jpg2pdf` finds the page.
#
#   bash scripts/check-package.sh            # the whole check (root, network)
#   bash scripts/check-package.sh --staged   # no clean system: a staged install
#
# Without root, debootstrap or a reachable Debian mirror the clean system is
# replaced by the staged install (cmake --install into a DESTDIR and the
# package unpacked beside it), and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build-package}
work=$(mktemp -d)
chroot_dir=
cleanup() {
  if [ -n "$chroot_dir" ]; then
    for m in proc dev/pts dev; do umount "$chroot_dir/$m" 2>/dev/null || true; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

staged_only=false
[ "${1:-}" = "--staged" ] && staged_only=true

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "check-package: $tool is not installed" >&2; exit 2; }
  done
}
need cmake ninja cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate man

# A release build with the distribution's hardening flags, as a package has.
export CXXFLAGS="${CXXFLAGS:-$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)}"
export LDFLAGS="${LDFLAGS:-$(dpkg-buildflags --get LDFLAGS)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=OFF -DVELMORA_PACKAGING=ON >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velmora-jpg2pdf_*.deb)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== lintian"
# Errors fail the check; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"

echo "== desktop-file-validate"
mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/jpg2pdf-gui.desktop"
for size in 16 24 32 48 64 128 256; do
  test -s "$work/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/jpg2pdf-gui.png"
done

staged_check() {
  echo "== staged install (DESTDIR)"
  DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
  # The package holds exactly what cmake --install puts in place.
  diff <(cd "$work/stage" && find . -type f | sort) <(cd "$work/unpacked" && find . -type f | sort)
  "$work/stage/usr/bin/jpg2pdf" --version
  MANPATH="$work/stage/usr/share/man" man -w jpg2pdf
  MANPATH="$work/stage/usr/share/man" MANWIDTH=80 man jpg2pdf 2>/dev/null | grep -q -- '--page-size'
  echo "staged install: jpg2pdf runs and man finds its page"
}

# The Debian mirror apt uses here (first deb822 or one-line source for bookworm).
mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    awk '$3 ~ /^bookworm$/ {print $2}' | head -n1 || true)
  echo "$uri"
}

if $staged_only; then
  staged_check
  exit 0
fi
uri=$(mirror)
if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null || [ -z "$uri" ]; then
  echo "check-package: no clean system (needs root, debootstrap and a Debian mirror in apt's sources)" >&2
  staged_check
  exit 0
fi

echo "== clean Debian 12 system"
chroot_dir="$work/chroot"
if ! debootstrap --variant=minbase bookworm "$chroot_dir" "$uri" >"$work/debootstrap.log" 2>&1; then
  tail -n 5 "$work/debootstrap.log" >&2
  echo "check-package: debootstrap failed; checking a staged install instead" >&2
  chroot_dir=
  staged_check
  exit 0
fi
mount -t proc proc "$chroot_dir/proc"
mount --bind /dev "$chroot_dir/dev"
mount --bind /dev/pts "$chroot_dir/dev/pts"
security=${uri%/debian}/debian-security
printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb %s bookworm-security main\n' \
  "$uri" "$uri" "$security" >"$chroot_dir/etc/apt/sources.list"
cp "$deb" "$chroot_dir/tmp/"
in_chroot() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_chroot apt-get update -q >/dev/null
in_chroot apt-get install -y -q --no-install-recommends man-db >/dev/null
in_chroot apt-get install -y -q "/tmp/$(basename "$deb")"
in_chroot /usr/bin/jpg2pdf --version
in_chroot man -w jpg2pdf
in_chroot sh -c 'MANWIDTH=80 man jpg2pdf 2>/dev/null | grep -q -- --page-size'
in_chroot sh -c 'command -v jpg2pdf-gui && ldd /usr/bin/jpg2pdf-gui | grep "not found" && exit 1 || true'
echo "clean system: the package installs, jpg2pdf runs and man finds its page"
