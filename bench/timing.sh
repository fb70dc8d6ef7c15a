# The set-up that the benchmarks timing fxn7 against other programs share, sourced with $root set
# to the checkout: installs the benchmark's packages, checks the build, makes the work folder with
# a private home, and gives timed, secs, mib and cpu.
# Usage: . "$root/bench/timing.sh" <package list of tools/deps/bench> [work folder]
bash "$root/tools/install-deps.sh" "$1"
fxn7="${FXN7:-$root/build/bin/fxn7}"
[ -x "$fxn7" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
work=${2:-$(mktemp -d)}
mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

# timed <name> <command...>: wall seconds, peak KiB and CPU seconds (user, system) into
# $work/<name>.time
timed() {
  local name=$1; shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/$name.time" "$@" > "$work/$name.log" 2>&1 ||
    { echo "$name failed, see $work/$name.log" >&2; exit 1; }
}
# The wall seconds and the peak MiB of a timed run.
secs() { cut -d' ' -f1 "$work/$1.time"; }
mib() { awk '{ printf "%.0f", $2 / 1024 }' "$work/$1.time"; }
# The CPU seconds of a timed run (user and system), which a loaded machine changes less.
cpu() { awk '{ printf "%.2f", $3 + $4 }' "$work/$1.time"; }
