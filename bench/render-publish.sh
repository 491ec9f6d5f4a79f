#!/usr/bin/env bash
# Publishing a 1080 x 1920 designed slide (picture background, blur, QR code) against a bare JPEG encode of a same-size canvas.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
# Chromium first, as a detail line; the real program (WebKitGTK) gives the last line.
node e2e/render/bench.mjs render-publish 15 3 | sed 's/^\([a-z-]*\):/\1 (Chromium):/'
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=render-publish npx vitest run --config e2e/app/measure/measure.config.ts e2e/app/measure/render.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^render-publish: ' | tail -1
