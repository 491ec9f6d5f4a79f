#!/usr/bin/env bash
# One undoable edit on 20 shows of 100 slides (snapshot, change, notify) against serialising the
# same shows once; the line before the last gives the heap held by a full 80-step history.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT/studio"
out="$(NO_COLOR=1 npx vitest run --config model/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E "^model-edit detail:" >&2 || true
printf '%s\n' "$out" | grep -E '^model-edit history: ' | tail -1
printf '%s\n' "$out" | grep -E '^model-edit: ' | tail -1
