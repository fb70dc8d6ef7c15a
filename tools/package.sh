#!/usr/bin/env bash
# Builds the Debian package build/folionix_<version>_<arch>.deb from a staged install of the
# build tree, with the package's own files from deliverables/debian/. With --no-build the tree
# is taken as built (the package test does so). Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FXN_BUILD_DIR:-$root/build}"
pkg="$root/deliverables/debian"

if [ "${1-}" != "--no-build" ]; then
    bash "$root/tools/build.sh" >&2
fi

# The version the program itself reports ("Folionix 7.0.0.0").
version=$(QT_QPA_PLATFORM=offscreen "$build/bin/fxn7" --version | sed -n '1s/^Folionix //p')
[ -n "$version" ] || { echo "package.sh: the built fxn7 reports no version" >&2; exit 1; }
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

share="$stage/usr/share"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$share/icons/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" -o "$share/icons/hicolor/${size}x${size}/apps/folionix.png" \
        "$root/app/desktop/folionix.svg"
done
gzip -9n "$share/man/man1/fxn7.1" "$share/man/man1/fxn7svr.1"
install -D -m 0644 "$pkg/fxn7svr.service" "$stage/lib/systemd/system/fxn7svr.service"
install -D -m 0644 "$pkg/copyright" "$share/doc/folionix/copyright"
gzip -9nc "$pkg/changelog" >"$share/doc/folionix/changelog.gz"

# Binaries without their symbols; every file and folder with the usual modes.
while IFS= read -r -d '' file; do
    if file -b "$file" | grep -q '^ELF'; then
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
    fi
done < <(find "$stage/usr/lib/folionix" -type f -print0)
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod go-w,a+r {} +

# Depends from the shared libraries the binaries use; dpkg-shlibdeps reads a control file.
mkdir -p "$work/src/debian"
printf 'Source: folionix\n\nPackage: folionix\nArchitecture: any\n' >"$work/src/debian/control"
mapfile -t elves < <(find "$stage/usr/lib/folionix" -maxdepth 1 -type f -perm -u+x -print;
                     find "$stage/usr/lib/folionix" -maxdepth 1 -name '*.so' -print)
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null |
              sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$pkg/control.in" >"$stage/DEBIAN/control"
install -m 0755 "$pkg/postinst" "$pkg/postrm" "$stage/DEBIAN/"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
     xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control"

deb="$build/folionix_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
