#!/usr/bin/env bash
# The editor's redraw of a tall designed slide at twice the density of a 540-pixel view, against drawing one picture over the canvas: at most as long (ratio 1); our own time should stay under 8 ms.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
# Chromium first, as a detail line; the real program (WebKitGTK) gives the last line.
node e2e/render/bench.mjs render-redraw 30 1 | sed 's/^\([a-z-]*\):/\1 (Chromium):/'
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=render-redraw npx vitest run --config e2e/app/measure/measure.config.ts e2e/app/measure/render.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^render-redraw: ' | tail -1
