#!/usr/bin/env bash
# The blur fill of a fresh 1920 x 1080 picture on a tall slide against a plain drawing of the picture.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
# Chromium first, as a detail line; the real program (WebKitGTK) gives the last line.
node e2e/render/bench.mjs blur-fill 15 10 | sed 's/^\([a-z-]*\):/\1 (Chromium):/'
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=blur-fill npx vitest run --config e2e/app/measure/measure.config.ts e2e/app/measure/render.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^blur-fill: ' | tail -1
