#!/usr/bin/env bash
# Whole-tree benchmark of velmarin-cli: a generated tree of 50,000 C and C++
# files processed in both modes, with --jobs 1 and the default, and runs in which
# no file changes. Every run is timed beside two baselines measured on the same
# tree just before it, in the same (warm) cache state:
#   find+cat   `find DIR -type f -exec cat {} + > /dev/null`
#   read once  every file opened and read once by one small process (read mode
#              of velmarin_wholetree): what reading costs without cat's own
#              per-file overhead
# and, before the runs that rewrite every file, what the file system itself
# takes to replace every file by a copy through a temporary file and a rename,
# one thread, no processing (replace mode): the floor of any safe rewrite.
# Each baseline runs twice and the second run counts, so that all runs read from
# the page cache; the tree is synced after it is written, so that no run pays
# for writing back the generator's files.
# Ratios are run time / baseline time: the goals are 2 for a run that changes
# nothing and 4 for a run that rewrites every file.
# Usage: bench/run-wholetree.sh BUILD_DIR  (FILES may be set; KEEP_TREE=1 keeps the tree)
set -euo pipefail
build=${1:-build-bench}
files=${FILES:-50000}
cli="$build/src/cli/velmarin-cli"
helper="$build/bench/velmarin_wholetree"
work="$build/wholetree"
tree="$work/tree"
if [ "${KEEP_TREE:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

seconds() {  # seconds COMMAND...: runs it, prints its wall time
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
find_cat() { find "$tree" -type f -exec cat {} + > /dev/null; }
read_once() { "$helper" read "$tree"; }
replace_all() { "$helper" replace "$tree"; }

generate() {
  read -r tree_files tree_bytes < <("$helper" generate "$tree" "$files")
  sync
}

row() {  # row LABEL SECONDS
  awk -v l="$1" -v t="$2" -v f="$tree_files" -v b="$tree_bytes" -v c="$cat_s" -v r="$read_s" \
    'BEGIN { printf "%-44s %8.2f %9.0f %8.1f %10.2f %10.2f\n", l, t, f / t, b / 1e6 / t, t / c, t / r }'
}

# measure LABEL GOAL ARGS...: both baselines, then velmarin-cli with ARGS on the tree.
measure() {
  local label=$1 goal=$2
  shift 2
  find_cat
  cat_s=$(seconds find_cat)
  read_once > /dev/null
  read_s=$(seconds read_once)
  local run_s
  if [ "$goal" = 4 ]; then
    local replace_s
    replace_s=$(seconds replace_all)
  fi
  run_s=$(seconds "$cli" --quiet "$@" "$tree")
  row "  find -exec cat (baseline)" "$cat_s"
  row "  read every file once (baseline)" "$read_s"
  if [ "$goal" = 4 ]; then
    row "  replace every file, no processing" "$replace_s"
  fi
  row "$label" "$run_s"
  if [ "$goal" != - ]; then
    awk -v t="$run_s" -v c="$cat_s" -v r="$read_s" -v g="$goal" 'BEGIN {
      printf "  goal %sx: %s against find+cat (%.2fx), %s against read once (%.2fx)\n", g,
        (t / c <= g ? "met" : "MISSED"), t / c, (t / r <= g ? "met" : "MISSED"), t / r }'
  fi
  summary+=("$(printf '%-44s %6.2fx find+cat %6.2fx read once' "$label" \
    "$(awk -v t="$run_s" -v c="$cat_s" 'BEGIN { print t / c }')" \
    "$(awk -v t="$run_s" -v r="$read_s" 'BEGIN { print t / r }')")")
}

summary=()
jobs_default="default (--jobs $(nproc))"
generate
printf 'tree: %s files, %.1f MB in %s; %s cores\n\n' "$tree_files" \
  "$(awk -v b="$tree_bytes" 'BEGIN { print b / 1e6 }')" "$tree" "$(nproc)"
printf '%-44s %8s %9s %8s %10s %10s\n' "run" "seconds" "files/s" "MB/s" "x find+cat" "x read"

measure "first mode \$Id:, --jobs 1" - --jobs 1
measure "no change, --jobs 1" 2 --jobs 1
measure "no change, $jobs_default" 2
generate
measure "first mode \$Id:, $jobs_default" -
generate
measure "remove all (every file), --jobs 1" 4 --all --jobs 1
generate
measure "remove all (every file), $jobs_default" 4 --all
measure "no change after remove all, default" 2 --all

echo
echo "ratios (run time / baseline time; goals: 2 for no change, 4 for every file rewritten):"
printf '  %s\n' "${summary[@]}"
