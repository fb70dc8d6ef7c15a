#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need. Safe to run again:
# packages already present are skipped without touching the network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Each file in deps/ lists the packages one part of the tree needs, one per line; '#' starts a comment.
# Further list files given as arguments (benchmarks' peers in deps/bench/) are installed too.
mapfile -t wanted < <(cat "$here"/deps/*.txt "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

# npm packages pinned by a lock: each folder deps/npm.list names (from the root of the tree)
# holds a package.json and its package-lock.json, installed into build/npm/<folder>/node_modules/
# (outside the sources, which the build's globs walk) with install scripts and browser downloads
# off, again only when the lock changed since.
npm_installs() {
  # Debian's nodejs comes without npm (a nodejs of Nodesource's carries its own).
  if ! command -v npm > /dev/null; then
    $sudo apt-get install -y -qq --no-install-recommends npm
  fi
  while read -r folder; do
    folder=${folder%%#*}
    folder=$(echo "$folder" | xargs)
    [ -n "$folder" ] || continue
    local from="$here/../$folder" to="$here/../build/npm/$folder"
    cmp -s "$from/package-lock.json" "$to/node_modules/.fxn-installed-lock.json" && continue
    rm -rf "$to" && mkdir -p "$to"
    cp "$from/package.json" "$from/package-lock.json" "$to/"
    # npm ci refuses a lock where a dependency asks for "latest" of a package; npm install
    # takes the lock as it stands.
    (cd "$to" && PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1 \
      npm install --no-audit --no-fund --no-save --ignore-scripts --loglevel=error)
    cp "$from/package-lock.json" "$to/node_modules/.fxn-installed-lock.json"
  done < "$here/deps/npm.list"
}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_installs
  exit 0
fi

$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_installs
