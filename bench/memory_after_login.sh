#!/usr/bin/env bash
# The client's memory after its first login, against a minimal Qt Widgets window with Chinese
# labels (bench_minimal_window 登陆): idle with the stand-in's own catalogue, and with catalogues
# of 10 000, 100 000 and 1 000 000 projects. Each start is fresh (no settings), on a private
# Xvfb, against quorvel-sim on 127.0.0.1. The client counts as settled once its resident memory
# has not moved by more than 1 % for two seconds (the catalogue is then shown).
#
#   bench/memory_after_login.sh [--build DIR] [--runs N] [SIZES...]
#     --build DIR  the build folder (src/quorvel with its modules, sim/quorvel-sim,
#                  bench/bench_minimal_window); default build/
#     SIZES        catalogue sizes; default: idle 10000 100000 1000000 ("idle": the stand-in's own)
# Prints, per size, the median resident memory once settled and the peak (VmHWM) by then, each
# also as a ratio to the minimal window's resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
runs=3
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ "${#sizes[@]}" -gt 0 ] || sizes=(idle 10000 100000 1000000)
build=$(realpath "$build")

. scripts/lib/xsession.sh
work=$(mktemp -d)
sim_pid=
stop_sim() {
  [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  sim_pid=
}
cleanup() {
  stop_sim
  xsession_stop
  rm -rf "$work"
}
trap cleanup EXIT
xsession_start -noreset

start_sim() {
  local args=(--port 0 --quiet)
  [ "$1" = idle ] || args+=(--projects "$1")
  : >"$work/sim.log"
  "$build/sim/quorvel-sim" "${args[@]}" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  port=
  for _ in $(seq 300); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]\+\).*/\1/p' "$work/sim.log" | head -n 1)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "memory_after_login: quorvel-sim did not start" >&2
  exit 1
}

kib() { sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status"; }

# Waits until the resident memory of $1 stays within 1 % for two seconds (at most 120 s).
settle() {
  local pid=$1 last now steady=0
  last=$(kib "$pid" VmRSS)
  for _ in $(seq 600); do
    sleep 0.2
    now=$(kib "$pid" VmRSS)
    if [ $(( (now > last ? now - last : last - now) * 100 )) -le "$last" ]; then
      steady=$((steady + 1))
      [ "$steady" -ge 10 ] && return 0
    else
      steady=0
      last=$now
    fi
  done
}

# One fresh start and login; prints "<resident KiB> <peak KiB>" once settled.
one_client() {
  local dir="$work/client" id pid
  rm -rf "$dir" && mkdir -p "$dir/runtime"
  cp "$build"/src/quorvel "$dir/"
  cp "$build"/src/*.so "$dir/" 2>/dev/null || true  # an older client has no modules
  touch "$dir/portable"
  printf 'service=http://127.0.0.1:%s\nupdate=http://127.0.0.1:%s\n' "$port" "$port" >"$dir/quorvel.conf"
  env -i PATH=/usr/bin:/bin HOME="$dir" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$dir/runtime" \
    "$dir/quorvel" >/dev/null 2>&1 &
  pid=$!
  id=$(xsession_wait_window 登陆 30)
  xdotool windowfocus --sync "$id"
  xdotool type --delay 0 demo
  xdotool key Tab
  xdotool type --delay 0 demo123
  xdotool key Return
  xsession_wait_window 'Quorvel客户端V.*' 60 >/dev/null
  settle "$pid"
  echo "$(kib "$pid" VmRSS) $(kib "$pid" VmHWM)"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

one_minimal() {
  mkdir -p "$work/runtime"
  env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" \
    "$build/bench/bench_minimal_window" 登陆 >/dev/null 2>&1 &
  local pid=$!
  xsession_wait_window minimal 30 >/dev/null
  settle "$pid"
  kib "$pid" VmRSS
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

minimal=
for _ in $(seq "$runs"); do minimal+=" $(one_minimal)"; done
minimal_kib=$(median "$minimal")
awk -v k="$minimal_kib" 'BEGIN { printf "memory_after_login: minimal window with Chinese labels: resident %.1f MiB\n", k / 1024 }'
for size in "${sizes[@]}"; do
  start_sim "$size"
  rss=
  peak=
  for _ in $(seq "$runs"); do
    read -r r p < <(one_client)
    rss+=" $r"
    peak+=" $p"
  done
  stop_sim
  awk -v s="$size" -v r="$(median "$rss")" -v p="$(median "$peak")" -v m="$minimal_kib" \
    'BEGIN { printf "memory_after_login: %-8s projects: resident %7.1f MiB (%.2fx the minimal window), peak %7.1f MiB (%.2fx)\n", s, r / 1024, r / m, p / 1024, p / m }'
done
