#!/usr/bin/env bash
# A 4 MiB raw body through the real program's ipc scheme (library_write), in MB/s, against
# copying the same bytes in memory in the same page.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT/studio"
out="$(NO_COLOR=1 VANSIG_BUILD="${BUILD:-$ROOT/build}" VANSIG_MEASURE=ipc-body npx vitest run --config e2e/app/measure/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E "^ipc-body detail:" >&2 || true
printf '%s\n' "$out" | grep -E '^ipc-body: ' | tail -1
