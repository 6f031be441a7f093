#!/usr/bin/env bash
# Times the catalogue parse in RegexMatcher and in Node's RegExp on the same generated answer
# (10000 projects, about 1 MB of GBK text), one after the other, ROUNDS times.
#   bench/regex_compare.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
rounds="${2:-3}"

cmake --build "$build" --target bench_regex_matcher_bench >/dev/null
bench="$build/bench/bench_regex_matcher_bench"
answer="$(mktemp --suffix=.gbk)"
trap 'rm -f "$answer"' EXIT

"$bench" --write_answer="$answer"
echo "answer: $(stat -c %s "$answer") bytes of GBK text"
for ((round = 1; round <= rounds; round++)); do
    echo "round $round"
    "$bench" --benchmark_filter='BM_CatalogueParse|BM_SubjectIntake' 2>/dev/null |
        awk '/^BM_/ { printf "quorvel %s: %s %s wall, %s %s CPU per run\n", $1, $2, $3, $4, $5 }'
    node "$here/regex_node.js" "$answer" 200
done
