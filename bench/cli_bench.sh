#!/usr/bin/env bash
# quorvel-cli as whole processes against quorvel-sim, side by side with its yardsticks in one run:
#
#  1. `quorvel-cli balance` against curl doing the same three exchanges (the login POST, the
#     balance and points GETs) in one process, each on a connection of its own as the client's
#     are, paired by farm-bench: with the password given on stdin (the same work as curl's),
#     then with the password read from a real password store (what a logged-in script does).
#     Goal: at most 1.5 x curl's wall time, start-up included.
#  2. `quorvel-cli rent --count N --wait` with codes arriving at random times
#     (quorvel-sim --code-delay-random-ms 0:MAX): for each code, the time from the moment it is
#     available at the stand-in (the rental's log line and the delay it drew) to its line on
#     quorvel-cli's stdout. Beside it the desktop client's figure for the same case
#     (bench_code_alert_latency_bench: code available -> notification sent). Both poll with the
#     same settings: an interval of 3 s and the pace of 300 ms a row. Goal: each code printed
#     within one poll pace of the desktop's figure.
#
#   bench/cli_bench.sh [--runs N] [--count N] [--delay-max-ms MS] [--skip-desktop] [--build DIR]
#     --runs N           farm-bench runs of each command in part 1 (default 20)
#     --count N          numbers rented in part 2 (default 20)
#     --delay-max-ms MS  codes arrive 0 to MS after their rental (default 30000)
#     --skip-desktop     leave out the desktop's figure
#     --build DIR        the build folder (default build/); built when something is missing
# Runs inside tests/support/with_keyring.sh: a private session bus with its own password store.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$(pwd)

if [ -z "${QUORVEL_KEYRING_SESSION:-}" ]; then
  exec tests/support/with_keyring.sh "$0" "$@"
fi

runs=20
count=20
delay_max=30000
desktop=1
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --delay-max-ms) delay_max=$2; shift 2 ;;
    --skip-desktop) desktop=0; shift ;;
    --build) build=$2; shift 2 ;;
    *) echo "cli_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(realpath "$build")
targets="quorvel-cli quorvel-sim"
[ "$desktop" = 0 ] || targets="$targets bench_code_alert_latency_bench"
for target in $targets; do
  if [ -z "$(find "$build" -name "$target" -type f -perm -u+x -print -quit 2>/dev/null)" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null
    break
  fi
done
for tool in farm-bench curl python3; do
  command -v "$tool" >/dev/null || { echo "cli_bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A portable install of quorvel-cli pointed at a stand-in: the executable decides where its
# files are by its own path.
install_cli() {  # FOLDER URL
  mkdir -p "$1"
  for f in quorvel-cli quorvel-keyring.so; do
    ln "$build/src/$f" "$1/$f" 2>/dev/null || cp "$build/src/$f" "$1/$f"
  done
  touch "$1/portable"
  printf 'service=%s\nupdate=%s\n' "$2" "$2" >"$1/quorvel.conf"
}

echo "== 1. quorvel-cli balance against curl's same exchanges ($runs runs each, paired)"
"$build/sim/quorvel-sim" --port 0 --quiet >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.out")
base="http://127.0.0.1:$port"
install_cli "$work/balance" "$base"
cli="$work/balance/quorvel-cli"
echo demo123 | "$cli" login --user demo --password-stdin >/dev/null
echo demo123 >"$work/password"
login='username=demo&password=demo123&submit=%B5%C7%C2%BC'
token=$(curl -s -d "$login" "$base/api.html")
"$cli" balance
# A request that keeps its connection for the next one waits for the stand-in's delayed
# acknowledgement (about 40 ms): each exchange on a connection of its own, as the client's.
close='-H Connection:close -o /dev/null'
curl_same="curl -s $close -d $login $base/api.html --next $close $base/jf.html?yh=demo&md5=$token --next $close $base/zhjf.html?yh=demo&md5=$token"
echo "-- the password on stdin"
farm-bench -n "$runs" --warmup 2 --vs "$curl_same" -- sh -c "exec '$cli' --password-stdin balance <'$work/password'"
echo "-- the password from the password store"
farm-bench -n "$runs" --warmup 2 --vs "$curl_same" -- "$cli" balance
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=

echo
echo "== 2. rent --count $count --wait, codes 0 to $delay_max ms after their rental (interval 3 s, 300 ms a row)"
install_cli "$work/rent" "http://127.0.0.1:0"
python3 - "$build/sim/quorvel-sim" "$work/rent" "$count" "$delay_max" <<'PY'
import json, re, statistics, subprocess, sys, threading, time

sim_path, folder, count, delay_max = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sim = subprocess.Popen([sim_path, "--port", "0", "--code-delay-random-ms", f"0:{delay_max}"],
                       stdout=subprocess.PIPE, text=True, bufsize=1)
port = re.search(r":(\d+)", sim.stdout.readline()).group(1)
with open(f"{folder}/quorvel.conf", "w") as conf:
    conf.write(f"service=http://127.0.0.1:{port}\n")
# The desktop benchmark's poll settings: every 3 s, the settings' other defaults.
with open(f"{folder}/quorvelconfig.ini", "wb") as ini:
    ini.write("[验证设置]\r\n自动获取验证码=真\r\n获取验证码间隔时间=3\r\n持续验证码时间=15".encode("gbk"))

available = {}  # number -> monotonic time its code is there
rental = re.compile(r"^POST /tq\.html .* -> (1\d{10}) \(code after (\d+) ms\)")
def read_sim():
    for line in sim.stdout:
        seen = time.monotonic()
        m = rental.match(line)
        if m:
            available[m.group(1)] = seen + int(m.group(2)) / 1000
threading.Thread(target=read_sim, daemon=True).start()

started = time.monotonic()
cli = subprocess.Popen([f"{folder}/quorvel-cli", "--user", "demo", "--password-stdin", "--quiet", "--json",
                        "rent", "--project", "1002", "--count", str(count), "--wait"],
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
cli.stdin.write("demo123\n")
cli.stdin.close()
printed = {}
for line in cli.stdout:
    seen = time.monotonic()
    o = json.loads(line)
    if o["type"] == "code":
        printed[o["number"]] = seen
status = cli.wait()
elapsed = time.monotonic() - started
time.sleep(0.2)
sim.terminate()

late = sorted((printed[n] - available[n]) * 1000 for n in printed if n in available)
missing = count - len(late)
def pct(p):
    return late[min(len(late) - 1, int(p * (len(late) - 1) + 0.5))] if late else 0
print(f"quorvel-cli: exit {status}, {len(late)} codes printed ({missing} never), whole run {elapsed:.1f} s")
if late:
    print(f"  available at quorvel-sim -> printed: median {statistics.median(late):.0f} ms, "
          f"90th {pct(0.9):.0f} ms, worst {late[-1]:.0f} ms, best {late[0]:.0f} ms")
PY

if [ "$desktop" = 1 ]; then
  echo
  echo "== the desktop client, the same case (bench_code_alert_latency_bench)"
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_code_alert_latency_bench" --lone-runs 1 --rows "$count" \
    --delay-max-ms "$delay_max" --benchmark_filter=none 2>/dev/null |
    awk '/^automatic mode/ { print } /^\(codes arriving/ { on = 1 } on { print } on && /^  pace:/ { exit }'
fi
