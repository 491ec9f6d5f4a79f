#!/usr/bin/env bash
# Media import in Chromium against a native tool on the same file, in the same run.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT/studio"
out="$(BENCH_NAME=convert-4k NO_COLOR=1 npx vitest run --config e2e/import/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E "^convert-4k detail:" >&2 || true
printf '%s\n' "$out" | grep -E '^convert-4k: ' | tail -1
