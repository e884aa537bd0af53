#!/usr/bin/env bash
# Tree benchmark: processes a generated tree of 20,000 files and reports files/s
# and MB/s beside reading every file once (in process, and `find -exec cat`);
# then the peak memory of one large file against its size.
# Usage: bench/run-tree.sh BUILD_DIR   (FILES and LARGE_MB may be set in the environment)
set -euo pipefail
build=${1:-build-bench}
bin="$build/bench/velmarin_tree_bench"
files=${FILES:-20000}
large_mb=${LARGE_MB:-300}
# A disk-backed folder, not tmpfs, so that the final flush costs what it costs for users.
work=$(mktemp -d "${BENCH_TMP:-/var/tmp}/velmarin-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin" --tree="$work/tree" --files="$files"

echo
"$bin" --large="$work/large.c" --mb="$large_mb"
start=$(date +%s.%N)
cat "$work/large.c" > /dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v b="$(stat -c %s "$work/large.c")" \
  'BEGIN { printf "baseline, cat of the file: %.1f MB/s\n", b / 1e6 / (e - s) }'
"$bin" --process="$work/large.c"
