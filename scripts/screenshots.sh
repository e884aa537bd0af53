#!/usr/bin/env bash
# Renders every window of the desktop program to PNG files under BUILD_DIR/screenshots/
# on the offscreen platform (no display needed): the main window, also maximised
# with its test area, both pages of the settings dialog, the About box, and the
# log window after a small run.
set -euo pipefail
build=${1:-build}
program="$build/src/ui/velmarin_screenshots"
if [ ! -x "$program" ]; then
  echo "The screenshot program is not built yet ($program is missing)." >&2
  exit 1
fi
output="$build/screenshots"
mkdir -p "$output"
config=$(mktemp --suffix=.json)
trap 'rm -f "$config"' EXIT
# A screen wide enough for the maximised main window's test area.
cat >"$config" <<'JSON'
{"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
 "screens": [{"name": "primary", "x": 0, "y": 0, "width": 1280, "height": 800,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
QT_QPA_PLATFORM="offscreen:configfile=$config" "$program" --output "$output"
