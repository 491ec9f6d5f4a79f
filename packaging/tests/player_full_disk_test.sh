#!/usr/bin/env bash
# After a power cut, on a box without network whose SD card is full: the player plays its stored
# show within 30 seconds of its start, and keeps changing slides.
# usage: player_full_disk_test.sh BUILD_DIR
# The full card is a small tmpfs in a mount namespace of this test's own, which needs root.
set -euo pipefail
build="$1"
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "SKIP: needs root (for a small file system of its own) and Xvfb"
  exit 77
fi
tmp="$(mktemp -d /tmp/vansig-full-disk-test.XXXXXX)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$tmp/display")"

card="$tmp/card/VANTOR_SIGNAGE"
mkdir -p "$card"
convert -size 1280x720 xc:'#d02020' -quality 90 "$card/001-red_2s.jpg"
convert -size 1280x720 xc:'#2040d0' -quality 90 "$card/002-blue_2s.jpg"
printf '{"seconds":2,"fit":"contain","transition_ms":200,"sound":false,"rotate_content":0,"show":{"name":"Full","version":"20261215-000000-0001","by":"test"}}' >"$card/settings.json"

cat >"$tmp/inside.sh" <<'INSIDE'
set -euo pipefail
data="$TMP_DIR/data"
mkdir -p "$data"
mount -t tmpfs -o size=48m tmpfs "$data"
player=("$BUILD_DIR/vansig-player" --data "$data" --service http://127.0.0.1:9)
colour() { import -window root -crop 1x1+640+360 -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p'; }
near() {  # near RRGGBB RRGGBB
  local a=$1 b=$2 i
  for i in 0 2 4; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    (( d > 40 || d < -40 )) && return 1
  done
  return 0
}
wait_colour() {  # wait_colour RRGGBB SECONDS
  local until=$((SECONDS + $2))
  while ((SECONDS < until)); do
    c=$(colour) && [ -n "$c" ] && near "$c" "$1" && return 0
    sleep 0.1
  done
  return 1
}
# A day of playing: the show comes from a card and is stored.
"${player[@]}" --play "$TMP_DIR/card" >/dev/null 2>&1 &
pid=$!
wait_colour D02020 60 || { echo "FAIL: the card's show did not play" >&2; exit 1; }
kill -9 $pid; wait $pid 2>/dev/null || true
# The card fills up to the last byte.
dd if=/dev/zero of="$data/filler" bs=1M >/dev/null 2>&1 || true
dd if=/dev/zero of="$data/filler2" bs=4k >/dev/null 2>&1 || true
echo "free bytes left: $(df -B1 --output=avail "$data" | tail -1)"
# The power comes back: no network, a full card.
start=$SECONDS
"${player[@]}" >"$TMP_DIR/player.log" 2>&1 &
pid=$!
wait_colour D02020 30 || wait_colour 2040D0 1 || { echo "FAIL: the stored show did not play within 30 s" >&2; cat "$TMP_DIR/player.log" >&2; exit 1; }
echo "stored show on screen after $((SECONDS - start)) s"
# It goes on: both slides come round, twice.
for round in 1 2; do
  wait_colour 2040D0 15 || { echo "FAIL: the show stopped on a full card (round $round)" >&2; cat "$TMP_DIR/player.log" >&2; exit 1; }
  wait_colour D02020 15 || { echo "FAIL: the show stopped on a full card (round $round)" >&2; cat "$TMP_DIR/player.log" >&2; exit 1; }
done
kill -0 $pid || { echo "FAIL: the player ended" >&2; exit 1; }
kill $pid; wait $pid 2>/dev/null || true
echo PASS
INSIDE
TMP_DIR="$tmp" BUILD_DIR="$build" timeout 240 unshare -m bash "$tmp/inside.sh"
