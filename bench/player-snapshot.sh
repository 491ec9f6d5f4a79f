#!/usr/bin/env bash
# Frame times of the player's fade while it takes pictures of its view (the web view's snapshot,
# then scaling and JPEG encoding off the window's thread), against the same fade without: a
# WebKitGTK window of 1920x1080 fading between two 1080p pictures as the player's page does, with a
# picture every 500 ms (far more often than the player's every 10 minutes, after a new show and on
# "Look now"). Rounds alternate, so load on the machine falls on both alike. The figure is the
# longest frame, the median over the rounds of each kind. Goal: no worse than the fade alone (ratio 1).
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
ROUNDS="${ROUNDS:-8}"
SECONDS_EACH="${SECONDS_EACH:-8}"
: "${DISPLAY:?the benchmark needs a display (Xvfb)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert -size 1920x1080 gradient:'#d02020'-'#2040d0' -quality 90 "$work/a.jpg"
convert -size 1920x1080 plasma:fractal -seed 7 -quality 90 "$work/b.jpg"
out="$("$BUILD/bench_player_snapshot" "$work/a.jpg" "$work/b.jpg" "$ROUNDS" "$SECONDS_EACH")"
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
of() { printf '%s\n' "$out" | grep " $1 " | sed -n "s/.* $2=\([0-9.]*\).*/\1/p"; }
printf '%s\n' "$out" | grep '^round' | sed 's/^/player-snapshot detail: /'
pictures=$(printf '%s\n' "$out" | grep -c '^picture snapshot' || true)
snap=$(printf '%s\n' "$out" | sed -n 's/^picture snapshot_ms=\([0-9.]*\).*/\1/p' | median)
enc=$(printf '%s\n' "$out" | sed -n 's/^picture .*encode_ms=\([0-9.]*\).*/\1/p' | median)
echo "player-snapshot detail: $pictures pictures, median snapshot $snap ms (asked until in hand), median encoding $enc ms (off the window's thread); load average $(cut -d' ' -f1 /proc/loadavg)"
echo "player-snapshot detail: the window's loop stood still at most $(of pictures loop_gap_ms | median) ms with pictures, $(of plain loop_gap_ms | median) ms without (medians over the rounds)"
with=$(of pictures longest_frame_ms | median)
plain=$(of plain longest_frame_ms | median)
ratio=$(awk -v a="$with" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
echo "player-snapshot: ${with} ms, baseline ${plain} ms, ratio ${ratio} (goal 1)"
