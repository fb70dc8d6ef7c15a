#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need. Safe to run again:
# packages already present are skipped without touching the network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Each file in deps/ lists the packages one part of the tree needs, one per line; '#' starts a comment.
# Further list files given as arguments (benchmarks' peers in deps/bench/) are installed too.
mapfile -t wanted < <(cat "$here"/deps/*.txt "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
