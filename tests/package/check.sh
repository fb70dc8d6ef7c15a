#!/usr/bin/env bash
# Builds the Debian package from the built tree and checks it with Debian's tools, then runs the
# program unpacked into a temporary root. Every check runs; the test fails when one failed.
set -uo pipefail
src=${FXN_SOURCE_DIR:?}
export FXN_BUILD_DIR=${FXN_BUILD_DIR:?}
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

deb=$(bash "$src/tools/package.sh" --no-build) || { echo "FAILED: tools/package.sh"; exit 1; }
echo "package: $deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"

# Lintian: no error; the warnings and notes are printed for the record.
lintian --tag-display-limit 0 --info --fail-on error "$deb" || fail "lintian reports errors"

appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
desktop-file-validate "$root/usr/share/applications/folionix.desktop" || fail "desktop-file-validate"
for page in fxn7 fxn7svr; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
done
# The unit as packaged, its program looked up in the unpacked root.
mkdir -p "$work/unit"
sed "s|/usr/bin/fxn7svr|$root/usr/bin/fxn7svr|" "$root/lib/systemd/system/fxn7svr.service" \
    >"$work/unit/fxn7svr.service"
systemd-analyze verify --man=no "$work/unit/fxn7svr.service" || fail "systemd-analyze verify"
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/folionix.png" ] || fail "icon $size"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/folionix.svg" ] || fail "scalable icon"
# The manual F1 opens, beside the program.
for part in manual.ini folionix.qhc folionix.qch folionix.pdf html/welcome.html; do
    [ -f "$root/usr/lib/folionix/Help/$part" ] || fail "the manual's $part"
done

# The program from the unpacked root, with a home of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export XDG_DOCUMENTS_DIR="$work/home/Documents" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_DOCUMENTS_DIR"
fxn7="$root/usr/bin/fxn7"
version=$(dpkg-deb -f "$deb" Version)
[ "$("$fxn7" --version)" = "Folionix $version" ] || fail "fxn7 --version"
"$fxn7" --help | grep -q '^usage : fxn7 ' || fail "fxn7 --help"
"$root/usr/bin/fxn7svr" --help | grep -q -- '--projects' || fail "fxn7svr --help"

sample="$work/sample"
mkdir -p "$sample"
cp -r "$src/samples/project" "$sample/sources"
(cd "$sample" && "$fxn7" -silent script -file="$src/samples/scripts/make-sample.pas" >/dev/null) ||
    fail "the sample project is not made"
"$fxn7" -silent "$sample/sample.fxn" build --only="Build HTML documentation" ||
    fail "the sample's site is not built"
[ -f "$sample/output/html/index.html" ] || fail "no index.html in the sample's site"

[ "$failed" = 0 ] && echo "package checks passed"
exit "$failed"
