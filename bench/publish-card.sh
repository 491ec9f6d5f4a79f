#!/usr/bin/env bash
# A 40-slide show from "Put it on my screen" to the result screen in the real program, onto a
# loop-mounted exFAT card, against cp -r of the same finished files + sync + a direct read-back.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
if [ "$(id -u)" != 0 ]; then echo "publish-card: skipped because loop devices need root"; exit 0; fi
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$PWD/../build}" npx vitest run --config e2e/publish/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^publish-card: ours' >&2 || true
printf '%s\n' "$out" | grep -E '^publish-card: [0-9]' | tail -1
