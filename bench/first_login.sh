#!/usr/bin/env bash
# The first login of a fresh start: from Enter in the login window (pressed as soon as the
# window is there and the account is typed) until the main window is mapped, against quorvel-sim
# on 127.0.0.1, on a private Xvfb. Two builds take turns, so that both meet the same machine.
#
#   bench/first_login.sh [--runs N] BUILD [BUILD...]
#     BUILD   a build folder holding src/quorvel (with its modules) and sim/quorvel-sim
# Prints each run, then the median of each build and the ratio of the others to the first.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=9
builds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) builds+=("$(realpath "$1")"); shift ;;
  esac
done
[ "${#builds[@]}" -gt 0 ] || { echo "first_login: name a build folder" >&2; exit 2; }

. scripts/lib/xsession.sh
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  xsession_stop
  rm -rf "$work"
}
trap cleanup EXIT
xsession_start -noreset

"${builds[0]}/sim/quorvel-sim" --port 0 --quiet >"$work/sim.log" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]\+\).*/\1/p' "$work/sim.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "first_login: quorvel-sim did not start" >&2; exit 1; }

now_ns() { date +%s%N; }

# One start of build $1 in a portable folder of its own, fresh each time (no settings yet).
one_login() {
  local build=$1 dir="$work/client" id start end
  rm -rf "$dir" && mkdir -p "$dir/runtime"
  cp "$build"/src/quorvel "$dir/"
  cp "$build"/src/*.so "$dir/" 2>/dev/null || true  # an older client has no modules
  touch "$dir/portable"
  printf 'service=http://127.0.0.1:%s\nupdate=http://127.0.0.1:%s\n' "$port" "$port" >"$dir/quorvel.conf"
  env -i PATH=/usr/bin:/bin HOME="$dir" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$dir/runtime" \
    "$dir/quorvel" >/dev/null 2>&1 &
  local pid=$!
  id=$(xsession_wait_window 登陆 30)
  xdotool windowfocus --sync "$id"
  xdotool type --delay 0 demo
  xdotool key Tab
  xdotool type --delay 0 demo123
  start=$(now_ns)
  xdotool key Return
  while ! xdotool search --onlyvisible --name '^Quorvel客户端V' >/dev/null 2>&1; do
    [ $(( ($(now_ns) - start) / 1000000 )) -lt 30000 ] || { echo "first_login: no main window" >&2; break; }
  done
  end=$(now_ns)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
}

declare -A times
for b in "${builds[@]}"; do one_login "$b" >/dev/null; done  # unmeasured
for run in $(seq "$runs"); do
  line="first_login: run $run:"
  for i in "${!builds[@]}"; do
    t=$(one_login "${builds[$i]}")
    times[$i]+=" $t"
    line+=" build$((i + 1)) $t ms;"
  done
  echo "$line"
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
first=$(median "${times[0]}")
for i in "${!builds[@]}"; do
  m=$(median "${times[$i]}")
  awk -v m="$m" -v f="$first" -v n="$((i + 1))" -v b="${builds[$i]}" \
    'BEGIN { printf "first_login: build%d (%s): median %.1f ms, %.2fx the first\n", n, b, m, m / f }'
done
