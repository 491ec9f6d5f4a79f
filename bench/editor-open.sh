#!/usr/bin/env bash
# Opening a show of 200 slides (pictures, designs, videos) in the editor until the canvas and the
# slides in view of the strip are drawn, against opening My shows with the same show. Goal: under
# 500 ms on top of My shows (the goal column is that as a ratio).
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=editor-open npx vitest run --config e2e/editor/measure.config.ts e2e/editor/editor.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^editor-open detail: ' | tail -1
printf '%s\n' "$out" | grep -E '^editor-open: ' | tail -1
