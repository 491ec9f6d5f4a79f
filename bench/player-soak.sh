#!/usr/bin/env bash
# An hour of a 40-slide show with two videos, pressed into a few minutes with short slides: the
# resident memory of the player and its web processes after the run against after the first loop.
set -euo pipefail
BUILD="${BUILD:?}"
LOOPS="${PLAYER_SOAK_LOOPS:-5}"
work="$(mktemp -d "$BUILD/bench-player-soak.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

show="$work/card/VANTOR_SIGNAGE"
mkdir -p "$show"
for i in $(seq 1 40); do
  n=$(printf '%03d' "$i")
  if [ "$i" = 13 ] || [ "$i" = 29 ]; then
    ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=2" -pix_fmt yuv420p \
      -preset veryfast "$show/$n-clip.mp4"
  else
    convert -size 1920x1080 "plasma:hsl($((i * 9)),60%,50%)-hsl($((i * 9 + 90)),60%,40%)" -quality 85 \
      "$show/$n-slide_1s.jpg"
  fi
done
cat > "$show/settings.json" <<'JSON'
{"seconds": 1, "fit": "contain", "transition_ms": 300, "sound": false, "rotate_content": 0,
 "show": {"name": "Soak", "version": "20261214-000000-50a7", "by": "bench"}}
JSON
loop_seconds=$((38 * 1 + 2 * 2 + 2))

# The player, its web process and its network process, as the system counts them (KiB).
rss_kib() {
  local total=0 p
  for p in "$pid" $(pgrep -P "$pid" || true); do
    [ -r "/proc/$p/status" ] || continue
    total=$((total + $(awk '/^VmRSS:/ {print $2}' "/proc/$p/status")))
  done
  echo "$total"
}

# Loop-mounted cards of tests running at the same time are none of this player's business.
VANSIG_LOOP_CARDS_UNDER="$work" "$BUILD/vansig-player" --windowed --data "$work/data" --play "$work/card" --service http://127.0.0.1:9 \
  >"$work/player.log" 2>&1 &
pid=$!
sleep 8  # start, copy and the first slide
sleep "$loop_seconds"
base=$(rss_kib)
sleep $((loop_seconds * (LOOPS - 1)))
kill -0 "$pid" 2>/dev/null || { echo "the player stopped during the run" >&2; cat "$work/player.log" >&2; exit 1; }
after=$(rss_kib)
awk -v a="$after" -v b="$base" 'BEGIN {
  printf "player-soak: %.1f MiB, baseline %.1f MiB, ratio %.3f (goal 1.1)\n", a / 1024, b / 1024, a / b }'
