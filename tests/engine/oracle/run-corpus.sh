#!/usr/bin/env bash
# The compiler oracle over the whole corpus: every file under /usr/include (the
# C++ standard library's headers included) and our adversarial files.
# Usage: tests/engine/oracle/run-corpus.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run-corpus.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target velmarin-oracle velmarin-cli >/dev/null
oracle="$build/tests/engine/velmarin-oracle"
cli="$build/src/cli/velmarin-cli"
status=0
echo "== adversarial files"
"$oracle" --jobs 2 "$cli" "$here/adversarial" || status=1
echo "== /usr/include"
"$oracle" --jobs 2 --batch 40 "$cli" /usr/include || status=1
exit $status
