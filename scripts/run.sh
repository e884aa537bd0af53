#!/usr/bin/env bash
# Starts the desktop program from build folder $1, or says how when there is no display.
set -euo pipefail
build=${1:-build}
program="$build/src/ui/velmarin"
if [ ! -x "$program" ]; then
  echo "The desktop program is not built yet ($program is missing)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Run Velmarin on a desktop session, or start it under a virtual display:" >&2
  echo "    xvfb-run $program" >&2
  echo "or without any window at all: QT_QPA_PLATFORM=offscreen $program" >&2
  exit 1
fi
exec "$program"
