#!/usr/bin/env bash
# Start-up: process start to the page's scripts having run and to the first drawing of the page,
# and the memory (PSS) of all the program's processes (UI, web and network), against a minimal
# GTK window with an empty web view.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-5}"
baseline="$BUILD/bench_startup_baseline"
# shellcheck disable=SC2046
cc -O2 "$ROOT/bench/startup_baseline.c" $(pkg-config --cflags --libs webkit2gtk-4.1) -o "$baseline"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pss_kb() {  # PSS of a process and all its descendants
  local total=0 pid kids
  for pid in "$@"; do
    kids=$(pgrep -P "$pid" || true)
    [ -r "/proc/$pid/smaps_rollup" ] && total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")))
    # shellcheck disable=SC2086
    [ -n "$kids" ] && total=$((total + $(pss_kb $kids)))
  done
  echo "$total"
}

# Prints "script drawn pss_kb" for one start of the given command.
one_start() {
  local log="$work/log" n
  rm -rf "$work/data" "$work/cache"
  env -u DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 VANSIG_STUDIO_TIMING=1 VANSIG_STUDIO_DATA="$work/data" \
    XDG_CACHE_HOME="$work/cache" "$@" 2>"$log" >/dev/null &
  local pid=$!
  for n in $(seq 300); do grep -q "page-drawn" "$log" && break; sleep 0.1; done
  sleep 1  # let the page settle before reading memory
  local pss; pss=$(pss_kb "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(awk '/page-script/ {print $3; exit}' "$log") $(awk '/page-drawn/ {print $3; exit}' "$log") $pss"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

: >"$work/ours"; : >"$work/base"
for _ in $(seq "$RUNS"); do
  one_start "$BUILD/vansig-studio" >>"$work/ours"
  one_start "$baseline" >>"$work/base"
done
for who in ours base; do
  for col in 1 2 3; do
    eval "${who}_$col=$(awk -v c=$col '{print $c}' "$work/$who" | median)"
  done
done
echo "startup detail (median of $RUNS): page scripts ran at $ours_1 s (baseline $base_1 s); first drawn at $ours_2 s (baseline $base_2 s)" >&2
echo "startup memory: PSS of UI + web + network processes $((ours_3 / 1024)) MB, baseline $((base_3 / 1024)) MB, ratio $(awk -v a="$ours_3" -v b="$base_3" 'BEGIN {printf "%.2f", a / b}')"
echo "startup: $ours_2 s, baseline $base_2 s, ratio $(awk -v a="$ours_2" -v b="$base_2" 'BEGIN {printf "%.2f", a / b}') (goal 1.5)"
