#!/bin/sh
# The catalogue benchmark for 100 000 and 1 000 000 projects: load, open-list, typing and
# memory figures, then one pass of each micro benchmark. A shared or virtual machine adds
# stalls of its own (see the idle line of each run): run it a few times and compare.
#
#   bench/catalogue_sizes.sh [build directory] [runs per size]
set -eu
build=${1:-build}
runs=${2:-1}
for projects in 100000 1000000; do
    run=1
    while [ "$run" -le "$runs" ]; do
        echo "== $projects projects, run $run"
        "$build/bench/bench_catalogue_window_bench" --projects "$projects" --benchmark_min_time=0.01 2>&1 |
            grep -v -e '^This plugin does not support' -e '^QStandardPaths: '
        run=$((run + 1))
    done
done
