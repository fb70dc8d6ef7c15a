#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop sees of it.
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" > "$prefix/install.log"
home=$prefix/lib/folionix
for f in fxn7 libfxn7lsvr.so Templates Syntax; do
  [ -e "$home/$f" ] || fail "$home/$f is missing"
done
[ -L "$prefix/bin/fxn7" ] || fail "bin/fxn7 is no link"
[ "$(readlink -f "$prefix/bin/fxn7")" = "$(readlink -f "$home/fxn7")" ] || fail "bin/fxn7 points elsewhere"

# The installed program answers its usage through the link, with a private home.
export HOME=$prefix/home XDG_CONFIG_HOME=$prefix/home/.config XDG_RUNTIME_DIR=$prefix/home/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
out=$("$prefix/bin/fxn7" -help 2>&1) || fail "fxn7 -help exited with $?"
grep -q "build" <<<"$out" || fail "the usage names no build command: $out"

desktop=$prefix/share/applications/folionix.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
grep -qx 'Exec=fxn7 %f' "$desktop" || fail "Exec line"
grep -q 'application/x-folionix-project' "$desktop" || fail "MimeType line"
grep -q '<glob pattern="\*.fxn"/>' "$prefix/share/mime/packages/folionix.xml" || fail "mime glob"
icon=$prefix/share/icons/hicolor/scalable/apps/folionix.svg
rsvg-convert -w 64 -h 64 "$icon" -o "$prefix/icon.png" || fail "the icon does not render"
# Kept in the build tree for a look.
cp "$prefix/icon.png" "$build/tests/folionix-icon.png"
echo "install ok"
