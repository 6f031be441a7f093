#!/usr/bin/env bash
# Time from starting the client to its login window ("登陆") mapped on an X display, against a
# minimal Qt Widgets program (one line edit, one button: bench_minimal_window) started the same
# way in the same run, and the resident memory of both one second after their window appeared.
# Runs on a private Xvfb, with no window manager and no session bus for either program.
#
#   bench/startup_to_window.sh [--runs N] [--root DIR] [--build DIR]
#     --runs N     measured starts of each program (default 10)
#     --root DIR   start both inside the Debian system at DIR (as scripts/install-test --bench
#                  does, with the package installed there): the installed /usr/bin/quorvel
#     --build DIR  the build folder with bench_window_mapped and bench_minimal_window (and,
#                  without --root, src/quorvel); default build/
# Prints each run, then the medians and the ratios client/minimal.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$(pwd)

runs=10
root=
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --root) root=$(realpath "$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "startup_to_window: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(realpath "$build")
if [ ! -x "$build/bench/bench_window_mapped" ] || [ ! -x "$build/bench/bench_minimal_window" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target bench_window_mapped bench_minimal_window quorvel >/dev/null
fi

. scripts/lib/xsession.sh
home=$(mktemp -d)
cleanup() {
  xsession_stop
  rm -rf "$home"
  [ -z "$root" ] || rm -rf "$root/tmp/bench_minimal_window" "$root/tmp/runtime"
}
trap cleanup EXIT
# No reset when a program ends: the next one would otherwise find the server regenerating.
xsession_start -noreset

# Both programs get the same bare environment: no session bus, a settled home.
if [ -n "$root" ]; then
  cp "$build/bench/bench_minimal_window" "$root/tmp/"
  mkdir -p -m 700 "$root/tmp/runtime"
  client=(chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY"
    XDG_RUNTIME_DIR=/tmp/runtime /usr/bin/quorvel)
  minimal=(chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY"
    XDG_RUNTIME_DIR=/tmp/runtime /tmp/bench_minimal_window)
  where="installed in $root"
else
  mkdir -m 700 "$home/runtime"
  client=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime"
    "$build/src/quorvel")
  minimal=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime"
    "$build/bench/bench_minimal_window")
  where="$build/src/quorvel"
fi

# One unmeasured start of each, then the three take turns: the client, the minimal program, and
# the minimal program with a Chinese button (the same, but it has to load a CJK font as the
# client does, which tells the font's share of the difference).
programs=(client minimal minimal_zh)
measure() {
  case "$1" in
    client) "$build/bench/bench_window_mapped" --title 登陆 -- "${client[@]}" ;;
    minimal) "$build/bench/bench_window_mapped" --title minimal -- "${minimal[@]}" ;;
    minimal_zh) "$build/bench/bench_window_mapped" --title minimal -- "${minimal[@]}" 登陆 ;;
  esac
}
for p in "${programs[@]}"; do measure "$p" >/dev/null; done
declare -A ms cpu kib
for run in $(seq "$runs"); do
  line="startup_to_window: run $run:"
  for p in "${programs[@]}"; do
    read -r m c k < <(measure "$p")
    ms[$p]+=" $m"
    cpu[$p]+=" $c"
    kib[$p]+=" $k"
    line+=" $p $m ms (CPU $c ms) $k KiB;"
  done
  echo "$line"
done

median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A med_ms med_cpu med_kib
for p in "${programs[@]}"; do
  med_ms[$p]=$(median "${ms[$p]}")
  med_cpu[$p]=$(median "${cpu[$p]}")
  med_kib[$p]=$(median "${kib[$p]}")
done
echo "startup_to_window: medians of $runs runs (window mapped; CPU of all threads by then; resident 1 s later)"
echo "startup_to_window:   client ($where): ${med_ms[client]} ms, CPU ${med_cpu[client]} ms, ${med_kib[client]} KiB"
echo "startup_to_window:   minimal Qt Widgets program: ${med_ms[minimal]} ms, CPU ${med_cpu[minimal]} ms, ${med_kib[minimal]} KiB"
echo "startup_to_window:   the same with a Chinese button: ${med_ms[minimal_zh]} ms, CPU ${med_cpu[minimal_zh]} ms, ${med_kib[minimal_zh]} KiB"
awk -v c="${med_ms[client]}" -v m="${med_ms[minimal]}" -v cc="${med_cpu[client]}" -v mc="${med_cpu[minimal]}" \
  -v ck="${med_kib[client]}" -v mk="${med_kib[minimal]}" \
  'BEGIN { printf "startup_to_window: ratio client/minimal: %.2fx time to window, %.2fx CPU, %.2fx resident memory\n", c / m, cc / mc, ck / mk }'
# The yardstick the client is held to: the window with Chinese labels, round by round.
read -ra c_ms <<<"${ms[client]}"
read -ra z_ms <<<"${ms[minimal_zh]}"
ratios=
for i in "${!c_ms[@]}"; do ratios+=" $(awk -v c="${c_ms[$i]}" -v z="${z_ms[$i]}" 'BEGIN { printf "%.4f", c / z }')"; done
awk -v r="$(median "$ratios")" -v c="${med_ms[client]}" -v z="${med_ms[minimal_zh]}" -v ck="${med_kib[client]}" -v zk="${med_kib[minimal_zh]}" \
  'BEGIN { printf "startup_to_window: ratio client/Chinese window: %.2fx time to window (median of the rounds; medians %.2fx), %.2fx resident memory\n", r, c / z, ck / zk }'
