#!/usr/bin/env bash
# Frame times of the player's fade while it takes pictures of its view (the web view's snapshot,
# then scaling and JPEG encoding off the window's thread), against the same fade without: a
# WebKitGTK window of 1920x1080 fading between two 1080p pictures as the player's page does, with a
# picture every 500 ms (far more often than the player's every 10 minutes, after a new show and on
# "Look now"). Rounds alternate, so load on the machine falls on both alike.
# The figure is what the screen's owner would see: long frames, those over twice the display's
# interval (a fade that stalls), that the pictures cause. Both kinds of round note the moments a
# picture is asked for (without pictures: would be, on the same schedule), and a long frame counts
# when it overlaps the 100 ms after one of them; the figure sums them over the rounds with pictures,
# the baseline over as many rounds of the same fade without, so the machine's own hiccups fall on
# both alike and those far from any picture on neither. The pictures cause none when there are no
# more with them than without: ratio (with + 1) / (without + 1), the 1 on each side so that a clean
# baseline still gives a number, and any long frame they add puts it over the goal of 1.
# (The longest frame alone, the figure before, moved with the machine's load more than with the
# pictures; it is still shown as a detail, as are all long frames, near a picture or not.)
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
# Which step a long frame near a picture met: before in_hand it overlapped the wait for the window's
# copy, after it the encoding on the picture's own thread (or neither, once both were done).
printf '%s\n' "$out" | grep '^near' | sed 's/^/player-snapshot detail: long frame /' || true
pictures=$(printf '%s\n' "$out" | grep -c '^picture snapshot' || true)
snap=$(printf '%s\n' "$out" | sed -n 's/^picture snapshot_ms=\([0-9.]*\).*/\1/p' | median)
enc=$(printf '%s\n' "$out" | sed -n 's/^picture .*encode_ms=\([0-9.]*\).*/\1/p' | median)
echo "player-snapshot detail: $pictures pictures, median snapshot $snap ms (asked until in hand), median encoding $enc ms (off the window's thread); load average $(cut -d' ' -f1 /proc/loadavg)"
echo "player-snapshot detail: the window's loop stood still at most $(of pictures loop_gap_ms | median) ms with pictures, $(of plain loop_gap_ms | median) ms without (medians over the rounds)"
sum() { awk '{ s += $1 } END { print s + 0 }'; }
echo "player-snapshot detail: longest frame $(of pictures longest_frame_ms | median) ms with pictures, $(of plain longest_frame_ms | median) ms without (medians over the rounds); display interval $(of plain interval_ms | head -1) ms"
echo "player-snapshot detail: all long frames, near a picture or not: $(of pictures long_frames | sum) with pictures, $(of plain long_frames | sum) without"
with=$(of pictures near_long_frames | sum)
plain=$(of plain near_long_frames | sum)
ratio=$(awk -v a="$with" -v b="$plain" 'BEGIN { printf "%.2f", (a + 1) / (b + 1) }')
echo "player-snapshot: ${with} long frames, baseline ${plain} long frames, ratio ${ratio} (goal 1)"
