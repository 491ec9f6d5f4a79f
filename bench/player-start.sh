#!/usr/bin/env bash
# Start-up of the player on a box after a power cut: from the process's start to the first slide's
# pixels in the middle of the screen, with its show already stored and no network (the service's
# address refuses). The baseline is a bare WebKitGTK window of the same size showing the same JPEG,
# timed the same way (a pixel read from the X screen every 5 ms) in the same run.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

colour=2a9d4b
mkdir -p "$work/card/VANTOR_SIGNAGE" "$work/data"
convert -size 1920x1080 "xc:#$colour" -quality 90 "$work/card/VANTOR_SIGNAGE/001-green_10s.jpg"
cp "$ROOT/player/demo/VANTOR_SIGNAGE/settings.json" "$work/card/VANTOR_SIGNAGE/settings.json"
timer="$BUILD/bench_first_pixel"
player=("$BUILD/vansig-player" --data "$work/data" --service http://127.0.0.1:9)
# Once with the card, so that the show is stored as after any earlier day of playing.
"$timer" "$colour" 60000 "${player[@]}" --play "$work/card" >/dev/null

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
base=() play=()
for _ in $(seq "$RUNS"); do
  base+=("$("$timer" "$colour" 30000 "$BUILD/bench_jpeg_window" "$work/card/VANTOR_SIGNAGE/001-green_10s.jpg")")
  play+=("$("$timer" "$colour" 30000 "${player[@]}")")
done
b=$(printf '%s\n' "${base[@]}" | median)
p=$(printf '%s\n' "${play[@]}" | median)
echo "bare window with the JPEG: ${base[*]} ms; player on its stored show: ${play[*]} ms (median of $RUNS, load average $(cut -d' ' -f1 /proc/loadavg))"
ratio=$(awk -v a="$p" -v b="$b" 'BEGIN { printf "%.2f", a / b }')
echo "player-start: ${p} ms, baseline ${b} ms, ratio ${ratio} (goal 1.5)"
