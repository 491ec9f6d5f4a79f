#!/usr/bin/env bash
# A 260-pixel thumbnail of a designed slide against a bare JPEG data address of the same size.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
# Chromium first, as a detail line; the real program (WebKitGTK) gives the last line.
node e2e/render/bench.mjs render-thumbnail 20 4 | sed 's/^\([a-z-]*\):/\1 (Chromium):/'
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=render-thumbnail npx vitest run --config e2e/app/measure/measure.config.ts e2e/app/measure/render.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^render-thumbnail: ' | tail -1
