#!/usr/bin/env bash
# Throughput of both engine modes on the system's headers, against a plain copy.
# Usage: bench/run-engine.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
exec "$build/bench/velmarin_engine_bench" --benchmark_min_time=1
