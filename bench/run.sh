#!/usr/bin/env bash
# Runs every benchmark program found in build folder $1 (see bench/).
set -euo pipefail
build=${1:-build-bench}
status=0
for script in bench/run-*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  "$script" "$build" || status=1
done
exit $status
