#!/usr/bin/env bash
# Start-up: process start to the first drawn page (the studio's welcome screen on a fresh data
# folder), and the memory (PSS) of all the program's processes (UI, web and network) a second
# later, against a bare WebKitGTK window drawing an empty page, timed the same way in the same run.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

baseline="$BUILD/bench_empty_page"

node "$ROOT/bench/startup_timer.mjs" "$RUNS" "first page drawn" --pss -- \
  ours VANSIG_STUDIO_CONSOLE=1 VANSIG_STUDIO_DATA="$work/data" "$BUILD/vansig-studio" -- \
  base "$baseline" >"$work/times"
read -r _ ours_ms ours_kb < <(grep '^ours ' "$work/times")
read -r _ base_ms base_kb < <(grep '^base ' "$work/times")
s() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }

echo "startup detail (median of $RUNS, load average $(cut -d' ' -f1 /proc/loadavg)): first drawn page at $(s "$ours_ms") s (baseline $(s "$base_ms") s)" >&2
echo "startup memory: PSS of UI + web + network processes $((ours_kb / 1024)) MB, baseline $((base_kb / 1024)) MB, ratio $(awk -v a="$ours_kb" -v b="$base_kb" 'BEGIN {printf "%.2f", a / b}')"
echo "startup: $(s "$ours_ms") s, baseline $(s "$base_ms") s, ratio $(awk -v a="$ours_ms" -v b="$base_ms" 'BEGIN {printf "%.2f", a / b}') (goal 1.5)"
