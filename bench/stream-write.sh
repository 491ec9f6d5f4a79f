#!/usr/bin/env bash
# 4 MiB chunks through stream_write in the real program, in MB/s, against the same raw body
# through library_write in the same run.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT/studio"
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$ROOT/build}" VANSIG_MEASURE=stream-write npx vitest run --config e2e/app/measure/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E "^stream-write detail:" >&2 || true
printf '%s\n' "$out" | grep -E '^stream-write: ' | tail -1
