#!/usr/bin/env bash
# Time per pointer move while dragging an element on a 1080 x 1920 designed slide (background picture,
# words, a phone code) at 2x density, from the event to the canvas drawn, against a bare drawing of
# the same slide on a canvas of the same size. Goal: median under 16 ms and ratio under 1.5.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" VANSIG_MEASURE=editor-drag npx vitest run --config e2e/editor/measure.config.ts e2e/editor/editor.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^editor-drag detail: '
printf '%s\n' "$out" | grep -E '^editor-drag: ' | tail -1
