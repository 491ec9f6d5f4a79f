#!/usr/bin/env bash
# Frame times during fades between two 1080p pictures on the player's page in Chromium, taken from
# the frames the compositor draws (DrawFrame events of a trace), against a bare page that fades the
# same two pictures with a plain opacity animation, in the same run. Goal: no frame over twice the display
# interval (33.3 ms at 60 Hz), and no worse than the bare animation (ratio 1).
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/player/page"
out="$(NO_COLOR=1 npx vitest run --config measure.config.ts e2e/fade.measure.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^player-fade detail: '
printf '%s\n' "$out" | grep -E '^player-fade: ' | tail -1
