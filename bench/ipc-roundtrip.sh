#!/usr/bin/env bash
# A small direct command (app_info) through the real program's ipc scheme, median and p99,
# against an empty fetch of the app scheme in the same page.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT/studio"
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$ROOT/build}" VANSIG_MEASURE=ipc-roundtrip npx vitest run --config e2e/app/measure/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E "^ipc-roundtrip detail:" >&2 || true
printf '%s\n' "$out" | grep -E '^ipc-roundtrip: ' | tail -1
